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
#include "Targets.h"
#include "Timing.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/PendingInput.h"
#include "db/TableFile.h"
#include "import/ImportCommand.h"
#include "import/ImportMerge.h"
#include "seams/ProgressDisplay.h"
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

// Which items of the catalogue the folder to import renames, and so brings as new: every one,
// or one in ten (the usual import, of which most rows are already in the catalogue).
enum class Renamed { All, OneInTen };

// The folder to import: the catalogue with its items and their kits renamed (all, or one in
// ten), so that those items and kit components are new to the catalogue while the other rows,
// the groups, suppliers and units are not. Kept in --folder beside the catalogue for the next run.
class OtherSite {
public:
    OtherSite(const Catalogue& catalogue, int items, const QString& folder, Renamed renamed)
        : renamed_(renamed) {
        const qint64 expected = renamed == Renamed::All ? items : items / 10;
        if (folder.isEmpty()) {
            temporary_ = std::make_unique<QTemporaryDir>(workFolderPattern("tarvix-bench"));
            root_ = temporary_->path();
            make(catalogue, root_, renamed);
            return;
        }
        root_ =
            QDir(folder).filePath(QStringLiteral("demo-%1-%2")
                                      .arg(items)
                                      .arg(renamed == Renamed::All ? QStringLiteral("other")
                                                                   : QStringLiteral("other10")));
        reuseOrMake(
            root_, QStringLiteral("Импортируемый каталог"),
            [expected](const QString& data) { return renamedItems(data) == expected; },
            [&catalogue, renamed](const QString& root) { make(catalogue, root, renamed); });
    }

    QString data() const { return QDir(root_).filePath(QStringLiteral("data")); }
    Renamed renamed() const { return renamed_; }

    static qint64 renamedItems(const QString& dataFolder) {
        return renamedRows(dataFolder, QStringLiteral("main"), QStringLiteral("nizd"));
    }
    static qint64 renamedComponents(const QString& dataFolder) {
        return renamedRows(dataFolder, QStringLiteral("mainsub"), QStringLiteral("nsb"));
    }

private:
    static qint64 renamedRows(const QString& dataFolder, const QString& table,
                              const QString& name) {
        db::Connection connection;
        catalogue::openDataFolder(connection, dataFolder, db::Access::ReadOnly);
        return connection
            .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE substr(%2, 1, 3) = ?")
                        .arg(table, name),
                    {kOtherPrefix})
            .toLongLong();
    }

    static void make(const Catalogue& catalogue, const QString& root, Renamed renamed) {
        out() << "Создание импортируемого каталога... ";
        out().flush();
        const QString data = QDir(root).filePath(QStringLiteral("data"));
        const QString items =
            renamed == Renamed::All ? QStringLiteral("1") : QStringLiteral("m.rowid % 10 = 0");
        const double ms = elapsedMs([&] {
            copyFolder(catalogue.data(), data);
            db::Connection connection;
            catalogue::openDataFolder(connection, data);
            connection.exec(
                QStringLiteral("PRAGMA main.cache_size = -262144; "
                               "PRAGMA mainsub.cache_size = -65536"));
            db::Transaction transaction(connection);
            // The components of the renamed kits first, while their kits keep the old names.
            connection.scalar(
                QStringLiteral(
                    "UPDATE mainsub SET nsb = ? || nsb WHERE EXISTS (SELECT 1 FROM main m WHERE "
                    "%1 AND m.nizd = mainsub.nsb AND ifnull(m.year, 0) = ifnull(mainsub.yearsb, "
                    "0) AND ifnull(m.kpost, 0) = ifnull(mainsub.kpostsb, 0))")
                    .arg(items),
                {kOtherPrefix});
            connection.scalar(
                QStringLiteral("UPDATE main AS m SET nizd = ? || nizd WHERE %1").arg(items),
                {kOtherPrefix});
            transaction.commit();
        });
        out() << QString::number(ms / 1000, 'f', 1) << " с\n";
    }

    Renamed renamed_;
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
    Stats readMs;      // reading and checking the source, before the merge
    Stats mergeMs;     // the merge transaction
    Stats optimizeMs;  // the rebuild of the files written
    Stats reopenMs;    // the opening sequence after it
    qint64 items = 0;
    qint64 components = 0;
    qint64 newItems = 0;
    qint64 newComponents = 0;
};

void expectRows(const QString& dataFolder, const ImportResults& result) {
    const qint64 foundItems = rowCount(dataFolder, QStringLiteral("main"));
    const qint64 foundComponents = rowCount(dataFolder, QStringLiteral("mainsub"));
    const qint64 items = result.items + result.newItems;
    const qint64 components = result.components + result.newComponents;
    if (foundItems != items || foundComponents != components) {
        throw db::AppError(QStringLiteral("После импорта %1 изделий и %2 комплектующих вместо %3 "
                                          "и %4")
                               .arg(foundItems)
                               .arg(foundComponents)
                               .arg(items)
                               .arg(components));
    }
}

