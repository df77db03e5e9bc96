#pragma once

#include <QString>
#include <QStringList>

#include "db/TableDef.h"

namespace db {
class Connection;
class Dataset;
}  // namespace db

namespace exchange {

class CsvSink;
class RowProgress;
class SheetSink;

// The sheet or file name of a catalogue table in an export, which the import matches:
// "groups", "main", "mainsub", "post", "edizm", "sources".
QString exportName(const db::TableDef& table);

// The width of a field's column in an export, in characters of the default font.
double exportColumnWidth(const db::FieldDef& field);

// The statement that reads a table's rows as the export writes them: every field, in the
// order of its primary key.
QString exportSelect(const db::TableDef& table);

// Rows of the table in the order of its primary key.
qint64 exportRowCount(db::Connection& connection, const db::TableDef& table);

// One sheet of the table as the import reads it: the first row names the fields as the
// catalogue does (NIZD, KGR, QTY_ZL), then one row per stored row in the order of its primary
// key: texts as they are, numbers whole, dates as dates, booleans as 1 and 0, empty values as
// empty cells. `done` counts the rows written over every sheet of the export. Returns false
// when `progress` was stopped.
bool writeTableSheet(db::Connection& connection, const db::TableDef& table, SheetSink& sink,
                     RowProgress& progress, qint64& done);

// The same sheet as CSV text, the common stored values taken straight from the statement.
bool writeTableCsv(db::Connection& connection, const db::TableDef& table, CsvSink& sink,
                   RowProgress& progress, qint64& done);

// The item view as the main window shows it (its filter and order): every field of the items
// and the looked-up names, under the labels of the grid.
bool writeItemViewSheet(db::Dataset& items, SheetSink& sink, RowProgress& progress);

}  // namespace exchange
