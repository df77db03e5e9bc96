#pragma once

class QPainter;
class QRectF;

// The pictures of the splash and About window, drawn as vectors so that they stay sharp at any
// device pixel ratio.

// The banner across the top of the window, drawn for 488 by 73 pixels and stretched to `area`.
void paintSplashBanner(QPainter& painter, const QRectF& area);

// The program's emblem, a gold plate with a microcircuit, drawn for 31 by 31 pixels and scaled
// to `area`.
void paintSplashEmblem(QPainter& painter, const QRectF& area);
