#include "browse/MarkSteps.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <utility>

#include "browse/MarkCommands.h"
#include "browse/MarkHost.h"
#include "catalogue/TDM.h"
#include "catalogue/TextRoutines.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "seams/Dialogs.h"
#include "seams/Failure.h"

namespace browse {

namespace {

using Locking = db::Transaction::Locking;

// Each record table of the run has a name of its own.
QString nextTableName() {
    static std::atomic<quint64> serial{0};
    return QStringLiteral("mark_undo_%1").arg(++serial);
}

void requireOpening(const TDM& dm, quint64 epoch) {
    if (!dm.db1.isOpen() || dm.db1.epoch() != epoch) {
        throw db::AppError(
            QStringLiteral("Каталог открыт заново: изменение сделано до этого и не отменяется"));
    }
}

// The item table read afresh, with `rowId` current when it is in the view.
void reopenItems(TDM& dm, qint64 rowId = -1) {
    ViewsSuspended suspended(dm.tM);
    dm.tM.close();
    dm.tM.open();
    const int row = rowId >= 0 ? dm.tM.rowOfId(rowId) : -1;
    if (row >= 0) {
        dm.tM.setRecNo(row + 1);
    }
}

// The share of a command's progress its reading takes.
constexpr int kReadShare = 30;

// A slice of a rewrite: about this many bytes of pages (16 MB unless set), held in the page cache
// until its commit, in a cache this large while the rewrite runs.
qint64& sliceBytesInUse() {
    static qint64 bytes = 16 << 20;
    return bytes;
}
constexpr qint64 kRewriteCacheKb = 24 << 10;

// The number of rows of the next slice, learnt from the pages the slices before it wrote: one
// page per row at first (rows far apart), fewer pages per row where they lie close together.
class SliceSize {
public:
    explicit SliceSize(qint64 pages) : pages_(std::max<qint64>(pages, 16)), rows_(pages_) {}
    qint64 rows() const { return rows_; }
    void learn(qint64 rows, qint64 pagesWritten) {
        if (rows <= 0 || pagesWritten <= 0) {
            return;
        }
        const qint64 fitting = rows * pages_ / pagesWritten;
        rows_ = std::clamp(fitting, std::max<qint64>(rows_ / 8, 16), rows_ * 8);
    }

private:
    qint64 pages_;
    qint64 rows_;
};

// Pages the connection wrote to its files since the last call.
qint64 pagesWrittenSinceLastCall(db::Connection& connection) {
    int current = 0;
    int highest = 0;
    sqlite3_db_status(connection.handle(), SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 1);
    return current;
}

// The last id of the slice of `rows` rows that starts after `rows.after`, or the range's end.
qint64 sliceEnd(db::Connection& connection, const QString& table, const IdRange& rows,
                qint64 count) {
    const QVariant last = connection.scalar(
        QStringLiteral("SELECT id FROM temp.%1 WHERE %2 ORDER BY id LIMIT 1 OFFSET %3")
            .arg(table, rows.condition())
            .arg(count - 1));
    return last.isNull() ? rows.upTo : last.toLongLong();
}

int shareOf(qint64 part, qint64 total, int fromPercent, int toPercent) {
    return fromPercent +
           int((toPercent - fromPercent) * std::min(part, total) / std::max<qint64>(total, 1));
}

// The user's message of a failure caught as it was thrown.
QString messageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& caught) {
        return failureMessage(caught);
    }
}

}  // namespace

QString IdRange::condition() const {
    return after ? QStringLiteral("id > %1 AND id <= %2").arg(*after).arg(upTo)
                 : QStringLiteral("id <= %1").arg(upTo);
}

// ---------------------------------------------------------------- BulkRun

BulkRun::BulkRun(TDM& dm, MarkHost& host, ProgressDisplay& progress)
    : dm_(dm), host_(host), progress_(progress), busy_(progress, MarkCommands::kBusyText, true) {
    host_.setMainWindowEnabled(false);
}

BulkRun::~BulkRun() {
    busy_.end();
    undoQuietly([this] { host_.setMainWindowEnabled(true); });
}

bool BulkRun::execute(const QString& sql, int fromPercent, int toPercent) {
    dm_.qryTemp.close();
    dm_.QueryProgressCaption = MarkCommands::kProgressCaption;
    dm_.qryTemp.setSql(sql);
    dm_.qryTemp.prepare();
    // The statement's own percentage is shown as its share of the command.
    const std::function<bool(int)> shown = dm_.qryTemp.onProgress;
    if (shown) {
        dm_.qryTemp.onProgress = [&](int percent) {
            return shown(fromPercent + percent * (toPercent - fromPercent) / 100);
        };
    }
    UndoOnExit restore([&] { dm_.qryTemp.onProgress = shown; });
    try {
        dm_.qryTemp.execSql();
    } catch (const db::DbError& failure) {
        // A stop aborts the statement and SQLite rolls back the transaction around it.
        if (!failure.isInterrupt() || !dm_.StopRequested) {
            throw;
        }
        return false;
    }
    return true;
}

