/*
 * Draws the program's icons at run time from painter commands. A number or PreviewPicture is
 * looked up in a table of draw functions; buildIcon() then has render() run the function at
 * several pixel sizes and greyed() derive the disabled look. The draw functions share one painter
 * state and inherit whatever pen and brush the last helper left, so each sets its own before
 * drawing. The tool bar background and the sort marker bypass the tables and are painted straight
 * into pixmaps.
 */
#include "widgets/Icons.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace {

// Each picture is drawn on a grid of 16 by 16 units, scaled to the pixmap. Outlines are one unit
// wide and run along half units, so that they fall on whole pixels at 16 and 32 pixels.
constexpr qreal kGrid = 16.0;

// The palette: a fill and a darker edge of the same hue for each colour.
const QColor kInk(0x2f, 0x3b, 0x48);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kSteel(0xc4, 0xcc, 0xd6);
const QColor kSteelDark(0x55, 0x61, 0x6e);
const QColor kBlue(0x3b, 0x82, 0xd0);
const QColor kBlueDark(0x1d, 0x55, 0x94);
const QColor kBlueLight(0xa6, 0xcd, 0xf3);
const QColor kGreen(0x34, 0xa8, 0x53);
const QColor kGreenDark(0x1b, 0x72, 0x34);
const QColor kRed(0xdf, 0x45, 0x39);
const QColor kRedDark(0xa0, 0x25, 0x1c);
const QColor kGold(0xf6, 0xc5, 0x4f);
const QColor kGoldBack(0xe3, 0xa8, 0x36);
const QColor kGoldDark(0xa8, 0x75, 0x17);
const QColor kWood(0xd0, 0x8c, 0x47);
const QColor kWoodDark(0x84, 0x51, 0x1f);

using Draw = void (*)(QPainter&);

// Round caps reach half the width past each end: a line of width 1 from y 4.5 to 11.5 covers 4 to
// 12.
QPen edgePen(const QColor& color, qreal width = 1.0) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The edge is centred on the path, so half of it lies outside: a shape from 0.5 to 15.5 covers 0
// to 16, the whole grid.
void fillShape(QPainter& p, const QPainterPath& path, const QColor& fill, const QColor& edge) {
    p.setPen(edgePen(edge));
    p.setBrush(fill);
    p.drawPath(path);
}

void strokeLine(QPainter& p, const QPainterPath& path, const QColor& color, qreal width) {
    p.setPen(edgePen(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// A stroke with a white rim, so that it stands out over the shapes beneath it.
void haloLine(QPainter& p, const QPainterPath& path, const QColor& color, qreal width) {
    // The rim goes first and is 2 units wider, which leaves 1 unit of white on each side of the
    // coloured stroke.
    strokeLine(p, path, kPaper, width + 2.0);
    strokeLine(p, path, color, width);
}

QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
    return path;
}

QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first) {
            // The first point must be a move: lineTo() on an empty path would start a line at (0,
            // 0). An empty list gives an empty path.
            path.moveTo(point);
            first = false;
        } else {
            path.lineTo(point);
        }
    }
    return path;
}

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path = polyline(points);
    // Closing makes a proper join at the first corner; merely returning to the first point would
    // leave two line ends there.
    path.closeSubpath();
    return path;
}

// A white check box with rounded corners.
void checkBox(QPainter& p, const QRectF& box) {
    fillShape(p, roundedRect(box.x(), box.y(), box.width(), box.height(), 1.5), kPaper, kSteelDark);
}

// A green tick whose elbow is at `elbow`, `size` units across.
void tick(QPainter& p, QPointF elbow, qreal size, qreal width) {
    // The short arm goes one third of the size to the left and the long one two thirds to the
    // right. With the elbow at (6.5, 11) and size 9, arm is 3 and the tick runs from (3.5, 8) to
    // (12.5, 3.2).
    const qreal arm = size / 3.0;
    haloLine(p,
             polyline({elbow + QPointF(-arm, -arm), elbow,
                       elbow + QPointF(2.0 * arm, -2.0 * arm - arm * 0.6)}),
             kGreen, width);
}

