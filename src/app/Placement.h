#pragma once

class QWidget;

// Moves a window, frame included, to the centre of the desktop area of its screen.
void centreOnDesktop(QWidget& window);
