/*
 * Carries the work that surrounds and feeds a report build: changing the screen and putting it
 * back, gathering failures, inserting rows in bulk, stepping over the items and converting their
 * values. ReportWriter has to exist before the statement that reads the items starts, because its
 * constructor drops indexes. For each record ItemWalk::goOn is asked first, and the row then goes
 * to ReportWriter::write. The two meet in the writer's transaction, which the walk commits before
 * it asks whether to stop. ReportWriter::finish is the last call of a completed build; without it
 * the destructor still commits the rows but sets no mark.
 */
#include "reports/ReportBuild.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "catalogue/TDM.h"
#include "catalogue/TextRoutines.h"
#include "db/Connection.h"
#include "db/TableDef.h"
#include "print/ValueText.h"
#include "reports/BuildState.h"
#include "seams/Dialogs.h"
#include "seams/Failure.h"
#include "seams/Guards.h"
#include "seams/ProgressDisplay.h"

namespace reports {

const QString BuildTexts::kNewReportQuestion =
    QStringLiteral("Сформировать новый отчет?\n(Предыдущий отчет будет удален)");
const QString BuildTexts::kClearing = QStringLiteral("Идет очистка таблицы...");
const QString BuildTexts::kPreparing = QStringLiteral("Идет подготовка данных...");
const QString BuildTexts::kStopQuestion = QStringLiteral("Прервать формирование отчета?");
const QString BuildTexts::kFailure =
    QStringLiteral("Произошла ошибка. Возможно не хватает памяти. ");
const QString BuildTexts::kProgress = QStringLiteral("Обработано ");
const QString BuildTexts::kMarkedOnly = QStringLiteral("otmet = true");

// Each member undoes its step when destroyed, so an empty member means that the step was never
// taken.
struct BuildSession::Steps {
    std::vector<std::unique_ptr<ViewsSuspended>> views;  // in the order suspended
    std::optional<UndoOnExit> mainDisabled;
    std::optional<ProgressShown> progress;
};

BuildSession::BuildSession(ReportHost& host, ProgressDisplay& progress)
    : host_(host), progress_(progress), steps_(std::make_unique<Steps>()) {}

BuildSession::~BuildSession() {
    finish();
}

// Each suspension is stored as soon as it is made, so if a later table throws, finish() still
// resumes the earlier ones.
void BuildSession::suspendViews(db::Dataset& report, db::Dataset& items, db::Dataset& kits) {
    for (db::Dataset* table : {&report, &items, &kits}) {
        steps_->views.push_back(std::make_unique<ViewsSuspended>(*table));
    }
}

void BuildSession::disableMainWindow() {
    host_.setMainWindowEnabled(false);
    steps_->mainDisabled.emplace([this] { host_.setMainWindowEnabled(true); });
}

void BuildSession::startProgress(const QString& text) {
    steps_->progress.emplace(progress_, text, true);
}

void BuildSession::finish() {
    // Popped one by one because the order in which a vector destroys its elements is not
    // specified. A second call finds everything empty and does nothing, so the destructor may
    // follow an explicit finish().
    while (!steps_->views.empty()) {
        steps_->views.pop_back();  // kits, items, then the work table
    }
    steps_->mainDisabled.reset();
    steps_->progress.reset();
}

void BuildFailures::buildFailed(const std::exception& failure) {
    buildFailed_ = true;
    add(failureMessage(failure));
}

// Nothing thrown by a step leaves this method, so a caller can list its restore steps one after
// another.
void BuildFailures::restore(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& failure) {
        add(failureMessage(failure));
    } catch (...) {
        add(QStringLiteral("Неизвестная ошибка"));
    }
}

void BuildFailures::add(const QString& cause) {
    if (!causes_.contains(cause)) {
        causes_ << cause;
    }
}

void BuildFailures::show() const {
    if (causes_.isEmpty()) {
        return;
    }
    const QString causes = causes_.join(QLatin1Char('\n'));
    if (buildFailed_) {
        Dialogs::instance().error(BuildTexts::kFailure + QLatin1Char('\n') + causes);
    } else {
        showFailure(causes);
    }
}

// The flag belongs to the caller and must outlive the call. It is tested before it is raised, so a
// build started again from inside the body returns at once and leaves the flag to the outer run.
void runBuild(bool& running, const std::function<void()>& body) {
    if (running) {
        return;
    }
    const FlagRaised scope(running);
    runGuarded(body);
}

