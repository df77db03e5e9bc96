/*
 * Builds one fixed-size, frameless, stay-on-top window out of child widgets placed at absolute
 * pixel positions, and lets it serve in two roles. The constructor lays out everything and leaves
 * the close button hidden; showAsAbout() reveals it. That button's own visibility is the only
 * record of the role: aboutRole() reads it, and closeEvent() and keyPressEvent() decide by it
 * whether the window may close. A window on which showAsAbout() was not called therefore refuses
 * close() and has to be taken off the screen another way, such as hide().
 */
#include "app/TFormSplash.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>

#include "app/SplashPictures.h"
#include "widgets/Placement.h"

const QString TFormSplash::kPresentsText = QStringLiteral("Velt present...");
const QString TFormSplash::kVersionText = QStringLiteral("Версия 1.7 от 23.01.2002г.");
const QString TFormSplash::kTagLine =
    QStringLiteral("Tarvix — справочник драгоценных металлов в изделиях");
const QString TFormSplash::kRightsNotice =
    QStringLiteral("© Разработчики программы Tarvix. Все права защищены.");

namespace {

// Heights of the three bands inside the border, in pixels at 96 dots per inch.
constexpr int kInnerWidth = 488;
constexpr int kBannerHeight = 73;
constexpr int kTitleBandHeight = 112;
// The bands stack without gaps: the title band starts at 73 and the button band at 73 + 112 = 185.
constexpr int kTitleBandTop = kBannerHeight;
constexpr int kButtonBandTop = kTitleBandTop + kTitleBandHeight;

// Fonts in pixels, so that the window keeps its look whatever the system font size.
QFont serifFont(int pixels) {
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

QFont smallFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);  // 8 points at 96 dots per inch
    return font;
}

// Needs no Q_OBJECT, as it only overrides an event handler and adds no signals or slots.
class Banner : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintSplashBanner(painter, rect());
    }
};

class Emblem : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintSplashEmblem(painter, rect());
    }
};

// The parent owns the returned label. QLabel draws plain text in the WindowText role, so the
// colour goes there.
QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

TFormSplash::TFormSplash(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TFormSplash"));
    setWindowTitle(QStringLiteral("О программе"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Hidden as the About window, it must not keep the program alive.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(490, 254);
    // Auto-fill paints the Window role of the palette, which is why the white is set on that role
    // below.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Box);
    panel->setLineWidth(1);
    // Relies on setFixedSize() above having resized the window already, so rect() is 490 by 254
    // here.
    panel->setGeometry(rect());
    auto* inner = new QWidget(panel);
    // Leaves the one-pixel frame line free on each side: 490 - 2 = 488, which is kInnerWidth, and
    // 254 - 2 = 252. A new window width needs a new kInnerWidth.
    inner->setGeometry(1, 1, kInnerWidth, height() - 2);

    auto* banner = new Banner(inner);
    banner->setGeometry(0, 0, kInnerWidth, kBannerHeight);
    banner->setAccessibleName(QStringLiteral("Заставка Tarvix"));
    auto* strip = new QWidget(banner);
    strip->setGeometry(0, 0, 385, 31);
    strip->setAutoFillBackground(true);
    QPalette black = strip->palette();
    black.setColor(QPalette::Window, Qt::black);
    strip->setPalette(black);
    auto* emblem = new Emblem(strip);
    emblem->setGeometry(0, 0, 31, 31);
    emblem->setAccessibleName(QStringLiteral("Эмблема Tarvix"));
    lblTagLine = label(kTagLine, smallFont(), Qt::white, strip);
    lblTagLine->setObjectName(QStringLiteral("lblTagLine"));
    lblTagLine->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Starts 5 pixels after the 31-pixel emblem and stops 6 before the strip's edge, so it is 343
    // wide.
    lblTagLine->setGeometry(36, 0, 385 - 36 - 6, 31);
    lblPresents = label(kPresentsText, serifFont(24), Qt::white, banner);
    lblPresents->setObjectName(QStringLiteral("lblPresents"));
    lblPresents->move(51, 40);
    lblPresents->adjustSize();

    lblTitle = label(QStringLiteral("Tarvix"), serifFont(32), Qt::black, inner);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setFrameShape(QFrame::Box);
    lblTitle->setAlignment(Qt::AlignCenter);
    lblTitle->setGeometry(96, kTitleBandTop + 16, 377, 81);
    lblVersion = label(kVersionText, smallFont(), Qt::black, inner);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    // Takes what the title leaves of its band: 112 - 16 - 81 = 15 pixels, from 170 down to 185.
    lblVersion->setGeometry(96, kTitleBandTop + 16 + 81, 377, kTitleBandHeight - 16 - 81);

    lblRights = label(kRightsNotice, smallFont(), QColor(0x55, 0x55, 0x55), inner);
    lblRights->setObjectName(QStringLiteral("lblRights"));
    lblRights->setGeometry(16, kButtonBandTop + 40, 360, 22);
    lblRights->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), inner);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setFlat(true);
    btnClose->setGeometry(392, kButtonBandTop + 40, 81, 22);
    // This explicit hide puts the window in the splash role. Without it the button would count as
    // visible to the window, and the splash could be closed.
    btnClose->hide();
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    centreOnDesktop(*this);
}

void TFormSplash::showAsAbout() {
    btnClose->show();
    btnClose->setDefault(true);
    btnClose->setFocus();
}

// isVisible() would be false whenever the window itself is hidden; isVisibleTo(this) looks only at
// the widgets below the window, so the role does not depend on the window being on screen.
bool TFormSplash::aboutRole() const {
    return btnClose->isVisibleTo(this);
}

void TFormSplash::closeEvent(QCloseEvent* event) {
    // The splash stays until start-up is over; only the About window can be closed.
    if (aboutRole()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TFormSplash::keyPressEvent(QKeyEvent* event) {
    if (aboutRole() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
