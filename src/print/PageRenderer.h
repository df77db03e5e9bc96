#pragma once

#include <QFont>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRectF>
#include <vector>

#include "print/PreparedReport.h"

namespace print {

// Draws prepared pages with QPainter: the one renderer of the screen, the printer and the PDF.
class PageRenderer {
public:
    explicit PageRenderer(const PreparedReport& report);
    // Draws a page scaled to fill `target`, given in the painter's coordinates.
    void drawPage(QPainter& painter, int pageIndex, const QRectF& target);

private:
    const QFont& font(quint16 index);

    const PreparedReport& report_;
    std::vector<QFont> fonts_;
    std::vector<double> ascents_;  // in reference dots
};

// Prints pages `first` to `last` (from 0; -1 for the last page) on a paged device, a page of
// the report to a sheet. The device takes the report's paper size with no margins; a printer
// should be in full-page mode. A device that cannot be opened raises db::AppError.
void printPages(const PreparedReport& report, QPagedPaintDevice& device, int first = 0,
                int last = -1);

// Prints pages on the device's own page layout (paper, orientation and margins as the user set
// them up): each page of the report is scaled into the paintable area, keeping its proportions,
// and centred there. On the report's own paper with no margins this is printPages.
void printPagesFitted(const PreparedReport& report, QPagedPaintDevice& device, int first = 0,
                      int last = -1);

// The report's paper and orientation, with no margins.
QPageLayout pageLayoutOf(const PreparedReport& report);

// Writes the whole report to a PDF file.
void exportPdf(const PreparedReport& report, const QString& fileName);

}  // namespace print
