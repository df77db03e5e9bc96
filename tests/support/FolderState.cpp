/*
 * Takes a comparable snapshot of a data folder and copies folders file by file. read() opens the
 * folder, then gathers for each table its integrity result and its rows as text, and last the
 * build marks of the two reports.
 */
#include "support/FolderState.h"

#include <QDir>
#include <QFile>

#include "catalogue/Schema.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "reports/BuildState.h"

namespace {

QStringList tableRows(db::Connection& connection, const db::TableDef& table) {
    QStringList columns;
    for (const db::FieldDef& field : table.fields) {
        // quote() keeps values of different types apart and turns NULL into a word, since a bare
        // NULL would make the whole || chain NULL. A row may read 7|'ab'|NULL.
        columns << QStringLiteral("quote(%1)").arg(field.column());
    }
    // Each table is addressed through a schema of the same name, hence %2 twice.
    db::Statement select =
        connection.prepare(QStringLiteral("SELECT %1 FROM \"%2\".\"%2\"")
                               .arg(columns.join(QStringLiteral(" || '|' || ")), table.tableName));
    QStringList rows;
    while (select.step()) {
        rows << select.text(0);
    }
    rows.sort();
    return rows;
}

}  // namespace

FolderState FolderState::read(const QString& dataFolder) {
    FolderState state;
    try {
        db::Connection connection;
        catalogue::openDataFolder(connection, dataFolder);
        for (const db::TableDef& table : catalogue::allTables()) {
            const QString check =
                connection
                    .scalar(QStringLiteral("PRAGMA \"%1\".integrity_check").arg(table.tableName))
                    .toString();
            if (check != QLatin1String("ok")) {
                state.problems << table.fileName + QStringLiteral(": ") + check;
            }
            state.rows.insert(table.tableName, tableRows(connection, table));
        }
        for (const db::TableDef& table : {catalogue::report1Table(), catalogue::report2Table()}) {
            state.finished.insert(table.tableName,
                                  reports::BuildState::isFinished(connection, table.tableName));
        }
    } catch (const db::AppError& failure) {
        // A failure part way keeps what was read before it and adds its message.
        state.problems << failure.message();
    }
    return state;
}

// A table absent from `other` is taken as having no rows. The build marks and the problems are not
// compared.
QStringList FolderState::differences(const FolderState& other) const {
    QStringList tables;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (other.rows.value(it.key()) != it.value()) {
            tables << it.key();
        }
    }
    return tables;
}

void copyFolder(const QString& source, const QString& target) {
    QDir().mkpath(target);
    const QDir from(source);
    for (const QString& name : from.entryList(QDir::Files | QDir::Hidden)) {
        const QString copy = QDir(target).filePath(name);
        // QFile::copy() does not overwrite, so an older copy has to go first.
        QFile::remove(copy);
        if (!QFile::copy(from.filePath(name), copy)) {
            throw db::AppError(QStringLiteral("cannot copy %1").arg(from.filePath(name)));
        }
        // A copy takes on the permissions of its source, which may be read-only; the owner must be
        // able to write to it.
        QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}
