#pragma once

#include <QLabel>
#include <QStatusBar>

// Adds a sunken text pane to a status bar: `width` pixels wide, or the rest of the bar when 0.
// The pane is a label, so the screen reader reads its text; `name` is its object name only.
QLabel* addStatusPane(QStatusBar* bar, const QString& name, int width);