qint64 BulkRun::setSliceBytes(qint64 bytes) {
    return std::exchange(sliceBytesInUse(), bytes);
}

Rewritten BulkRun::rewrite(const QString& table, const IdRange& rows, qint64 total,
                           const std::function<QString(const IdRange&)>& update, int fromPercent,
                           int toPercent) {
    db::Connection& connection = dm_.db1;
    const qint64 pageSize = connection.scalar(QStringLiteral("PRAGMA main.page_size")).toLongLong();
    const db::PageCacheScope cache(connection, QStringLiteral("main"), kRewriteCacheKb);
    SliceSize size(sliceBytesInUse() / std::max<qint64>(pageSize, 512));
    Rewritten done;
    IdRange rest = rows;
    while (!rest.isEmpty()) {
        const qint64 sliceRows = size.rows();
        qint64 changed = 0;
        IdRange slice;
        try {
            slice = IdRange{rest.after, sliceEnd(connection, table, rest, sliceRows)};
            pagesWrittenSinceLastCall(connection);
            db::Transaction transaction(connection, Locking::Deferred);
            if (!execute(update(slice), shareOf(done.rows, total, fromPercent, toPercent),
                         shareOf(done.rows + sliceRows, total, fromPercent, toPercent))) {
                done.stopped = true;  // SQLite rolled back this slice alone
                return done;
            }
            changed = sqlite3_changes64(connection.handle());
            transaction.commit();
        } catch (const std::exception&) {
            if (!done.lastId) {
                throw;  // nothing written: the command failed as a whole
            }
            done.failure = std::current_exception();
            return done;
        }
        done.lastId = slice.upTo;
        done.rows += changed;
        size.learn(changed, pagesWrittenSinceLastCall(connection));
        rest.after = slice.upTo;
        // A stop seen by the last progress call of a slice that then ended.
        if (dm_.StopRequested && !rest.isEmpty()) {
            done.stopped = true;
            return done;
        }
    }
    return done;
}

void BulkRun::finish() {
    progress_.SetProgressText(MarkCommands::kFinishingText);
    reopenItems(dm_);
}

// ---------------------------------------------------------------- BulkMarkStep

BulkMarkStep::BulkMarkStep(TDM& dm, MarkHost& host, ProgressDisplay& progress, BulkChange change,
                           QString table)
    : dm_(dm),
      host_(host),
      progress_(progress),
      change_(std::move(change)),
      table_(std::move(table)),
      epoch_(dm.db1.epoch()),
      covered_{std::nullopt, std::numeric_limits<qint64>::max()},
      applied_(covered_) {}

BulkMarkStep::~BulkMarkStep() {
    // A table of an earlier opening went with its connection.
    if (dm_.db1.isOpen() && dm_.db1.epoch() == epoch_ && !dm_.db1.isBusy()) {
        try {
            dm_.db1.exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(table_));
        } catch (const std::exception&) {
            // Left to the connection, which drops it when it closes.
        }
    }
}

std::unique_ptr<BulkMarkStep> BulkMarkStep::run(TDM& dm, MarkHost& host, ProgressDisplay& progress,
                                                const BulkChange& change, BulkRun& bulk) {
    db::Connection& connection = dm.db1;
    const QString table = nextTableName();
    {
        // The rows to change and their old values are read first, writing nothing to the item
        // file: a stop while reading leaves nothing to roll back.
        db::Transaction transaction(connection, Locking::Deferred);
        connection.exec(
            QStringLiteral("CREATE TEMP TABLE %1 (id INTEGER PRIMARY KEY, old)").arg(table));
        if (!bulk.execute(QStringLiteral("INSERT INTO temp.%1 (id, old) SELECT rowid, %2 FROM "
                                         "main WHERE %3")
                              .arg(table, change.column, change.condition),
                          0, kReadShare)) {
            return nullptr;  // rolled back with the table
        }
        transaction.commit();
    }
    std::unique_ptr<BulkMarkStep> step(new BulkMarkStep(dm, host, progress, change, table));
    step->recorded_ = step->rowsIn(step->covered_);
    // Then the rows are rewritten in row-id order, each page of the file once, slice by slice:
    // a stop rolls back only the slice it falls in.
    const Rewritten written = bulk.rewrite(
        table, step->covered_, step->recorded_,
        [&](const IdRange& rows) { return step->newValues(rows); }, kReadShare, 100);
    if (!written.lastId) {
        return nullptr;  // stopped in the first slice: nothing changed
    }
    step->count_ = written.rows;
    if (written.partly()) {
        step->covered_.upTo = *written.lastId;
        step->cutShort_ =
            written.stopped ? QStringLiteral("остановлено") : QStringLiteral("не закончено");
        step->failure_ = written.failure ? messageOf(written.failure) : QString();
    }
    step->applied_ = step->covered_;
    return step;
}

