#pragma once

#include <QString>
#include <QStringList>

#include "catalogue/Schema.h"
#include "db/Connection.h"
#include "db/Statement.h"

// Every row of the six catalogue tables of a data folder as text, in an order that does not
// depend on row ids: equal lists mean equal catalogues.
inline QStringList catalogueRows(const QString& dataFolder) {
    db::Connection connection;
    catalogue::openDataFolder(connection, dataFolder, db::Access::ReadOnly);
    QStringList rows;
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        QStringList columns;
        for (const db::FieldDef& field : table.fields) {
            columns << QStringLiteral("quote(%1)").arg(field.column());
        }
        db::Statement select = connection.prepare(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY 1")
                .arg(columns.join(QStringLiteral(" || '|' || ")), table.tableName));
        while (select.step()) {
            rows << table.tableName + QStringLiteral(": ") + select.text(0);
        }
    }
    return rows;
}