// A closed folder in `r`: the back with its tab, and a lighter front panel.
void folder(QPainter& p, const QRectF& r) {
    const qreal tab = 2.0;
    // Tab and body overlap by 1.5 units and are united, so that no edge is drawn between them. For
    // a folder 12 wide at (0.5, 3.5) the tab is 5.4 wide, the body starts at y 5.5 and the front
    // panel at 7.5.
    QPainterPath back =
        roundedRect(r.x(), r.y(), r.width() * 0.45, tab + 1.5, 1.0)
            .united(roundedRect(r.x(), r.y() + tab, r.width(), r.height() - tab, 1.0));
    fillShape(p, back, kGoldBack, kGoldDark);
    fillShape(p, roundedRect(r.x(), r.y() + tab + 2.0, r.width(), r.height() - tab - 2.0, 1.0),
              kGold, kGoldDark);
}

// The digits of a counter, as strokes through pixel centres on a cell 3 units wide and 5 high
// whose upper left corner is at `origin` (whole units).
QPainterPath digit(char d, QPointF origin) {
    // Adds half a unit to reach the pixel's centre: with the origin at (2, 5), at(2, 4) is (4.5,
    // 9.5).
    auto at = [origin](qreal x, qreal y) { return origin + QPointF(x + 0.5, y + 0.5); };
    switch (d) {
        case '0':
            return polygon({at(0, 0), at(2, 0), at(2, 4), at(0, 4)});
        case '1':
            return polyline({at(0, 1), at(1, 0), at(1, 4)});
        case '2':
            return polyline({at(0, 0), at(2, 0), at(2, 2), at(0, 2), at(0, 4), at(2, 4)});
        case '3': {
            QPainterPath path = polyline({at(0, 0), at(2, 0), at(2, 4), at(0, 4)});
            // The middle bar is a second subpath; without the move it would be joined to the end
            // of the outline.
            path.moveTo(at(0.5, 2));
            path.lineTo(at(2, 2));
            return path;
        }
        default:
            // Only 0 to 3 have strokes; another character gives an empty path and draws nothing.
            return {};
    }
}

