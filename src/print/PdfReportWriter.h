#pragma once

#include <QIODevice>
#include <string>
#include <vector>

#include "print/PageRenderer.h"
#include "print/PdfFonts.h"
#include "print/PdfObjects.h"
#include "print/PdfTextGlyphs.h"
#include "print/PdfTextRows.h"
#include "print/PreparedReport.h"

namespace print {

// Writes a prepared report as a PDF document: a sheet of the report's paper to a page, its
// ruled lines as strokes and its texts as rows of glyphs, the faces embedded once at the end.
// Raises UnembeddableFont (before the first page when the report's own fonts are the cause)
// and db::AppError for a failed write.
class PdfReportWriter {
public:
    PdfReportWriter(const PreparedReport& report, QIODevice& out);
    // False when `progress` stopped it.
    bool write(const PageProgress& progress);

private:
    void writePage(int index);
    void appendLines(const PreparedPage& page);
    void finish();

    const PreparedReport& report_;
    PdfObjects objects_;
    PdfFonts fonts_;
    PdfTextGlyphs glyphs_;
    PdfSheet sheet_;
    int catalog_ = 0;
    int pageTree_ = 0;
    int resources_ = 0;
    std::vector<int> pages_;
    std::string content_;
};

}  // namespace print
