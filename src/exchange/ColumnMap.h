#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "db/TableDef.h"
#include "exchange/Cell.h"

namespace exchange {

// A column of a sheet's heading and the field of the table it names.
struct SheetColumn {
    qsizetype column = 0;
    QString heading;
    int field = -1;  // index into the table's fields, -1 for a column naming none

    // "B «Золото»", or "C" for a column without a heading.
    QString name() const;
};

// Whether a sheet of `table` must have a column for `field`: a required field or a name of the
// table's key (a kit component without the kit's name or its own is no row).
bool isRequiredColumn(const db::TableDef& table, const db::FieldDef& field);

// The columns of a sheet mapped onto the fields of a catalogue table by the heading row: each
// heading is a field's name (NIZD, QTY_ZL, ...) or its label ("Наименование изделия",
// "Золото", a label's "~" written as a space or a line break), letter case and runs of blanks
// not significant. Columns may come in any order; a heading naming no field is listed and
// ignored. A heading without a required field, or naming a field twice, is refused with
// db::AppError naming the file and the fields.
class ColumnMap {
public:
    ColumnMap(const db::TableDef& table, const SheetRow& heading, const QString& file);

    const db::TableDef& table() const { return table_; }
    // Every column of the heading, in sheet order.
    const QList<SheetColumn>& columns() const { return columns_; }
    // The sheet column of each field of the table, -1 where the sheet has none.
    qsizetype columnOf(int field) const { return fieldColumns_.at(field); }
    // The column of a field, as messages name it.
    QString columnName(int field) const;
    // The columns naming no field, as "C «Примечание»".
    QStringList unknownColumns() const;

private:
    const db::TableDef& table_;
    QList<SheetColumn> columns_;
    QList<qsizetype> fieldColumns_;
};

}  // namespace exchange
