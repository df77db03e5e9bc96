#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <limits>
#include <memory>

#include "db/Error.h"
#include "db/Statement.h"

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace db {

enum class Access { ReadWrite, ReadOnly };

// One SQLite connection holding a primary database file and attached files.
// Files are opened through URIs that never create a file; every failure is raised as DbError
// with a Russian message naming the file and the cause.
class Connection {
public:
    static constexpr int kBusyTries = 15;
    static constexpr int kBusyWaitMs = 100;

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens `file` as the schema "main"; the file must exist.
    void openPrimary(const QString& file, Access access = Access::ReadWrite);
    // Attaches an existing file under `schema` (bound path, so no name can alter the statement).
    // `shownAs`, when given, names the file in messages in place of its path (a private copy
    // is named after its original).
    void attach(const QString& file, const QString& schema, Access access = Access::ReadWrite,
                const QString& shownAs = QString());
    void detach(const QString& schema);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // Increases every time the primary file is opened again.
    quint64 epoch() const { return epoch_; }

    sqlite3* handle() const { return handle_; }
    QString fileOf(const QString& schema) const;
    // The file's name in messages: its path, or the name it was attached as.
    QString nameOf(const QString& schema) const;
    // True when `message` names one of the files open on the connection.
    bool namesAFile(const QString& message) const;
    QStringList schemas() const;

    Statement prepare(const QString& sql) { return Statement(*this, sql); }
    // Runs one or more statements without results.
    void exec(const QString& sql);
    // Runs a statement and returns the first column of its first row (null when no row).
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Visits every page of `table`'s own tree in `schema` without reading its rows, so that a
    // damaged page fails here, naming the file.
    void visitTablePages(const QString& schema, const QString& table);

    // The value of an empty column in forEachIntegerRow().
    static constexpr qint64 kNoValue = std::numeric_limits<qint64>::min();
    static constexpr int kMaxIntegerColumns = 4;
    using IntegerRowVisitor = std::function<void(const qint64* values)>;
    // Visits the rows of "SELECT `columns` `rest`" (up to kMaxIntegerColumns integer columns;
    // `rest` from FROM on, ORDER BY included) in their order, each as its values. The rows are
    // handed over by an aggregate function over the statement, which steps once: for walks of
    // millions of rows, where stepping row by row costs up to half as much again.
    void forEachIntegerRow(const QStringList& columns, const QString& rest,
                           const IntegerRowVisitor& visit);

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    // Builds the user's message for a failed call; `schemas` name the files involved.
    [[nodiscard]] DbError error(int code, const QStringList& schemas = {}) const;
    [[nodiscard]] DbError error(int code, const QString& detail, const QStringList& schemas) const;

    // Change tracking: a watch counts inserts, deletes and updates of the given columns of a table.
    int watch(const QString& schema, const QString& table, const QStringList& columns);
    // A stamp that changes whenever the watched rows may have changed, here or in another process.
    quint64 stamp(int watchId);
    // What the stamp is made of: the rows this connection touched, changes by other processes,
    // and the connection's own resets.
    struct WatchState {
        quint64 touches = 0;
        quint64 external = 0;
        quint64 generation = 0;
        quint64 epoch = 0;
    };
    WatchState watchState(int watchId);
    static quint64 stampOf(const WatchState& state);
    // Forgets every cached stamp (after VACUUM renumbered row ids, for example).
    void invalidateWatches() { ++globalGeneration_; }

    // True while a statement runs with a progress handler: nothing may read the connection then.
    bool isBusy() const { return busyDepth_ > 0; }

    // Used by Statement during prepare to learn which files a statement touches.
    void beginCollectingSchemas(TouchedSchemas* sink) { collecting_ = sink; }
    void endCollectingSchemas() { collecting_ = nullptr; }

private:
    friend class ProgressScope;
    struct Watch {
        QString schema;
        quint64 counter = 0;
    };

    void configureSchema(const QString& schema, Access access);
    void checkFileExists(const QString& file) const;
    // The schemas whose files another connection holds locked for writing.
    QStringList lockedSchemas() const;
    static int authorize(void* self, int action, const char* a, const char* b, const char* dbName,
                         const char*);
    static void integerRowStep(sqlite3_context* context, int count, sqlite3_value** values);
    static void integerRowsFinal(sqlite3_context* context);

    sqlite3* handle_ = nullptr;
    quint64 epoch_ = 0;
    QHash<QString, QString> files_;       // schema -> file path
    QHash<QString, QString> shownNames_;  // schema -> name in messages, when not the path
    QStringList order_;
    std::vector<std::unique_ptr<Watch>> watches_;
    quint64 globalGeneration_ = 0;
    TouchedSchemas* collecting_ = nullptr;
    int busyDepth_ = 0;
    const IntegerRowVisitor* integerRowVisitor_ = nullptr;  // while forEachIntegerRow() runs
    std::exception_ptr integerRowFailure_;
};

// Installs a progress handler for the lifetime of the scope. `callback` returns true to abort.
// While the scope lives, the connection reports itself busy so that views do not read it.
class ProgressScope {
public:
    ProgressScope(Connection& connection, std::function<bool()> callback, int instructions = 1000);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    static int trampoline(void* self);
    Connection& connection_;
    std::function<bool()> callback_;
};

// A transaction rolled back unless committed. An immediate one takes the write locks of every
// file at its start; a deferred one locks each file when a statement first reads or writes it,
// so that a failure names the file written rather than one that is only attached.
class Transaction {
public:
    enum class Locking { Immediate, Deferred };
    explicit Transaction(Connection& connection, Locking locking = Locking::Immediate);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& connection_;
    bool done_ = false;
};

// One file's page cache set to `kb` KiB for the scope's life, and back to the size it had after.
class PageCacheScope {
public:
    PageCacheScope(Connection& connection, const QString& schema, qint64 kb);
    ~PageCacheScope();
    PageCacheScope(const PageCacheScope&) = delete;
    PageCacheScope& operator=(const PageCacheScope&) = delete;

private:
    Connection& connection_;
    QString schema_;
    qint64 usual_;  // as PRAGMA cache_size gives it: pages, or KiB when negative
};

// Opens a private copy of a table file alone and leaves it in rollback-journal mode with no
// change pending: a WAL copied beside it is written into it, a journal left by a crash rolled
// back. Never for a file of the user's: the copy is written. Failures name `shownAs`.
void settleCopy(const QString& file, const QString& shownAs);

// Percent-encoded file URI with the given mode ("rw" or "ro").
QString sqliteUri(const QString& file, Access access);

}  // namespace db
