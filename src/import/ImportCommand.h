#pragma once

#include <QString>
#include <functional>

#include "app/ProgressDisplay.h"
#include "import/ImportMerge.h"

class TDM;

namespace importing {

// The import window's "Старт": merges the chosen folder into the data folder, rebuilds the six
// catalogue files and opens the data folder again. It never throws: a failure goes to the
// default handling after the progress display has ended and the data folder is open again;
// a failure before the rebuild leaves the catalogue exactly as before.
class ImportCommand {
public:
    static const QString kNoFolderText;  // "Не выбран путь к импортируемым данным"
    static const QString kProgressText;  // "Импорт данных"
    static const QString kOptimizeText;  // "Оптимизация таблиц"
    // Put before the message of a failure that left the catalogue as it was.
    static const QString kNotImportedText;

    // `connectTest` opens the data folder (the main window's AConnectTest).
    ImportCommand(TDM& dm, ProgressDisplay& progress, std::function<void()> connectTest);

    // Imports from `path`; true when the import ran to its end and its message was shown.
    bool Start(const QString& path);

private:
    MergeResult importFrom(const QString& path);
    MergeResult mergeFrom(const QString& path);
    void optimizeTables();

    TDM& dm_;
    ProgressDisplay& progress_;
    std::function<void()> connectTest_;
};

}  // namespace importing
