/*
 * Chooses the reader by the file's suffix alone, without looking at the contents; `sheetName`
 * matters only for XLSX and `csv` only for CSV.
 */
#include "exchange/SheetReader.h"

#include <QDir>
#include <QFileInfo>

#include "db/Error.h"
#include "exchange/CsvReader.h"
#include "exchange/XlsxReader.h"

namespace exchange {

std::unique_ptr<SheetReader> openSheet(const QString& path, const QString& sheetName,
                                       const CsvOptions& csv) {
    // Only the part after the last dot counts, in either letter case: "main.csv.XLSX" is opened as
    // a workbook.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt")) {
        return std::make_unique<CsvReader>(path, csv);
    }
    if (suffix == QLatin1String("xlsx")) {
        return std::make_unique<XlsxReader>(path, sheetName);
    }
    throw db::AppError(
        QStringLiteral("%1: читаются только файлы CSV и XLSX").arg(QDir::toNativeSeparators(path)));
}

}  // namespace exchange
