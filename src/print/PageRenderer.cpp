#include "print/PageRenderer.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPdfWriter>

#include "db/Error.h"
#include "print/OutputFile.h"
#include "print/TextMeasure.h"

namespace print {

PageRenderer::PageRenderer(const PreparedReport& report) : report_(report) {}

const QFont& PageRenderer::font(quint16 index) {
    while (fonts_.size() < report_.fonts().size()) {
        fonts_.push_back(referenceFont(report_.fonts()[fonts_.size()]));
        ascents_.push_back(QFontMetricsF(fonts_.back()).ascent());
    }
    return fonts_.at(index);
}

void PageRenderer::drawPage(QPainter& painter, int pageIndex, const QRectF& target) {
    const PreparedPage& page = report_.page(pageIndex);
    const QSizeF size = report_.pageSize();
    painter.save();
    // Draw in reference dots, the resolution at which the text was measured.
    painter.translate(target.topLeft());
    painter.scale(target.width() / (size.width() * kDotsPerMm),
                  target.height() / (size.height() * kDotsPerMm));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setBrush(Qt::NoBrush);
    QPen pen(Qt::black);
    pen.setCapStyle(Qt::SquareCap);
    float penWidth = -1;
    for (const PreparedLine& line : page.lines) {
        if (line.width != penWidth) {
            penWidth = line.width;
            pen.setWidthF(penWidth * kDotsPerMm);
            painter.setPen(pen);
        }
        const QLineF dots(line.line.p1() * kDotsPerMm, line.line.p2() * kDotsPerMm);
        painter.drawLine(dots);
    }
    painter.setPen(Qt::black);
    int currentFont = -1;
    for (const PreparedText& text : page.texts) {
        if (text.font != currentFont) {
            currentFont = text.font;
            painter.setFont(font(text.font));
        }
        const QPointF origin(text.textLeft() * kDotsPerMm,
                             text.box.top() * kDotsPerMm + ascents_[text.font]);
        painter.drawText(origin, text.text);
    }
    painter.restore();
}

QPageLayout pageLayoutOf(const PreparedReport& report) {
    const QSizeF size = report.pageSize();
    const bool landscape = size.width() > size.height();
    const QSizeF portrait = landscape ? size.transposed() : size;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

namespace {

// The largest rectangle of the page's proportions that fits `area`, centred in it.
QRectF fitted(const QSizeF& page, const QRectF& area) {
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
        if (progress && !progress(page - first + 1, total)) {
            return false;
        }
        if (page > first && !device.newPage()) {
            throw db::AppError(QStringLiteral("Не удалось начать новую страницу печати"));
        }
        renderer.drawPage(painter, page, sheet);
    }
    if (!painter.end()) {
        throw db::AppError(QStringLiteral("Не удалось завершить печать"));
    }
    return true;
}

bool printPages(const PreparedReport& report, QPagedPaintDevice& device, int first, int last,
                const PageProgress& progress) {
    if (report.pageCount() == 0) {
        throw db::AppError(QStringLiteral("В отчёте нет страниц для печати"));
    }
    device.setPageLayout(pageLayoutOf(report));
    return printPagesFitted(report, device, first, last, progress);
}

namespace {

// Writes the pages into `file`; false when stopped.
bool writePdf(const PreparedReport& report, QIODevice& file, const PageProgress& progress) {
    QPdfWriter writer(&file);
    writer.setResolution(int(kReferenceDpi));
    writer.setCreator(QStringLiteral("Tarvix"));
    return printPages(report, writer, 0, -1, progress);
}

}  // namespace

bool exportPdf(const PreparedReport& report, const QString& fileName,
               const PageProgress& progress) {
    const auto failure = [&fileName](const QString& reason) {
        return db::AppError(
            QStringLiteral("Не удалось записать PDF в файл «%1»: %2").arg(fileName, reason));
    };
    OutputFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        throw failure(file.errorString());
    }
    try {
        if (!writePdf(report, file, progress)) {
            file.cancelWriting();
            return false;
        }
    } catch (const db::AppError& error) {
        throw failure(error.message());
    }
    if (!file.commit()) {
        throw failure(file.errorString());
    }
    return true;
}

}  // namespace print
