#pragma once

#include <QString>
#include <stdexcept>

namespace db {

// A failure whose message is meant for the user, in Russian.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A failure reported by the database engine; `code` is SQLite's extended result code.
class DbError : public AppError {
public:
    DbError(const QString& message, int code) : AppError(message), code_(code) {}
    int code() const { return code_; }
    bool isInterrupt() const { return (code_ & 0xff) == 9; }  // SQLITE_INTERRUPT

private:
    int code_;
};

}  // namespace db
