#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <exception>
#include <functional>
#include <memory>

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/TableDef.h"

class ProgressDisplay;
class TDM;

namespace db {
class Connection;
class Dataset;
}  // namespace db

namespace reports {

// Texts shared by the two report builds.
struct BuildTexts {
    static const QString kNewReportQuestion;  // "Сформировать новый отчет?" and its second line
    static const QString kClearing;      // "Идет очистка таблицы..."
    static const QString kPreparing;     // "Идет подготовка данных..."
    static const QString kStopQuestion;  // "Прервать формирование отчета?"
    static const QString kFailure;  // "Произошла ошибка. Возможно не хватает памяти. "
    static const QString kProgress;    // "Обработано "
    static const QString kMarkedOnly;  // the item filter of a build: "otmet = true"
};

// The main window's side of a build.
class ReportHost {
public:
    virtual ~ReportHost() = default;
    virtual void setMainWindowEnabled(bool enabled) = 0;
    // Detaches the main item grid from its data source, or attaches it again.
    virtual void setItemGridAttached(bool attached) = 0;
};

// What a build changes around its work, put back on every way out in a fixed order: the views
// of the work table, the items and the kits resume (kits first), the main window is enabled
// again, the progress display ends. Each step is put back only if it was taken.
class BuildSession {
public:
    BuildSession(ReportHost& host, ProgressDisplay& progress);
    ~BuildSession();
    BuildSession(const BuildSession&) = delete;
    BuildSession& operator=(const BuildSession&) = delete;

    void suspendViews(db::Dataset& report, db::Dataset& items, db::Dataset& kits);
    void disableMainWindow();
    void startProgress(const QString& text);
    // Puts everything back now.
    void finish();

private:
    struct Steps;
    ReportHost& host_;
    ProgressDisplay& progress_;
    std::unique_ptr<Steps> steps_;
};

// Runs a build body: refused while a build runs; a failure of the body is shown in the failure
// box of the builds ("Произошла ошибка. Возможно не хватает памяти. " and the cause).
void runBuild(bool& running, const std::function<void()>& body);
// The failures of one build: its own and those of the steps that put the windows and tables back
// after it. On a full disk a restore step fails for the same cause as the build, so all of them
// go into one box, each cause once: the build's failure box when the build failed, else the
// default handling.
class BuildFailures {
public:
    void buildFailed(const std::exception& failure);
    // Runs one restore step; its failure is kept for the box, the next steps still run.
    void restore(const std::function<void()>& step);
    void show() const;

private:
    void add(const QString& cause);

    bool buildFailed_ = false;
    QStringList causes_;
};

// Inserts the rows of a report into its work table, a few dozen rows by one statement, all of
// them in one transaction: a killed build leaves the table as its emptying left it, marked
// unfinished. The table's indexes that are not unique are dropped when the writer is made
// (before the walk's statement reads) and built again from all the rows before the transaction
// commits, which sorts the rows once instead of placing each row in them; a committed table
// always has them. commit() keeps the rows so far (before the stop question, after a failure);
// rows after it go into the indexes one by one. Only finish() marks the table's report
// finished, in the transaction of its last rows.
class ReportWriter {
public:
    ReportWriter(db::Connection& connection, const db::TableDef& table, const QStringList& columns);
    // Commits what is still pending; a failure then rolls the rows back, quietly.
    ~ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    // `values` in the order of the columns; an empty text is written as no value.
    void write(const QVariantList& values);
    // Writes the rows still held and commits them.
    void commit();
    // Writes the rows still held and commits them with the mark that the build finished.
    void finish();
    qint64 rowsWritten() const { return written_; }

private:
    static constexpr int kRowsPerStatement = 50;
    static constexpr qint64 kWritingCacheKb = 16384;
    void flush();
    // Inserts `rows` held rows from `firstRow` by `statement`, made for that many rows.
    void insert(db::Statement& statement, int firstRow, int rows);
    // Begins the transaction of the rows and drops the indexes built at its end.
    void beginRows();
    // Whether the transaction of the rows is open; the engine may have rolled it back after a
    // failure, and the dropped indexes with it.
    bool rowsOpen();
    // Builds the dropped indexes again, in the open transaction.
    void buildIndexes();
    void rollback();

    db::Connection& connection_;
    const db::TableDef& table_;
    QList<db::IndexDef> builtAtEnd_;  // the indexes that are not unique
    // A larger page cache for the work table's file while its rows are written: its indexes
    // take rows at many places at once. The file's usual cache comes back with the writer.
    db::PageCacheScope cache_;
    int columns_ = 0;
    db::Statement single_;
    db::Statement multiple_;
    QVariantList held_;  // values of the rows not yet inserted
    bool rowsOpen_ = false;
    bool indexesDropped_ = false;
    qint64 written_ = 0;
};

// The walk over the marked items of a build: the progress text of each record and the stop
// question. Cancel to the question clears the stop request, so it is not asked again at once.
class ItemWalk {
public:
    ItemWalk(TDM& dm, ProgressDisplay& progress, ReportWriter& writer);
    // Before record `visited` (from 1) of `total`: false when the user confirmed the stop.
    bool goOn(qint64 visited, qint64 total);

private:
    TDM& dm_;
    ProgressDisplay& progress_;
    ReportWriter& writer_;
    int percent_ = -1;
    QString text_;
};

// The per-unit masses and totals of the reports, added in the widest floating type.
double totalMass(const QVariant& normPercent, const QVariant& quantity, const QVariant& mass);
double platinumGroupMass(const QVariant& palladium, const QVariant& rhodium,
                         const QVariant& ruthenium, const QVariant& iridium);
// Empty as 0.
double massOf(const QVariant& value);

// A catalogue may hold a mass that is no mass (infinite, negative, beyond any component): the
// report 1 text of a mass is then the error text the printed forms show for such a number
// (print::kNumberErrorText).
QString massText(double mass);
// A number as the report 2 work table can hold it: an infinity becomes the largest finite
// number of its sign, which lies as far beyond any mass as the infinity did.
double storableNumber(double value);
qint64 integerOf(const QVariant& value);
// The decimal text of a year or norm, empty for 0 or no value.
QString numberText(const QVariant& value);

}  // namespace reports
