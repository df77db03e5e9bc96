/*
 * Draws prepared pages onto any painter and prints ranges of them. Page measures are in
 * millimetres; drawing scales the painter so that one unit is a reference dot, and the rectangle
 * given by the caller decides the final size. What lies outside the visible part is skipped, lines
 * are drawn before texts, and PDF output gets its texts joined into glyph rows. The renderer keeps
 * loaded fonts and shaped texts between pages, so the printing functions use one renderer for the
 * whole run.
 */
#include "print/PageRenderer.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageLayout>
#include <QPaintEngine>
#include <QRawFont>
#include <cmath>

#include "db/Error.h"
#include "print/TextMeasure.h"

namespace print {

PageRenderer::PageRenderer(const PreparedReport& report) : report_(report) {}

const PageRenderer::LoadedFont& PageRenderer::font(quint16 index) {
    if (fonts_.size() < report_.fonts().size()) {
        fonts_.resize(report_.fonts().size());
    }
    // Each font is loaded at its first use and kept with its ascent, which turns the top of a text
    // box into a baseline. An index past the report's fonts makes at() throw.
    std::optional<LoadedFont>& loaded = fonts_.at(index);
    if (!loaded) {
        const QFont font = referenceFont(report_.fonts()[index]);
        loaded = LoadedFont{font, QFontMetricsF(font).ascent()};
    }
    return *loaded;
}

namespace {

// The part of the page shown, in millimetres: all of it when `visible` is not given.
QRectF shownPart(const QSizeF& page, const QRectF& target, const QRectF& visible) {
    if (visible.isNull()) {
        return QRectF(QPointF(), page);
    }
    // `visible` and `target` are in the painter's units and the result is in page millimetres. For
    // a page 210 wide drawn from x = 10 at width 420, a visible left edge of 220 becomes (220 -
    // 10) / 2 = 105. If the two do not meet, the result is empty and drawPage stops there.
    const QRectF part = visible.intersected(target);
    const double perMmX = target.width() / page.width();
    const double perMmY = target.height() / page.height();
    return QRectF((part.left() - target.left()) / perMmX, (part.top() - target.top()) / perMmY,
                  part.width() / perMmX, part.height() / perMmY);
}

// Whether a rectangle, widened by `margin`, reaches into `shown`; a line has a rectangle of no
// width or no height.
bool reaches(const QRectF& rect, double margin, const QRectF& shown) {
    // A line drawn right to left or upwards has a negative width or height, which normalizing
    // turns round. The edges are compared by hand because QRectF::intersects is false for a
    // rectangle of no width or height, so straight lines would vanish.
    const QRectF r = rect.normalized();
    return r.right() + margin >= shown.left() && r.left() - margin <= shown.right() &&
           r.bottom() + margin >= shown.top() && r.top() - margin <= shown.bottom();
}

// Whether a text line reaches into `shown`: a glyph may stand out of its slot by a little, as
// much as the line is high.
bool reaches(const PreparedText& text, const QRectF& shown) {
    const QRectF slot(text.textLeft(), text.box.top(), text.textWidth, text.box.height());
    return reaches(slot, std::abs(text.box.height()), shown);
}

// Glyphs gathered from texts on one baseline in one font, drawn as one run.
class GlyphRow {
public:
    explicit GlyphRow(QPainter& painter) : painter_(painter) {}

    // Adds a text's run, placed from `origin`; a run of another font or baseline draws the row
    // gathered first.
    void add(const QGlyphRun& run, const QPointF& origin) {
        // Baselines are compared exactly, so only texts with the very same y share a row. The old
        // row has to be drawn before its font and baseline are replaced.
        if (!glyphs_.isEmpty() && (origin.y() != baseline_ || run.rawFont() != font_)) {
            draw();
        }
        if (glyphs_.isEmpty()) {
            font_ = run.rawFont();
            baseline_ = origin.y();
        }
        glyphs_ += run.glyphIndexes();
        for (const QPointF& position : run.positions()) {
            // Positions are made absolute here, since one row mixes texts of different origins;
            // that is why draw() places the run at (0, 0).
            positions_.append(origin + position);
        }
    }

