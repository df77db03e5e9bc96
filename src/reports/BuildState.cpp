/*
 * Stores and reads the mark that tells a whole report from a partial one. emptyForBuild() and
 * markFinished() both write it through writeMark(); isFinished() reads it back and checks its row
 * count against the work table.
 */
#include "reports/BuildState.h"

#include "db/Connection.h"
#include "db/Dataset.h"

namespace reports {

const QString BuildState::kTable = QStringLiteral("build_state");
const QString BuildState::kNotice =
    QStringLiteral("Отчёт сформирован не полностью — сформируйте его заново");
const QString BuildState::kPageLine = QStringLiteral("Отчёт сформирован не полностью");

namespace {

// The work table's name is also the schema name of its file on the connection, so a table "work"
// has its mark in "work".build_state.
QString markTable(const QString& table) {
    return QStringLiteral("\"%1\".%2").arg(table, BuildState::kTable);
}

// Needs a transaction around it: a stop between the delete and the insert would leave no row,
// which isFinished() takes as finished.
void writeMark(db::Connection& connection, const QString& table, bool finished, qint64 rows) {
    connection.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (finished INTEGER NOT NULL, "
                                   "row_count INTEGER NOT NULL)")
                        .arg(markTable(table)));
    connection.exec(QStringLiteral("DELETE FROM %1").arg(markTable(table)));
    connection.exec(QStringLiteral("INSERT INTO %1 (finished, row_count) VALUES (%2, %3)")
                        .arg(markTable(table))
                        .arg(finished ? 1 : 0)
                        .arg(rows));
}

}  // namespace

void BuildState::emptyForBuild(db::Dataset& table) {
    db::Connection& connection = table.connection();
    // Joins the emptying and the mark, so neither is committed without the other.
    db::Transaction transaction(connection);
    table.emptyTable();
    writeMark(connection, table.table().tableName, false, 0);
    transaction.commit();
}

void BuildState::markFinished(db::Connection& connection, const QString& table, qint64 rows) {
    writeMark(connection, table, true, rows);
}

bool BuildState::isFinished(db::Connection& connection, const QString& table) {
    const bool marked =
        connection
            .scalar(QStringLiteral("SELECT count(*) FROM \"%1\".sqlite_master WHERE type = "
                                   "'table' AND name = ?")
                        .arg(table),
                    {kTable})
            .toInt() > 0;
    if (!marked) {
        return true;
    }
    db::Statement mark = connection.prepare(
        QStringLiteral("SELECT finished, row_count FROM %1 LIMIT 1").arg(markTable(table)));
    if (!mark.step()) {
        return true;
    }
    if (mark.int64(0) == 0) {
        return false;
    }
    // A mark made for 120 rows over a table that now holds 95 gives false.
    const qint64 rows = mark.int64(1);
    mark.reset();
    return connection.scalar(QStringLiteral("SELECT count(*) FROM \"%1\".\"%1\"").arg(table))
               .toLongLong() == rows;
}

bool BuildState::isFinished(const db::Dataset& table) {
    return isFinished(table.connection(), table.table().tableName);
}

}  // namespace reports
