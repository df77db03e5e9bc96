/*
 * Runs one SQL text on a connection and keeps the whole result in memory, so that reading,
 * searching and editing rows no longer needs the database. Each run goes through statement(),
 * which prepares the text if needed, rewinds the statement and binds the current parameters.
 * open() and openWithRows() then fill the columns and rows, while execSql() runs to the end and
 * counts changed rows. locate() builds a lookup per column on first use.
 */
#include "db/Query.h"

#include <sqlite3.h>

#include "db/Error.h"

namespace db {

Query::Query(Connection& connection, const QString& name) : connection_(connection), name_(name) {}

void Query::setSql(const QString& sql) {
    close();
    unprepare();
    sql_ = sql;
    params_.clear();  // parameters belong to the text they were set for
}

void Query::prepare() {
    // A statement prepared under another epoch of the connection is not reused: it is destroyed
    // below and prepared again from the text.
    if (statement_ && preparedEpoch_ == connection_.epoch()) {
        return;
    }
    statement_.reset();
    if (sql_.trimmed().isEmpty()) {
        throw AppError(QStringLiteral("Не задан текст запроса %1").arg(name_));
    }
    statement_.emplace(connection_.prepare(sql_));
    preparedEpoch_ = connection_.epoch();
}

void Query::unprepare() {
    statement_.reset();
}

Statement& Query::statement() {
    prepare();
    // SQLite refuses to bind to a statement that was stepped and not reset, which a run ended by
    // an exception can leave behind.
    statement_->reset();
    statement_->bindAll(params_);
    return *statement_;
}

void Query::open() {
    close();
    Statement& s = statement();
    columns_.clear();
    for (int i = 0; i < s.columnCount(); ++i) {
        columns_ << s.columnName(i);
    }
    while (s.step()) {
        QVector<QVariant> row(columns_.size());
        for (int i = 0; i < columns_.size(); ++i) {
            row[i] = s.value(i);
        }
        rows_ << row;
    }
    s.reset();
    open_ = true;
    current_ = 0;
}

void Query::openWithRows(const QVector<QVector<QVariant>>& rows) {
    close();
    const Statement& s = statement();
    for (int i = 0; i < s.columnCount(); ++i) {
        columns_ << s.columnName(i);
    }
    // All rows are checked before any is taken, since value() and locate() address cells by column
    // position.
    for (const QVector<QVariant>& row : rows) {
        if (row.size() != columns_.size()) {
            throw AppError(QStringLiteral("Строка результата запроса %1 не совпадает с его полями")
                               .arg(name_));
        }
    }
    rows_ = rows;
    open_ = true;
    current_ = 0;
}

void Query::close() {
    open_ = false;
    rows_.clear();
    columns_.clear();
    locateIndex_.clear();
    current_ = 0;
}

int Query::estimatePercent(qint64 startMisses, qint64 totalPages) const {
    int current = 0;
    int highwater = 0;
    sqlite3_db_status(connection_.handle(), SQLITE_DBSTATUS_CACHE_MISS, &current, &highwater, 0);
    if (totalPages <= 0) {
        return 0;
    }
    // The counter runs for the whole connection, so only its growth counts: from 400 to 650 misses
    // with 1000 pages gives 25. The cap of 99 allows for pages read more than once and leaves 100
    // to execSql(), after the run.
    const qint64 done = qint64(current) - startMisses;
    return int(std::clamp<qint64>(done * 100 / totalPages, 0, 99));
}

int Query::execSql() {
    close();
    Statement& s = statement();
    // Progress is estimated from the pages read against the size of the files involved.
    qint64 totalPages = 0;
    for (const QString& schema : s.touchedSchemas()) {
        try {
            totalPages += connection_.scalar(QStringLiteral("PRAGMA \"%1\".page_count").arg(schema))
                              .toLongLong();
        } catch (const DbError& failure) {
            // A pragma touches no table, so its message names no file: name the one it read
            // (a file locked by another program fails here first).
            throw connection_.error(failure.code(),
                                    QString::fromUtf8(sqlite3_errstr(failure.code())), {schema});
        }
    }
    int startMisses = 0;
    int highwater = 0;
    sqlite3_db_status(connection_.handle(), SQLITE_DBSTATUS_CACHE_MISS, &startMisses, &highwater,
                      0);
    const int changesBefore = sqlite3_total_changes(connection_.handle());
    {
        // The inner block destroys the scope as soon as the run ends or throws: its lambda refers
        // to locals of this call and must not outlive them.
        std::optional<ProgressScope> scope;
        if (onProgress) {
            scope.emplace(connection_,
                          [&] { return onProgress(estimatePercent(startMisses, totalPages)); });
        }
        s.run();
    }
    // sqlite3_changes() leaves out the rows that triggers (the text cut) changed, but keeps the
    // count of an earlier statement when this one changed nothing.
    rowsAffected_ = sqlite3_total_changes(connection_.handle()) != changesBefore
                        ? sqlite3_changes(connection_.handle())
                        : 0;
    s.reset();
    if (onProgress) {
        onProgress(100);
    }
    return rowsAffected_;
}

int Query::columnIndex(const QString& column) const {
    for (int i = 0; i < columns_.size(); ++i) {
        if (columns_.at(i).compare(column, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    throw AppError(QStringLiteral("В результате запроса %1 нет поля %2").arg(name_, column));
}

QVariant Query::value(int column) const {
    if (!open_ || current_ >= rows_.size()) {
        throw AppError(QStringLiteral("Запрос %1 не содержит текущей записи").arg(name_));
    }
    return rows_.at(current_).value(column);
}

bool Query::locate(const QString& column, const QVariant& key) {
    if (!open_) {
        return false;
    }
    const int index = columnIndex(column);
    auto found = locateIndex_.find(column.toLower());
    if (found == locateIndex_.end()) {
        QHash<QString, int> positions;
        // Walked from the last row up, so that the first of several equal keys is inserted last
        // and wins: for rows 2 and 5, position 2 stays. Keys are compared as text, so the number 7
        // finds "7".
        for (int row = int(rows_.size()) - 1; row >= 0; --row) {
            positions.insert(rows_.at(row).at(index).toString(), row);
        }
        found = locateIndex_.insert(column.toLower(), positions);
    }
    const auto position = found->constFind(key.toString());
    // A null cell is indexed as an empty string, so without this test a null key would find it.
    if (position == found->constEnd() || key.isNull()) {
        return false;
    }
    current_ = *position;
    return true;
}

void Query::setValue(const QString& column, const QVariant& value) {
    if (!open_ || current_ >= rows_.size()) {
        throw AppError(QStringLiteral("Запрос %1: нет текущей строки").arg(name_));
    }
    const int index = columnIndex(column);
    rows_[current_][index] = value;
    locateIndex_.remove(column.toLower());
}

void Query::appendRow(const QVector<QVariant>& values) {
    if (!open_ || values.size() != columns_.size()) {
        throw AppError(QStringLiteral("Запрос %1: строка не той формы").arg(name_));
    }
    rows_ << values;
    // The new row can add a key to the lookup of every column, so all are dropped; setValue()
    // drops only the one it changed.
    locateIndex_.clear();
}

}  // namespace db
