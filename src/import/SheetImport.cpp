/*
 * Turns a user's choice of table files into a checked, and where asked written, catalogue import.
 * Check and Start are the guarded entries, and both go through run(), which fills temporary copies
 * by way of SheetStaging, weighs the faults found, and then merges or replaces inside one
 * transaction. The copies live no longer than the staging object, so the writing happens while it
 * is still in scope. After a write the tables are compacted, the data folder is opened again and
 * the completion message appears. A stop travels as ImportStopped from wherever it is noticed up
 * to the entry method, which swallows it.
 */
#include "import/SheetImport.h"

#include <QDir>
#include <optional>

#include "catalogue/Journal.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/Error.h"
#include "db/PendingInput.h"
#include "import/ImportCommand.h"
#include "print/OutputFile.h"
#include "seams/Dialogs.h"
#include "seams/Failure.h"
#include "seams/Guards.h"

namespace importing {

const QString SheetImport::kProgressText = QStringLiteral("Импорт из таблиц");
const QString SheetImport::kDoneText = QStringLiteral("Импорт из таблиц завершен");
const QString SheetImport::kNoFilesText =
    QStringLiteral("Не выбран ни один файл: укажите файл хотя бы для одной таблицы");
const QString SheetImport::kCheckedText = QStringLiteral("Ошибок не найдено. Строк в файлах: %1");
const QString SheetImport::kSaveListChoice = QStringLiteral("Сохранить список…");
const QString SheetImport::kJournalAction = QStringLiteral("импорт из таблиц");
// Ends in a space because replace() appends the table's label to it, which gives "Замена таблиц
// каталога групп ".
const QString SheetImport::kReplaceCaption = QStringLiteral("Замена таблиц каталога ");

namespace {

// The lines of a list that a message shows; the saved list holds them all.
constexpr int kListedLines = 30;

// Puts the label before the number, so groups 3 and main 120 read "групп 3, изделий 120".
QString countsText(const QList<std::pair<QString, qint64>>& counts) {
    QStringList parts;
    for (const auto& [label, rows] : counts) {
        parts << QStringLiteral("%1 %2").arg(label).arg(rows);
    }
    return parts.join(QStringLiteral(", "));
}

QString sourceText(const SheetPlan& plan) {
    QStringList paths;
    for (const QString& path : plan.paths()) {
        paths << QDir::toNativeSeparators(path);
    }
    return paths.join(QStringLiteral("; "));
}

}  // namespace

// A workbook chosen for several tables is named once. The order is that of the map's keys, which
// are table names, not the order of choosing.
QStringList SheetPlan::paths() const {
    QStringList list;
    for (const SheetFile& file : files) {
        if (!list.contains(file.path)) {
            list << file.path;
        }
    }
    return list;
}

// Whatever is not one of the five names tested gets the label of the sources table, so a new
// catalogue table needs its own branch here.
QString tableRowsLabel(const QString& table) {
    if (table == QLatin1String("groups")) {
        return QStringLiteral("групп");
    }
    if (table == QLatin1String("main")) {
        return QStringLiteral("изделий");
    }
    if (table == QLatin1String("mainsub")) {
        return QStringLiteral("комплектующих");
    }
    if (table == QLatin1String("post")) {
        return QStringLiteral("поставщиков");
    }
    if (table == QLatin1String("edizm")) {
        return QStringLiteral("единиц измерения");
    }
    return QStringLiteral("источников");
}

SheetImport::SheetImport(TDM& dm, ProgressDisplay& progress, std::function<void()> connectTest)
    : dm_(dm), progress_(progress), connectTest_(std::move(connectTest)) {}

// Pending input is handled before the flag is read; the other way round, a request made since the
// last call would be noticed one call later.
bool SheetImport::stopAsked() {
    db::processPendingInput();
    return dm_.StopRequested;
}

// Throws from inside the caller's loop, so code that calls it must leave its work in a state that
// unwinding can undo.
void SheetImport::tick(const QString& text) {
    progress_.SetProgressText(text);
    if (stopAsked()) {
        throw ImportStopped();
    }
}

// Counts the rows now in the local tables, not those in the files, so the data folder must already
// be open. Tables without a file are not mentioned.
QString SheetImport::replaceQuestion(const SheetPlan& plan) const {
    QList<std::pair<QString, qint64>> counts;
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        if (plan.files.contains(table.tableName)) {
            counts.emplace_back(
                tableRowsLabel(table.tableName),
                dm_.db1.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table.tableName))
                    .toLongLong());
        }
    }
    return QStringLiteral(
               "Заменить каталог? Строки этих таблиц будут удалены и загружены из "
               "файлов: %1. Таблицы без файла останутся как есть.")
        .arg(countsText(counts));
}

