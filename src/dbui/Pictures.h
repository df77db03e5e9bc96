#pragma once

#include <QIcon>
#include <QPainter>
#include <QSize>
#include <functional>

namespace dbui {

// An icon drawn by `draw` in a `size` coordinate system, as pixmaps for 1x and 2x screens.
QIcon drawnIcon(QSize size, const std::function<void(QPainter&)>& draw);

// The yellow triangle that marks the current row of a grid.
QIcon rowIndicatorIcon();

}  // namespace dbui
