#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "exchange/RowCheck.h"
#include "import/ImportMerge.h"
#include "import/SheetPlan.h"
#include "import/SheetStaging.h"

class ProgressDisplay;
class TDM;

namespace importing {

// "Импорт из таблиц (CSV, XLSX)": the chosen table files read and checked row by row, then
// merged ("Добавить") or loaded in place of the tables ("Заменить каталог") in one transaction,
// the six files rebuilt and the data folder opened again, as after the folder import. Nothing
// is written while a fault stands, unless the rows with faults are to be left out. A failure or
// a stop before the commit leaves the catalogue exactly as it was.
class SheetImport {
public:
    static const QString kProgressText;  // "Импорт из таблиц"
    static const QString kDoneText;      // "Импорт из таблиц завершен"
    static const QString kNoFilesText;
    static const QString kCheckedText;  // the notice of a check that found no fault
    static const QString kSaveListChoice;
    static const QString kJournalAction;  // "импорт из таблиц"
    static const QString kReplaceCaption;

    // What a check or an import found, and whether the catalogue was written.
    struct Outcome {
        bool ran = false;  // every file read to its end
        exchange::FaultList faults;
        qint64 standing = 0;
        QList<RowPlace> leftOut;
        bool written = false;
    };

    // `connectTest` opens the data folder (the main window's AConnectTest).
    SheetImport(TDM& dm, ProgressDisplay& progress, std::function<void()> connectTest);

    // Reads and checks the files and writes nothing; a file that cannot be read is shown in an
    // error box. Never throws.
    Outcome Check(const SheetPlan& plan);
    // Asks first in the mode "Заменить каталог", then reads, checks and writes, and shows the
    // completion message, or the faults' count when nothing was written. Never throws.
    Outcome Start(const SheetPlan& plan);

    // The question before "Заменить каталог": the rows of each table that the files replace.
    QString replaceQuestion(const SheetPlan& plan) const;
    // The text of the faults and the rows left out, as the saved list holds it.
    static QString listText(const Outcome& outcome);
    // Writes `text` into a file chosen by the user (print::OutputFile: whole or not at all).
    static void saveText(const QString& text, const QString& caption);

private:
    struct Counts {
        QList<std::pair<QString, qint64>> tables;  // table label, rows
    };

    Outcome run(const SheetPlan& plan, bool write);
    Counts write(const SheetPlan& plan);
    Counts replace(const SheetPlan& plan);
    void tick(const QString& text);
    bool stopAsked();
    void showCompletion(const SheetPlan& plan, const Counts& counts, const Outcome& outcome,
                        const QString& compactionFailure);
    void showFaults(const Outcome& outcome);

    TDM& dm_;
    ProgressDisplay& progress_;
    std::function<void()> connectTest_;
};

// The plural label of a catalogue table in messages: "групп", "изделий", ...
QString tableRowsLabel(const QString& table);

}  // namespace importing