void strokeDigits(QPainter& p, const QPainterPath& digits, const QColor& color) {
    // Square caps and mitred joins fill the end and corner pixels completely, where the round ones
    // of edgePen() would leave them blurred.
    p.setPen(QPen(color, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(digits);
}

// 1: a folder of groups with a green check badge.
void drawGroups(QPainter& p) {
    folder(p, QRectF(3.5, 0.5, 12, 9.5));
    folder(p, QRectF(0.5, 3.5, 12, 10));
    // The white pen on the larger circle forms a rim that parts the badge from the folders. The
    // second circle changes only the pen, so it is filled with the same green.
    p.setPen(edgePen(kPaper));
    p.setBrush(kGreen);
    const QPointF centre(11.5, 11.5);
    p.drawEllipse(centre, 4.5, 4.5);
    p.setPen(edgePen(kGreenDark));
    p.drawEllipse(centre, 3.8, 3.8);
    strokeLine(p,
               polyline({centre + QPointF(-2.0, 0.1), centre + QPointF(-0.6, 1.5),
                         centre + QPointF(2.0, -1.4)}),
               kPaper, 1.4);
}

// 2: an open door with a red arrow leading out.
void drawExit(QPainter& p) {
    // Painted from back to front: the dark opening, the door leaf, its knob, then the arrow. The
    // leaf's free edge starts 2 units lower than its hinged edge, which makes it look turned
    // towards the viewer.
    fillShape(p, roundedRect(1.5, 0.5, 10, 15, 0.5), kSteelDark, kInk);
    fillShape(p, polygon({{1.5, 0.5}, {6.5, 2.5}, {6.5, 15.5}, {1.5, 15.5}}), kWood, kWoodDark);
    // No outline here: a pen 1 unit wide would swamp a knob of radius 0.7.
    p.setPen(Qt::NoPen);
    p.setBrush(kWoodDark);
    p.drawEllipse(QPointF(5.2, 9.0), 0.7, 0.7);
    QPainterPath arrow = polygon(
        {{7.0, 6.5}, {11.0, 6.5}, {11.0, 3.5}, {15.5, 8.0}, {11.0, 12.5}, {11.0, 9.5}, {7.0, 9.5}});
    fillShape(p, arrow, kRed, kRedDark);
}

// 8: a funnel.
void drawFilter(QPainter& p) {
    QPainterPath funnel =
        polygon({{0.5, 1.5}, {15.5, 1.5}, {9.5, 8.5}, {9.5, 13.5}, {6.5, 15.5}, {6.5, 8.5}});
    fillShape(p, funnel, kBlue, kBlueDark);
    // The highlight starts at y 2.5, below the top edge's ink, which ends at 2.0, and narrows
    // downwards with the funnel's sides.
    p.setPen(Qt::NoPen);
    p.setBrush(kBlueLight);
    p.drawPath(polygon({{2.6, 2.5}, {13.4, 2.5}, {12.0, 4.0}, {4.0, 4.0}}));
}

// 28: an entry box holding the counter "123" and a text cursor.
void drawQuantity(QPainter& p) {
    fillShape(p, roundedRect(0.5, 2.5, 15, 11, 1.5), kPaper, kSteelDark);
    // The "1" takes only two columns, so the "2" starts 3 units after it but the "3" starts 4
    // units after the "2". Columns 4, 8 and 12 stay blank between the digits and before the
    // cursor.
    QPainterPath digits = digit('1', {2, 5});
    digits.addPath(digit('2', {5, 5}));
    digits.addPath(digit('3', {9, 5}));
    strokeDigits(p, digits, kBlueDark);
    strokeLine(p, polyline({{13.5, 4.5}, {13.5, 11.5}}), kInk, 1.0);
}

// 30: a check box struck out with a red cross.
void drawClearMarks(QPainter& p) {
    checkBox(p, QRectF(1.5, 1.5, 11, 11));
    // Both strokes form one path, so the white rim is laid under the whole cross. Drawn one by
    // one, the second stroke's rim would cut through the first.
    QPainterPath cross = polyline({{5.0, 5.0}, {14.0, 14.0}});
    cross.moveTo(14.0, 5.0);
    cross.lineTo(5.0, 14.0);
    haloLine(p, cross, kRed, 2.2);
}

// 31: a check box with a green tick.
void drawMark(QPainter& p) {
    checkBox(p, QRectF(1.5, 2.5, 11, 11));
    tick(p, {6.5, 11.0}, 9.0, 2.2);
}

// 32: two stacked check boxes, each with a green tick.
void drawMarkAll(QPainter& p) {
    // The rear box and its tick come first, because the front box covers their lower left part,
    // from (5.5, 6.5) to (10.5, 9.5).
    checkBox(p, QRectF(5.5, 0.5, 10, 9));
    tick(p, {9.5, 6.5}, 6.0, 1.6);
    checkBox(p, QRectF(0.5, 6.5, 10, 9));
    tick(p, {4.5, 12.7}, 6.0, 1.6);
}

// 36: a blue arrow going down into an open folder.
void drawImport(QPainter& p) {
    QPainterPath back = roundedRect(0.5, 4.5, 6, 3, 1.0).united(roundedRect(0.5, 6, 15, 9.5, 1.0));
    fillShape(p, back, kGoldBack, kGoldDark);
    QPainterPath arrow = polygon(
        {{6.5, 0.5}, {9.5, 0.5}, {9.5, 5.5}, {12.5, 5.5}, {8.0, 10.5}, {3.5, 5.5}, {6.5, 5.5}});
    fillShape(p, arrow, kBlue, kBlueDark);
    // The front panel is drawn after the arrow and starts at y 9.5, so it hides the arrow's point
    // at 10.5 and the arrow seems to enter the folder.
    fillShape(p, polygon({{2.5, 9.5}, {15.5, 9.5}, {13.5, 15.5}, {0.5, 15.5}}), kGold, kGoldDark);
}

// 43: a bold "0" with a red arrow turning back round it.
void drawZeroQuantity(QPainter& p) {
    QPainterPath zero;
    // The corner radius is half the width of 7, so the top and bottom are full half circles.
    zero.addRoundedRect(QRectF(2.0, 1.5, 7.0, 12.0), 3.5, 3.5);
    haloLine(p, zero, kBlueDark, 2.0);
    const QPointF centre(11.5, 11.5);
    const qreal radius = 3.0;
    // Clears a white disc out of the zero, so that the red arrow does not run into it.
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawEllipse(centre, radius + 1.8, radius + 1.8);
    // Degrees, counterclockwise from three o'clock. The arc runs from 130 to 420, which is 60, and
    // leaves a gap of 70 degrees at the top.
    const qreal from = 130.0;
    const qreal sweep = 290.0;
    QPainterPath arc;
    const QRectF ring(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Without this move arcTo() would first draw a line from (0, 0) to the start of the arc.
    arc.arcMoveTo(ring, from);
    arc.arcTo(ring, from, sweep);
    strokeLine(p, arc, kRed, 1.5);
    // Finds the arrowhead's place and direction at the arc's end. The sines are negated because y
    // grows downwards. At 60 degrees radial is about (0.5, -0.87), so tip is about (13.0, 8.9),
    // and ahead is about (-0.87, -0.5), the way the arc is moving. Changing from or sweep moves
    // the head along with the arc.
    const qreal end = (from + sweep) * std::numbers::pi / 180.0;
    const QPointF radial(std::cos(end), -std::sin(end));
    const QPointF ahead(-std::sin(end), -std::cos(end));
    const QPointF tip = centre + radial * radius;
    p.setPen(edgePen(kRed, 0.5));
    p.setBrush(kRed);
    // The head reaches 2.2 units ahead of the arc's end and starts 0.4 behind it, so that it
    // covers the round cap.
    p.drawPath(polygon(
        {tip + ahead * 2.2, tip + radial * 1.9 - ahead * 0.4, tip - radial * 1.9 - ahead * 0.4}));
}

// 45: a printer with a printed sheet coming out.
void drawReport(QPainter& p) {
    // The order makes the depth: the body hides the lower end of the blank sheet, and the printed
    // sheet, starting at y 10, covers the lower half of the slot so that it seems to come out of
    // it.
    fillShape(p, roundedRect(3.5, 0.5, 9, 7, 0.5), kPaper, kSteelDark);
    fillShape(p, roundedRect(0.5, 5.5, 15, 7, 1.5), kSteel, kSteelDark);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(13.0, 7.8), 0.9, 0.9);
    fillShape(p, roundedRect(2.5, 9.5, 11, 1, 0.5), kInk, kInk);
    fillShape(p, roundedRect(3.5, 10.0, 9, 5.5, 0.5), kPaper, kSteelDark);
    QPainterPath lines = polyline({{5.5, 12.5}, {10.5, 12.5}});
    lines.moveTo(5.5, 14.0);
    lines.lineTo(9.0, 14.0);
    strokeLine(p, lines, kBlue, 1.0);
}

// Binoculars: two dark barrels with blue lenses.
void drawFind(QPainter& p) {
    // The bridge comes first and is wider than the gap between the barrels, which then cover its
    // ends.
    fillShape(p, roundedRect(6.0, 5.5, 4, 4, 0.8), kSteel, kInk);
    // The barrels mirror each other about x 8, but the highlight is shifted left on both, so that
    // the light comes from one side.
    for (const qreal x : {4.0, 12.0}) {
        fillShape(p, roundedRect(x - 2.5, 1.5, 5, 8, 1.5), kSteelDark, kInk);
        p.setPen(edgePen(kInk));
        p.setBrush(kSteelDark);
        p.drawEllipse(QPointF(x, 11.5), 3.7, 3.7);
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(x, 11.5), 2.3, 2.3);
        p.setBrush(kBlueLight);
        p.drawEllipse(QPointF(x - 0.8, 10.7), 0.9, 0.9);
    }
}

// A blue triangle pointing left or right, with its point at `tip`.
void pageArrow(QPainter& p, qreal tip, bool right) {
    // The base lies 7 units behind the tip, on the side away from the direction: a tip at 12
    // pointing right has its base at 5.
    const qreal back = right ? tip - 7.0 : tip + 7.0;
    fillShape(p, polygon({{tip, 8.0}, {back, 2.5}, {back, 13.5}}), kBlue, kBlueDark);
}

// A stop bar beside the arrows of the first and last page.
void pageBar(QPainter& p, qreal x) {
    fillShape(p, roundedRect(x, 2.5, 2, 11, 0.5), kBlue, kBlueDark);
}

void drawFirstPage(QPainter& p) {
    // Mirrors the last page picture about x 8: this bar covers 2.5 to 4.5 and that one 11.5 to
    // 13.5, with the tips at 5.5 and 10.5. Move them together to keep the pair symmetrical.
    pageBar(p, 2.5);
    pageArrow(p, 5.5, false);
}

void drawPriorPage(QPainter& p) {
    pageArrow(p, 4.0, false);
}

void drawNextPage(QPainter& p) {
    pageArrow(p, 12.0, true);
}

void drawLastPage(QPainter& p) {
    pageArrow(p, 10.5, true);
    pageBar(p, 11.5);
}

// A sheet of paper with a folded top right corner.
void sheet(QPainter& p, const QRectF& r) {
    const qreal fold = 3.0;
    // The outline cuts the corner off diagonally; the steel triangle drawn next is the flap folded
    // down inside the cut.
    fillShape(p,
              polygon({r.topLeft(),
                       {r.right() - fold, r.top()},
                       {r.right(), r.top() + fold},
                       r.bottomRight(),
                       r.bottomLeft()}),
              kPaper, kSteelDark);
    fillShape(p,
              polygon({{r.right() - fold, r.top()},
                       {r.right() - fold, r.top() + fold},
                       {r.right(), r.top() + fold}}),
              kSteel, kSteelDark);
}

// Binoculars with a green arrow on to the next place.
void drawFindNext(QPainter& p) {
    // The scale applies to the binoculars alone, outlines included, and shrinks them towards the
    // upper left corner, which frees the lower right for the arrow. Without restore() the arrow
    // would shrink and shift too.
    p.save();
    p.scale(0.8, 0.8);
    drawFind(p);
    p.restore();
    fillShape(p,
              polygon({{9.5, 10.5},
                       {12.5, 10.5},
                       {12.5, 8.0},
                       {15.5, 12.0},
                       {12.5, 15.5},
                       {12.5, 13.5},
                       {9.5, 13.5}}),
              kGreen, kGreenDark);
}

// A sheet with its margins dashed in blue.
void drawPageSetup(QPainter& p) {
    sheet(p, QRectF(2.5, 0.5, 11, 15));
    // Dash lengths count in pen widths, so another width also changes the dashes.
    QPen dash(kBlue, 0.8, Qt::DashLine);
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(4.5, 4.0, 7, 9.5));
}

