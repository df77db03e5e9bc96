#pragma once

#include <QString>
#include <functional>

#include "import/ImportMerge.h"
#include "seams/ProgressDisplay.h"

class TDM;

namespace importing {

// The import window's "Старт": merges the chosen folder into the data folder, rebuilds the six
// catalogue files and opens the data folder again. It never throws: a failure goes to the
// default handling after the progress display has ended and the data folder is open again;
// a failure or a stop before the rebuild leaves the catalogue exactly as before.
class ImportCommand {
public:
    static const QString kNoFolderText;  // "Не выбран путь к импортируемым данным"
    static const QString kProgressText;  // "Импорт данных"
    static const QString kOptimizeText;  // "Оптимизация таблиц"
    // Put before the message of a failure that left the catalogue as it was.
    static const QString kNotImportedText;
    // Put before the cause when the rows were merged but a file could not be rebuilt.
    static const QString kNotCompactedText;
    static const QString kSaveListChoice;  // "Сохранить список…"
    static const QString kSaveListCaption;
    static const QString kSaveListFilter;

    // `connectTest` opens the data folder (the main window's AConnectTest).
    ImportCommand(TDM& dm, ProgressDisplay& progress, std::function<void()> connectTest);

    // Imports from `path`; true when the import ran to its end and its message was shown.
    bool Start(const QString& path);

    // The free room on the data folder's disk that importing `source` takes at its peak: the
    // merge (copies, journals and the rows added) or the rebuild of the largest file after it.
    static qint64 roomNeeded(const QString& dataFolder, const QString& source);

    // Closes the data folder and rebuilds the six catalogue files compactly, in key order.
    static void optimizeTables(TDM& dm, ProgressDisplay& progress);
    // The same for the files of the tables named in `changed` only.
    static void optimizeTables(TDM& dm, ProgressDisplay& progress, const QStringList& changed);

private:
    struct Outcome {
        MergeResult result;
        QString compactionFailure;  // empty when every file was rebuilt
    };
    Outcome importFrom(const QString& path);
    MergeResult mergeFrom(const QString& path);
    void checkRoom(const QString& path) const;
    bool stopAsked();
    void showCompletion(const Outcome& outcome);
    void saveList(const QString& list);

    TDM& dm_;
    ProgressDisplay& progress_;
    std::function<void()> connectTest_;
};

}  // namespace importing
