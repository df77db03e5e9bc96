#include "import/ImportCommand.h"

#include <QDir>

#include "app/Dialogs.h"
#include "app/Failure.h"
#include "app/Scopes.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/Error.h"
#include "db/PendingInput.h"
#include "db/TableFile.h"

namespace importing {

const QString ImportCommand::kNoFolderText =
    QStringLiteral("Не выбран путь к импортируемым данным");
const QString ImportCommand::kProgressText = QStringLiteral("Импорт данных");
const QString ImportCommand::kOptimizeText = QStringLiteral("Оптимизация таблиц");
const QString ImportCommand::kNotImportedText =
    QStringLiteral("Импорт не выполнен, каталог не изменён.\n");

namespace {

// Opens the data folder again when a failure leaves it closed; a failure of the opening
// itself is not tried twice.
class FolderReopened {
public:
    FolderReopened(TDM& dm, const std::function<void()>& connectTest)
        : dm_(dm), connectTest_(connectTest) {}
    ~FolderReopened() {
        if (!tried_ && !dm_.db1.isOpen()) {
            undoQuietly(connectTest_);
        }
    }
    void reopen() {
        tried_ = true;
        connectTest_();
    }
    FolderReopened(const FolderReopened&) = delete;
    FolderReopened& operator=(const FolderReopened&) = delete;

private:
    TDM& dm_;
    const std::function<void()>& connectTest_;
    bool tried_ = false;
};

// The six catalogue files in the order they are rebuilt; the report tables are left alone.
QList<db::TableDef> optimizedTables() {
    return {catalogue::mainTable(),  catalogue::mainSubTable(), catalogue::postTable(),
            catalogue::edIzmTable(), catalogue::sourcesTable(), catalogue::groupsTable()};
}

}  // namespace

ImportCommand::ImportCommand(TDM& dm, ProgressDisplay& progress, std::function<void()> connectTest)
    : dm_(dm), progress_(progress), connectTest_(std::move(connectTest)) {}

bool ImportCommand::Start(const QString& path) {
    bool completed = false;
    runGuarded([&] {
        dm_.RequireWritable();
        if (path.isEmpty()) {
            Dialogs::instance().error(kNoFolderText);
            return;
        }
        const MergeResult result = importFrom(path);
        Dialogs::instance().notice(completionText(result));
        completed = true;
    });
    return completed;
}

MergeResult ImportCommand::importFrom(const QString& path) {
    ProgressShown shown(progress_, kProgressText, false);
    FolderReopened reopened(dm_, connectTest_);
    const MergeResult result = mergeFrom(path);
    optimizeTables();
    reopened.reopen();
    return result;
}

MergeResult ImportCommand::mergeFrom(const QString& path) {
    // An earlier failure may have left the data folder closed: it opens first.
    if (!dm_.db1.isOpen()) {
        connectTest_();
    }
    try {
        // The rebuild after the merge needs room for a copy of each file: refuse before any
        // change.
        for (const db::TableDef& table : optimizedTables()) {
            db::checkRoomForCopy(QDir(dm_.dataFolder()).filePath(table.fileName));
        }
        ImportMerge merge(dm_.db1, dm_.qryTemp, [this](const QString& caption) {
            progress_.SetProgressText(caption);
            dm_.QueryProgressCaption = caption;
        });
        merge.readSource(path);
        return merge.merge();
    } catch (const db::AppError& failure) {
        // Nothing was committed: the user learns that, then the cause.
        throw db::AppError(kNotImportedText + failure.message());
    }
}

void ImportCommand::optimizeTables() {
    progress_.SetProgressText(kOptimizeText);
    dm_.qryTemp.close();
    dm_.qryTemp.setSql(QString());
    dm_.qryTemp.unprepare();
    // The files are rebuilt closed: every table, query and the database are closed first.
    dm_.CloseAll();
    for (const db::TableDef& table : optimizedTables()) {
        dm_.tTemp.setFileName(QDir(dm_.dataFolder()).filePath(table.fileName));
        // The progress window repaints while a large file is rewritten.
        dm_.tTemp.optimize([] { db::processPendingInput(); });
        progress_.SetProgressText(kOptimizeText);
    }
}

}  // namespace importing