// An open folder with a sheet coming out of it.
void drawOpen(QPainter& p) {
    QPainterPath back = roundedRect(0.5, 4.5, 6, 3, 1.0).united(roundedRect(0.5, 6, 15, 9.5, 1.0));
    fillShape(p, back, kGoldBack, kGoldDark);
    // The sheet goes between the back and the front panel; its lowest unit, from y 9.5 to 10.5, is
    // hidden by the panel.
    sheet(p, QRectF(4.5, 0.5, 8, 10));
    fillShape(p, polygon({{2.5, 9.5}, {15.5, 9.5}, {13.5, 15.5}, {0.5, 15.5}}), kGold, kGoldDark);
}

// A diskette: a blue case with a steel shutter and a white label.
void drawSave(QPainter& p) {
    // The shutter and label share the top and bottom edges of the case, at 0.5 and 15.5, so their
    // outlines fall on its outline.
    fillShape(p, polygon({{0.5, 0.5}, {13.0, 0.5}, {15.5, 3.0}, {15.5, 15.5}, {0.5, 15.5}}), kBlue,
              kBlueDark);
    fillShape(p, roundedRect(4.5, 0.5, 7, 5, 0.5), kSteel, kSteelDark);
    fillShape(p, roundedRect(9.0, 1.5, 1.5, 3, 0.3), kSteelDark, kSteelDark);
    fillShape(p, roundedRect(3.0, 8.5, 10, 7, 0.5), kPaper, kSteelDark);
    strokeLine(p, polyline({{5.0, 11.0}, {11.0, 11.0}}), kSteelDark, 0.8);
    strokeLine(p, polyline({{5.0, 13.0}, {11.0, 13.0}}), kSteelDark, 0.8);
}

