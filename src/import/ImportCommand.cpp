#include "import/ImportCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/Error.h"
#include "db/PendingInput.h"
#include "db/TableFile.h"
#include "import/SourceCopies.h"
#include "seams/Dialogs.h"
#include "seams/Failure.h"
#include "seams/Guards.h"

namespace importing {

const QString ImportCommand::kNoFolderText =
    QStringLiteral("Не выбран путь к импортируемым данным");
const QString ImportCommand::kProgressText = QStringLiteral("Импорт данных");
const QString ImportCommand::kOptimizeText = QStringLiteral("Оптимизация таблиц");
const QString ImportCommand::kNotImportedText =
    QStringLiteral("Импорт не выполнен, каталог не изменён.\n");
const QString ImportCommand::kNotCompactedText =
    QStringLiteral("Данные импортированы, не выполнено только сжатие таблиц: ");
const QString ImportCommand::kSaveListChoice = QStringLiteral("Сохранить список…");
const QString ImportCommand::kSaveListCaption = QStringLiteral("Сохранить список");
const QString ImportCommand::kSaveListFilter = QStringLiteral("Текстовые файлы (*.txt)");

namespace {

// The six catalogue files in the order they are rebuilt; the report tables are left alone.
QList<db::TableDef> optimizedTables() {
    return {catalogue::mainTable(),  catalogue::mainSubTable(), catalogue::postTable(),
            catalogue::edIzmTable(), catalogue::sourcesTable(), catalogue::groupsTable()};
}

// The tables the merge added rows to: the others are as compact as they were.
QStringList changedTables(const MergeResult& result) {
    QStringList changed;
    const auto note = [&changed](int added, const db::TableDef& table) {
        if (added > 0) {
            changed << table.tableName;
        }
    };
    note(result.items, catalogue::mainTable());
    note(result.components, catalogue::mainSubTable());
    note(result.suppliers, catalogue::postTable());
    note(result.units, catalogue::edIzmTable());
    note(result.sources, catalogue::sourcesTable());
    note(result.groups, catalogue::groupsTable());
    return changed;
}

qint64 sizeWithJournals(const QString& file) {
    return QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-journal")).size();
}

bool sameDisk(const QString& a, const QString& b) {
    return QStorageInfo(a).rootPath() == QStorageInfo(b).rootPath() &&
           QStorageInfo(a).device() == QStorageInfo(b).device();
}

QString megabytes(qint64 bytes) {
    return QString::number(bytes / (1024 * 1024) + 1);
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
        try {
            const Outcome outcome = importFrom(path);
            showCompletion(outcome);
            completed = true;
        } catch (const ImportStopped&) {
            // Stopped before anything was committed: the catalogue is as it was.
        }
    });
    return completed;
}

ImportCommand::Outcome ImportCommand::importFrom(const QString& path) {
    ProgressShown shown(progress_, kProgressText, true);
    // A failure that leaves the data folder closed opens it again on the way out; a failure of
    // the opening below is not tried twice.
    UndoOnExit reopenAfterFailure([this] {
        if (!dm_.db1.isOpen()) {
            connectTest_();
        }
    });
    Outcome outcome;
    outcome.result = mergeFrom(path);
    // The rows are in; a failure from here on loses none of them.
    try {
        optimizeTables(dm_, progress_, changedTables(outcome.result));
    } catch (const std::exception& failure) {
        outcome.compactionFailure = failureMessage(failure);
    }
    reopenAfterFailure.dismiss();
    connectTest_();
    return outcome;
}

bool ImportCommand::stopAsked() {
    db::processPendingInput();
    return dm_.StopRequested;
}

qint64 ImportCommand::roomNeeded(const QString& dataFolder, const QString& source) {
    qint64 local = 0;
    qint64 added = 0;
    qint64 largest = 0;
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        const qint64 here = sizeWithJournals(QDir(dataFolder).filePath(table.fileName));
        const qint64 there = sizeWithJournals(QDir(source).filePath(table.fileName));
        local += here;
        added += there;
        largest = std::max(largest, here + there);
    }
    const qint64 copies = sameDisk(QDir::tempPath(), dataFolder) ? SourceCopies::sizeOf(source) : 0;
    // The merge: the copies of the source files and its rows in temporary tables, the rows
    // added, and the journals of the changed files.
    const qint64 merge = copies + 2 * added + local;
    // The rebuild after it, one file at a time: the rows added stay, the largest file doubles.
    const qint64 rebuild = added + db::roomForRebuild(largest);
    constexpr qint64 kMargin = 1 << 20;
    return std::max(merge, rebuild) + kMargin;
}