// The bare work of the import: the new rows copied by INSERT ... SELECT from the attached files
// in one transaction (items whose group is local and holds no item of that name and whose key
// is free, the components of kits not yet in the catalogue), then VACUUM of the two files
// written. The statements run under the page cache the import gives its merge, so that the
// figure tells the work apart, not the memory.
void bareImport(const QString& dataFolder, const QString& sourceFolder) {
    {
        db::Connection connection;
        catalogue::openDataFolder(connection, dataFolder);
        connection.attach(QDir(sourceFolder).filePath(QStringLiteral("Main.dat")),
                          QStringLiteral("src_main"), db::Access::ReadOnly);
        connection.attach(QDir(sourceFolder).filePath(QStringLiteral("MainSub.dat")),
                          QStringLiteral("src_sub"), db::Access::ReadOnly);
        connection.exec(
            QStringLiteral("PRAGMA main.cache_size = -65536; PRAGMA mainsub.cache_size = -16384"));
        db::Transaction transaction(connection);
        connection.exec(QStringLiteral(
            "INSERT INTO main (nizd, kgr, year, kpost, kei, kist, qty_zl, qty_sr, qty_pl, qty_pd, "
            "qty_ry, qty_ro, qty_ir, nv, otmet, kol, kold, tu, tipk, ser, kop, date_enter) "
            "SELECT nizd, kgr, year, kpost, kei, kist, qty_zl, qty_sr, qty_pl, qty_pd, qty_ry, "
            "qty_ro, qty_ir, nv, 0, 0, kold, tu, tipk, ser, kop, date_enter FROM src_main.main s "
            "WHERE EXISTS (SELECT 1 FROM groups g WHERE g.kgr = s.kgr) "
            "AND NOT EXISTS (SELECT 1 FROM main.main l WHERE l.kgr = s.kgr AND l.nizd = s.nizd) "
            "AND NOT EXISTS (SELECT 1 FROM main.main l WHERE l.nizd = s.nizd AND ifnull(l.year, "
            "0) = ifnull(s.year, 0) AND ifnull(l.kpost, 0) = ifnull(s.kpost, 0))"));
        connection.exec(QStringLiteral(
            "INSERT INTO mainsub SELECT * FROM src_sub.mainsub s WHERE NOT EXISTS (SELECT 1 FROM "
            "mainsub.mainsub l WHERE ifnull(l.nsb, '') COLLATE RUSSIAN_CI = ifnull(s.nsb, '') "
            "AND ifnull(l.yearsb, 0) = ifnull(s.yearsb, 0) "
            "AND ifnull(l.kpostsb, 0) = ifnull(s.kpostsb, 0))"));
        transaction.commit();
    }
    for (const db::TableDef& table : {catalogue::mainTable(), catalogue::mainSubTable()}) {
        db::TableFile file;
        file.setFileName(QDir(dataFolder).filePath(table.fileName));
        file.optimize();
    }
}

// Importing a folder of N other items into a folder of N items: the merge and the rebuild of
// the files written, against the bare INSERT ... SELECT of the same rows and VACUUM of the same
// files.
ImportResults measureImport(const Catalogue& catalogue, const OtherSite& other, int runs) {
    ImportResults result;
    result.items = rowCount(catalogue.data(), QStringLiteral("main"));
    result.components = rowCount(catalogue.data(), QStringLiteral("mainsub"));
    result.newItems = OtherSite::renamedItems(other.data());
    result.newComponents = OtherSite::renamedComponents(other.data());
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
        expectRows(data, result);
        copyFolder(catalogue.data(), data);
        result.import.bare.add(elapsedMs([&] { bareImport(data, other.data()); }));
        expectRows(data, result);
    }
    return result;
}

}  // namespace

void benchImport(const Catalogue& catalogue, int items, const QString& folder, int runs,
                 bool allNew, bool mostlyKnown) {
    for (const Renamed renamed : {Renamed::All, Renamed::OneInTen}) {
        if (!(renamed == Renamed::All ? allNew : mostlyKnown)) {
            continue;
        }
        const OtherSite other(catalogue, items, folder, renamed);
        const ImportResults import = measureImport(catalogue, other, runs);
        const bool all = renamed == Renamed::All;
        out() << (all ? "k) " : "l) ") << "импорт папки из " << import.items << " изделий, из них "
              << import.newItems << " новых (" << import.newComponents
              << " новых комплектующих), в папку из " << import.items << " изделий\n";
        checkPair(all ? QStringLiteral("import_new") : QStringLiteral("import_mostly_known"),
                  QStringLiteral("   слияние и оптимизация, мс"), QStringLiteral("мс"),
                  import.import, Target::none(), targets().importRatio);
        printRow(QStringLiteral("   из них чтение и проверка источника, мс"), import.readMs);
        printRow(QStringLiteral("   из них слияние (одна транзакция), мс"), import.mergeMs);
        printRow(QStringLiteral("   из них оптимизация изменённых таблиц, мс"), import.optimizeMs);
        printRow(QStringLiteral("   затем открытие папки (AConnectTest), мс"), import.reopenMs);
    }
}

}  // namespace bench
