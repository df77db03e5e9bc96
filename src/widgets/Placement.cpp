/*
 * Places windows on the desktop and gives dialogs and tool bars their common look. Positions are
 * worked out within a screen's available area, which leaves out task bars and docks. The functions
 * keep no state and change only the objects they are given.
 */
#include "widgets/Placement.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

void centreOnDesktop(QWidget& window) {
    const QScreen* desktop = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!desktop) {
        return;
    }
    // move() sets the corner of the frame, so the centring must use the frame too, not the smaller
    // client area.
    QRect frame = window.frameGeometry();
    frame.moveCenter(desktop->availableGeometry().center());
    window.move(frame.topLeft());
}

QRect keptOnScreen(const QRect& geometry) {
    // The top of the window, where it is taken hold of, must show on a screen.
    constexpr int kHold = 40;
    const QRect top(geometry.topLeft(), QSize(geometry.width(), kHold));
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(top);
        // With a desktop that starts at y 0, a window at y -20 still shows 20 rows of the strip
        // and stays; at -21 it shows 19 and is placed anew.
        if (shown.width() >= kHold && shown.height() >= kHold / 2) {
            return geometry;
        }
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        return geometry;
    }
    const QRect desktop = primary->availableGeometry();
    // A window of 3000 by 1000 on a desktop of 1920 by 1040 becomes 1920 by 1000.
    QRect placed(QPoint(), geometry.size().boundedTo(desktop.size()));
    placed.moveCenter(desktop.center());
    return placed;
}

QVBoxLayout* frameResizableWindow(QDialog& window, const char* className, const QString& caption,
                                  QSize restored) {
    window.setObjectName(QString::fromLatin1(className));
    window.setWindowTitle(caption);
    window.setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint);
    window.resize(restored);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void fixToolBar(QToolBar& bar, int iconSize) {
    bar.setObjectName(QStringLiteral("toolBar"));
    bar.setMovable(false);
    bar.setFloatable(false);
    bar.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar.setIconSize(QSize(iconSize, iconSize));
    // No menu of Qt's own on a right click: its toggle would hide the bar behind the back of
    // the window's "Панели" entry.
    bar.setContextMenuPolicy(Qt::PreventContextMenu);
}
