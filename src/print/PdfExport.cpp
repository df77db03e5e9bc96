#include "print/PdfExport.h"

#include <QPdfWriter>
#include <functional>

#include "db/Error.h"
#include "print/OutputFile.h"
#include "print/PdfReportWriter.h"
#include "print/TextMeasure.h"

namespace print {

namespace {

// The pages through QPdfWriter, for a report in a font of other than TrueType outlines.
bool writeThroughPainter(const PreparedReport& report, QIODevice& file,
                         const PageProgress& progress) {
    QPdfWriter writer(&file);
    writer.setResolution(int(kReferenceDpi));
    writer.setCreator(QStringLiteral("Tarvix"));
    return printPages(report, writer, 0, -1, progress);
}

// Writes `fileName` whole by `write`, or leaves it as it was.
bool writeFile(const QString& fileName, const std::function<bool(QIODevice&)>& write) {
    const auto failure = [&fileName](const QString& reason) {
        return db::AppError(
            QStringLiteral("Не удалось записать PDF в файл «%1»: %2").arg(fileName, reason));
    };
    OutputFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        throw failure(file.errorString());
    }
    try {
        if (!write(file)) {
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

}  // namespace

bool exportPdf(const PreparedReport& report, const QString& fileName,
               const PageProgress& progress) {
    try {
        return writeFile(fileName, [&](QIODevice& file) {
            return PdfReportWriter(report, file).write(progress);
        });
    } catch (const UnembeddableFont&) {
        // Its temporary file is gone with it; the pages start again the other way.
        return writeFile(
            fileName, [&](QIODevice& file) { return writeThroughPainter(report, file, progress); });
    }
}

}  // namespace print
