/*
 * Picks the sink for the chosen format, lets the caller's `write` fill it and commits the file
 * only when `write` returns true, so that both formats treat a stop alike.
 */
#include "exchange/SheetFiles.h"

#include <QDir>

#include "db/Error.h"
#include "exchange/XlsxSink.h"
#include "print/OutputFile.h"

namespace exchange {

QString sheetSuffix(SheetFormat format) {
    return format == SheetFormat::Xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv");
}

QString sheetFilter(SheetFormat format) {
    return format == SheetFormat::Xlsx ? QStringLiteral("Книги Excel (*.xlsx)")
                                       : QStringLiteral("Таблицы CSV (*.csv)");
}

bool writeSheetFile(const QString& path, SheetFormat format, CsvSink::Dates dates,
                    const std::function<bool(SheetSink&)>& write) {
    if (format == SheetFormat::Xlsx) {
        XlsxSink sink(path);
        if (!write(sink)) {
            return false;
        }
        sink.commit();
        return true;
    }
    // XlsxSink is given the path itself, while CsvSink writes into a file opened here. The sink is
    // declared after the file and so is destroyed before it.
    print::OutputFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw db::AppError(QStringLiteral("Не удалось создать файл «%1»: %2")
                               .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    CsvSink sink(file, dates);
    if (!write(sink)) {
        return false;
    }
    // The sink has to finish its output before the commit puts the file in place.
    sink.finish();
    if (!file.commit()) {
        throw db::AppError(QStringLiteral("Не удалось записать файл «%1»: %2")
                               .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    return true;
}

}  // namespace exchange