// The outcome is assigned when run() returns normally. After a stop or a failure the caller
// therefore gets the default one, with ran false and an empty fault list, which must not be read
// as a check that found nothing.
SheetImport::Outcome SheetImport::Check(const SheetPlan& plan) {
    Outcome outcome;
    runGuarded([&] {
        if (plan.files.isEmpty()) {
            Dialogs::instance().error(kNoFilesText);
            return;
        }
        try {
            outcome = run(plan, false);
        } catch (const ImportStopped&) {
        }
    });
    return outcome;
}

SheetImport::Outcome SheetImport::Start(const SheetPlan& plan) {
    Outcome outcome;
    runGuarded([&] {
        dm_.RequireWritable();
        if (plan.files.isEmpty()) {
            Dialogs::instance().error(kNoFilesText);
            return;
        }
        // Has to come before the question below, which counts rows in the local tables.
        if (!dm_.db1.isOpen()) {
            connectTest_();
        }
        // Declining returns the default outcome, before any file has been read.
        if (plan.mode == SheetMode::Replace &&
            !Dialogs::instance().confirm(replaceQuestion(plan))) {
            return;
        }
        try {
            outcome = run(plan, true);
        } catch (const ImportStopped&) {
            // Stopped before anything was committed: the catalogue is as it was.
        }
    });
    return outcome;
}

// Shared by Check (writing false) and Start (writing true). Failures before the end of the write
// are rethrown with the "not imported" text in front; what fails in compaction is merely noted,
// because the rows are committed by then.
SheetImport::Outcome SheetImport::run(const SheetPlan& plan, bool writing) {
    Outcome outcome;
    // Held in an optional so that the progress display can be taken down before a message box
    // opens. It is declared ahead of the guard below and so outlives it: a reopening after a
    // failure still runs under the progress display.
    std::optional<ProgressShown> shown(std::in_place, progress_, kProgressText, true);
    // A failure that left the data folder closed opens it again on the way out.
    UndoOnExit reopenAfterFailure([this] {
        if (!dm_.db1.isOpen()) {
            connectTest_();
        }
    });
    // Check does not open the folder itself, so this covers it; Start has normally done so
    // already.
    if (!dm_.db1.isOpen()) {
        connectTest_();
    }
    Counts counts;
    try {
        // The staging is confined to this try block, so its temporary tables are dropped before
        // the compaction and the reopening that follow.
        SheetStaging staging(
            dm_.db1, plan, [this](const QString& text) { tick(text); },
            [this] { return stopAsked(); });
        staging.read();
        outcome.ran = true;
        outcome.faults = staging.faults();
        outcome.standing = staging.standingFaults();
        outcome.leftOut = staging.leftOut();
        // Standing faults block the import even with skipFaulty set, since they concern rows that
        // stay in the catalogue and no row of a file can be skipped to cure them. With 3 faults,
        // none standing and skipFaulty on, the import goes ahead; with one of them standing it
        // does not.
        const bool blocked =
            outcome.standing > 0 || (!outcome.faults.isEmpty() && !plan.skipFaulty);
        // A check that found faults shows no box: they go back to the caller in the outcome.
        if (!writing || blocked) {
            shown.reset();
            if (writing) {
                showFaults(outcome);
            } else if (outcome.faults.isEmpty()) {
                // Summed per table, so a workbook chosen for two tables adds the rows of both.
                qint64 rows = 0;
                for (const QString& table : plan.files.keys()) {
                    rows += staging.rowsRead(table);
                }
                Dialogs::instance().notice(kCheckedText.arg(rows));
            }
            return outcome;
        }
        counts = write(plan);
        outcome.written = true;
    } catch (const ImportStopped&) {
        // ImportStopped derives from db::AppError, so this handler must stand before the AppError
        // one. Otherwise a stop would be reworded as a failed import and shown as an error.
        throw;
    } catch (const db::DbError& failure) {
        // An interrupted statement counts as a stop just when the user asked for one; other
        // interrupts are reported as failures.
        if (failure.isInterrupt() && dm_.StopRequested) {
            throw ImportStopped();  // the statement was abandoned and rolled back
        }
        throw db::AppError(ImportCommand::kNotImportedText + failure.message());
    } catch (const db::AppError& failure) {
        throw db::AppError(ImportCommand::kNotImportedText + failure.message());
    }
    // The rows are in; a failure from here on loses none of them.
    QString compactionFailure;
    // The failure is kept as text and added to the completion message. Letting it escape would
    // tell the user that the import failed although the rows are committed.
    try {
        ImportCommand::optimizeTables(dm_, progress_);
    } catch (const std::exception& failure) {
        compactionFailure = failureMessage(failure);
    }
    // Dismissed first, so that a connectTest_() that throws is not followed by a second attempt
    // from the guard.
    reopenAfterFailure.dismiss();
    connectTest_();
    shown.reset();
    showCompletion(plan, counts, outcome, compactionFailure);
    return outcome;
}

