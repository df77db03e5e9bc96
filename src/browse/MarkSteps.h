#pragma once

#include <QString>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "catalogue/ChangeHistory.h"
#include "seams/Guards.h"

class TDM;
class ProgressDisplay;

namespace browse {

class MarkHost;

// The rows of a record table whose ids lie above `after` (from the first when empty) up to
// `upTo`.
struct IdRange {
    std::optional<qint64> after;
    qint64 upTo = 0;
    bool isEmpty() const { return after && *after >= upTo; }
    // "id > 17 AND id <= 52", or "id <= 52"
    QString condition() const;
};

// How a rewrite of recorded rows ended: the rows up to `lastId` (in row-id order) hold the new
// values, the others their old ones.
struct Rewritten {
    std::optional<qint64> lastId;  // empty: no row was rewritten
    qint64 rows = 0;
    bool stopped = false;
    std::exception_ptr failure;  // what ended it after a slice was written
    bool partly() const { return stopped || failure; }
};

// The run of one bulk statement as the user sees it: the progress shown with its stop button
// and the main window disabled; on every way out the progress ends, then the window takes
// commands again.
class BulkRun {
public:
    BulkRun(TDM& dm, MarkHost& host, ProgressDisplay& progress);
    ~BulkRun();
    BulkRun(const BulkRun&) = delete;
    BulkRun& operator=(const BulkRun&) = delete;

    // Runs `sql` on qryTemp with its progress, shown from `fromPercent` to `toPercent` of the
    // command; false when the user stopped it, SQLite having rolled back the statement (and the
    // transaction around it).
    bool execute(const QString& sql, int fromPercent = 0, int toPercent = 100);
    // Runs `update` (the UPDATE of one slice of the rows, given as an IdRange of `table`) over
    // the `total` rows of `rows`, in row-id order, one transaction per slice of a few thousand
    // pages held in the page cache until its commit: a stop rolls back only the slice being
    // written, while the slices before it stay written. A failure throws when no slice was
    // written yet, and ends the rewrite like a stop otherwise.
    Rewritten rewrite(const QString& table, const IdRange& rows, qint64 total,
                      const std::function<QString(const IdRange&)>& update, int fromPercent,
                      int toPercent);
    // The bytes of pages one slice writes (16 MB); tests make it small to get many slices.
    // Returns the size it replaces.
    static qint64 setSliceBytes(qint64 bytes);
    // "Завершение операции...", then the item table read afresh: the views and the marked
    // count follow the data.
    void finish();

private:
    TDM& dm_;
    MarkHost& host_;
    ProgressDisplay& progress_;
    ProgressShown busy_;
};

// A bulk mark or quantity command: its name in the history, the item column it writes, the
// value it writes there (an SQL literal) and the condition on the items it changes.
struct BulkChange {
    QString command;  // "Снять все"
    QString column;   // "otmet"
    QString value;    // "false"
    QString condition;
};

// A bulk command in the history. The rows it changed and their old values of the column are
// kept in a temporary table of the connection, not in memory; the table goes with the step.
// The rows that hold the command's value form one range of row ids: all of them once the
// command, an undo or a redo has run to its end, part of them after a stop.
class BulkMarkStep : public catalogue::HistoryStep {
public:
    // Records the rows the command changes with their old values, then rewrites them slice by
    // slice. Nothing when the user stopped it while it read (nothing changed then); after a stop
    // while it wrote, the step covers the rows written.
    static std::unique_ptr<BulkMarkStep> run(TDM& dm, MarkHost& host, ProgressDisplay& progress,
                                             const BulkChange& change, BulkRun& bulk);
    ~BulkMarkStep() override;

    // The rows the step changed, and how many the command was to change.
    qint64 count() const { return count_; }
    qint64 recorded() const { return recorded_; }
    // How the command ended short of its last row: "остановлено" by the user, "не закончено"
    // after a failure (`failure()` its message); empty when it ran to its end.
    const QString& cutShort() const { return cutShort_; }
    const QString& failure() const { return failure_; }
    // "Снять все (64 525 изделий)", "Снять все, остановлено (3 000 изделий)"
    QString text() const override;
    // Each writes back, slice by slice, the rows not yet written that way. A stop keeps the
    // slices written and says so; the step then stays where it was after a stopped undo, so
    // that the next undo finishes it, and moves to the undo side after a stopped redo that
    // wrote a slice.
    void undo() override;
    void redo() override;

private:
    BulkMarkStep(TDM& dm, MarkHost& host, ProgressDisplay& progress, BulkChange change,
                 QString table);
    // Rewrites `rows` by `update` and returns how it ended; throws when it failed or the user
    // stopped it before a slice was written.
    Rewritten apply(const IdRange& rows, qint64 total,
                    const std::function<QString(const IdRange&)>& update);
    qint64 rowsIn(const IdRange& rows) const;
    QString newValues(const IdRange& rows) const;
    QString oldValues(const IdRange& rows) const;
    // Ends an undo or redo that stopped part of the way: `text` in a notice, or after the
    // failure's message in an error box; then throws StepStopped.
    [[noreturn]] void endPartWay(const Rewritten& written, const QString& text) const;

    TDM& dm_;
    MarkHost& host_;
    ProgressDisplay& progress_;
    BulkChange change_;
    QString table_;  // in the schema temp
    quint64 epoch_;  // the opening of the connection that holds the table
    qint64 count_ = 0;
    qint64 recorded_ = 0;
    QString cutShort_;
    QString failure_;
    IdRange covered_;  // the rows the step changed
    IdRange applied_;  // those of them that now hold the command's value
};

// A change of one item's mark or quantity in the history: the old and the new value.
class ItemValueStep : public catalogue::HistoryStep {
public:
    ItemValueStep(TDM& dm, QString title, qint64 rowId, QString column, QVariant before,
                  QVariant after);
    // "Отметить «Реле РЭС-9» (1 изделие)"
    QString text() const override;
    void undo() override { apply(before_); }
    void redo() override { apply(after_); }

private:
    void apply(const QVariant& value);

    TDM& dm_;
    QString title_;
    qint64 rowId_;
    QString column_;
    QVariant before_;
    QVariant after_;
    quint64 epoch_;
};

}  // namespace browse
