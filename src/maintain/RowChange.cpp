/*
 * Writes a set of row changes to the catalogue tables in one transaction and words the journal
 * lines that go with them. applyChange hands each row to a Writer, which chooses INSERT, DELETE or
 * UPDATE by which of the row's two maps is empty, and then journals the row with the texts of
 * keyText, verbOf and changesText. Rows are found by the fields of the table's primary index, so
 * `before` must carry the key of a row to be changed or removed. ChangeSet::inverse builds the set
 * that takes a change back, and applyChange writes that one in the same way.
 */
#include "maintain/RowChange.h"

#include <sqlite3.h>

#include <QHash>
#include <map>

#include "catalogue/Journal.h"
#include "db/Error.h"
#include "maintain/FieldLabels.h"

namespace maintain {

namespace {

// The field names of the row maps reach the SQL only through this lookup, so an unknown name
// throws here and never becomes a column of a statement.
const db::FieldDef& fieldOf(const db::TableDef& table, const QString& name) {
    const db::FieldDef* f = table.field(name);
    if (!f) {
        throw db::AppError(QStringLiteral("В таблице %1 нет поля %2").arg(table.fileName, name));
    }
    return *f;
}

// An empty key field compares as the key expression makes it: "" for text, 0 for numbers.
QVariant keyValue(const db::FieldDef& f, const QVariant& v) {
    if (!v.isNull()) {
        return v;
    }
    return f.type == db::FieldType::Text ? QVariant(QString()) : QVariant(qint64(0));
}

// Appends one parameter per term, in the order of the index fields, so values whose placeholders
// stand earlier in the statement must be in `params` before the call. A null number in the key is
// bound as 0: a plain `= NULL` would match no row.
QString keyCondition(const db::TableDef& table, const QVariantMap& row, QVariantList& params) {
    QStringList terms;
    for (const QString& name : table.primaryIndex().fields) {
        const db::FieldDef& f = fieldOf(table, name);
        terms << db::keyExpression(table, f) + QStringLiteral(" = ?");
        params << keyValue(f, row.value(name));
    }
    return terms.join(QStringLiteral(" AND "));
}

// The statements of one change, prepared once for all its rows of the same shape.
class Writer {
public:
    explicit Writer(db::Connection& connection) : connection_(connection) {}

    void write(const RowChange& row) {
        const db::TableDef& t = *row.table;
        QVariantList params;
        QString sql;
        if (row.before.isEmpty()) {
            QStringList columns;
            QStringList marks;
            // When the old id is taken, the column is left out and SQLite assigns an id; inserting
            // an id in use would fail.
            if (row.rowId > 0 && rowIdFree(t, row.rowId)) {
                columns << QStringLiteral("rowid");
                marks << QStringLiteral("?");
                params << row.rowId;
            }
            for (auto it = row.after.cbegin(); it != row.after.cend(); ++it) {
                columns << fieldOf(t, it.key()).column();
                marks << QStringLiteral("?");
                params << it.value();
            }
            sql = QStringLiteral("INSERT INTO \"%1\".\"%1\" (%2) VALUES (%3)")
                      .arg(t.tableName, columns.join(QStringLiteral(", ")),
                           marks.join(QStringLiteral(", ")));
        } else if (row.after.isEmpty()) {
            const QString where = keyCondition(t, row.before, params);
            sql = QStringLiteral("DELETE FROM \"%1\".\"%1\" WHERE %2").arg(t.tableName, where);
        } else {
            // Only the fields that differ are written: a key rewritten to itself would still
            // update every index over it.
            QStringList assignments;
            for (auto it = row.after.cbegin(); it != row.after.cend(); ++it) {
                const QVariant was = row.before.value(it.key());
                // A different type counts as a difference too: QVariant finds 1 and 1.0 equal, yet
                // going from integer to real is still written.
                if (was.isNull() == it.value().isNull() && was == it.value() &&
                    was.typeId() == it.value().typeId()) {
                    continue;
                }
                assignments << fieldOf(t, it.key()).column() + QStringLiteral(" = ?");
                params << it.value();
            }
            // With nothing to set, the UPDATE would have an empty SET list, which is a syntax
            // error.
            if (assignments.isEmpty()) {
                return;
            }
            // The SET values are already in `params`, so the key values follow them, as the
            // placeholders do. The key is taken from `before` because the stored row still has its
            // old key at this point.
            const QString where = keyCondition(t, row.before, params);
            sql = QStringLiteral("UPDATE \"%1\".\"%1\" SET %2 WHERE %3")
                      .arg(t.tableName, assignments.join(QStringLiteral(", ")), where);
        }
        db::Statement& statement = prepared(sql);
        // The statement may have run for an earlier row, and SQLite refuses new bindings until it
        // is reset.
        statement.reset();
        statement.bindAll(params);
        statement.run();
        // An UPDATE or DELETE that matches no row is no error to SQLite, so only the count shows
        // it. Zero rows and several rows both throw, before applyChange reaches its commit.
        if (sqlite3_changes(connection_.handle()) != 1) {
            throw db::AppError(
                QStringLiteral("В таблице %1 не найдена запись %2: её изменили или удалили, "
                               "изменение не выполнено")
                    .arg(t.fileName, keyText(t, row.before)));
        }
    }

private:
    bool rowIdFree(const db::TableDef& t, qint64 rowId) {
        return connection_
                   .scalar(QStringLiteral("SELECT count(*) FROM \"%1\".\"%1\" WHERE rowid = ?")
                               .arg(t.tableName),
                           {rowId})
                   .toLongLong() == 0;
    }

