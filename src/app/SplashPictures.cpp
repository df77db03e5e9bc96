/*
 * Draws the splash screen's banner and emblem with vector shapes, without image files. Both
 * painters work in fixed design coordinates, 488 by 73 and 31 by 31, which fitDesign() maps onto
 * the caller's area. Later shapes cover earlier ones, so the order of drawing is part of the
 * picture: background, then tracks, then chip. The painter's state is saved first and restored at
 * the end, so the caller's transform, pen and brush survive.
 */
#include "app/SplashPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRectF>

namespace {

const QColor kNight(0x0b, 0x1d, 0x33);
const QColor kDeepBlue(0x12, 0x36, 0x58);
const QColor kSea(0x1a, 0x55, 0x72);
const QColor kGoldLight(0xf7, 0xde, 0x8f);
const QColor kGold(0xd4, 0xa3, 0x3c);
const QColor kGoldDark(0x8c, 0x5e, 0x16);
const QColor kChip(0x16, 0x1c, 0x26);

QColor withAlpha(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

// Maps a design drawn for `design` pixels onto `area`.
void fitDesign(QPainter& p, const QRectF& area, qreal designWidth, qreal designHeight) {
    // Translation comes before scaling, so the offset stays in the caller's units; the other way
    // round, a corner at (10, 10) with a factor of 2 would land at (20, 20).
    p.translate(area.topLeft());
    // The axes scale separately: an area of 976 by 73 doubles the widths and leaves the heights,
    // and pen widths stretch along.
    p.scale(area.width() / designWidth, area.height() / designHeight);
}

// A printed-circuit track: a polyline ending in a round pad.
void drawTrack(QPainter& p, const QList<QPointF>& points, int alpha) {
    // Needs at least one point; a single point draws just the pad.
    QPainterPath path(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        path.lineTo(points.at(i));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(kGold, alpha), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    // The pad's ring is brighter than the line by 40, so `alpha` must not exceed 215. The banner
    // passes 45 to 110, which gives rings of 85 to 150.
    p.setPen(QPen(withAlpha(kGoldLight, alpha + 40), 1.0));
    // The opaque fill hides the end of the line inside the pad, which is why the path is drawn
    // first.
    p.setBrush(withAlpha(kNight, 255));
    p.drawEllipse(points.last(), 2.2, 2.2);
}

void drawBannerSky(QPainter& p) {
    QLinearGradient sky(0, 0, 488, 73);
    sky.setColorAt(0.0, kNight);
    sky.setColorAt(0.55, kDeepBlue);
    sky.setColorAt(1.0, kSea);
    p.fillRect(QRectF(0, 0, 488, 73), sky);
    // A warm glow behind the microcircuit, as of polished metal.
    QRadialGradient glow(QPointF(432, 40), 90);
    glow.setColorAt(0.0, withAlpha(kGoldLight, 150));
    glow.setColorAt(0.35, withAlpha(kGold, 70));
    // Ending at zero alpha lets the glow fade out at radius 90 without an edge; the rest of the
    // filled banner keeps its sky.
    glow.setColorAt(1.0, withAlpha(kGold, 0));
    p.fillRect(QRectF(0, 0, 488, 73), glow);
    // A thin gold rule along the bottom edge.
    QLinearGradient rule(0, 0, 488, 0);
    rule.setColorAt(0.0, withAlpha(kGold, 0));
    rule.setColorAt(0.5, kGold);
    rule.setColorAt(1.0, kGoldLight);
    p.fillRect(QRectF(0, 71, 488, 2), rule);
}

void drawBannerTracks(QPainter& p) {
    // The tracks start on the banner's edges or inside it and stop short of the chip: this pad
    // reaches x = 394.2, while the body begins at 402.
    drawTrack(p, {{250, 73}, {250, 62}, {300, 62}, {318, 44}, {392, 44}}, 90);
    drawTrack(p, {{210, 73}, {224, 56}, {282, 56}, {300, 38}, {330, 38}}, 60);
    drawTrack(p, {{488, 14}, {476, 26}, {470, 26}}, 110);
    drawTrack(p, {{488, 62}, {478, 52}, {470, 52}}, 110);
    drawTrack(p, {{340, 73}, {352, 60}, {392, 60}}, 80);
    drawTrack(p, {{140, 73}, {152, 64}, {196, 64}}, 45);
}

void drawBannerChip(QPainter& p) {
    const QRectF body(402, 20, 60, 42);
    // Pins along the long edges.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 7; ++i) {
        // Seven pins at a step of 8 start at x = 407 and the last spans 455 to 458, within the
        // body's 402 to 462.
        const qreal x = body.left() + 5 + i * 8;
        p.setBrush(kGold);
        p.drawRect(QRectF(x, body.top() - 5, 3, 5));
        p.drawRect(QRectF(x, body.bottom(), 3, 5));
    }
    // Body with a soft top light and an engraved frame.
    QLinearGradient face(body.topLeft(), body.bottomLeft());
    face.setColorAt(0.0, QColor(0x2d, 0x35, 0x44));
    face.setColorAt(1.0, kChip);
    p.setBrush(face);
    p.setPen(QPen(withAlpha(kGoldLight, 160), 1.0));
    p.drawRoundedRect(body, 3, 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(kGold, 120), 0.8));
    // Inset by 5 on each side, the frame runs from (407, 25) to (457, 57) and encloses the dot at
    // (411, 53).
    p.drawRoundedRect(body.adjusted(5, 5, -5, -5), 2, 2);
    p.setBrush(withAlpha(kGoldLight, 170));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(body.left() + 9, body.bottom() - 9), 2.2, 2.2);
}

}  // namespace