namespace {

// For table T, columns A and B and two rows this gives INSERT INTO "T"."T" (A, B) VALUES (?, ?),
// (?, ?). Column names go in unquoted, so they must be valid as bare SQL names.
QString insertStatement(const QString& table, const QStringList& columns, int rows) {
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        marks << QStringLiteral("?");
    }
    const QString row = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList values;
    for (int i = 0; i < rows; ++i) {
        values << row;
    }
    return QStringLiteral("INSERT INTO \"%1\".\"%1\" (%2) VALUES %3")
        .arg(table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
}

}  // namespace

ReportWriter::ReportWriter(db::Connection& connection, const db::TableDef& table,
                           const QStringList& columns)
    : connection_(connection),
      table_(table),
      cache_(connection, table.tableName, kWritingCacheKb),
      columns_(int(columns.size())),
      single_(connection.prepare(insertStatement(table.tableName, columns, 1))),
      multiple_(connection.prepare(insertStatement(table.tableName, columns, kRowsPerStatement))) {
    for (const db::IndexDef& index : table.indexes) {
        // Unique indexes stay in place, so a duplicate is still refused at the moment it is
        // inserted.
        if (!index.unique) {
            builtAtEnd_ << index;
        }
    }
    if (!builtAtEnd_.isEmpty()) {
        // Now, before the walk's statement runs: the engine drops nothing while a statement
        // reads.
        try {
            beginRows();
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the
            // transaction has to be closed here.
            rollback();
            throw;
        }
    }
}

ReportWriter::~ReportWriter() {
    try {
        commit();
    } catch (...) {
        rollback();
    }
}

void ReportWriter::write(const QVariantList& values) {
    // Appends the values themselves, not a nested list. Each call must pass exactly one value per
    // column, or the later rows shift; with 10 columns the flush comes at 500 values.
    held_ += values;
    if (held_.size() >= kRowsPerStatement * columns_) {
        flush();
    }
}

void ReportWriter::beginRows() {
    connection_.begin();
    rowsOpen_ = true;
    for (const db::IndexDef& index : builtAtEnd_) {
        connection_.exec(QStringLiteral("DROP INDEX \"%1\".%2")
                             .arg(table_.tableName, table_.sqlIndexName(index)));
        indexesDropped_ = true;
    }
}

// When the engine has ended the transaction itself, the dropped indexes are back as well, so both
// flags are lowered; otherwise buildIndexes() would create indexes that already exist.
bool ReportWriter::rowsOpen() {
    if (rowsOpen_ && !connection_.inTransaction()) {
        rowsOpen_ = false;
        indexesDropped_ = false;
    }
    return rowsOpen_;
}

void ReportWriter::buildIndexes() {
    if (!indexesDropped_) {
        return;
    }
    for (const db::IndexDef& index : builtAtEnd_) {
        connection_.exec(db::createIndexStatement(table_, index, table_.tableName));
    }
    indexesDropped_ = false;
}

void ReportWriter::rollback() {
    connection_.rollback();
    rowsOpen_ = false;
    indexesDropped_ = false;
}

void ReportWriter::flush() {
    if (held_.isEmpty()) {
        return;
    }
    if (!rowsOpen()) {
        // Rows after a commit (the stop question answered Cancel) go into the indexes at once.
        connection_.begin();
        rowsOpen_ = true;
    }
    // write() flushes at 50 rows, so a smaller number comes only from commit() or finish(). For
    // example, 120 rows go in as two statements of 50 and then 20 single inserts.
    const int rows = int(held_.size()) / columns_;
    if (rows == kRowsPerStatement) {
        insert(multiple_, 0, rows);
    } else {
        for (int row = 0; row < rows; ++row) {
            insert(single_, row, 1);
        }
    }
    held_.clear();
}

// Parameters count from 1 while held_ counts from 0: with 10 columns, row 3 starts at held value
// 30 and binds it as parameter 1.
void ReportWriter::insert(db::Statement& statement, int firstRow, int rows) {
    statement.reset();
    const int first = firstRow * columns_;
    for (int i = 0; i < rows * columns_; ++i) {
        const QVariant& v = held_.at(first + i);
        const bool empty = v.typeId() == QMetaType::QString &&
                           static_cast<const QString*>(v.constData())->isEmpty();
        statement.bindHeld(i + 1, empty ? QVariant() : v);
    }
    statement.run();
    statement.reset();  // no binding outlives the held values
    written_ += rows;
}