    void draw() {
        if (glyphs_.isEmpty()) {
            return;
        }
        QGlyphRun run;
        run.setRawFont(font_);
        run.setGlyphIndexes(glyphs_);
        run.setPositions(positions_);
        painter_.drawGlyphRun(QPointF(), run);
        // Emptying the lists lets the next add() start a row with its own font and baseline.
        glyphs_.clear();
        positions_.clear();
    }

private:
    QPainter& painter_;
    QRawFont font_;
    double baseline_ = 0;
    QList<quint32> glyphs_;
    QList<QPointF> positions_;
};

}  // namespace

void PageRenderer::drawPage(QPainter& painter, int pageIndex, const QRectF& target,
                            const QRectF& visible) {
    const PreparedPage& page = report_.page(pageIndex);
    const QSizeF size = report_.pageSize();
    const QRectF shown = shownPart(size, target, visible);
    // An empty part stops the drawing only when the caller gave a visible rectangle.
    if (shown.isEmpty() && !visible.isNull()) {
        return;
    }
    // The scaling below must not pile up from page to page, as printing uses one painter for them
    // all.
    painter.save();
    // Draw in reference dots, the resolution at which the text was measured.
    painter.translate(target.topLeft());
    painter.scale(target.width() / (size.width() * kDotsPerMm),
                  target.height() / (size.height() * kDotsPerMm));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    drawLines(painter, page, shown);
    if (painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf) {
        drawTextRows(painter, page, shown);
    } else {
        drawTexts(painter, page, shown);
    }
    painter.restore();
}

void PageRenderer::drawLines(QPainter& painter, const PreparedPage& page, const QRectF& shown) {
    painter.setBrush(Qt::NoBrush);
    QPen pen(Qt::black);
    // Square caps run half the pen width past each end, which fills the corner where two lines
    // meet. The margin in the test below is wider than that, so a line whose cap alone is visible
    // is still drawn.
    pen.setCapStyle(Qt::SquareCap);
    float penWidth = -1;
    for (const PreparedLine& line : page.lines) {
        if (!reaches(QRectF(line.line.p1(), line.line.p2()), line.width + 0.1, shown)) {
            continue;
        }
        // The pen is changed only when the width differs from the last drawn line; -1 makes the
        // first one set it.
        if (line.width != penWidth) {
            penWidth = line.width;
            pen.setWidthF(penWidth * kDotsPerMm);
            painter.setPen(pen);
        }
        const QLineF dots(line.line.p1() * kDotsPerMm, line.line.p2() * kDotsPerMm);
        painter.drawLine(dots);
    }
}

void PageRenderer::drawTexts(QPainter& painter, const PreparedPage& page, const QRectF& shown) {
    painter.setPen(Qt::black);
    int currentFont = -1;
    for (const PreparedText& text : page.texts) {
        if (!reaches(text, shown)) {
            continue;
        }
        const LoadedFont& loaded = font(text.font);
        if (text.font != currentFont) {
            currentFont = text.font;
            painter.setFont(loaded.font);
        }
        const QPointF origin(text.textLeft() * kDotsPerMm,
                             text.box.top() * kDotsPerMm + loaded.ascent);
        painter.drawText(origin, text.text);
    }
}

void PageRenderer::drawTextRows(QPainter& painter, const PreparedPage& page, const QRectF& shown) {
    // Shaped texts belong to one paint device, so they are made anew when the painter is on
    // another and kept from page to page otherwise.
    if (!shaped_ || shaped_->device() != painter.device()) {
        shaped_ = std::make_unique<ShapedTexts>(painter.device());
    }
    painter.setPen(Qt::black);
    int currentFont = -1;
    GlyphRow row(painter);
    for (const PreparedText& text : page.texts) {
        if (text.text.isEmpty() || !reaches(text, shown)) {
            continue;
        }
        const LoadedFont& loaded = font(text.font);
        const QPointF origin(text.textLeft() * kDotsPerMm,
                             text.box.top() * kDotsPerMm + loaded.ascent);
        const QList<QGlyphRun>* runs = shaped_->runs(text.font, loaded.font, text.text);
        // Without glyph runs the text is drawn directly and needs the painter's font; glyph runs
        // carry their own, so currentFont follows direct drawing only. The row gathered so far
        // stays open and may be drawn after this text.
        if (!runs) {
            if (text.font != currentFont) {
                currentFont = text.font;
                painter.setFont(loaded.font);
            }
            painter.drawText(origin, text.text);
            continue;
        }
        for (const QGlyphRun& run : *runs) {
            row.add(run, origin);
        }
    }
    // add() draws a row only when another begins, so the last one has to be drawn here.
    row.draw();
}

QPageLayout pageLayoutOf(const PreparedReport& report) {
    const QSizeF size = report.pageSize();
    const bool landscape = size.width() > size.height();
    // The size is given upright and the orientation turns it: a page of 297 by 210 becomes 210 by
    // 297 with Landscape. Passing the wide size with Landscape would turn it twice.
    const QSizeF portrait = landscape ? size.transposed() : size;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

namespace {

// The largest rectangle of the page's proportions that fits `area`, centred in it.
QRectF fitted(const QSizeF& page, const QRectF& area) {
    // The smaller ratio wins: a page of 210 by 297 in an area of 420 by 891 is scaled by 2, not 3,
    // and its 420 by 594 rectangle is centred with 148.5 left above and below.
    const double scale = std::min(area.width() / page.width(), area.height() / page.height());
    QRectF target(QPointF(), page * scale);
    target.moveCenter(area.center());
    return target;
}

}  // namespace

bool printPagesFitted(const PreparedReport& report, QPagedPaintDevice& device, int first, int last,
                      const PageProgress& progress) {
    if (report.pageCount() == 0) {
        throw db::AppError(QStringLiteral("В отчёте нет страниц для печати"));
    }
    // A negative `last` means the final page. It is settled first because it bounds `first`: of 10
    // pages, 4 to 20 prints indexes 4 to 9, and 8 to 3 prints index 3 alone.
    last = last < 0 ? report.pageCount() - 1 : std::min(last, report.pageCount() - 1);
    first = std::clamp(first, 0, last);
    QPainter painter;
    if (!painter.begin(&device)) {
        throw db::AppError(
            QStringLiteral("Не удалось начать печать: устройство печати не "
                           "открылось"));
    }
    PageRenderer renderer(report);
    const QRectF sheet = fitted(report.pageSize(), QRectF(0, 0, device.width(), device.height()));
    const int total = last - first + 1;
    for (int page = first; page <= last; ++page) {
        // Progress is told before each page, counting from 1; false stops the run, with the
        // earlier pages already sent to the device.
        if (progress && !progress(page - first + 1, total)) {
            return false;
        }
        // begin() has opened the first page, so a new one is asked for only from the second on.
        if (page > first && !device.newPage()) {
            throw db::AppError(QStringLiteral("Не удалось начать новую страницу печати"));
        }
        renderer.drawPage(painter, page, sheet);
    }
    // Ending by hand rather than in the destructor lets a failure to finish the output be
    // reported.
    if (!painter.end()) {
        throw db::AppError(QStringLiteral("Не удалось завершить печать"));
    }
    return true;
}

bool printPages(const PreparedReport& report, QPagedPaintDevice& device, int first, int last,
                const PageProgress& progress) {
    // Checked here as well, so that an empty report leaves the device's layout unchanged.
    if (report.pageCount() == 0) {
        throw db::AppError(QStringLiteral("В отчёте нет страниц для печати"));
    }
    // The layout has to be set before painting begins to apply to the first page. If the device
    // keeps another sheet size, the page is still fitted to it.
    device.setPageLayout(pageLayoutOf(report));
    return printPagesFitted(report, device, first, last, progress);
}

}  // namespace print
