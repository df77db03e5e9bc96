#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

#include "db/Connection.h"

namespace db {

// An SQL statement object: its text is set by the caller; open() reads the (small) result into
// memory, execSql() runs a statement without rows and reports progress while it runs.
class Query {
public:
    // Called while a statement runs: percentage done (0 to 100); returns true to abort.
    using ProgressHandler = std::function<bool(int percent)>;

    Query(Connection& connection, const QString& name);

    const QString& name() const { return name_; }
    // Setting the text drops the parameters of the previous text.
    void setSql(const QString& sql);
    void setSqlLines(const QStringList& lines) { setSql(lines.join(QLatin1Char('\n'))); }
    const QString& sql() const { return sql_; }
    void setParams(const QVariantList& params) { params_ = params; }

    void prepare();
    void unprepare();
    bool isPrepared() const { return statement_.has_value(); }

    void open();
    // Opens with `rows` as the result, for a caller that has them from data it already read:
    // the statement is prepared for its column names but not run.
    void openWithRows(const QVector<QVector<QVariant>>& rows);
    void close();
    bool isOpen() const { return open_; }
    // Runs the statement with the progress handler installed; returns the rows changed.
    int execSql();
    int rowsAffected() const { return rowsAffected_; }

    ProgressHandler onProgress;

    int recordCount() const { return int(rows_.size()); }
    bool eof() const { return current_ >= rows_.size(); }
    void first() { current_ = 0; }
    void next() { ++current_; }
    int columnIndex(const QString& column) const;
    QVariant value(int column) const;
    QVariant value(const QString& column) const { return value(columnIndex(column)); }
    // Moves to the first row whose `column` equals `key` exactly; false when none.
    bool locate(const QString& column, const QVariant& key);
    // Changes the result kept in memory, for a caller that knows how the data changed since
    // the open: a value of the current row, or a new last row (with every column's value).
    void setValue(const QString& column, const QVariant& value);
    void appendRow(const QVector<QVariant>& values);

private:
    Statement& statement();
    int estimatePercent(qint64 startMisses, qint64 totalPages) const;

    Connection& connection_;
    QString name_;
    QString sql_;
    QVariantList params_;
    std::optional<Statement> statement_;
    quint64 preparedEpoch_ = 0;
    bool open_ = false;
    QStringList columns_;
    QVector<QVector<QVariant>> rows_;
    int current_ = 0;
    int rowsAffected_ = 0;
    QHash<QString, QHash<QString, int>> locateIndex_;
};

}  // namespace db