// A sheet with a red band that says PDF.
void drawPdf(QPainter& p) {
    sheet(p, QRectF(2.5, 0.5, 11, 15));
    fillShape(p, roundedRect(0.5, 7.5, 15, 6, 1.0), kRed, kRedDark);
    QFont font(QStringLiteral("Liberation Sans"));
    // The size is in grid units, since the painter is scaled: 5 becomes 10 pixels in a picture of
    // 32. A point size would depend on the device's resolution as well.
    font.setPixelSize(5);
    font.setBold(true);
    font.setStyleStrategy(QFont::PreferAntialias);
    p.setFont(font);
    p.setPen(kPaper);
    p.drawText(QRectF(0.5, 7.5, 15, 6), Qt::AlignCenter, QStringLiteral("PDF"));
}

struct CommandPicture {
    int number;
    Draw draw;
};

// The size must match the entries: with too few, the rest would be filled with number 0 and a null
// draw function, which commandIcon(0) would call. The order matters only to commandIconNumbers().
constexpr std::array<CommandPicture, 10> kCommandPictures{{
    {1, drawGroups},
    {2, drawExit},
    {8, drawFilter},
    {28, drawQuantity},
    {30, drawClearMarks},
    {31, drawMark},
    {32, drawMarkAll},
    {36, drawImport},
    {43, drawZeroQuantity},
    {45, drawReport},
}};

