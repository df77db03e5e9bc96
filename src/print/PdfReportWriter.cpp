/*
 * Writes a prepared report as a PDF, page by page. Each page becomes a content stream, ruled lines
 * first and text over them, followed by its page object; glyphs drawn on the way are marked in the
 * fonts shared by the whole file. What depends on all the pages, namely the fonts, the resources
 * and the page tree, is written at the end under numbers reserved at the start or on the way.
 */
#include "print/PdfReportWriter.h"

#include <QDateTime>

#include "db/Error.h"
#include "print/TextMeasure.h"

namespace print {

namespace {

QSizeF sheetOf(const PreparedReport& report) {
    // The sheet a printer takes for the report's paper, in whole points.
    return pageLayoutOf(report).fullRectPoints().size();
}

}  // namespace

PdfReportWriter::PdfReportWriter(const PreparedReport& report, QIODevice& out)
    : report_(report),
      objects_(out),
      fonts_(objects_),
      glyphs_(report, fonts_),
      sheet_(report.pageSize(), sheetOf(report)) {
    // Reserved now because each page names the tree and the resources long before they can be
    // written.
    catalog_ = objects_.reserve();
    pageTree_ = objects_.reserve();
    resources_ = objects_.reserve();
}

bool PdfReportWriter::write(const PageProgress& progress) {
    const int total = report_.pageCount();
    if (total == 0) {
        throw db::AppError(QStringLiteral("В отчёте нет страниц для печати"));
    }
    for (int page = 0; page < total; ++page) {
        // Stopping here leaves the device with no fonts, page tree or cross-reference table, so
        // the caller has to discard the output on false.
        if (progress && !progress(page + 1, total)) {
            return false;
        }
        writePage(page);
    }
    finish();
    return true;
}

void PdfReportWriter::appendLines(const PreparedPage& page) {
    if (page.lines.empty()) {
        return;
    }
    // Square caps, as the frames are drawn on the screen; lines of one width go as one path.
    content_.append("2 J\n");
    double width = -1;
    for (const PreparedLine& line : page.lines) {
        const double points = line.width * kDotsPerMm * sheet_.pointsPerDot();
        // Only consecutive lines of equal width share a path. A path is stroked whole with the
        // width in force at S, so the open one must be stroked before w changes it; -1 means no
        // path is open yet.
        if (points != width) {
            if (width >= 0) {
                content_.append("S\n");
            }
            width = points;
            appendNumber(content_, width, 3);
            content_.append(" w\n");
        }
        const auto point = [this](const QPointF& mm, const char* op) {
            appendNumber(content_, sheet_.x(mm.x() * kDotsPerMm), 2);
            content_.push_back(' ');
            appendNumber(content_, sheet_.y(mm.y() * kDotsPerMm), 2);
            content_.append(op);
        };
        point(line.line.p1(), " m ");
        point(line.line.p2(), " l\n");
    }
    content_.append("S\n");
}

void PdfReportWriter::writePage(int index) {
    const PreparedPage& page = report_.page(index);
    // content_ is reused from page to page and must be emptied, or the page would repeat the marks
    // of those before it.
    content_.clear();
    appendLines(page);
    PdfTextRows rows(content_, fonts_, sheet_);
    for (const PreparedText& text : page.texts) {
        glyphs_.place(text, rows);
    }
    // Must come before content_ is packed below, so that the rows gathered from the page's texts
    // are in the stream.
    rows.write();
    const int contents = objects_.reserve();
    objects_.writeStream(contents, QByteArrayView(content_.data(), qsizetype(content_.size())));
    const int object = objects_.reserve();
    QByteArray dictionary =
        "<< /Type /Page /Parent " + QByteArray::number(pageTree_) + " 0 R /MediaBox [0 0 ";
    appendNumber(dictionary, sheet_.size().width(), 3);
    dictionary += ' ';
    appendNumber(dictionary, sheet_.size().height(), 3);
    // All pages share one resources object, so a font keeps the same name throughout the file.
    dictionary += "] /Resources " + QByteArray::number(resources_) + " 0 R /Contents " +
                  QByteArray::number(contents) + " 0 R >>";
    objects_.write(object, dictionary);
    pages_.push_back(object);
}

void PdfReportWriter::finish() {
    // Only now is the set of drawn glyphs complete. The resources need just the objects' numbers,
    // known since each face was added.
    fonts_.write();
    objects_.write(resources_, "<< /ProcSet [/PDF /Text] /Font " + fonts_.resources() + " >>");
    QByteArray kids;
    // pages_ is in the order of writing, which is the order a reader shows; the tree is a single
    // node with each page directly under it.
    for (const int page : pages_) {
        kids += QByteArray::number(page) + " 0 R\n";
    }
    objects_.write(pageTree_, "<< /Type /Pages /Count " +
                                  QByteArray::number(qsizetype(pages_.size())) + " /Kids [" + kids +
                                  "] >>");
    objects_.write(catalog_,
                   "<< /Type /Catalog /Pages " + QByteArray::number(pageTree_) + " 0 R >>");
    const int info = objects_.reserve();
    objects_.write(
        info,
        "<< /Creator (Tarvix) /Producer (Tarvix) /CreationDate (D:" +
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() +
            "Z) >>");
    // Has to be last: it raises an error if a reserved object is still unwritten, and the trailer
    // ends the file.
    objects_.finish(catalog_, info);
}

}  // namespace print
