/*
 * Wraps one SQLite handle on which a primary file is opened and further files are attached, each
 * under its own schema name. Statements run through it, and failures become messages that name the
 * file concerned, for which it keeps the files and their shown names by schema. openPrimary must
 * come before attach, watch or any statement, and it starts by closing what was open. Watches
 * count row changes through temporary triggers, and the scope classes at the end undo a progress
 * handler, a cache size or an unfinished transaction when they are left.
 */
#include "db/Connection.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include "db/Error.h"
#include "db/RussianCollation.h"

namespace db {

namespace {

// Returning 0 makes SQLite give up with SQLITE_BUSY, so a lock is waited for at most kBusyTries
// times kBusyWaitMs.
int busyHandler(void*, int tries) {
    if (tries >= Connection::kBusyTries) {
        return 0;
    }
    QThread::msleep(Connection::kBusyWaitMs);
    return 1;
}

// Called from the triggers that watch() creates, once for each changed row; the user data is the
// counter of that watch. The null result is dropped by the trigger.
void touchFunction(sqlite3_context* context, int, sqlite3_value**) {
    auto* counter = static_cast<quint64*>(sqlite3_user_data(context));
    ++*counter;
    sqlite3_result_null(context);
}

// A file from outside may hold triggers and views of its own: none of them may change a file
// through the back door, call the program's functions or load code.
void guardAgainstForeignSchemas(sqlite3* handle) {
    // The settings belong to the handle and not to a file, so files attached later fall under them
    // too; settleCopy applies them again to its own handle.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
}

QString causeText(int code, const QString& detail) {
    // The low byte of an extended code is its general class: 2067, SQLITE_CONSTRAINT_UNIQUE, gives
    // 19, SQLITE_CONSTRAINT.
    const int primary = code & 0xff;
    switch (primary) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("файл занят другой программой");
        case SQLITE_READONLY:
            return QStringLiteral("файл доступен только для чтения");
        case SQLITE_FULL:
            return QStringLiteral("недостаточно места на диске");
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return QStringLiteral("файл повреждён или не является таблицей программы");
        case SQLITE_CANTOPEN:
            return QStringLiteral("файл не удалось открыть");
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return QStringLiteral("нет прав доступа к файлу");
        case SQLITE_IOERR:
            return QStringLiteral("ошибка чтения или записи файла");
        case SQLITE_NOMEM:
            return QStringLiteral("не хватает памяти");
        case SQLITE_INTERRUPT:
            return QStringLiteral("операция прервана");
        case SQLITE_CONSTRAINT:
            // The kind of constraint is only in the full code, which is why the connection
            // switches extended result codes on.
            switch (code) {
                case SQLITE_CONSTRAINT_UNIQUE:
                case SQLITE_CONSTRAINT_PRIMARYKEY:
                    return QStringLiteral("запись с таким ключом уже есть");
                case SQLITE_CONSTRAINT_NOTNULL:
                    return QStringLiteral("не заполнено обязательное поле");
                case SQLITE_CONSTRAINT_CHECK:
                    return QStringLiteral("значение вне допустимого диапазона");
                case SQLITE_CONSTRAINT_DATATYPE:
                    return QStringLiteral("значение неверного типа");
                default:
                    return QStringLiteral("нарушено ограничение таблицы");
            }
        case SQLITE_ERROR:
            // SQLite reports a missing table or column with the general SQLITE_ERROR, so only the
            // wording of the message tells it from other mistakes in a statement.
            if (detail.startsWith(QLatin1String("no such table")) ||
                detail.startsWith(QLatin1String("no such column"))) {
                return QStringLiteral("таблица не соответствует формату программы");
            }
            return QStringLiteral("ошибка в запросе к таблице");
        default:
            return QStringLiteral("ошибка базы данных");
    }
}

// A failure met while a file is being opened (reading its header, attaching it) touches no
// table yet, so its message would not say which file it was: name the file.
DbError namedFailure(const DbError& failure, const QString& file) {
    const QString name = QDir::toNativeSeparators(file);
    const QString message = failure.message();
    // A message that already carries the name is returned unchanged, so the file is not named
    // twice.
    if (message.contains(name)) {
        return failure;
    }
    // The first letter is lowered because the text now follows a colon; error() had raised it for
    // a message without a file name.
    return DbError(QStringLiteral("%1: %2").arg(name, message.left(1).toLower() + message.mid(1)),
                   failure.code());
}

}  // namespace

