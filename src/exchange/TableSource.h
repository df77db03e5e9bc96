#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

#include "db/TableDef.h"
#include "exchange/ColumnMap.h"
#include "exchange/RowCheck.h"
#include "exchange/SheetReader.h"

namespace exchange {

// One table file opened for the import of one catalogue table: the sheet read, its heading
// mapped onto the table's fields, and its data rows read and checked one at a time, so that a
// file of any size is read in bounded memory. Opening refuses (db::AppError) a file that cannot
// be read, is empty or lacks a required column; a bad row does not stop the reading: its faults
// are listed, and the row comes out marked invalid.
class TableSource {
public:
    TableSource(const db::TableDef& table, const QString& path, const CsvOptions& csv = {});
    // Reads from a reader made elsewhere; `file` names the file in the faults.
    TableSource(const db::TableDef& table, std::unique_ptr<SheetReader> reader,
                const QString& file);

    const db::TableDef& table() const { return table_; }
    const ColumnMap& columns() const { return *columns_; }
    // How the file is read ("UTF-8, разделитель: точка с запятой", "лист «main»").
    QString description() const { return reader_->description(); }

    // The next data row, read and checked; false after the last.
    bool next(CheckedRow& row);

    const FaultList& faults() const { return faults_; }
    qint64 rowCount() const { return rows_; }
    qint64 invalidRowCount() const { return invalidRows_; }

private:
    void start();

    const db::TableDef& table_;
    std::unique_ptr<SheetReader> reader_;
    QString file_;
    std::unique_ptr<ColumnMap> columns_;
    std::unique_ptr<RowChecker> checker_;
    FaultList faults_;
    SheetRow row_;
    qint64 rows_ = 0;
    qint64 invalidRows_ = 0;
};

// The table files of a folder for the six catalogue tables, by table name: a file whose name
// without its extension is the table's name (main, groups, mainsub, post, edizm, sources; letter
// case not significant) and whose extension is .csv or .xlsx. Tables without a file are
// missing from the answer; a table with two files is refused.
QHash<QString, QString> tableFilesIn(const QString& folder);

}  // namespace exchange