void paintSplashBanner(QPainter& painter, const QRectF& area) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fitDesign(painter, area, 488, 73);
    drawBannerSky(painter);
    drawBannerTracks(painter);
    drawBannerChip(painter);
    painter.restore();
}

void paintSplashEmblem(QPainter& painter, const QRectF& area) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fitDesign(painter, area, 31, 31);
    // The gold plate.
    QLinearGradient gold(0, 0, 31, 31);
    gold.setColorAt(0.0, kGoldLight);
    gold.setColorAt(0.5, kGold);
    gold.setColorAt(1.0, kGoldDark);
    painter.setPen(QPen(kGoldDark, 1.0));
    painter.setBrush(gold);
    // The half-unit offsets put the plate at 1.5 to 29.5, centred on 15.5, the middle of the
    // 31-unit design.
    painter.drawRoundedRect(QRectF(1.5, 1.5, 28, 28), 5, 5);
    // The microcircuit on it: three pins on each side of a dark body.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kChip);
    for (int i = 0; i < 3; ++i) {
        // Gives 10, 14.5 and 19. With a pin width of 2 the row ends at 21, which leaves 1 unit
        // free at both ends of the body's 9 to 22.
        const qreal along = 10 + i * 4.5;
        painter.drawRect(QRectF(along, 6, 2, 3));
        painter.drawRect(QRectF(along, 22, 2, 3));
        painter.drawRect(QRectF(6, along, 3, 2));
        painter.drawRect(QRectF(22, along, 3, 2));
    }
    painter.drawRoundedRect(QRectF(9, 9, 13, 13), 1.5, 1.5);
    // A gold T on the body and the orientation dot.
    painter.setBrush(kGoldLight);
    // Bar and stem share the body's centre: 11.5 to 19.5 and 14.5 to 16.5 both have their middle
    // at 15.5.
    painter.drawRect(QRectF(11.5, 11.5, 8, 2));
    painter.drawRect(QRectF(14.5, 11.5, 2, 8));
    painter.drawEllipse(QPointF(11.3, 19.7), 0.9, 0.9);
    painter.restore();
}