QImage render(Draw draw, int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 16 units onto the image: at 24 pixels a unit is 1.5 pixels, so edges there are
    // smoothed by the antialiasing.
    painter.scale(pixels / kGrid, pixels / kGrid);
    draw(painter);
    return image;
}

// The disabled look: grey, lightened and partly transparent.
QImage greyed(const QImage& source) {
    // Converted from premultiplied form, because colour and alpha are changed separately below and
    // a premultiplied colour may not exceed its alpha.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            // Squeezes the greys into 80 to 230: black gives 80 and white 80 + 255 * 150 / 255 =
            // 230. An opaque pixel's alpha falls from 255 to 204, and a transparent one stays
            // transparent.
            const int grey = 80 + qGray(pixel) * 150 / 255;
            line[x] = qRgba(grey, grey, grey, qAlpha(pixel) * 4 / 5);
        }
    }
    return image;
}

// Draws every size afresh at each call and keeps nothing, so a caller that needs an icon often
// should hold on to it.
QIcon buildIcon(Draw draw) {
    QIcon icon;
    for (const int size : {16, 24, 32}) {
        for (const int ratio : {1, 2}) {
            const QImage image = render(draw, size * ratio);
            QPixmap normal = QPixmap::fromImage(image);
            // The ratio tells Qt the logical size: the image of 32 pixels at ratio 2 serves as a
            // sharp icon of 16, while the one at ratio 1 is an icon of 32.
            normal.setDevicePixelRatio(ratio);
            icon.addPixmap(normal, QIcon::Normal);
            QPixmap disabled = QPixmap::fromImage(greyed(image));
            disabled.setDevicePixelRatio(ratio);
            icon.addPixmap(disabled, QIcon::Disabled);
        }
    }
    return icon;
}

}  // namespace

