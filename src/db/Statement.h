#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <string_view>

struct sqlite3_stmt;

namespace db {

class Connection;

// The schemas (files) a statement reads or writes, learnt while it is prepared.
struct TouchedSchemas {
    QStringList all;
    QStringList written;
};

// A prepared statement, finalised when it goes out of scope.
class Statement {
public:
    Statement(Connection& connection, const QString& sql);
    // Prepares the statement that starts at `offset` of `sql` and moves `offset` past it; the
    // statement is empty (no handle) when only spaces or comments were left.
    Statement(Connection& connection, const QByteArray& sql, int& offset);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds by 1-based position; a null QVariant binds NULL.
    Statement& bind(int position, const QVariant& value);
    Statement& bindAll(const QVariantList& values);
    // The same for a value held unchanged until the statement has run and been reset: a text
    // is bound where it lies, without a copy.
    Statement& bindHeld(int position, const QVariant& value);

    // Runs one step: true while a row is available.
    bool step();
    // Runs to the end, for statements that return no rows.
    void run();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    QVariant value(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    bool isText(int column) const;
    // The column's text as SQLite holds it, valid until the next step.
    std::string_view utf8(int column) const;

    // Schema names of the files the statement reads and writes (for error messages).
    const QStringList& touchedSchemas() const { return touched_.all; }
    sqlite3_stmt* handle() const { return stmt_; }

private:
    Connection* connection_;
    void prepare(const char* text, int length, const char** tail);

    sqlite3_stmt* stmt_ = nullptr;
    // The files that a failure names: those written when the cause lies with writing.
    QStringList blamedSchemas(int code) const;

    TouchedSchemas touched_;
};

}  // namespace db
