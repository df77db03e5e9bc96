#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include "db/Connection.h"
#include "db/TableDef.h"

namespace maintain {

// One row of a catalogue table as it was and as it becomes, by field name. An empty `before`
// adds the row, an empty `after` removes it; otherwise the fields of `after` are written into
// the row that `before`'s key finds, and `before` holds the same fields with their old values,
// so that swapping the two takes the change back.
struct RowChange {
    const db::TableDef* table = nullptr;
    QVariantMap before;
    QVariantMap after;
    bool journaled = true;  // false: counted in the change's summary line instead
    // The row id of a removed row: brought back, the row gets it again when it is free, so that
    // earlier steps of the history that name rows by id (bulk marks) still reach it.
    qint64 rowId = 0;

    RowChange inverse() const { return RowChange{table, after, before, journaled, rowId}; }
};

// The rows of one maintenance change, written in one transaction.
struct ChangeSet {
    QString title;  // what the change does: "изменение изделия «КМ556ВН4А»"
    QList<RowChange> rows;
    // One journal line for the rows not journaled one by one: table and text.
    QString summaryTable;
    QString summary;

    ChangeSet inverse() const;
};

// The key of a row as the journal names it: "NIZD=«Реле»; YEAR=1990; KPOST=12".
QString keyText(const db::TableDef& table, const QVariantMap& row);
// "NIZD: «a» → «b»; QTY_ZL: 0,1 → 0,2": the fields that differ.
QString changesText(const RowChange& change);

// Writes the change in one transaction with its journal lines (`action` prefixes the journal's
// verbs, "Отмена: " for an undo). A failure rolls everything back and throws.
void applyChange(db::Connection& connection, const ChangeSet& change,
                 const QString& action = QString());

}  // namespace maintain
