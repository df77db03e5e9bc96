/*
 * Exports the whole catalogue or the current item view to XLSX or CSV. Both entry points count the
 * rows first, to give the progress its total, then pass one RowProgress down to the sheet writers,
 * whose false return ends the export. Failures travel as db::AppError instead. Row limits are
 * checked for XLSX alone, before the writing starts.
 */
#include "exchange/CatalogueExport.h"

#include <QDir>
#include <memory>

#include "catalogue/Schema.h"
#include "catalogue/TextRoutines.h"
#include "db/Dataset.h"
#include "db/Error.h"
#include "exchange/CatalogueSheets.h"
#include "exchange/RowProgress.h"
#include "exchange/SheetSink.h"
#include "print/OutputFile.h"

namespace exchange {

namespace {

const QString kOperation = QStringLiteral("Экспорт каталога");

// The progress total over the catalogue tables; it must count the same rows that the writers later
// advance through, or the progress would not end at its total.
qint64 catalogueRows(db::Connection& connection) {
    qint64 rows = 0;
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        rows += exportRowCount(connection, table);
    }
    return rows;
}

// A table longer than a sheet holds is refused before anything is written: the book would
// break off at the sheet's last row.
void requireFitsSheet(const QString& table, qint64 rows) {
    // One row goes to the heading: with a limit of 1000 rows, 999 stored rows fit and 1000 are
    // refused.
    if (rows + 1 > kXlsxSheetRows) {
        throw db::AppError(
            QStringLiteral("В таблице «%1» %2 строк, а лист книги XLSX вмещает не более %3 "
                           "строк с заголовком. Выгрузите её в CSV.")
                .arg(table, GroupedNumber(rows), GroupedNumber(kXlsxSheetRows - 1)));
    }
}

bool exportWorkbook(db::Connection& connection, const QString& path, RowProgress& progress) {
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        requireFitsSheet(exportName(table), exportRowCount(connection, table));
    }
    // Runs on across the sheets, since the progress total covers the tables together: after tables
    // of 100 and 50 rows it is 150.
    qint64 done = 0;
    return writeSheetFile(path, SheetFormat::Xlsx, CsvSink::Dates::Iso, [&](SheetSink& sink) {
        for (const db::TableDef& table : catalogue::catalogueTables()) {
            if (!writeTableSheet(connection, table, sink, progress, done)) {
                return false;
            }
        }
        return true;
    });
}

// Every file is written before any takes its name, so a stop or a failure leaves none.
bool exportCsvFolder(db::Connection& connection, const QString& folder, RowProgress& progress) {
    const QDir dir(folder);
    // Owns the files until the loop over the tables is done, so that committing can wait for the
    // last of them.
    std::vector<std::unique_ptr<print::OutputFile>> files;
    qint64 done = 0;
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        const QString path = dir.filePath(exportName(table) + QStringLiteral(".csv"));
        auto& file = files.emplace_back(std::make_unique<print::OutputFile>(path));
        if (!file->open(QIODevice::WriteOnly)) {
            throw db::AppError(QStringLiteral("Не удалось создать файл «%1»: %2")
                                   .arg(QDir::toNativeSeparators(path), file->errorString()));
        }
        CsvSink sink(*file, CsvSink::Dates::Iso);
        if (!writeTableCsv(connection, table, sink, progress, done)) {
            // A stop returns before any commit() was called.
            return false;
        }
        // Ends this table's text before the file is committed further down.
        sink.finish();
    }
    for (const auto& file : files) {
        if (!file->commit()) {
            throw db::AppError(
                QStringLiteral("Не удалось записать файл «%1»: %2")
                    .arg(QDir::toNativeSeparators(file->fileName()), file->errorString()));
        }
    }
    return true;
}

}  // namespace

QStringList catalogueCsvNames() {
    QStringList names;
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        names << exportName(table) + QStringLiteral(".csv");
    }
    return names;
}

bool exportCatalogue(db::Connection& connection, const QString& target, SheetFormat format,
                     ExportProgress shown) {
    RowProgress progress(shown.display, shown.stopRequested, kOperation, catalogueRows(connection));
    return format == SheetFormat::Xlsx ? exportWorkbook(connection, target, progress)
                                       : exportCsvFolder(connection, target, progress);
}

bool exportItemView(db::Dataset& items, const QString& path, SheetFormat format,
                    ExportProgress shown) {
    // CSV has no row limit, so a view too long for a sheet can still be exported that way.
    if (format == SheetFormat::Xlsx) {
        requireFitsSheet(QStringLiteral("Изделия"), items.recordCount());
    }
    RowProgress progress(shown.display, shown.stopRequested, kOperation, items.recordCount());
    return writeSheetFile(path, format, CsvSink::Dates::Iso, [&](SheetSink& sink) {
        return writeItemViewSheet(items, sink, progress);
    });
}

}  // namespace exchange
