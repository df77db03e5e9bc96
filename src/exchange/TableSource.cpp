/*
 * Turns an opened sheet into checked rows of one catalogue table, and finds which file in a folder
 * belongs to which table. Both constructors end in start(), which takes the first row as the
 * heading, so next() meets data rows only. Rows pass through one reused buffer, row_, while their
 * faults gather in faults_ across the whole file.
 */
#include "exchange/TableSource.h"

#include <QDir>
#include <QFileInfo>

#include "catalogue/Schema.h"
#include "db/Error.h"

namespace exchange {

TableSource::TableSource(const db::TableDef& table, const QString& path, const CsvOptions& csv)
    : table_(table),
      reader_(openSheet(path, table.tableName, csv)),
      file_(QFileInfo(path).fileName()) {
    start();
}

TableSource::TableSource(const db::TableDef& table, std::unique_ptr<SheetReader> reader,
                         const QString& file)
    : table_(table), reader_(std::move(reader)), file_(file) {
    start();
}

void TableSource::start() {
    SheetRow heading;
    if (!reader_->next(heading)) {
        throw db::AppError(
            QStringLiteral("%1: файл пуст — нет строки с названиями столбцов").arg(file_));
    }
    // The checker is built on the map, so the map has to be made first.
    columns_ = std::make_unique<ColumnMap>(table_, heading, file_);
    checker_ = std::make_unique<RowChecker>(*columns_, file_);
}

bool TableSource::next(CheckedRow& row) {
    if (!reader_->next(row_)) {
        return false;
    }
    checker_->check(row_, row, faults_);
    ++rows_;
    // An invalid row is still handed out and counted in rows_ as well; the caller has to look at
    // row.valid.
    if (!row.valid) {
        ++invalidRows_;
    }
    return true;
}

QHash<QString, QString> tableFilesIn(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists()) {
        throw db::AppError(
            QStringLiteral("Папка %1 не существует").arg(QDir::toNativeSeparators(folder)));
    }
    QHash<QString, QString> found;
    const QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        for (const QString& name : names) {
            const QFileInfo info(name);
            const QString suffix = info.suffix().toLower();
            // completeBaseName() cuts only the last extension: MAIN.CSV is the table main, but
            // main.old.csv has the name main.old and is passed over.
            if (info.completeBaseName().compare(table.tableName, Qt::CaseInsensitive) != 0 ||
                (suffix != QLatin1String("csv") && suffix != QLatin1String("xlsx"))) {
                continue;
            }
            if (found.contains(table.tableName)) {
                throw db::AppError(
                    QStringLiteral("В папке %1 два файла таблицы %2: %3 и %4; оставьте один")
                        .arg(QDir::toNativeSeparators(folder), table.tableName,
                             QFileInfo(found.value(table.tableName)).fileName(), name));
            }
            found.insert(table.tableName, dir.filePath(name));
        }
    }
    return found;
}

}  // namespace exchange
