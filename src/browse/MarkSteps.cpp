#include "browse/MarkSteps.h"

#include <sqlite3.h>

#include <atomic>
#include <functional>

#include "browse/MarkCommands.h"
#include "browse/MarkHost.h"
#include "catalogue/TDM.h"
#include "catalogue/TextRoutines.h"
#include "db/Error.h"
#include "db/Statement.h"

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

}  // namespace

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
      epoch_(dm.db1.epoch()) {}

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
        db::Transaction transaction(connection, Locking::Deferred);
        connection.exec(
            QStringLiteral("CREATE TEMP TABLE %1 (id INTEGER PRIMARY KEY, old)").arg(table));
        // The rows to change and their old values are read first, writing nothing to the item
        // file; then the rows are rewritten in row-id order, each page of the file once. A stop
        // while reading leaves nothing to roll back, and a stop while writing only the pages
        // written so far.
        if (!bulk.execute(QStringLiteral("INSERT INTO temp.%1 (id, old) SELECT rowid, %2 FROM "
                                         "main WHERE %3")
                              .arg(table, change.column, change.condition),
                          0, 50)) {
            return nullptr;  // rolled back with the table
        }
        if (!bulk.execute(QStringLiteral("UPDATE main SET %1 = %2 WHERE rowid IN (SELECT id FROM "
                                         "temp.%3)")
                              .arg(change.column, change.value, table),
                          50, 100)) {
            return nullptr;
        }
        transaction.commit();
    }
    std::unique_ptr<BulkMarkStep> step(new BulkMarkStep(dm, host, progress, change, table));
    step->count_ =
        connection.scalar(QStringLiteral("SELECT count(*) FROM temp.%1").arg(table)).toLongLong();
    return step;
}

QString BulkMarkStep::text() const {
    return QStringLiteral("%1 (%2)").arg(change_.command, ItemCountText(count_));
}

// Both walk the recorded row ids in order: each page of the item file is rewritten once.
void BulkMarkStep::undo() {
    apply(QStringLiteral("UPDATE main SET %1 = (SELECT old FROM temp.%2 WHERE id = main.rowid) "
                         "WHERE rowid IN (SELECT id FROM temp.%2)")
              .arg(change_.column, table_));
}

void BulkMarkStep::redo() {
    apply(QStringLiteral("UPDATE main SET %1 = %2 WHERE rowid IN (SELECT id FROM temp.%3)")
              .arg(change_.column, change_.value, table_));
}

void BulkMarkStep::apply(const QString& sql) {
    dm_.RequireWritable();
    requireOpening(dm_, epoch_);
    BulkRun bulk(dm_, host_, progress_);
    {
        db::Transaction transaction(dm_.db1, Locking::Deferred);
        if (!bulk.execute(sql)) {
            throw catalogue::StepStopped();
        }
        transaction.commit();
    }
    bulk.finish();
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