// Goes through QUrl so that characters such as "?", "#" or "%" in a folder name are encoded and
// not read as parts of the URI. Neither mode creates a file: a missing one makes the opening fail.
QString sqliteUri(const QString& file, Access access) {
    const QString absolute = QFileInfo(file).absoluteFilePath();
    QUrl url = QUrl::fromLocalFile(absolute);
    url.setQuery(access == Access::ReadOnly ? QStringLiteral("mode=ro")
                                            : QStringLiteral("mode=rw"));
    return QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded));
}

// Brings a file to the rollback journal over a handle of its own, which folds in a write-ahead log
// if the file used one. Errors name shownAs, not the path that was actually opened.
void settleCopy(const QString& file, const QString& shownAs) {
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(sqliteUri(file, Access::ReadWrite).toUtf8().constData(), &handle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(handle, 1);
        guardAgainstForeignSchemas(handle);
        // Asking for the schema version makes SQLite read the file, so that one which is not a
        // database fails here.
        rc = sqlite3_exec(handle, "PRAGMA journal_mode = DELETE; PRAGMA schema_version", nullptr,
                          nullptr, nullptr);
    }
    // The message has to be fetched before the handle is closed. Even a failed opening usually
    // leaves a handle, which carries the message and must be closed as well.
    const QString detail = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString();
    sqlite3_close_v2(handle);
    if (rc != SQLITE_OK) {
        throw DbError(QStringLiteral("%1: %2 (%3)")
                          .arg(QDir::toNativeSeparators(shownAs), causeText(rc, detail), detail),
                      rc);
    }
}

Connection::Connection() = default;

Connection::~Connection() {
    close();
}

// Asked before SQLite opens anything, so that a missing file and a folder in its place each get a
// message of their own.
void Connection::checkFileExists(const QString& file) const {
    const QFileInfo info(file);
    if (!info.exists()) {
        throw DbError(
            QStringLiteral("Не найден файл таблицы %1").arg(QDir::toNativeSeparators(file)),
            SQLITE_CANTOPEN);
    }
    if (!info.isFile()) {
        throw DbError(
            QStringLiteral("%1 не является файлом таблицы").arg(QDir::toNativeSeparators(file)),
            SQLITE_CANTOPEN);
    }
}