void ReportWriter::commit() {
    flush();
    single_.reset();
    multiple_.reset();
    if (!rowsOpen()) {
        return;
    }
    // Only the first commit has indexes to build; they are not dropped again, so later commits
    // pass straight through.
    buildIndexes();
    connection_.commit();
    rowsOpen_ = false;
}

void ReportWriter::finish() {
    // Outside the try block: a failure here does not roll back at once, and the destructor still
    // tries to keep the rows.
    flush();
    single_.reset();
    multiple_.reset();
    try {
        if (!rowsOpen()) {
            connection_.begin();  // no rows: the mark alone
            rowsOpen_ = true;
        }
        buildIndexes();
        // In the same transaction as the rows, so the mark cannot be stored without them.
        BuildState::markFinished(connection_, table_.tableName, written_);
        connection_.commit();
        rowsOpen_ = false;
    } catch (...) {
        rollback();  // the table stays marked unfinished
        throw;
    }
}

ItemWalk::ItemWalk(TDM& dm, ProgressDisplay& progress, ReportWriter& writer)
    : dm_(dm), progress_(progress), writer_(writer) {}

bool ItemWalk::goOn(qint64 visited, qint64 total) {
    if (dm_.StopRequested) {
        // This also closes the transaction, so none stays open while the question waits for the
        // user; the next flush begins a new one.
        writer_.commit();  // the rows so far are kept whatever the answer
        if (Dialogs::instance().confirm(BuildTexts::kStopQuestion)) {
            return false;
        }
        dm_.StopRequested = false;
    }
    // Integer division rounds down, so record 3 of 7 gives 42, and the lower bound of 1 avoids
    // dividing by zero. The text is rebuilt only when the percentage changes; percent_ starts at
    // -1 so that 0% gets its text too.
    const int now = int(visited * 100 / std::max<qint64>(total, 1));
    if (now != percent_) {
        percent_ = now;
        text_ = BuildTexts::kProgress + QString::number(now) + QLatin1Char('%');
    }
    progress_.SetProgressText(text_);
    return true;
}

double massOf(const QVariant& value) {
    return value.isNull() ? 0.0 : value.toDouble();
}

QString massText(double mass) {
    return db::isValidMass(mass) ? MassToText(mass) : print::kNumberErrorText;
}

// NaN has no meaningful sign, so it becomes the positive limit and stays as recognisable as an
// infinity.
double storableNumber(double value) {
    if (std::isinf(value)) {
        return std::copysign(std::numeric_limits<double>::max(), value);
    }
    return std::isnan(value) ? std::numeric_limits<double>::max() : value;
}

qint64 integerOf(const QVariant& value) {
    return value.isNull() ? 0 : value.toLongLong();
}

// Norm 95, quantity 4 and mass 2.5 give 95 * 10 / 100 = 9.5. An empty value makes the total 0, but
// an infinite mass with an empty quantity gives NaN.
double totalMass(const QVariant& normPercent, const QVariant& quantity, const QVariant& mass) {
    const long double product = static_cast<long double>(massOf(quantity)) * massOf(mass);
    return static_cast<double>(static_cast<long double>(massOf(normPercent)) * product / 100.0L);
}

double platinumGroupMass(const QVariant& palladium, const QVariant& rhodium,
                         const QVariant& ruthenium, const QVariant& iridium) {
    long double sum = 0.0L;
    for (const QVariant* mass : {&palladium, &rhodium, &ruthenium, &iridium}) {
        if (!db::isValidMass(massOf(*mass))) {
            // Returned unchanged so that the caller can still recognise it: 0.5, -1 and 2 would
            // otherwise add up to a believable 1.5.
            return massOf(*mass);  // the sum of an error is an error
        }
        sum += massOf(*mass);
    }
    return static_cast<double>(sum);
}

QString numberText(const QVariant& value) {
    const qint64 number = integerOf(value);
    return number == 0 ? QString() : QString::number(number);
}

}  // namespace reports
