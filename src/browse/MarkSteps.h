#pragma once

#include <QString>
#include <QVariant>
#include <memory>

#include "catalogue/ChangeHistory.h"
#include "seams/Guards.h"

class TDM;
class ProgressDisplay;

namespace browse {

class MarkHost;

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
class BulkMarkStep : public catalogue::HistoryStep {
public:
    // Records the rows the command changes with their old values, then rewrites them, in one
    // transaction; nothing when the user stopped it (nothing changed then).
    static std::unique_ptr<BulkMarkStep> run(TDM& dm, MarkHost& host, ProgressDisplay& progress,
                                             const BulkChange& change, BulkRun& bulk);
    ~BulkMarkStep() override;

    qint64 count() const { return count_; }
    // "Снять все (64 525 изделий)"
    QString text() const override;
    void undo() override;
    void redo() override;

private:
    BulkMarkStep(TDM& dm, MarkHost& host, ProgressDisplay& progress, BulkChange change,
                 QString table);
    void apply(const QString& sql);

    TDM& dm_;
    MarkHost& host_;
    ProgressDisplay& progress_;
    BulkChange change_;
    QString table_;  // in the schema temp
    quint64 epoch_;  // the opening of the connection that holds the table
    qint64 count_ = 0;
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