void ImportCommand::checkRoom(const QString& path) const {
    const QString data = dm_.dataFolder();
    const QStorageInfo storage(data);
    const qint64 needed = roomNeeded(data, path);
    if (storage.isValid() && storage.bytesAvailable() < needed) {
        throw db::AppError(QStringLiteral("%1: недостаточно места на диске для импорта и сжатия "
                                          "таблиц (нужно %2 МБ, свободно %3 МБ)")
                               .arg(QDir::toNativeSeparators(data), megabytes(needed),
                                    QString::number(storage.bytesAvailable() / (1024 * 1024))));
    }
}

MergeResult ImportCommand::mergeFrom(const QString& path) {
    // An earlier failure may have left the data folder closed: it opens first.
    if (!dm_.db1.isOpen()) {
        connectTest_();
    }
    try {
        checkSourceFiles(path);
        // The merge and the rebuild after it: refused before any change when the disk
        // cannot hold both.
        checkRoom(path);
        ImportMerge merge(
            dm_.db1, dm_.qryTemp,
            [this](const QString& caption) {
                progress_.SetProgressText(caption);
                dm_.QueryProgressCaption = caption;
            },
            [this] { return stopAsked(); });
        merge.readSource(path);
        return merge.merge();
    } catch (const ImportStopped&) {
        throw;
    } catch (const db::DbError& failure) {
        if (failure.isInterrupt() && dm_.StopRequested) {
            throw ImportStopped();  // the statement was abandoned and rolled back
        }
        throw db::AppError(kNotImportedText + failure.message());
    } catch (const db::AppError& failure) {
        // Nothing was committed: the user learns that, then the cause.
        throw db::AppError(kNotImportedText + failure.message());
    }
}

void ImportCommand::optimizeTables(TDM& dm, ProgressDisplay& progress) {
    QStringList all;
    for (const db::TableDef& table : optimizedTables()) {
        all << table.tableName;
    }
    optimizeTables(dm, progress, all);
}

void ImportCommand::optimizeTables(TDM& dm, ProgressDisplay& progress, const QStringList& changed) {
    progress.SetProgressText(kOptimizeText);
    dm.qryTemp.close();
    dm.qryTemp.setSql(QString());
    dm.qryTemp.unprepare();
    // The files are rebuilt closed: every table, query and the database are closed first.
    dm.CloseAll();
    for (const db::TableDef& table : optimizedTables()) {
        if (!changed.contains(table.tableName)) {
            continue;
        }
        dm.tTemp.setFileName(QDir(dm.dataFolder()).filePath(table.fileName));
        // The progress window repaints while a large file is rewritten; the rows are in, so a
        // stop is no longer taken.
        dm.tTemp.optimize([] { db::processPendingInput(); });
        progress.SetProgressText(kOptimizeText);
    }
}

void ImportCommand::showCompletion(const Outcome& outcome) {
    QString text = completionText(outcome.result);
    if (!outcome.compactionFailure.isEmpty()) {
        text += QStringLiteral("\n\n") + kNotCompactedText + outcome.compactionFailure;
    }
    const QString list = leftOutList(outcome.result);
    if (list.isEmpty()) {
        Dialogs::instance().notice(text);
        return;
    }
    if (Dialogs::instance().noticeWithChoice(text, kSaveListChoice)) {
        saveList(list);
    }
}

void ImportCommand::saveList(const QString& list) {
    const QString file =
        Dialogs::instance().saveFileName(kSaveListCaption, QString(), kSaveListFilter);
    if (file.isEmpty()) {
        return;
    }
    // Written beside the target and renamed into place: a failure leaves no half list.
    QSaveFile out(file);
    const QByteArray bytes = list.toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        Dialogs::instance().error(QStringLiteral("Не удалось сохранить список в файл %1 (%2)")
                                      .arg(QDir::toNativeSeparators(file), out.errorString()));
    }
}

}  // namespace importing