QString BulkMarkStep::text() const {
    return cutShort_.isEmpty()
               ? QStringLiteral("%1 (%2)").arg(change_.command, ItemCountText(count_))
               : QStringLiteral("%1, %2 (%3)")
                     .arg(change_.command, cutShort_, ItemCountText(count_));
}

qint64 BulkMarkStep::rowsIn(const IdRange& rows) const {
    return dm_.db1
        .scalar(
            QStringLiteral("SELECT count(*) FROM temp.%1 WHERE %2").arg(table_, rows.condition()))
        .toLongLong();
}

QString BulkMarkStep::newValues(const IdRange& rows) const {
    return QStringLiteral(
               "UPDATE main SET %1 = %2 WHERE rowid IN (SELECT id FROM temp.%3 WHERE %4)")
        .arg(change_.column, change_.value, table_, rows.condition());
}

QString BulkMarkStep::oldValues(const IdRange& rows) const {
    return QStringLiteral(
               "UPDATE main SET %1 = (SELECT old FROM temp.%2 WHERE id = main.rowid) WHERE rowid "
               "IN (SELECT id FROM temp.%2 WHERE %3)")
        .arg(change_.column, table_, rows.condition());
}

// Both walk the recorded row ids in order: each page of the item file is rewritten once.
void BulkMarkStep::undo() {
    const qint64 total = rowsIn(applied_);
    const Rewritten written =
        apply(applied_, total, [this](const IdRange& rows) { return oldValues(rows); });
    if (!written.partly()) {
        applied_.after = applied_.upTo;  // none
        return;
    }
    applied_.after = written.lastId;
    endPartWay(written, QStringLiteral("Отмена «%1» %2: восстановлено %3 из %4. Чтобы "
                                       "восстановить остальные, выполните «Отменить» ещё раз.")
                            .arg(change_.command,
                                 written.stopped ? QStringLiteral("остановлена")
                                                 : QStringLiteral("не закончена"),
                                 ItemCountText(written.rows), GroupedNumber(total)));
}

void BulkMarkStep::redo() {
    const qint64 total = rowsIn(covered_);
    const Rewritten written =
        apply(covered_, total, [this](const IdRange& rows) { return newValues(rows); });
    applied_ = IdRange{covered_.after, written.partly() ? *written.lastId : covered_.upTo};
    if (!written.partly()) {
        return;
    }
    endPartWay(written, QStringLiteral("Повтор «%1» %2: изменено %3 из %4. Сделанное можно "
                                       "отменить командой «Отменить».")
                            .arg(change_.command,
                                 written.stopped ? QStringLiteral("остановлен")
                                                 : QStringLiteral("не закончен"),
                                 ItemCountText(written.rows), GroupedNumber(total)));
}

void BulkMarkStep::endPartWay(const Rewritten& written, const QString& text) const {
    if (written.failure) {
        Dialogs::instance().error(messageOf(written.failure) + QLatin1Char('\n') + text);
    } else {
        Dialogs::instance().notice(text);
    }
    throw catalogue::StepStopped(true);
}

Rewritten BulkMarkStep::apply(const IdRange& rows, qint64 total,
                              const std::function<QString(const IdRange&)>& update) {
    dm_.RequireWritable();
    requireOpening(dm_, epoch_);
    Rewritten written;
    {
        BulkRun bulk(dm_, host_, progress_);
        written = bulk.rewrite(table_, rows, total, update, 0, 100);
        if (!written.lastId) {
            throw catalogue::StepStopped();  // nothing changed
        }
        bulk.finish();
    }
    return written;
}

// ---------------------------------------------------------------- ItemValueStep

ItemValueStep::ItemValueStep(TDM& dm, QString title, qint64 rowId, QString column, QVariant before,
                             QVariant after)
    : dm_(dm),
      title_(std::move(title)),
      rowId_(rowId),
      column_(std::move(column)),
      before_(std::move(before)),
      after_(std::move(after)),
      epoch_(dm.db1.epoch()) {}

QString ItemValueStep::text() const {
    return QStringLiteral("%1 (%2)").arg(title_, ItemCountText(1));
}

void ItemValueStep::apply(const QVariant& value) {
    dm_.RequireWritable();
    requireOpening(dm_, epoch_);
    {
        db::Transaction transaction(dm_.db1, Locking::Deferred);
        db::Statement update =
            dm_.db1.prepare(QStringLiteral("UPDATE main SET %1 = ? WHERE rowid = ?").arg(column_));
        update.bindAll({value, rowId_});
        update.run();
        if (sqlite3_changes(dm_.db1.handle()) != 1) {
            throw db::AppError(
                QStringLiteral("Изделия, которое изменили, в каталоге больше нет: изменение не "
                               "выполнено"));
        }
        transaction.commit();
    }
    reopenItems(dm_, rowId_);
}

}  // namespace browse