// Leaves either a fully configured connection or a closed one. The handle is stored in handle_
// only once the opening has succeeded; a later failure in the settings closes it again.
void Connection::openPrimary(const QString& file, Access access) {
    close();
    checkFileExists(file);
    // NOMUTEX drops SQLite's own locking of the handle, so it must not be used by two threads at
    // once.
    const int flags = (access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    sqlite3* handle = nullptr;
    const int rc =
        sqlite3_open_v2(sqliteUri(file, access).toUtf8().constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString detail = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString();
        sqlite3_close_v2(handle);
        // error() finds file names through files_, so the name is entered just for this message
        // and removed again. The detail is passed along because handle_ is still null.
        files_.insert(QStringLiteral("main"), file);
        const DbError failure = error(rc, detail, {QStringLiteral("main")});
        files_.clear();
        throw failure;
    }
    handle_ = handle;
    // Watch counters start from 0 again after a reopening; the new epoch keeps a stamp from the
    // earlier opening from matching by chance.
    ++epoch_;
    files_.insert(QStringLiteral("main"), file);
    order_ << QStringLiteral("main");
    sqlite3_extended_result_codes(handle_, 1);
    guardAgainstForeignSchemas(handle_);
    sqlite3_busy_handler(handle_, busyHandler, nullptr);
    // The authorizer stays installed for the life of the handle and keeps a pointer to this
    // object; it only takes notes while collecting_ is set.
    sqlite3_set_authorizer(handle_, authorize, this);
    registerRussianText(handle_);
    // Called only by statements of the program, never from a file's schema.
    sqlite3_create_function_v2(handle_, "integer_rows", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, this,
                               nullptr, integerRowStep, integerRowsFinal, nullptr);
    // Sorts and VACUUM copies go to the data folder's disk rather than /tmp.
    static QByteArray tempDirectory;
    tempDirectory = QFileInfo(file).absolutePath().toUtf8();
    // SQLite expects this global to hold memory from its own allocator, hence sqlite3_free and
    // sqlite3_mprintf. It applies to the whole process, so the folder of the primary file opened
    // last is the one in force.
    sqlite3_free(sqlite3_temp_directory);
    sqlite3_temp_directory = sqlite3_mprintf("%s", tempDirectory.constData());
    try {
        exec(QStringLiteral("PRAGMA temp_store = FILE"));
        // A damaged cell is refused when read rather than trusted.
        exec(QStringLiteral("PRAGMA cell_size_check = ON"));
        configureSchema(QStringLiteral("main"), access);
    } catch (const DbError& failure) {
        // No half-configured connection is left behind; the file is named from the argument, since
        // close() empties files_.
        close();
        throw namedFailure(failure, file);
    }
}

void Connection::attach(const QString& file, const QString& schema, Access access,
                        const QString& shownAs) {
    checkFileExists(file);
    // The names are entered before ATTACH runs, so that a failure can already be reported with
    // them; the handlers below take them out again if the file did not get attached.
    files_.insert(schema, file);
    if (!shownAs.isEmpty()) {
        shownNames_.insert(schema, shownAs);
    }
    try {
        // The path is bound as a value, while the schema name has to stand in the SQL text and is
        // quoted there.
        Statement attachStatement(*this, QStringLiteral("ATTACH DATABASE ? AS \"%1\"").arg(schema));
        attachStatement.bind(1, sqliteUri(file, access));
        attachStatement.run();
        // From here on the schema counts as attached. If configuring it fails, the handlers find
        // it in order_ and keep its names, because the file is still attached.
        order_ << schema;
        configureSchema(schema, access);
    } catch (const DbError& failure) {
        // Read before the entries are removed, after which the name would be lost.
        const QString name = nameOf(schema);
        // A file opened before may be the one that failed (locked by another program).
        const bool namesAnother = namesAFile(failure.message());
        if (!order_.contains(schema)) {
            files_.remove(schema);
            shownNames_.remove(schema);
        }
        if (namesAnother) {
            throw;
        }
        throw namedFailure(failure, name);
    } catch (...) {
        if (!order_.contains(schema)) {
            files_.remove(schema);
            shownNames_.remove(schema);
        }
        throw;
    }
}

void Connection::visitTablePages(const QString& schema, const QString& table) {
    // Counting the rows of the table itself, not of an index, walks its whole tree; the count
    // reads no column, so the failure is named here.
    try {
        scalar(QStringLiteral("SELECT count(*) FROM \"%1\".\"%2\" NOT INDEXED").arg(schema, table));
    } catch (const DbError& failure) {
        throw namedFailure(failure, nameOf(schema));
    }
}

// Reads integer rows through one aggregate function, without a step of the statement for each row.
// Columns "a" and "b" with the rest "FROM t" become SELECT integer_rows(v0, v1) FROM (SELECT a AS
// v0, b AS v1 FROM t). Columns and rest go into the SQL as they are, so they must be text of the
// program.
void Connection::forEachIntegerRow(const QStringList& columns, const QString& rest,
                                   const IntegerRowVisitor& visit) {
    if (columns.isEmpty() || columns.size() > kMaxIntegerColumns) {
        throw AppError(QStringLiteral("Нельзя прочесть %1 столбцов строки").arg(columns.size()));
    }
    // The visitor is kept in one member, so a visit started from within another would take its
    // place; it is refused instead.
    if (integerRowVisitor_) {
        throw AppError(QStringLiteral("Строки уже читаются другим обходом"));
    }
    // The rows come from a subquery, whose ORDER BY an aggregate other than count(), min() and
    // max() keeps.
    QStringList named;
    QStringList names;
    for (int i = 0; i < columns.size(); ++i) {
        named << QStringLiteral("%1 AS v%2").arg(columns.at(i)).arg(i);
        names << QStringLiteral("v%1").arg(i);
    }
    Statement statement =
        prepare(QStringLiteral("SELECT integer_rows(%1) FROM (SELECT %2 %3)")
                    .arg(names.join(QStringLiteral(", ")), named.join(QStringLiteral(", ")), rest));
    // Clears the visitor and the stored exception on every way out, including a throw, so that the
    // next visit can start.
    struct Visiting {
        Connection& connection;
        ~Visiting() {
            connection.integerRowVisitor_ = nullptr;
            connection.integerRowFailure_ = nullptr;
        }
    } visiting{*this};
    integerRowVisitor_ = &visit;
    try {
        // A single step runs the whole visit, because an aggregate gives its one row only after
        // the last input row. With no input rows the visitor is not called.
        statement.step();
    } catch (...) {
        if (integerRowFailure_) {
            // The visitor's own exception goes on to the caller, in place of the general SQL error
            // it caused inside SQLite.
            std::rethrow_exception(integerRowFailure_);
        }
        throw;
    }
}

// Runs once per row and hands the visitor a plain array, which is valid only during that call. A
// null becomes kNoValue, so that it differs from a stored 0.
void Connection::integerRowStep(sqlite3_context* context, int count, sqlite3_value** values) {
    auto* self = static_cast<Connection*>(sqlite3_user_data(context));
    // The function is registered for the whole connection, so a statement could call it while no
    // visit is under way; that is an error rather than a call through a null pointer.
    if (!self->integerRowVisitor_ || count > kMaxIntegerColumns) {
        sqlite3_result_error(context, "integer_rows() outside forEachIntegerRow()", -1);
        return;
    }
    qint64 row[kMaxIntegerColumns];
    for (int i = 0; i < count; ++i) {
        row[i] = sqlite3_value_type(values[i]) == SQLITE_NULL ? kNoValue
                                                              : sqlite3_value_int64(values[i]);
    }
    try {
        (*self->integerRowVisitor_)(row);
    } catch (...) {
        // An exception must not cross SQLite's frames: the statement fails, the caller rethrows.
        self->integerRowFailure_ = std::current_exception();
        sqlite3_result_error(context, "the visit of a row failed", -1);
    }
}

// The rows have already gone to the visitor, so the aggregate itself has nothing to return.
void Connection::integerRowsFinal(sqlite3_context* context) {
    sqlite3_result_null(context);
}

void Connection::detach(const QString& schema) {
    // Runs first: if SQLite refuses to detach, the exception leaves the names in place for the
    // file that is still attached.
    exec(QStringLiteral("DETACH DATABASE \"%1\"").arg(schema));
    files_.remove(schema);
    shownNames_.remove(schema);
    order_.removeAll(schema);
}

void Connection::configureSchema(const QString& schema, Access access) {
    // A small page cache keeps the time between progress callbacks short.
    const int cacheKb = schema == QLatin1String("main") ? 4096 : 1024;
    // A negative size is in KiB rather than pages: 4 MiB for the primary file and 1 MiB for each
    // attached one.
    exec(QStringLiteral("PRAGMA \"%1\".cache_size = -%2").arg(schema).arg(cacheKb));
    // Changing the journal mode may write to the file, so it is left alone on read-only access.
    if (access == Access::ReadWrite) {
        exec(QStringLiteral("PRAGMA \"%1\".journal_mode = DELETE").arg(schema));
    }
    exec(QStringLiteral("PRAGMA \"%1\".synchronous = FULL").arg(schema));
}

// May be called at any time, also twice. epoch_ is not reset, since openPrimary counts on it to
// tell one opening from the next. Watch ids lose their meaning here.
void Connection::close() {
    if (!handle_) {
        return;
    }
    watches_.clear();
    sqlite3_close_v2(handle_);
    handle_ = nullptr;
    files_.clear();
    shownNames_.clear();
    order_.clear();
}

QString Connection::fileOf(const QString& schema) const {
    return files_.value(schema);
}

// Compares in the same form in which error() writes the names, with native separators and the
// shown name where there is one.
bool Connection::namesAFile(const QString& message) const {
    for (const QString& schema : order_) {
        if (message.contains(QDir::toNativeSeparators(nameOf(schema)))) {
            return true;
        }
    }
    return false;
}

QString Connection::nameOf(const QString& schema) const {
    return shownNames_.value(schema, files_.value(schema));
}

QStringList Connection::schemas() const {
    return order_;
}

// Runs the statements of a text one after another; each Statement moves offset on to the start of
// the next.
void Connection::exec(const QString& sql) {
    const QByteArray text = sql.toUtf8();
    int offset = 0;
    while (offset < text.size()) {
        Statement statement(*this, text, offset);
        // An empty handle means that only blanks or a comment remained.
        if (!statement.handle()) {
            break;
        }
        statement.run();
    }
}

// No row and a null in the first column both give an invalid or null value, so a caller that must
// tell them apart cannot use this.
QVariant Connection::scalar(const QString& sql, const QVariantList& params) {
    Statement statement(*this, sql);
    statement.bindAll(params);
    return statement.step() ? statement.value(0) : QVariant();
}

// BEGIN IMMEDIATE asks for the write locks at once, on the attached files too, so a file held by
// another program is met here and not halfway through the writing.
void Connection::begin() {
    try {
        exec(QStringLiteral("BEGIN IMMEDIATE"));
    } catch (const DbError& failure) {
        const int primary = failure.code() & 0xff;
        const QStringList held =
            primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? lockedSchemas() : QStringList();
        // The lock may have been released before the files were probed; then no file can be named
        // and the first failure stands.
        if (held.isEmpty()) {
            throw;
        }
        // SQLite does not say which of the files another program holds: name those it holds.
        throw error(failure.code(), QString::fromUtf8(sqlite3_errstr(failure.code())), held);
    }
}

// Tries a write transaction on each file over a separate handle. That handle has no busy handler,
// so a locked file answers at once instead of after the full wait.
QStringList Connection::lockedSchemas() const {
    QStringList held;
    for (const QString& schema : order_) {
        sqlite3* probe = nullptr;
        const QByteArray uri = sqliteUri(files_.value(schema), Access::ReadWrite).toUtf8();
        if (sqlite3_open_v2(uri.constData(), &probe, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI,
                            nullptr) == SQLITE_OK) {
            const int rc = sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
                held << schema;
            }
            // Gives back a lock the probe did get. After a refused BEGIN it merely fails, and its
            // result is not looked at.
            sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close_v2(probe);
    }
    return held;
}
void Connection::commit() {
    exec(QStringLiteral("COMMIT"));
}
void Connection::rollback() {
    // SQLite ends a transaction by itself after some errors, such as a full disk, and then there
    // is nothing to roll back. Errors are not thrown, as the destructor of Transaction calls this.
    if (inTransaction()) {
        sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}
bool Connection::inTransaction() const {
    // SQLite leaves autocommit mode from BEGIN until COMMIT or ROLLBACK.
    return handle_ && !sqlite3_get_autocommit(handle_);
}

DbError Connection::error(int code, const QStringList& schemas) const {
    // The text is that of the latest call on the handle, so this must run before another call
    // replaces it.
    const QString detail = handle_ ? QString::fromUtf8(sqlite3_errmsg(handle_)) : QString();
    return error(code, detail, schemas);
}

DbError Connection::error(int code, const QString& detail, const QStringList& schemas) const {
    QStringList involved = schemas;
    // Constraint messages name "table.column" or "index 'table_name'"; a table is named after
    // the schema of its file.
    const int colon = detail.indexOf(QLatin1Char(':'));
    // "UNIQUE constraint failed: main.NIZD, main.YEAR" gives the table "main", and then only that
    // file is named, even if the statement touched several.
    if (colon >= 0 && (code & 0xff) == SQLITE_CONSTRAINT) {
        QString rest = detail.mid(colon + 1).trimmed();
        if (rest.startsWith(QLatin1String("index '"))) {
            // Seven characters are skipped, the length of "index '"; "index 'groups_kgr'" then
            // gives "groups", the part before the first underscore.
            rest = rest.mid(7).section(QLatin1Char('_'), 0, 0);
        }
        const QString table = rest.section(QLatin1Char('.'), 0, 0).trimmed().toLower();
        if (files_.contains(table)) {
            involved = {table};
        }
    }
    QStringList names;
    for (const QString& schema : involved) {
        if (files_.contains(schema)) {
            names << QDir::toNativeSeparators(nameOf(schema));
        }
    }
    QString message;
    const QString cause = causeText(code, detail);
    if (names.isEmpty()) {
        // Without a file name the cause opens the message, so it gets a capital letter.
        message = cause.left(1).toUpper() + cause.mid(1);
    } else {
        message = QStringLiteral("%1: %2").arg(names.join(QStringLiteral(", ")), cause);
    }
    if (!detail.isEmpty()) {
        message += QStringLiteral(" (%1)").arg(detail);
    }
    return DbError(message, code);
}

// SQLite calls this while a statement is compiled. It permits everything and only notes, while
// collecting_ is set, which schemas the statement reads and which it writes.
int Connection::authorize(void* self, int action, const char*, const char*, const char* dbName,
                          const char*) {
    auto* connection = static_cast<Connection*>(self);
    if (!connection->collecting_ || !dbName) {
        return SQLITE_OK;
    }
    const QString schema = QString::fromUtf8(dbName);
    // Temporary objects belong to none of the opened files.
    if (schema == QLatin1String("temp")) {
        return SQLITE_OK;
    }
    TouchedSchemas& touched = *connection->collecting_;
    switch (action) {
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            // A written schema is added to written and then, through the fallthrough, to all; a
            // schema that is only read goes into all alone.
            if (!touched.written.contains(schema)) {
                touched.written.append(schema);
            }
            [[fallthrough]];
        case SQLITE_READ:
            if (!touched.all.contains(schema)) {
                touched.all.append(schema);
            }
            break;
        default:
            break;
    }
    return SQLITE_OK;
}

// Counts the inserted and deleted rows of a table, and the updates of the given columns; with no
// columns, updates are not counted. The id is the position in watches_, so it holds until the
// connection closes.
int Connection::watch(const QString& schema, const QString& table, const QStringList& columns) {
    // Allocated on its own because SQLite keeps the address of the counter, which must not move
    // when watches_ grows.
    auto entry = std::make_unique<Watch>();
    entry->schema = schema;
    const int id = int(watches_.size());
    const QString function = QStringLiteral("tarvix_touch_%1").arg(id);
    // Only the program's own temporary triggers may call it, never a file's schema.
    sqlite3_create_function(handle_, function.toUtf8().constData(), 0,
                            SQLITE_UTF8 | SQLITE_DIRECTONLY, &entry->counter, touchFunction,
                            nullptr, nullptr);
    const QString target = QStringLiteral("\"%1\".\"%2\"").arg(schema, table);
    const QString body = QStringLiteral(" BEGIN SELECT %1(); END;").arg(function);
    QString sql = QStringLiteral("CREATE TEMP TRIGGER tarvix_watch_%1_i AFTER INSERT ON %2%3")
                      .arg(id)
                      .arg(target, body);
    sql += QStringLiteral("CREATE TEMP TRIGGER tarvix_watch_%1_d AFTER DELETE ON %2%3")
               .arg(id)
               .arg(target, body);
    if (!columns.isEmpty()) {
        sql += QStringLiteral("CREATE TEMP TRIGGER tarvix_watch_%1_u AFTER UPDATE OF %2 ON %3%4")
                   .arg(id)
                   .arg(columns.join(QStringLiteral(", ")), target, body);
    }
    exec(sql);
    watches_.push_back(std::move(entry));
    return id;
}

Connection::WatchState Connection::watchState(int watchId) {
    const Watch& entry = *watches_.at(size_t(watchId));
    // The triggers see only changes made over this connection; data_version changes when another
    // connection commits to the file.
    const quint64 external =
        scalar(QStringLiteral("PRAGMA \"%1\".data_version").arg(entry.schema)).toULongLong();
    return {entry.counter, external, globalGeneration_, epoch_};
}

quint64 Connection::stamp(int watchId) {
    return stampOf(watchState(watchId));
}

// Meant to be compared for equality only, since a later stamp need not be larger. Going from 2
// touches to 3, for example, moves the first term from 2000006 to 3000009.
quint64 Connection::stampOf(const WatchState& state) {
    // Mix the sources of change; any change of one changes the stamp.
    return (state.touches * 1000003ULL) ^ (state.external << 40) ^ (state.generation << 20) ^
           state.epoch;
}

// SQLite keeps a pointer to this object, so it must stay where it is until it is destroyed. A
// connection has one progress handler, and the destructor clears it instead of bringing back an
// earlier one.
ProgressScope::ProgressScope(Connection& connection, std::function<bool()> callback,
                             int instructions)
    : connection_(connection), callback_(std::move(callback)) {
    ++connection_.busyDepth_;
    sqlite3_progress_handler(connection_.handle(), instructions, trampoline, this);
}

ProgressScope::~ProgressScope() {
    sqlite3_progress_handler(connection_.handle(), 0, nullptr, nullptr);
    --connection_.busyDepth_;
}

int ProgressScope::trampoline(void* self) {
    auto* scope = static_cast<ProgressScope*>(self);
    try {
        // A 1 interrupts the statement, which then fails with SQLITE_INTERRUPT; causeText words
        // that as an interrupted operation.
        return scope->callback_() ? 1 : 0;
    } catch (...) {
        return 1;  // a failing callback stops the statement rather than crossing SQLite
    }
}

namespace {

QString cacheSizePragma(const QString& schema) {
    return QStringLiteral("PRAGMA \"%1\".cache_size").arg(schema);
}

}  // namespace

// The usual size is read before the new one is set. SQLite returns it in the form in which it was
// given, so -1024 is put back as -1024, still in KiB.
PageCacheScope::PageCacheScope(Connection& connection, const QString& schema, qint64 kb)
    : connection_(connection),
      schema_(schema),
      usual_(connection.scalar(cacheSizePragma(schema)).toLongLong()) {
    connection_.exec(cacheSizePragma(schema_) + QStringLiteral(" = -%1").arg(kb));
}

PageCacheScope::~PageCacheScope() {
    // An exception leaving a destructor would end the program, so a failure is swallowed here.
    try {
        connection_.exec(cacheSizePragma(schema_) + QStringLiteral(" = %1").arg(usual_));
    } catch (...) {
        // Only the cache's size is left larger: the file's contents are not touched.
    }
}

// Immediate goes through begin(), which can name the files held by others; a plain BEGIN takes its
// locks only when a statement needs them. If either fails, the constructor throws and no rollback
// follows.
Transaction::Transaction(Connection& connection, Locking locking) : connection_(connection) {
    if (locking == Locking::Immediate) {
        connection_.begin();
    } else {
        connection_.exec(QStringLiteral("BEGIN"));
    }
}

// Leaving the scope without a successful commit, by a return or an exception, takes the changes
// back.
Transaction::~Transaction() {
    if (!done_) {
        connection_.rollback();
    }
}

void Transaction::commit() {
    connection_.commit();
    // Set only after COMMIT has succeeded; if it throws, the destructor still rolls back.
    done_ = true;
}

}  // namespace db
