// k): importing another site's folder into the catalogue.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "BenchCatalogue.h"
#include "Sections.h"
#include "Timing.h"
#include "seams/ProgressDisplay.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/PendingInput.h"
#include "db/TableFile.h"
#include "import/ImportCommand.h"
#include "import/ImportMerge.h"
#include "support/ScriptedDialogs.h"
#include "support/SilentWindows.h"

namespace bench {

namespace {

// Copies the files of one folder into another, made afresh.
void copyFolder(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    if (!QDir().mkpath(to)) {
        throw db::AppError(QStringLiteral("Не удалось создать папку %1").arg(to));
    }
    for (const QFileInfo& file : QDir(from).entryInfoList(QDir::Files)) {
        if (!QFile::copy(file.filePath(), QDir(to).filePath(file.fileName()))) {
            throw db::AppError(QStringLiteral("Не удалось скопировать %1").arg(file.filePath()));
        }
    }
}

const QString kOtherPrefix = QStringLiteral("№2 ");

// The folder to import: the catalogue with every item and kit renamed, so that all its items
// and kit components are new to the catalogue while its groups, suppliers and units are not.
// Kept in --folder beside the catalogue for the next run.
class OtherSite {
public:
    OtherSite(const Catalogue& catalogue, int items, const QString& folder) {
        if (folder.isEmpty()) {
            temporary_ = std::make_unique<QTemporaryDir>(workFolderPattern("tarvix-bench"));
            root_ = temporary_->path();
            make(catalogue, root_);
            return;
        }
        root_ = QDir(folder).filePath(QStringLiteral("demo-%1-other").arg(items));
        reuseOrMake(
            root_, QStringLiteral("Импортируемый каталог"),
            [items](const QString& data) { return renamedItems(data) == items; },
            [&catalogue](const QString& root) { make(catalogue, root); });
    }

    QString data() const { return QDir(root_).filePath(QStringLiteral("data")); }

private:
    static qint64 renamedItems(const QString& dataFolder) {
        db::Connection connection;
        catalogue::openDataFolder(connection, dataFolder, db::Access::ReadOnly);
        return connection
            .scalar(QStringLiteral("SELECT count(*) FROM main WHERE substr(nizd, 1, 3) = ?"),
                    {kOtherPrefix})
            .toLongLong();
    }

    static void make(const Catalogue& catalogue, const QString& root) {
        out() << "Создание импортируемого каталога... ";
        out().flush();
        const QString data = QDir(root).filePath(QStringLiteral("data"));
        const double ms = elapsedMs([&] {
            copyFolder(catalogue.data(), data);
            db::Connection connection;
            catalogue::openDataFolder(connection, data);
            connection.exec(
                QStringLiteral("PRAGMA main.cache_size = -262144; "
                               "PRAGMA mainsub.cache_size = -65536"));
            db::Transaction transaction(connection);
            connection.scalar(QStringLiteral("UPDATE main SET nizd = ? || nizd"), {kOtherPrefix});
            connection.scalar(QStringLiteral("UPDATE mainsub SET nsb = ? || nsb"), {kOtherPrefix});
            transaction.commit();
        });
        out() << QString::number(ms / 1000, 'f', 1) << " с\n";
    }

