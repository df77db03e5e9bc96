#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QDialog;
class QToolBar;
class QVBoxLayout;
class QWidget;

// Moves a window, frame included, to the centre of the desktop area of its screen.
void centreOnDesktop(QWidget& window);

// `geometry` when enough of it lies on one of the screens to take hold of the window; else the
// same size, cut to the primary screen's desktop area, in the middle of it (a monitor removed).
QRect keptOnScreen(const QRect& geometry);

// Names and captions a resizable window with the system menu, maximise and close boxes, gives
// it its restored size and returns the margin-free column layout that its content fills.
QVBoxLayout* frameResizableWindow(QDialog& window, const char* className, const QString& caption,
                                  QSize restored);

// Fixes a tool bar at the top of its window: named "toolBar", neither movable nor floatable,
// each caption under its picture of `iconSize` pixels, without a context menu.
void fixToolBar(QToolBar& bar, int iconSize);