// Needs the staging's temporary copies filled and still present, as both modes read their rows
// from them.
SheetImport::Counts SheetImport::write(const SheetPlan& plan) {
    if (plan.mode == SheetMode::Replace) {
        return replace(plan);
    }
    ImportMerge merge(
        dm_.db1, dm_.qryTemp,
        [this](const QString& caption) {
            progress_.SetProgressText(caption);
            dm_.QueryProgressCaption = caption;
        },
        [this] { return stopAsked(); });
    // The copies are already filled, so this takes the place of readSource() and must precede
    // merge().
    merge.takeFilledCopies(sourceText(plan), kJournalAction);
    const MergeResult result = merge.merge();
    Counts counts;
    // Lists all six tables, also those that gained 0 rows, whereas replace() lists the tables that
    // have a file. The left-out lists of the result are not read here:
    // SheetStaging::checkCatalogue() looks for those two cases beforehand and reports them as
    // faults.
    counts.tables = {{tableRowsLabel("edizm"), result.units},
                     {tableRowsLabel("post"), result.suppliers},
                     {tableRowsLabel("sources"), result.sources},
                     {tableRowsLabel("groups"), result.groups},
                     {tableRowsLabel("main"), result.items},
                     {tableRowsLabel("mainsub"), result.components}};
    return counts;
}

// Deletes and loads run in one transaction, so a failure at a later table also brings back the
// rows of the earlier ones.
SheetImport::Counts SheetImport::replace(const SheetPlan& plan) {
    Counts counts;
    db::Transaction transaction(dm_.db1);
    // Hides the member run() within this method. Its result for the INSERT is the row count shown
    // to the user and written to the journal.
    const auto run = [this](const QString& sql) {
        dm_.qryTemp.close();
        dm_.qryTemp.setSql(sql);
        dm_.qryTemp.prepare();
        return dm_.qryTemp.execSql();
    };
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        if (!plan.files.contains(table.tableName)) {
            continue;
        }
        const QString caption = kReplaceCaption + tableRowsLabel(table.tableName) + u' ';
        progress_.SetProgressText(caption);
        dm_.QueryProgressCaption = caption;
        run(QStringLiteral("DELETE FROM %1").arg(table.tableName));
        // The columns are named on both sides because the copy has the line number as an extra
        // first column; SELECT * would shift the values by one.
        const QString columns = columnList(table);
        counts.tables.emplace_back(tableRowsLabel(table.tableName),
                                   run(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM temp.%3")
                                           .arg(table.tableName, columns, copyName(table))));
    }
    // Releases the shared query before the commit, so that it holds no open statement on the
    // tables.
    dm_.qryTemp.close();
    dm_.qryTemp.setSql(QString());
    // Written before the commit, so the journal line and the new rows stand or fall together. The
    // list of paths is cut to 300 characters; the counts go in a separate argument and are not
    // cut.
    catalogue::writeJournalLine(
        dm_.db1, QStringLiteral("import"), sourceText(plan).left(300), kJournalAction,
        QStringLiteral("каталог заменён, загружено: ") + countsText(counts.tables));
    transaction.commit();
    return counts;
}

