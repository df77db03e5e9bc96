/*
 * Centres the framed rectangle in the screen's available area and passes its corner to move(),
 * which counts the frame; without a screen nothing moves.
 */
#include "app/Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void centreOnDesktop(QWidget& window) {
    const QScreen* desktop = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!desktop) {
        return;
    }
    QRect frame = window.frameGeometry();
    frame.moveCenter(desktop->availableGeometry().center());
    window.move(frame.topLeft());
}
