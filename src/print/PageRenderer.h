#pragma once

#include <QFont>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "print/PreparedReport.h"
#include "print/ShapedTexts.h"

namespace print {

// Draws prepared pages with QPainter: the one renderer of the screen, the printer and the PDF.
class PageRenderer {
public:
    explicit PageRenderer(const PreparedReport& report);
    // Draws a page scaled to fill `target`, given in the painter's coordinates. With `visible`
    // (in the same coordinates) only the text and lines that reach into it are drawn.
    void drawPage(QPainter& painter, int pageIndex, const QRectF& target,
                  const QRectF& visible = QRectF());

private:
    struct LoadedFont {
        QFont font;
        double ascent = 0;  // in reference dots
    };
    // Made when a text first drawn needs it.
    const LoadedFont& font(quint16 index);
    void drawLines(QPainter& painter, const PreparedPage& page, const QRectF& shown);
    void drawTexts(QPainter& painter, const PreparedPage& page, const QRectF& shown);
    // On a PDF, where each drawn text becomes a text object of its own and is shaped again:
    // the texts of a row, one baseline in one font, go as one run of glyphs shaped once.
    void drawTextRows(QPainter& painter, const PreparedPage& page, const QRectF& shown);

    const PreparedReport& report_;
    std::vector<std::optional<LoadedFont>> fonts_;
    std::unique_ptr<ShapedTexts> shaped_;
};

// Asked before each page is drawn, with the page's number among those printed (from 1) and
// their count; false stops the print there, with the device still open (a printer may drop its
// job then).
using PageProgress = std::function<bool(int number, int total)>;

// Prints pages `first` to `last` (from 0; -1 for the last page) on a paged device, a page of
// the report to a sheet. The device takes the report's paper size with no margins; a printer
// should be in full-page mode. A device that cannot be opened raises db::AppError. Returns
// false when `progress` stopped the print.
bool printPages(const PreparedReport& report, QPagedPaintDevice& device, int first = 0,
                int last = -1, const PageProgress& progress = {});

// Prints pages on the device's own page layout (paper, orientation and margins as the user set
// them up): each page of the report is scaled into the paintable area, keeping its proportions,
// and centred there. On the report's own paper with no margins this is printPages.
bool printPagesFitted(const PreparedReport& report, QPagedPaintDevice& device, int first = 0,
                      int last = -1, const PageProgress& progress = {});

// The report's paper and orientation, with no margins.
QPageLayout pageLayoutOf(const PreparedReport& report);

}  // namespace print