    std::unique_ptr<QTemporaryDir> temporary_;
    QString root_;
};

// Notes when the import reaches the merge and the rebuild, from the texts it shows.
struct ImportProgress : ProgressDisplay {
    explicit ImportProgress(TDM& dm) : dm(dm) { timer.start(); }
    void StartProgress(const QString&, bool) override { dm.StopRequested = false; }
    void SetProgressText(const QString& text) override {
        if (text == importing::ImportMerge::kUnitsCaption && mergeAt < 0) {
            mergeAt = timer.nsecsElapsed() / 1e6;
        }
        if (text == importing::ImportCommand::kOptimizeText && optimizeAt < 0) {
            optimizeAt = timer.nsecsElapsed() / 1e6;
        }
        db::processPendingInput();
    }
    void EndProgress() override { dm.StopRequested = false; }
    TDM& dm;
    QElapsedTimer timer;
    double mergeAt = -1;
    double optimizeAt = -1;
};

struct ImportResults {
    Pair import;
    Stats readMs;      // copying the source into temporary tables
    Stats mergeMs;     // the merge transaction
    Stats optimizeMs;  // the rebuild of the six files
    Stats reopenMs;    // the opening sequence after it
    qint64 items = 0;
    qint64 components = 0;
};

void expectRows(const QString& dataFolder, qint64 items, qint64 components) {
    const qint64 foundItems = rowCount(dataFolder, QStringLiteral("main"));
    const qint64 foundComponents = rowCount(dataFolder, QStringLiteral("mainsub"));
    if (foundItems != 2 * items || foundComponents != 2 * components) {
        throw db::AppError(QStringLiteral("После импорта %1 изделий и %2 комплектующих вместо %3 "
                                          "и %4")
                               .arg(foundItems)
                               .arg(foundComponents)
                               .arg(2 * items)
                               .arg(2 * components));
    }
}

// The bare work of an import that adds every row: the rows copied by INSERT ... SELECT from the
// attached files in one transaction, then VACUUM of the six files.
void bareImport(const QString& dataFolder, const QString& sourceFolder) {
    {
        db::Connection connection;
        catalogue::openDataFolder(connection, dataFolder);
        connection.attach(QDir(sourceFolder).filePath(QStringLiteral("Main.dat")),
                          QStringLiteral("src_main"), db::Access::ReadOnly);
        connection.attach(QDir(sourceFolder).filePath(QStringLiteral("MainSub.dat")),
                          QStringLiteral("src_sub"), db::Access::ReadOnly);
        db::Transaction transaction(connection);
        connection.exec(QStringLiteral(
            "INSERT INTO main (nizd, kgr, year, kpost, kei, kist, qty_zl, qty_sr, qty_pl, qty_pd, "
            "qty_ry, qty_ro, qty_ir, nv, otmet, kol, kold, tu, tipk, ser, kop, date_enter) "
            "SELECT nizd, kgr, year, kpost, kei, kist, qty_zl, qty_sr, qty_pl, qty_pd, qty_ry, "
            "qty_ro, qty_ir, nv, 0, 0, kold, tu, tipk, ser, kop, date_enter FROM src_main.main"));
        connection.exec(QStringLiteral("INSERT INTO mainsub SELECT * FROM src_sub.mainsub"));
        transaction.commit();
    }
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        db::TableFile file;
        file.setFileName(QDir(dataFolder).filePath(table.fileName));
        file.optimize();
    }
}

// Importing a folder of N other items into a folder of N items: the merge and the rebuild of
// the six files, against the bare INSERT ... SELECT of the same rows and VACUUM of the same files.
ImportResults measureImport(const Catalogue& catalogue, const OtherSite& other, int runs) {
    ImportResults result;
    result.items = rowCount(catalogue.data(), QStringLiteral("main"));
    result.components = rowCount(catalogue.data(), QStringLiteral("mainsub"));
    QTemporaryDir work(workFolderPattern("tarvix-import"));
    const QString data = QDir(work.path()).filePath(QStringLiteral("data"));
    for (int r = 0; r < runs; ++r) {
        copyFolder(catalogue.data(), data);
        {
            SilentWindows windows;
            TDM tdm(windows);
            windows.dm = &tdm;
            tdm.OpenDataFolder(work.path());
            const ScriptedDialogs dialogs;
            ImportProgress progress(tdm);
            double reopenAt = 0;
            double reopenMs = 0;
            importing::ImportCommand command(tdm, progress, [&] {
                reopenAt = progress.timer.nsecsElapsed() / 1e6;
                reopenMs = elapsedMs([&] { tdm.OpenDataFolder(work.path()); });
            });
            progress.timer.restart();
            if (!command.Start(other.data())) {
                throw db::AppError(
                    QStringLiteral("Импорт не удался: ") +
                    dialogs.texts(QStringLiteral("error")).join(QStringLiteral("; ")));
            }
            result.import.program.add(reopenAt);
            result.readMs.add(progress.mergeAt);
            result.mergeMs.add(progress.optimizeAt - progress.mergeAt);
            result.optimizeMs.add(reopenAt - progress.optimizeAt);
            result.reopenMs.add(reopenMs);
            tdm.CloseAll();
        }
        expectRows(data, result.items, result.components);
        copyFolder(catalogue.data(), data);
        result.import.bare.add(elapsedMs([&] { bareImport(data, other.data()); }));
        expectRows(data, result.items, result.components);
    }
    return result;
}

}  // namespace

void benchImport(const Catalogue& catalogue, int items, const QString& folder, int runs) {
    const OtherSite other(catalogue, items, folder);
    const ImportResults import = measureImport(catalogue, other, runs);
    out() << "k) импорт папки из " << import.items << " других изделий (" << import.components
          << " комплектующих) в папку из " << import.items << " изделий\n";
    printRow(QStringLiteral("   слияние и оптимизация, мс"), import.import.program, "");
    printRow(QStringLiteral("   INSERT ... SELECT и VACUUM без программы, мс"), import.import.bare,
             "");
    printRatio(import.import, "≤ 3");
    printRow(QStringLiteral("   из них чтение во временные таблицы, мс"), import.readMs, "");
    printRow(QStringLiteral("   из них слияние (одна транзакция), мс"), import.mergeMs, "");
    printRow(QStringLiteral("   из них оптимизация шести таблиц, мс"), import.optimizeMs, "");
    printRow(QStringLiteral("   затем открытие папки (AConnectTest), мс"), import.reopenMs, "");
}

}  // namespace bench