// With neither faults nor left-out rows the result is a single line break, not an empty string.
QString SheetImport::listText(const Outcome& outcome) {
    QStringList lines;
    if (!outcome.faults.isEmpty()) {
        lines << QStringLiteral("Ошибки (%1):").arg(outcome.faults.count())
              << outcome.faults.text();
    }
    // After a check or a refused import nothing was skipped, so the rows are listed just when the
    // catalogue was written.
    if (!outcome.leftOut.isEmpty() && outcome.written) {
        if (!lines.isEmpty()) {
            lines << QString();
        }
        lines << QStringLiteral("Пропущены строки с ошибками (%1):").arg(outcome.leftOut.size());
        for (const RowPlace& place : outcome.leftOut) {
            lines << place.text();
        }
    }
    return lines.join(u'\n') + u'\n';
}

// A cancelled file dialog is not an error: nothing is written and the method returns.
void SheetImport::saveText(const QString& text, const QString& caption) {
    const QString file = Dialogs::instance().saveFileName(
        caption, QString(), QStringLiteral("Текстовые файлы (*.txt)"));
    if (file.isEmpty()) {
        return;
    }
    print::OutputFile out(file);
    const QByteArray bytes = text.toUtf8();
    // The length is compared in bytes, not characters: "строка" has 6 letters but 12 bytes in
    // UTF-8. A short write counts as a failure and stops the chain before commit().
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        throw db::AppError(QStringLiteral("Не удалось сохранить список в файл %1 (%2)")
                               .arg(QDir::toNativeSeparators(file), out.errorString()));
    }
}

void SheetImport::showFaults(const Outcome& outcome) {
    QString text = QStringLiteral("В файлах найдено ошибок: %1. Каталог не изменён.")
                       .arg(outcome.faults.count());
    // The advice depends on the kind of fault: with standing faults the option to skip rows would
    // not help, so the user is asked for more files instead.
    if (outcome.standing > 0) {
        text += QStringLiteral(
            "\nОшибки в ссылках на коды, которые остаются в каталоге, не "
            "исправить пропуском строк: дайте файлы и для этих таблиц.");
    } else {
        text += QStringLiteral("\nИсправьте файлы или отметьте «Пропустить строки с ошибками».");
    }
    text += QStringLiteral("\nСписок ошибок — в окне импорта.");
    Dialogs::instance().error(text);
}

void SheetImport::showCompletion(const SheetPlan& plan, const Counts& counts,
                                 const Outcome& outcome, const QString& compactionFailure) {
    QString text = kDoneText + QStringLiteral("\n\n") +
                   (plan.mode == SheetMode::Replace ? QStringLiteral("Каталог заменён, загружено: ")
                                                    : QStringLiteral("Добавлено: ")) +
                   countsText(counts.tables);
    if (!outcome.leftOut.isEmpty()) {
        text += QStringLiteral("\n\nПропущены строки с ошибками (%1):").arg(outcome.leftOut.size());
        for (int i = 0; i < outcome.leftOut.size() && i < kListedLines; ++i) {
            text += u'\n' + outcome.leftOut.at(i).text();
        }
        // With 42 rows left out, 30 are listed and this line says 12 more; with exactly 30 it is
        // absent.
        if (outcome.leftOut.size() > kListedLines) {
            text += QStringLiteral("\n… и ещё %1").arg(outcome.leftOut.size() - kListedLines);
        }
    }
    if (!compactionFailure.isEmpty()) {
        text += QStringLiteral("\n\n") + ImportCommand::kNotCompactedText + compactionFailure;
    }
    // The offer to save a list appears when rows were left out; a compaction failure alone gives
    // the plain notice.
    if (outcome.leftOut.isEmpty()) {
        Dialogs::instance().notice(text);
        return;
    }
    if (Dialogs::instance().noticeWithChoice(text, kSaveListChoice)) {
        saveText(listText(outcome), QStringLiteral("Сохранить список пропущенных строк"));
    }
}

}  // namespace importing