QList<int> commandIconNumbers() {
    QList<int> numbers;
    for (const CommandPicture& picture : kCommandPictures) {
        numbers.append(picture.number);
    }
    return numbers;
}

QIcon commandIcon(int number) {
    for (const CommandPicture& picture : kCommandPictures) {
        if (picture.number == number) {
            return buildIcon(picture.draw);
        }
    }
    // An unknown number throws rather than giving an empty icon.
    throw std::invalid_argument("no command icon number " + std::to_string(number));
}

QIcon findIcon() {
    return buildIcon(drawFind);
}

namespace {

struct PreviewDrawing {
    PreviewPicture picture;
    Draw draw;
};

// Works like the numbered table, and its size must match its entries for the same reason. A new
// PreviewPicture needs an entry here, or previewIcon() throws for it.
constexpr std::array<PreviewDrawing, 9> kPreviewPictures{{
    {PreviewPicture::FirstPage, drawFirstPage},
    {PreviewPicture::PriorPage, drawPriorPage},
    {PreviewPicture::NextPage, drawNextPage},
    {PreviewPicture::LastPage, drawLastPage},
    {PreviewPicture::FindNext, drawFindNext},
    {PreviewPicture::PageSetup, drawPageSetup},
    {PreviewPicture::Open, drawOpen},
    {PreviewPicture::Save, drawSave},
    {PreviewPicture::Pdf, drawPdf},
}};

}  // namespace

QList<PreviewPicture> previewPictures() {
    QList<PreviewPicture> pictures;
    for (const PreviewDrawing& drawing : kPreviewPictures) {
        pictures.append(drawing.picture);
    }
    return pictures;
}

QIcon previewIcon(PreviewPicture picture) {
    for (const PreviewDrawing& drawing : kPreviewPictures) {
        if (drawing.picture == picture) {
            return buildIcon(drawing.draw);
        }
    }
    throw std::invalid_argument("no preview picture");
}

QPixmap toolBarBackground(const QSize& size, qreal devicePixelRatio) {
    // `size` is in logical pixels: 200 by 30 at ratio 1.5 makes a pixmap of 300 by 45. The ratio
    // is set before the painter starts, so the drawing below stays in logical units.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0.0, QColor(0xfd, 0xfe, 0xff));
    gradient.setColorAt(0.55, QColor(0xf0, 0xf3, 0xf7));
    gradient.setColorAt(1.0, QColor(0xdf, 0xe5, 0xec));
    p.fillRect(area, gradient);
    // The light top line and the dark bottom line go over the gradient, so they must follow it.
    // Each is one logical pixel high.
    p.fillRect(QRectF(0, 0, area.width(), 1), QColor(0xff, 0xff, 0xff));
    p.fillRect(QRectF(0, area.height() - 1, area.width(), 1), QColor(0xa9, 0xb3, 0xbf));
    return pixmap;
}

QPixmap sortMarker(qreal devicePixelRatio) {
    // Rounded to whole pixels: 9 at ratio 1.5 is 13.5 and gives 14.
    const int pixels = qRound(9 * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(edgePen(kSteelDark, 0.8));
    p.setBrush(kSteelDark);
    // Points upwards in logical units; the pen has the fill's colour and only rounds the corners.
    p.drawPath(polygon({{4.5, 1.5}, {8.0, 7.5}, {1.0, 7.5}}));
    return pixmap;
}