    // Keyed by the whole SQL text: two updates of the same columns share a statement, another set
    // of columns gets its own. std::map keeps the returned reference valid while more statements
    // are added.
    db::Statement& prepared(const QString& sql) {
        auto it = statements_.find(sql);
        if (it == statements_.end()) {
            it = statements_.emplace(sql, connection_.prepare(sql)).first;
        }
        return it->second;
    }

    db::Connection& connection_;
    std::map<QString, db::Statement> statements_;
};

QString verbOf(const RowChange& row) {
    if (row.before.isEmpty()) {
        return QStringLiteral("добавление");
    }
    return row.after.isEmpty() ? QStringLiteral("удаление") : QStringLiteral("изменение");
}

}  // namespace

// Rows [add kit, add component] become [remove component, remove kit]. The summary is copied as it
// stands.
ChangeSet ChangeSet::inverse() const {
    ChangeSet back{title, {}, summaryTable, summary};
    // Taken back in the reverse order: a kit's components go before the kit comes back.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        back.rows << it->inverse();
    }
    return back;
}

QString keyText(const db::TableDef& table, const QVariantMap& row) {
    QStringList parts;
    for (const QString& name : table.primaryIndex().fields) {
        parts << name + QLatin1Char('=') + valueText(fieldOf(table, name), row.value(name));
    }
    return parts.join(QStringLiteral("; "));
}

// An added or removed row lists the fields of its one filled map, an update only the unequal ones.
// QVariantMap is sorted by key, so the fields come in the order of their names, not of the table.
QString changesText(const RowChange& change) {
    QStringList parts;
    const QVariantMap& shape = change.after.isEmpty() ? change.before : change.after;
    for (auto it = shape.cbegin(); it != shape.cend(); ++it) {
        const db::FieldDef& f = fieldOf(*change.table, it.key());
        const QVariant from = change.before.value(it.key());
        const QVariant to = change.after.value(it.key());
        if (!change.before.isEmpty() && !change.after.isEmpty() && from == to) {
            continue;
        }
        if (change.before.isEmpty()) {
            parts << f.name + QStringLiteral(": ") + valueText(f, to);
        } else if (change.after.isEmpty()) {
            parts << f.name + QStringLiteral(": ") + valueText(f, from);
        } else {
            parts
                << QStringLiteral("%1: %2 → %3").arg(f.name, valueText(f, from), valueText(f, to));
        }
    }
    return parts.join(QStringLiteral("; "));
}

void applyChange(db::Connection& connection, const ChangeSet& change, const QString& action) {
    db::Transaction transaction(connection);
    // Declared after the transaction, so on a throw the cached statements are destroyed before the
    // transaction is.
    Writer writer(connection);
    for (const RowChange& row : change.rows) {
        writer.write(row);
        if (row.journaled) {
            // A changed row is journaled under its new key, so the `after` of an update has to
            // hold the key fields for the line to name the row.
            const QVariantMap& keyRow = row.after.isEmpty() ? row.before : row.after;
            catalogue::writeJournalLine(connection, row.table->tableName,
                                        keyText(*row.table, keyRow), action + verbOf(row),
                                        changesText(row));
        }
    }
    if (!change.summary.isEmpty()) {
        catalogue::writeJournalLine(connection, change.summaryTable, QString(),
                                    action + QStringLiteral("изменение"), change.summary);
    }
    // Comes after the journal lines, which use the same connection: rows and journal are kept or
    // lost together.
    transaction.commit();
}

}  // namespace maintain
