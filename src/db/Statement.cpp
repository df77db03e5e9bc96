/*
 * Wraps one SQLite statement: a constructor compiles the SQL, bind calls fill its parameters,
 * step() walks the rows, and the column getters read the current row. While SQL is compiled, the
 * connection notes the schemas it touches in touched_, and blamedSchemas() later picks from them
 * the names for an error. SQLite failures in preparing, binding or stepping are thrown. A
 * statement that has been stepped needs reset() before new values can be bound. The connection is
 * held by plain pointer and must outlive the statement.
 */
#include "db/Statement.h"

#include <sqlite3.h>

#include <QDate>

#include "db/Connection.h"
#include "db/Error.h"

namespace db {

Statement::Statement(Connection& connection, const QString& sql) : connection_(&connection) {
    const QByteArray text = sql.toUtf8();
    prepare(text.constData(), int(text.size()), nullptr);
}

// Lets a caller run a script one statement at a time by passing the same `sql` and `offset` again.
// For "SELECT 1; SELECT 2" and offset 0, the tail lies just after the semicolon and offset becomes
// 9. When preparing throws, offset keeps its old value.
Statement::Statement(Connection& connection, const QByteArray& sql, int& offset)
    : connection_(&connection) {
    const char* tail = nullptr;
    prepare(sql.constData() + offset, int(sql.size()) - offset, &tail);
    offset = int(tail - sql.constData());
}

void Statement::prepare(const char* text, int length, const char** tail) {
    if (!connection_->isOpen()) {
        throw AppError(QStringLiteral("База данных не открыта"));
    }
    // The connection is given the address of touched_ only for the length of this call. Collecting
    // ends before the result is checked, so a throw cannot leave the connection with a pointer
    // into a dead object.
    connection_->beginCollectingSchemas(&touched_);
    const int rc = sqlite3_prepare_v2(connection_->handle(), text, length, &stmt_, tail);
    connection_->endCollectingSchemas();
    if (rc != SQLITE_OK) {
        throw connection_->error(rc, blamedSchemas(rc));
    }
}

// The low byte of an extended SQLite code is its primary code: 1032 & 0xff is 8, SQLITE_READONLY.
// For a read-only or full file only the written schemas are named, unless none were recorded.
QStringList Statement::blamedSchemas(int code) const {
    const int primary = code & 0xff;
    const bool writing = primary == SQLITE_READONLY || primary == SQLITE_FULL;
    return writing && !touched_.written.isEmpty() ? touched_.written : touched_.all;
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

// The source gives up its handle, so that one object alone finalizes it; finalizing null does
// nothing.
Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), stmt_(other.stmt_), touched_(std::move(other.touched_)) {
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this test a self-assignment would finalize the handle it is about to keep.
    if (this != &other) {
        sqlite3_finalize(stmt_);
        connection_ = other.connection_;
        stmt_ = other.stmt_;
        touched_ = std::move(other.touched_);
        other.stmt_ = nullptr;
    }
    return *this;
}

Statement& Statement::bind(int position, const QVariant& value) {
    int rc = SQLITE_OK;
    if (value.isNull()) {
        rc = sqlite3_bind_null(stmt_, position);
    } else {
        switch (value.typeId()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(stmt_, position, value.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
                rc = sqlite3_bind_int64(stmt_, position, value.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt_, position, value.toDouble());
                break;
            case QMetaType::QDate:
                // The UTF-8 bytes are a temporary that dies with this statement, so
                // SQLITE_TRANSIENT makes SQLite take its own copy. The length -1 reads up to the
                // closing zero.
                rc = sqlite3_bind_text(stmt_, position,
                                       value.toDate().toString(Qt::ISODate).toUtf8().constData(),
                                       -1, SQLITE_TRANSIENT);
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                rc = sqlite3_bind_blob(stmt_, position, bytes.constData(), int(bytes.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray text = value.toString().toUtf8();
                rc = sqlite3_bind_text(stmt_, position, text.constData(), int(text.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
        }
    }
    if (rc != SQLITE_OK) {
        throw connection_->error(rc, blamedSchemas(rc));
    }
    return *this;
}

Statement& Statement::bindHeld(int position, const QVariant& value) {
    if (value.typeId() != QMetaType::QString) {
        return bind(position, value);
    }
    // constData() points at the string inside the caller's variant, not at a copy, and
    // SQLITE_STATIC makes SQLite keep that pointer. The size is given in bytes, two for each
    // UTF-16 unit.
    const auto* text = static_cast<const QString*>(value.constData());
    const int rc = sqlite3_bind_text16(stmt_, position, text->utf16(),
                                       int(text->size() * sizeof(char16_t)), SQLITE_STATIC);
    if (rc != SQLITE_OK) {
        throw connection_->error(rc, blamedSchemas(rc));
    }
    return *this;
}

Statement& Statement::bindAll(const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) {
        bind(i + 1, values.at(i));
    }
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // The error is built before the reset, while the connection still reports the failed step. The
    // reset then ends the failed run, and the bindings stay.
    const DbError failure = connection_->error(rc, blamedSchemas(rc));
    sqlite3_reset(stmt_);
    throw failure;
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    // A plain reset keeps the bindings. Clearing them sets the parameters to NULL and drops the
    // pointers taken by bindHeld(), whose texts may then be changed or freed.
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const {
    return sqlite3_column_count(stmt_);
}

QString Statement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// The variant's type follows the stored value, not the column's declaration: an integer comes back
// as LongLong, a type that valueFault() accepts as whole.
QVariant Statement::value(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(stmt_, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt_, column));
        case SQLITE_TEXT:
            return QVariant(text(column));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, column)),
                                       sqlite3_column_bytes(stmt_, column)));
        default:
            return QVariant();
    }
}

qint64 Statement::int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

// NULL reads as an empty string here; isNull() tells the two apart, and must be asked first, since
// a conversion leaves the column's type undefined.
QString Statement::text(int column) const {
    const std::string_view bytes = utf8(column);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

bool Statement::isText(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_TEXT;
}

std::string_view Statement::utf8(int column) const {
    // The text is fetched before its length, because this call may convert the value to UTF-8 and
    // the byte count must be that of the converted form.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return data ? std::string_view(data, size_t(sqlite3_column_bytes(stmt_, column)))
                : std::string_view();
}

}  // namespace db
