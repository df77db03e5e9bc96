// tarvix-bench: times the user-facing steps of the data module and the mark commands on a
// generated catalogue and, beside each, the bare SQLite work that the step cannot avoid. The
// report sizes follow the catalogue's. It exits with 1 only when a step fails or counts wrong;
// a timing that misses its target is only printed.
//
//   tarvix-bench [--items N] [--runs R] [--folder DIR] [--only LETTERS]
//   tarvix-bench --memory-probe ROOT   (opens ROOT/data with the data module, prints VmHWM in kB)
//   tarvix-bench --report-probe 1|2 ROOT   (one report build: resident kB before, peak during)
//   tarvix-bench --layout-probe ROWS   (prepares the inventory layout over ROWS generated rows,
//                                       prints VmHWM in kB)

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "browse/MarkCommands.h"
#include "browse/MarkHost.h"
#include "browse/RecordSearch.h"
#include "browse/SupplierFilter.h"
#include "catalogue/DataModuleClient.h"
#include "catalogue/DemoCatalogue.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "catalogue/TextRoutines.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Error.h"
#include "db/PendingInput.h"
#include "db/Statement.h"
#include "groups/GroupCommands.h"
#include "groups/GroupHost.h"
#include "import/ImportCommand.h"
#include "import/ImportMerge.h"
#include "print/PageRenderer.h"
#include "print/PreparedReport.h"
#include "print/ReportData.h"
#include "print/ReportPreparer.h"
#include "print/TemplateReader.h"
#include "reports/Report1Builder.h"
#include "reports/Report2Builder.h"
#include "seams/Dialogs.h"
#include "seams/ProgressDisplay.h"

namespace {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

// Stands in for the windows: keeps what the data module writes into them.
struct BenchClient : DataModuleClient {
    QString keys;
    int selectedCount = 0;
    int markedCount = 0;
    QString recordCountText;

    QString SelectedGroupKeys() const override { return keys; }
    void setSelectedGroupKeys(const QString& k) override { keys = k; }
    void setSelectedGroupCount(int count) override { selectedCount = count; }
    void ShowSelectedGroupCount() override {}
    void setGroupPositionText(const QString&) override {}
    bool SupplierFilterOn() const override { return false; }
    int FilterSupplierCode() const override { return 0; }
    void setMarkedCount(int count) override { markedCount = count; }
    void ShowMarkedCount() override {}
    void setRecordCountText(const QString& text) override { recordCountText = text; }
    void SelectStartSearchField() override {}
    void RefreshItemCursor() override {}
    void SetProgressText(const QString& text) override {
        if (onProgressText) {
            onProgressText(text);
        }
    }
    std::function<void(const QString&)> onProgressText;
};

struct Stats {
    std::vector<double> values;

    void add(double v) { values.push_back(v); }
    double min() const { return *std::min_element(values.begin(), values.end()); }
    double max() const { return *std::max_element(values.begin(), values.end()); }
    double median() const {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

double elapsedMs(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Steps through every row, reading each column as an integer; returns the number of rows.
qint64 readAll(db::Connection& connection, const QString& sql, const QVariantList& params = {}) {
    db::Statement statement = connection.prepare(sql);
    statement.bindAll(params);
    qint64 rows = 0;
    qint64 sum = 0;
    while (statement.step()) {
        for (int c = 0; c < statement.columnCount(); ++c) {
            sum += statement.int64(c);
        }
        ++rows;
    }
    return sum == -1 ? -rows : rows;  // keeps the reads from being dropped
}

qint64 rowCount(const QString& dataFolder, const QString& table) {
    db::Connection connection;
    catalogue::openDataFolder(connection, dataFolder, db::Access::ReadOnly);
    return connection.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong();
}

// Keeps the data folder below `root` when `complete` finds it whole, else makes it by `make`
// under another name and renames it, so that a broken-off run leaves nothing to reuse.
void reuseOrMake(const QString& root, const QString& what,
                 const std::function<bool(const QString& data)>& complete,
                 const std::function<void(const QString& root)>& make) {
    const QString data = QDir(root).filePath(QStringLiteral("data"));
    if (QFileInfo::exists(QDir(data).filePath(QStringLiteral("Main.dat"))) &&
        catalogue::checkDataFolder(data).isEmpty() && complete(data)) {
        out() << what << " взят из " << QDir::toNativeSeparators(root) << "\n";
        return;
    }
    const QString partial = root + QStringLiteral(".partial");
    QDir(partial).removeRecursively();
    QDir(root).removeRecursively();
    make(partial);
    if (!QDir().rename(partial, root)) {
        throw db::AppError(QStringLiteral("Не удалось переименовать %1").arg(partial));
    }
}

// ---------------------------------------------------------------- the catalogue

// The folder that holds `data`: generated for this run, or kept in --folder for the next.
class Catalogue {
public:
    Catalogue(int items, const QString& folder) {
        if (folder.isEmpty()) {
            // On the build directory's disk, not /tmp, which may be a small memory disk.
            temporary_ = std::make_unique<QTemporaryDir>(
                QDir(QCoreApplication::applicationDirPath()).filePath("tarvix-bench-XXXXXX"));
            root_ = temporary_->path();
            generate(root_, items);
            return;
        }
        root_ = QDir(folder).filePath(QStringLiteral("demo-%1").arg(items));
        reuseOrMake(
            root_, QStringLiteral("Каталог"),
            [items](const QString& data) {
                return rowCount(data, QStringLiteral("main")) == items;
            },
            [items](const QString& root) { generate(root, items); });
    }

    QString root() const { return root_; }
    QString data() const { return QDir(root_).filePath(QStringLiteral("data")); }

private:
    static void generate(const QString& root, int items) {
        const QString data = QDir(root).filePath(QStringLiteral("data"));
        catalogue::DemoOptions options;
        options.items = items;
        out() << "Создание каталога (изделий: " << items
              << ", групп: " << catalogue::demoGroupCount(options)
              << ", поставщиков: " << catalogue::demoSupplierCount(options) << ")... ";
        out().flush();
        const double ms = elapsedMs([&] {
            catalogue::createDataFolder(data);
            catalogue::fillDemoCatalogue(data, options);
        });
        out() << QString::number(ms / 1000, 'f', 1) << " с\n";
    }

    std::unique_ptr<QTemporaryDir> temporary_;
    QString root_;
};

// ---------------------------------------------------------------- measurements

struct Pair {
    Stats program;
    Stats bare;
};

// a) The opening sequence against the reads it must make.
Pair measureOpening(const Catalogue& catalogue, int runs) {
    Pair result;
    for (int r = 0; r < runs; ++r) {
        {
            BenchClient client;
            TDM tdm(client);
            result.program.add(elapsedMs([&] { tdm.OpenDataFolder(catalogue.root()); }));
            tdm.CloseAll();
        }
        db::Connection connection;
        catalogue::openDataFolder(connection, catalogue.data());
        result.bare.add(elapsedMs([&] {
            readAll(connection,
                    QStringLiteral("SELECT rowid FROM main ORDER BY nizd, ifnull(year,0), "
                                   "ifnull(kpost,0), rowid"));
            readAll(connection, QStringLiteral("SELECT kgr, count(nizd) FROM main GROUP BY kgr"));
            readAll(connection,
                    QStringLiteral("select count(a.nizd) from main a, groups b where b.sel=1 and "
                                   "a.kgr=b.kgr and a.otmet=1"));
        }));
    }
    return result;
}

struct GroupSet {
    QList<int> codes;
    qint64 items = 0;
    QString keys() const {
        QStringList padded;
        for (int code : codes) {
            padded << PadGroupCode(QString::number(code));
        }
        return padded.join(QLatin1Char(','));
    }
};

// Two sets of groups without common members, each holding about a tenth of the items.
std::pair<GroupSet, GroupSet> twoGroupSets(db::Connection& connection) {
    db::Statement counts = connection.prepare(QStringLiteral(
        "SELECT kgr, count(*) FROM main GROUP BY kgr ORDER BY (kgr * 7919) % 10007"));
    qint64 total = 0;
    std::vector<std::pair<int, qint64>> groups;
    while (counts.step()) {
        groups.emplace_back(int(counts.int64(0)), counts.int64(1));
        total += counts.int64(1);
    }
    GroupSet sets[2];
    int current = 0;
    for (const auto& [code, count] : groups) {
        if (current < 2 && sets[current].items + count <= total / 10 + total / 50) {
            sets[current].codes << code;
            sets[current].items += count;
        }
        if (current < 2 && sets[current].items >= total / 10 - total / 50) {
            ++current;
        }
    }
    return {sets[0], sets[1]};
}

QString placeholders(int count) {
    QStringList marks;
    for (int i = 0; i < count; ++i) {
        marks << QStringLiteral("?");
    }
    return marks.join(QLatin1Char(','));
}

// b) Reopening the item table after the selected groups changed.
Pair measureReopen(const Catalogue& catalogue, int runs, std::pair<GroupSet, GroupSet>& sets) {
    Pair result;
    BenchClient client;
    TDM tdm(client);
    tdm.OpenDataFolder(catalogue.root());
    sets = twoGroupSets(tdm.db1);
    db::Connection connection;
    catalogue::openDataFolder(connection, catalogue.data());
    for (int r = 0; r < runs; ++r) {
        const GroupSet& set = r % 2 == 0 ? sets.first : sets.second;
        client.setSelectedGroupKeys(set.keys());
        result.program.add(elapsedMs([&] {
            tdm.tM.close();
            tdm.tM.open();
        }));
        if (tdm.tM.recordCount() != set.items) {
            throw db::AppError(QStringLiteral("Повторное открытие показало %1 изделий вместо %2")
                                   .arg(tdm.tM.recordCount())
                                   .arg(set.items));
        }
        QVariantList codes;
        for (int code : set.codes) {
            codes << code;
        }
        result.bare.add(elapsedMs([&] {
            readAll(connection,
                    QStringLiteral("SELECT rowid FROM main WHERE kgr IN (%1) ORDER BY nizd, "
                                   "ifnull(year,0), ifnull(kpost,0)")
                        .arg(placeholders(int(codes.size()))),
                    codes);
        }));
    }
    tdm.CloseAll();
    return result;
}

// ---------------------------------------------------------------- mark commands

// The main window's side of the mark commands: the count lives in the client, as in the program.
struct BenchHost : browse::MarkHost {
    explicit BenchHost(BenchClient& c) : client(c) {}
    int MarkedCount() const override { return client.markedCount; }
    void setMarkedCount(int count) override { client.markedCount = count; }
    void ShowMarkedCount() override {}
    void setMainWindowEnabled(bool) override {}
    BenchClient& client;
};

// A progress display that shows nothing; it clears the stop flag as the progress window does
// and tells when the command's closing text arrives.
struct BenchProgress : ProgressDisplay {
    explicit BenchProgress(TDM& dm) : dm(dm) {}
    void StartProgress(const QString&, bool) override { dm.StopRequested = false; }
    void SetProgressText(const QString& text) override {
        if (onFinishing && text == browse::MarkCommands::kFinishingText) {
            onFinishing();
        }
    }
    void EndProgress() override { dm.StopRequested = false; }
    TDM& dm;
    std::function<void()> onFinishing;
};

// Keeps the marks and quantities of the selected groups' items and puts them back at the end,
// so that a catalogue kept in --folder serves the next run unchanged.
class SavedMarks {
public:
    explicit SavedMarks(db::Connection& connection) : connection_(connection) {
        connection_.exec(QStringLiteral(
            "CREATE TEMP TABLE bench_saved AS SELECT rowid AS id, otmet, kol FROM main "
            "WHERE kgr IN (SELECT kgr FROM groups WHERE sel = true)"));
    }
    ~SavedMarks() {
        try {
            connection_.exec(QStringLiteral(
                "UPDATE main SET otmet = s.otmet, kol = s.kol FROM temp.bench_saved s "
                "WHERE main.rowid = s.id; DROP TABLE temp.bench_saved"));
        } catch (const db::AppError& error) {
            QTextStream(stderr) << "Отметки каталога не восстановлены: " << error.message() << "\n";
        }
    }
    SavedMarks(const SavedMarks&) = delete;
    SavedMarks& operator=(const SavedMarks&) = delete;

private:
    db::Connection& connection_;
};

struct BulkResults {
    Pair markAll;
    Pair clearAll;
    Pair nullQty;
    Stats abortMs;  // from the stop to the progress call that aborts the statement
    Stats stopMs;   // from the stop to the end of the statement, rolled back
    qint64 selectedItems = 0;
    int stopAfterCalls = 0;
    QStringList plan;
};

QStringList queryPlan(db::Connection& connection, const QString& sql) {
    db::Statement explain = connection.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    QStringList lines;
    while (explain.step()) {
        lines << explain.text(3);
    }
    return lines;
}

void expectCount(db::Connection& connection, const QString& condition, qint64 expected,
                 const QString& step) {
    const qint64 found =
        connection
            .scalar(QStringLiteral("SELECT count(*) FROM main WHERE kgr IN (SELECT kgr FROM "
                                   "groups WHERE sel = true) AND ") +
                    condition)
            .toLongLong();
    if (found != expected) {
        throw db::AppError(
            QStringLiteral("%1: %2 изделий вместо %3").arg(step).arg(found).arg(expected));
    }
}

// d) "Отметить все", "Снять все" and "Обнулить количество" through the commands (statement
// and reopen of tM) against the same statements run bare on the same connection; then the
// time from a stop to the end of the aborted statement.
BulkResults measureBulk(const Catalogue& catalogue, int runs) {
    BulkResults result;
    BenchClient client;
    TDM tdm(client);
    tdm.OpenDataFolder(catalogue.root());
    BenchHost host(client);
    BenchProgress progress(tdm);
    browse::MarkCommands marks(tdm, host, progress);
    db::Connection& connection = tdm.db1;
    const QString markAll = browse::MarkCommands::marksStatement(true);
    const QString clearAll = browse::MarkCommands::marksStatement(false);
    const QString nullQty = browse::MarkCommands::nullQuantityStatement();
    result.selectedItems = connection
                               .scalar(QStringLiteral("SELECT count(*) FROM main WHERE kgr IN "
                                                      "(SELECT kgr FROM groups WHERE sel = true)"))
                               .toLongLong();
    result.plan = queryPlan(connection, markAll);
    const SavedMarks saved(connection);
    // Bare runs on the program's own connection: another connection's writes would make the
    // item table rebuild its cache at the next reopen, which the program itself never causes.
    const auto bare = [&](const QString& sql) { return elapsedMs([&] { connection.exec(sql); }); };
    bare(clearAll);  // every measured step starts from the same state
    bare(nullQty);
    // Counts how often the running statement lets pending input be processed.
    int callsInStatement = 0;
    int markAllCalls = 0;
    db::setPendingInputProcessor([&] {
        callsInStatement += connection.isBusy() ? 1 : 0;
        QCoreApplication::processEvents();
    });
    for (int r = 0; r < runs; ++r) {
        const int callsBefore = callsInStatement;
        result.markAll.program.add(elapsedMs([&] { marks.ASetAllOtmet(); }));
        markAllCalls += callsInStatement - callsBefore;
        if (client.markedCount != result.selectedItems) {
            throw db::AppError(QStringLiteral("«Отметить все»: отмечено %1 вместо %2")
                                   .arg(client.markedCount)
                                   .arg(result.selectedItems));
        }
        result.clearAll.program.add(elapsedMs([&] { marks.AClearAllOtmet(); }));
        if (client.markedCount != 0) {
            throw db::AppError(
                QStringLiteral("«Снять все»: осталось отмечено %1").arg(client.markedCount));
        }
        result.markAll.bare.add(bare(markAll));
        result.clearAll.bare.add(bare(clearAll));
        result.nullQty.program.add(elapsedMs([&] { marks.ANullQty(); }));
        expectCount(connection, QStringLiteral("kol = 0"), result.selectedItems,
                    QStringLiteral("«Обнулить количество»"));
        result.nullQty.bare.add(bare(nullQty));
    }

    // The stop arrives while pending input is processed, halfway through the statement.
    result.stopAfterCalls = std::max(1, markAllCalls / runs / 2);
    for (int r = 0; r < runs; ++r) {
        int calls = 0;
        QElapsedTimer sinceStop;
        double latency = -1;
        double abort = -1;
        client.onProgressText = [&](const QString& text) {
            if (sinceStop.isValid() && abort < 0 && text == browse::MarkCommands::kFinishingText) {
                abort = double(sinceStop.nsecsElapsed()) / 1e6;
            }
        };
        db::setPendingInputProcessor([&] {
            if (connection.isBusy() && ++calls == result.stopAfterCalls) {
                tdm.StopRequested = true;
                sinceStop.start();
            }
        });
        progress.onFinishing = [&] {
            if (sinceStop.isValid() && latency < 0) {
                latency = double(sinceStop.nsecsElapsed()) / 1e6;
            }
        };
        marks.ASetAllOtmet();
        progress.onFinishing = nullptr;
        client.onProgressText = nullptr;
        if (latency < 0 || abort < 0) {
            // On a small catalogue the statement may end before the stop arrives.
            connection.exec(clearAll);
            continue;
        }
        expectCount(connection, QStringLiteral("otmet = 1"), 0,
                    QStringLiteral("Остановленное «Отметить все»"));
        result.abortMs.add(abort);
        result.stopMs.add(latency);
    }
    db::setPendingInputProcessor([] { QCoreApplication::processEvents(); });
    return result;
}

// ---------------------------------------------------------------- record search

// The main window's search bar: a text found nowhere, in the name field.
struct BenchSearchBar : browse::SearchHost {
    QString text = QStringLiteral("нет такого изделия");
    QString status;
    QString searchText() const override { return text; }
    int searchEntry() const override { return 0; }
    void setSearchStatus(const QString& value) override { status = value; }
    void setFindCaption(const QString&) override {}
};

// A progress display that lets pending input be processed at every text, as the progress
// window does, and counts the texts.
struct SearchProgress : ProgressDisplay {
    explicit SearchProgress(TDM& dm) : dm(dm) {}
    void StartProgress(const QString&, bool) override { dm.StopRequested = false; }
    void SetProgressText(const QString&) override {
        ++texts;
        db::processPendingInput();
    }
    void EndProgress() override { dm.StopRequested = false; }
    TDM& dm;
    qint64 texts = 0;
};

// Counts the beeps and boxes of the search; shows nothing.
struct SilentDialogs : Dialogs {
    void error(const QString&) override { ++boxes; }
    void notice(const QString&) override { ++boxes; }
    bool confirm(const QString&) override { return false; }
    std::optional<QString> input(const QString&, const QString&, const QString&, int) override {
        return std::nullopt;
    }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    int showModal(QWidget*) override { return 0; }
    void beep() override { ++beeps; }
    int boxes = 0;
    int beeps = 0;
};

struct SearchResults {
    Pair walk;
    Stats stopMs;  // from the stop to the end of the search
    qint64 items = 0;
    int stopAfterCalls = 0;
};

// The keys of the groups that meet `condition`, joined as the group window joins them.
QString groupKeys(db::Connection& connection, const QString& condition) {
    QStringList keys;
    db::Statement groups = connection.prepare(
        QStringLiteral("SELECT kgr FROM groups WHERE %1 ORDER BY kgr").arg(condition));
    while (groups.step()) {
        keys << PadGroupCode(QString::number(groups.int64(0)));
    }
    return keys.join(QLatin1Char(','));
}

// f) A search without a match over the whole item view (every group selected) against the
// bare scan of the same field over the same rows; then the time from a stop to the search's end.
SearchResults measureSearch(const Catalogue& catalogue, int runs) {
    SearchResults result;
    BenchClient client;
    TDM tdm(client);
    tdm.OpenDataFolder(catalogue.root());
    db::Connection& connection = tdm.db1;
    client.keys = groupKeys(connection, QStringLiteral("1"));
    tdm.tM.close();
    tdm.tM.open();
    result.items = tdm.tM.recordCount();
    const qint64 stored =
        connection.scalar(QStringLiteral("SELECT count(*) FROM main")).toLongLong();
    if (result.items != stored) {
        throw db::AppError(
            QStringLiteral("Поиск: в просмотре %1 изделий из %2").arg(result.items).arg(stored));
    }
    SilentDialogs dialogs;
    Dialogs::install(&dialogs);
    BenchSearchBar bar;
    SearchProgress progress(tdm);
    bool fromStart = true;
    browse::RecordSearch search(browse::SearchMember::mainWindow(), tdm.tM, tdm.StopRequested,
                                progress, bar, fromStart);
    int calls = 0;
    const auto countCalls = [&calls] {
        ++calls;
        QCoreApplication::processEvents();
    };
    const auto bareScan = [&] {
        db::Statement statement = connection.prepare(QStringLiteral("SELECT nizd FROM main"));
        qint64 length = 0;
        while (statement.step()) {
            length += statement.text(0).size();
        }
        return length;
    };
    for (int r = 0; r < runs; ++r) {
        fromStart = true;
        progress.texts = 0;
        db::setPendingInputProcessor(countCalls);  // the first text processes pending input
        result.walk.program.add(elapsedMs([&] { search.run(); }));
        if (bar.status != browse::RecordSearch::kNotFound || progress.texts < result.items) {
            throw db::AppError(QStringLiteral("Поиск: «%1», %2 текстов на %3 изделий")
                                   .arg(bar.status)
                                   .arg(progress.texts)
                                   .arg(result.items));
        }
        result.walk.bare.add(elapsedMs([&] { bareScan(); }));
    }
    // The stop arrives while pending input is processed halfway through the walk; on a small
    // catalogue, whose whole walk takes one or two such calls, at the first.
    result.stopAfterCalls = std::max(1, calls / runs / 2);
    for (int r = 0; r < runs; ++r) {
        fromStart = true;
        QElapsedTimer sinceStop;
        int callsInRun = 0;
        db::setPendingInputProcessor([&] {
            if (++callsInRun == result.stopAfterCalls) {
                tdm.StopRequested = true;
                sinceStop.start();
            }
        });
        search.run();
        if (bar.status != QStringLiteral("Прервано") || !sinceStop.isValid()) {
            throw db::AppError(QStringLiteral("Остановленный поиск: «%1»").arg(bar.status));
        }
        result.stopMs.add(double(sinceStop.nsecsElapsed()) / 1e6);
    }
    db::setPendingInputProcessor([] { QCoreApplication::processEvents(); });
    Dialogs::install(nullptr);
    return result;
}

// ---------------------------------------------------------------- supplier filter

// The filter state of the main window, which the item filter reads.
struct FilterClient : BenchClient {
    bool on = false;
    int code = 0;
    bool SupplierFilterOn() const override { return on; }
    int FilterSupplierCode() const override { return code; }
};

// The main window's side of the supplier filter: the check box as the user leaves it, and a
// supplier list closed at once with the supplier it shows.
struct BenchFilterHost : browse::SupplierFilterHost {
    explicit BenchFilterHost(FilterClient& c) : client(c) {}
    bool SupplierFilterOn() const override { return client.on; }
    int FilterSupplierCode() const override { return client.code; }
    void setSupplierFilter(bool on, int code) override {
        client.on = on;
        client.code = code;
    }
    bool filterBoxTicked() const override { return ticked; }
    void setFilterBoxTicked(bool t) override { ticked = t; }
    QString filterLabel() const override { return label; }
    void setFilterLabel(const QString& text) override { label = text; }
    void setFilterMenuTicked(bool) override {}
    void showSupplierList() override {}
    FilterClient& client;
    bool ticked = false;
    QString label;
};

struct FilterResults {
    Pair on;
    Pair off;
    qint64 viewItems = 0;      // every group selected
    qint64 supplierItems = 0;  // of the supplier with the most items
};

// g) The supplier filter on (for the supplier with the most items) and off again, every group
// selected, against the bare reads of the same views.
FilterResults measureSupplierFilter(const Catalogue& catalogue, int runs) {
    FilterResults result;
    FilterClient client;
    TDM tdm(client);
    tdm.OpenDataFolder(catalogue.root());
    db::Connection& connection = tdm.db1;
    client.keys = groupKeys(connection, QStringLiteral("kgr < 10000"));
    tdm.tM.close();
    tdm.tM.open();
    result.viewItems = tdm.tM.recordCount();
    const int supplier =
        connection
            .scalar(QStringLiteral("SELECT kpost FROM main WHERE kgr < 10000 GROUP BY kpost "
                                   "ORDER BY count(*) DESC LIMIT 1"))
            .toInt();
    if (!tdm.tPost.locate({QStringLiteral("KPOST")}, {supplier})) {
        throw db::AppError(QStringLiteral("Фильтр: нет поставщика %1").arg(supplier));
    }
    BenchFilterHost host(client);
    BenchProgress progress(tdm);
    browse::SupplierFilter filter(tdm, host, progress);
    const QString ordered = QStringLiteral(" ORDER BY nizd, ifnull(year,0), ifnull(kpost,0)");
    for (int r = 0; r < runs; ++r) {
        host.ticked = true;
        result.on.program.add(elapsedMs([&] { filter.FilterBoxChanged(); }));
        result.supplierItems = tdm.tM.recordCount();
        if (!client.on || client.code != supplier || result.supplierItems == 0) {
            throw db::AppError(QStringLiteral("Фильтр не включился"));
        }
        host.ticked = false;
        result.off.program.add(elapsedMs([&] { filter.FilterBoxChanged(); }));
        if (client.on || tdm.tM.recordCount() != result.viewItems) {
            throw db::AppError(QStringLiteral("Фильтр не снялся"));
        }
        result.on.bare.add(elapsedMs([&] {
            readAll(connection,
                    QStringLiteral("SELECT rowid FROM main WHERE kgr < 10000 AND "
                                   "ifnull(kpost,0) = ?") +
                        ordered,
                    {supplier});
        }));
        result.off.bare.add(elapsedMs([&] {
            readAll(connection,
                    QStringLiteral("SELECT rowid FROM main WHERE kgr < 10000") + ordered);
        }));
    }
    tdm.CloseAll();
    return result;
}

// ---------------------------------------------------------------- group window

// The group window's side of its commands: the count lives in the client, as in the program.
struct BenchGroupHost : groups::GroupHost {
    explicit BenchGroupHost(BenchClient& c) : client(c) {}
    int SelectedGroupCount() const override { return client.selectedCount; }
    void setSelectedGroupCount(int count) override { client.selectedCount = count; }
    void ShowSelectedGroupCount() override {}
    bool GroupsChanged() const override { return changed; }
    void setGroupsChanged(bool value) override { changed = value; }
    BenchClient& client;
    bool changed = false;
};

// Keeps the selection flags of the groups and puts them back at the end.
class SavedSelection {
public:
    explicit SavedSelection(db::Connection& connection) : connection_(connection) {
        connection_.exec(QStringLiteral(
            "CREATE TEMP TABLE bench_saved_sel AS SELECT rowid AS id, sel FROM groups"));
    }
    ~SavedSelection() {
        try {
            connection_.exec(
                QStringLiteral("UPDATE groups SET sel = s.sel FROM temp.bench_saved_sel s "
                               "WHERE groups.rowid = s.id; DROP TABLE temp.bench_saved_sel"));
        } catch (const db::AppError& error) {
            QTextStream(stderr) << "Выбор групп не восстановлен: " << error.message() << "\n";
        }
    }
    SavedSelection(const SavedSelection&) = delete;
    SavedSelection& operator=(const SavedSelection&) = delete;

private:
    db::Connection& connection_;
};

// h) Closing the group window after a change of one group's mark: the key list rebuilt from
// tGr and tM reopened under the new keys, against the bare reads of the group flags and of the
// item rows of the selected groups in view order.
Pair measureGroupClose(const Catalogue& catalogue, int runs,
                       const std::pair<GroupSet, GroupSet>& sets) {
    Pair result;
    BenchClient client;
    TDM tdm(client);
    tdm.OpenDataFolder(catalogue.root());
    db::Connection& connection = tdm.db1;
    const SavedSelection saved(connection);
    QVariantList codes;
    for (int code : sets.first.codes) {
        codes << code;
    }
    db::Statement select = connection.prepare(
        QStringLiteral("UPDATE groups SET sel = (kgr IN (%1))").arg(placeholders(codes.size())));
    select.bindAll(codes);
    select.step();
    BenchGroupHost host(client);
    BenchProgress progress(tdm);
    groups::GroupCommands commands(tdm, host, progress);
    // One group of the other set goes in and out of the selection, run by run.
    const int toggled = sets.second.codes.front();
    const qint64 toggledItems =
        connection.scalar(QStringLiteral("SELECT count(*) FROM main WHERE kgr = ?"), {toggled})
            .toLongLong();
    for (int r = 0; r < runs; ++r) {
        commands.ViewGroups([&] {
            if (!tdm.tGr.locate({QStringLiteral("KGR")}, {toggled})) {
                throw db::AppError(QStringLiteral("Нет группы %1").arg(toggled));
            }
            commands.ACheck();
            result.program.add(elapsedMs([&] { commands.CloseSteps(); }));
        });
        const qint64 expected = sets.first.items + (r % 2 == 0 ? toggledItems : 0);
        if (tdm.tM.recordCount() != expected) {
            throw db::AppError(QStringLiteral("После закрытия окна групп %1 изделий вместо %2")
                                   .arg(tdm.tM.recordCount())
                                   .arg(expected));
        }
        result.bare.add(elapsedMs([&] {
            readAll(connection, QStringLiteral("SELECT kgr, sel FROM groups ORDER BY kgr"));
            readAll(
                connection,
                QStringLiteral("SELECT rowid FROM main WHERE kgr IN (SELECT kgr FROM groups "
                               "WHERE sel = 1) ORDER BY nizd, ifnull(year,0), ifnull(kpost,0)"));
        }));
    }
    return result;
}

// ---------------------------------------------------------------- import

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
            temporary_ = std::make_unique<QTemporaryDir>(
                QDir(QCoreApplication::applicationDirPath()).filePath("tarvix-bench-XXXXXX"));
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

// Keeps the texts of the boxes; shows nothing.
struct ImportDialogs : Dialogs {
    ImportDialogs() { Dialogs::install(this); }
    ~ImportDialogs() override { Dialogs::install(nullptr); }
    void error(const QString& text) override { errors << text; }
    void notice(const QString&) override {}
    bool confirm(const QString&) override { return false; }
    std::optional<QString> input(const QString&, const QString&, const QString&, int) override {
        return std::nullopt;
    }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    int showModal(QWidget*) override { return 0; }
    void beep() override {}
    QStringList errors;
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

// k) Importing a folder of N other items into a folder of N items: the merge and the rebuild of
// the six files, against the bare INSERT ... SELECT of the same rows and VACUUM of the same files.
ImportResults measureImport(const Catalogue& catalogue, const OtherSite& other, int runs) {
    ImportResults result;
    result.items = rowCount(catalogue.data(), QStringLiteral("main"));
    result.components = rowCount(catalogue.data(), QStringLiteral("mainsub"));
    // On the build directory's disk, like the catalogue.
    QTemporaryDir work(
        QDir(QCoreApplication::applicationDirPath()).filePath("tarvix-import-XXXXXX"));
    const QString data = QDir(work.path()).filePath(QStringLiteral("data"));
    for (int r = 0; r < runs; ++r) {
        copyFolder(catalogue.data(), data);
        {
            BenchClient client;
            TDM tdm(client);
            tdm.OpenDataFolder(work.path());
            ImportDialogs dialogs;
            ImportProgress progress(tdm);
            double reopenAt = 0;
            double reopenMs = 0;
            importing::ImportCommand command(tdm, progress, [&] {
                reopenAt = progress.timer.nsecsElapsed() / 1e6;
                reopenMs = elapsedMs([&] { tdm.OpenDataFolder(work.path()); });
            });
            progress.timer.restart();
            if (!command.Start(other.data())) {
                throw db::AppError(QStringLiteral("Импорт не удался: ") +
                                   dialogs.errors.join(QStringLiteral("; ")));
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

qint64 peakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    static const QRegularExpression line(QStringLiteral("VmHWM:\\s*(\\d+)\\s*kB"));
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

int memoryProbe(const QString& root) {
    BenchClient client;
    TDM tdm(client);
    tdm.OpenDataFolder(root);
    out() << peakResidentKb() << "\n";
    return 0;
}

// c) Peak memory of a process that only opened the folder with the data module.
Stats measureMemory(const Catalogue& catalogue, int runs) {
    Stats megabytes;
    for (int r = 0; r < runs; ++r) {
        QProcess probe;
        probe.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--memory-probe"), catalogue.root()});
        if (!probe.waitForFinished(600000) || probe.exitCode() != 0) {
            throw db::AppError(QStringLiteral("Замер памяти не удался: %1")
                                   .arg(QString::fromUtf8(probe.readAllStandardError())));
        }
        megabytes.add(QString::fromLatin1(probe.readAllStandardOutput()).trimmed().toDouble() /
                      1024);
    }
    return megabytes;
}

// ---------------------------------------------------------------- report builds

// The reports and the page layouts are sized by the catalogue: for a million items, a report
// over 100,000 marked items, an inventory of 100,000 rows and a PDF of 1,000 pages.
int reportItemsFor(int items) {
    return std::max(1, items / 10);
}
int pdfPagesFor(int items) {
    return std::max(1, items / 1000);
}

// Answers every question with OK; shows nothing.
struct ConfirmingDialogs : SilentDialogs {
    bool confirm(const QString&) override { return true; }
};

// The main window and the parameters window of a build: report 1 with both options.
struct BenchReportHost : reports::Report1Host {
    void setMainWindowEnabled(bool) override {}
    reports::Report1Options askReport1Options() override { return {true, true}; }
    void setItemGridAttached(bool) override {}
};

// A progress display that lets pending input be processed at every text, as the window does.
struct ReportProgress : ProgressDisplay {
    explicit ReportProgress(TDM& dm) : dm(dm) {}
    void StartProgress(const QString&, bool) override { dm.StopRequested = false; }
    void SetProgressText(const QString&) override { db::processPendingInput(); }
    void EndProgress() override { dm.StopRequested = false; }
    TDM& dm;
};

// The keys of the groups stored as selected, as the group window builds them.
QString storedGroupKeys(db::Connection& connection) {
    return groupKeys(connection, QStringLiteral("sel = 1"));
}

// Selects the groups of both sets and marks the first `marked` of their items by row id, with
// quantities; everything is put back when the object goes.
class ReportSelection {
public:
    ReportSelection(db::Connection& connection, const std::pair<GroupSet, GroupSet>& sets,
                    int marked)
        : connection_(connection), groups_(connection) {
        QVariantList codes;
        for (const GroupSet* set : {&sets.first, &sets.second}) {
            for (int code : set->codes) {
                codes << code;
            }
        }
        db::Statement select =
            connection.prepare(QStringLiteral("UPDATE groups SET sel = (kgr IN (%1))")
                                   .arg(placeholders(codes.size())));
        select.bindAll(codes);
        select.run();
        marks_ = std::make_unique<SavedMarks>(connection);
        connection.exec(QStringLiteral(
            "UPDATE main SET otmet = 0 WHERE kgr IN (SELECT kgr FROM groups WHERE sel = 1)"));
        db::Statement mark = connection.prepare(QStringLiteral(
            "UPDATE main SET otmet = 1, kol = rowid % 1000 WHERE rowid IN (SELECT rowid FROM main "
            "WHERE kgr IN (SELECT kgr FROM groups WHERE sel = 1) ORDER BY rowid LIMIT ?)"));
        mark.bind(1, marked);
        mark.run();
    }

private:
    db::Connection& connection_;
    SavedSelection groups_;
    std::unique_ptr<SavedMarks> marks_;
};

// The bare work of a report 2 build: the work table emptied and the same rows written from the
// same selection by one statement.
qint64 bareReport2(db::Connection& connection) {
    connection.exec(QStringLiteral("DELETE FROM report2"));
    connection.exec(QStringLiteral(
        "INSERT INTO report2 (id, nizd, nv, kold, qty_zl, qty_sr, qty_pl, qty_pd, sum_zl, sum_sr, "
        "sum_pl, sum_pd) SELECT row_number() OVER (ORDER BY nizd, ifnull(year, 0), "
        "ifnull(kpost, 0)), nizd, ifnull(nv, 0), ifnull(kol, 0), ifnull(qty_zl, 0), "
        "ifnull(qty_sr, 0), ifnull(qty_pl, 0), ifnull(qty_pd, 0), "
        "ifnull(nv, 0) * (ifnull(kol, 0) * ifnull(qty_zl, 0)) / 100.0, "
        "ifnull(nv, 0) * (ifnull(kol, 0) * ifnull(qty_sr, 0)) / 100.0, "
        "ifnull(nv, 0) * (ifnull(kol, 0) * ifnull(qty_pl, 0)) / 100.0, "
        "ifnull(nv, 0) * (ifnull(kol, 0) * ifnull(qty_pd, 0)) / 100.0 "
        "FROM main WHERE otmet = 1 AND kgr IN (SELECT kgr FROM groups WHERE sel = 1)"));
    return connection.scalar(QStringLiteral("SELECT count(*) FROM report2")).toLongLong();
}

// The bare work of a report 1 build: the work table emptied and the item rows of the same
// selection written by one statement into Report1.DAT, with its indexes, in group and name
// order, masses as text and the supplier and source names looked up.
qint64 bareReport1(db::Connection& connection) {
    connection.exec(QStringLiteral("DELETE FROM report1"));
    connection.exec(QStringLiteral(
        "INSERT INTO report1 (id, is_group, num, nizd, zl, sr, pl, pl_group, year, nv, npost, "
        "nist, kol) SELECT row_number() OVER w, 0, row_number() OVER w, m.nizd, "
        "substr(printf('%.8f', m.qty_zl), 1, 11), substr(printf('%.8f', m.qty_sr), 1, 11), "
        "substr(printf('%.8f', m.qty_pl), 1, 11), "
        "substr(printf('%.8f', ifnull(m.qty_pd, 0) + ifnull(m.qty_ro, 0) + ifnull(m.qty_ry, 0) "
        "+ ifnull(m.qty_ir, 0)), 1, 11), nullif(m.year, 0), nullif(m.nv, 0), "
        "(SELECT npost FROM post WHERE kpost = m.kpost), "
        "(SELECT nist FROM sources WHERE kist = m.kist), ifnull(m.kold, 0) "
        "FROM main m WHERE m.otmet = 1 AND m.kgr IN (SELECT kgr FROM groups WHERE sel = 1) "
        "WINDOW w AS (ORDER BY m.kgr, m.nizd)"));
    return connection.scalar(QStringLiteral("SELECT count(*) FROM report1")).toLongLong();
}

// Runs one build in a fresh process on the prepared catalogue: prints the resident memory
// before it and the peak during it, in kB.
int reportProbe(const QString& which, const QString& root) {
    BenchClient client;
    TDM tdm(client);
    tdm.OpenDataFolder(root);
    client.keys = storedGroupKeys(tdm.db1);
    tdm.tM.close();
    tdm.tM.open();
    ConfirmingDialogs dialogs;
    Dialogs::install(&dialogs);
    BenchReportHost host;
    ReportProgress progress(tdm);
    QFile status(QStringLiteral("/proc/self/status"));
    const auto field = [&status](const char* name) {
        status.open(QIODevice::ReadOnly);
        const QString text = QString::fromLatin1(status.readAll());
        status.close();
        const QRegularExpression line(QStringLiteral("%1:\\s*(\\d+)\\s*kB").arg(name));
        return line.match(text).captured(1).toLongLong();
    };
    const qint64 idle = field("VmRSS");
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) {
        throw db::AppError(QStringLiteral("Пик памяти не сбрасывается (/proc/self/clear_refs)"));
    }
    reset.close();
    if (which == QLatin1String("1")) {
        reports::Report1Builder(tdm, host, progress).build();
    } else {
        reports::Report2Builder(tdm, host, progress).build();
    }
    out() << idle << " " << field("VmHWM") << "\n";
    Dialogs::install(nullptr);
    return dialogs.boxes == 0 ? 0 : 1;
}

struct BuildResults {
    Pair report2;
    Pair report1;         // against the statement of report 2, as the target is set
    Pair report1OwnRows;  // against the item rows written into Report1.DAT by one statement
    Stats memory2;        // MB above the idle figure
    Stats memory1;
    qint64 rows2 = 0;
    qint64 rows1 = 0;
};

Stats reportMemory(const Catalogue& catalogue, const QString& which, int runs) {
    Stats megabytes;
    for (int r = 0; r < runs; ++r) {
        QProcess probe;
        probe.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--report-probe"), which, catalogue.root()});
        if (!probe.waitForFinished(600000) || probe.exitCode() != 0) {
            throw db::AppError(QStringLiteral("Замер памяти отчета не удался: %1")
                                   .arg(QString::fromUtf8(probe.readAllStandardError())));
        }
        const QStringList figures =
            QString::fromLatin1(probe.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        megabytes.add((figures.value(1).toDouble() - figures.value(0).toDouble()) / 1024);
    }
    return megabytes;
}

// i) and j) The two report builds over `marked` marked items of selected groups, against the
// bare statement that writes the same rows.
BuildResults measureReports(const Catalogue& catalogue, int runs,
                            const std::pair<GroupSet, GroupSet>& sets, int marked) {
    BuildResults result;
    BenchClient client;
    TDM tdm(client);
    tdm.OpenDataFolder(catalogue.root());
    db::Connection& connection = tdm.db1;
    const ReportSelection selection(connection, sets, marked);
    client.keys = storedGroupKeys(connection);
    tdm.tM.close();
    tdm.tM.open();
    ConfirmingDialogs dialogs;
    Dialogs::install(&dialogs);
    BenchReportHost host;
    ReportProgress progress(tdm);
    reports::Report1Builder report1(tdm, host, progress);
    reports::Report2Builder report2(tdm, host, progress);
    const auto count = [&](const char* table) {
        return connection.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong();
    };
    for (int r = 0; r < runs; ++r) {
        result.report2.program.add(elapsedMs([&] { report2.build(); }));
        result.rows2 = count("report2");
        result.report1.program.add(elapsedMs([&] { report1.build(); }));
        result.rows1 = count("report1");
        qint64 bareRows = 0;
        const double bare = elapsedMs([&] { bareRows = bareReport2(connection); });
        result.report2.bare.add(bare);
        result.report1.bare.add(bare);
        result.report1OwnRows.program.add(result.report1.program.values.back());
        qint64 bareItemRows = 0;
        result.report1OwnRows.bare.add(elapsedMs([&] { bareItemRows = bareReport1(connection); }));
        if (bareItemRows != marked) {
            throw db::AppError(QStringLiteral("Отчет 1 без программы: %1 строк").arg(bareItemRows));
        }
        if (bareRows != result.rows2 || result.rows2 != marked || dialogs.boxes != 0) {
            throw db::AppError(QStringLiteral("Отчет 2: %1 строк, без программы %2, сообщений %3")
                                   .arg(result.rows2)
                                   .arg(bareRows)
                                   .arg(dialogs.boxes));
        }
    }
    Dialogs::install(nullptr);
    result.memory2 = reportMemory(catalogue, QStringLiteral("2"), std::min(runs, 3));
    result.memory1 = reportMemory(catalogue, QStringLiteral("1"), std::min(runs, 3));
    return result;
}

// ---------------------------------------------------------------- page reports

// The inventory form's shape: A4 landscape, a title, a two-level heading, twelve cells a row
// with vertical rules, four column sums, a closing rule in the footer (units of 5/18 mm).
QByteArray inventoryTemplate() {
    QJsonArray cells;
    const auto cell = [&](int x, int width, const QString& field, const QJsonValue& frame,
                          const QString& align) {
        cells.append(QJsonObject{{"x", x},
                                 {"y", 0},
                                 {"width", width},
                                 {"height", 16},
                                 {"text", QStringLiteral("[%1]").arg(field)},
                                 {"grow", true},
                                 {"frame", frame},
                                 {"align", align}});
    };
    const QJsonArray leftRight{"left", "right"};
    const QJsonArray right{"right"};
    // The number cell is wider than on the form, so that six-digit numbers keep to one line.
    cell(16, 48, "ID", leftRight, "center");
    cell(64, 220, "NIZD", right, "left");
    cell(284, 40, "KOLD", right, "center");
    cell(380, 40, "NV", leftRight, "center");
    const QStringList metals{"ZL", "SR", "PL", "PD"};
    QJsonArray sums{QJsonObject{{"x", 16},
                                {"y", 0},
                                {"width", 708},
                                {"height", 32},
                                {"text", QStringLiteral("ИТОГО: (в ящике, мешке)")},
                                {"frame", "all"},
                                {"valign", "center"}}};
    for (int i = 0; i < 4; ++i) {
        cell(420 + 76 * i, 76, "QTY_" + metals[i], right, "left");
        cell(724 + 76 * i, 76, "SUM_" + metals[i], right, "left");
        sums.append(QJsonObject{{"x", 724 + 76 * i},
                                {"y", 0},
                                {"width", 76},
                                {"height", 32},
                                {"text", QStringLiteral("[sum(SUM_%1)]").arg(metals[i])},
                                {"frame", "all"},
                                {"valign", "center"}});
    }
    QJsonArray heading;
    const QStringList titles{"№ поз.", "Наименование лома и отходов", "Количество",
                             "Норма",  "Содержание в единице",        "Содержание в позиции"};
    const int xs[] = {16, 64, 284, 380, 420, 724, 1028};
    for (int i = 0; i < titles.size(); ++i) {
        heading.append(QJsonObject{{"x", xs[i]},
                                   {"y", 0},
                                   {"width", xs[i + 1] - xs[i]},
                                   {"height", 96},
                                   {"text", titles[i]},
                                   {"frame", "all"},
                                   {"align", "center"},
                                   {"valign", "center"},
                                   {"font", QJsonObject{{"bold", true}}}});
    }
    const QJsonObject report{
        {"format", "tarvix-report-template"},
        {"version", 1},
        {"unitsPerMm", 3.6},
        {"padding", 2},
        {"page",
         QJsonObject{
             {"paper", "A4"},
             {"orientation", "landscape"},
             {"margins", QJsonObject{{"left", 18}, {"top", 18}, {"right", 18}, {"bottom", 72}}}}},
        {"font", QJsonObject{{"family", "Arial"}, {"size", 10}}},
        {"bands",
         QJsonObject{
             {"reportTitle",
              QJsonObject{
                  {"height", 64},
                  {"objects", QJsonArray{QJsonObject{
                                  {"x", 408},
                                  {"y", 16},
                                  {"width", 304},
                                  {"height", 32},
                                  {"text", QJsonArray{"ОПИСЬ № _________",
                                                      " лома и отходов драгоценных металлов"}},
                                  {"align", "center"},
                                  {"font", QJsonObject{{"bold", true}}}}}}}},
             {"pageHeader", QJsonObject{{"height", 96}, {"objects", heading}}},
             {"masterData", QJsonObject{{"height", 16}, {"objects", cells}}},
             {"reportSummary", QJsonObject{{"height", 128}, {"objects", sums}}},
             {"pageFooter",
              QJsonObject{{"height", 28},
                          {"objects", QJsonArray{
                                          QJsonObject{{"x", 16},
                                                      {"y", 0},
                                                      {"width", 1012},
                                                      {"height", 1},
                                                      {"frame", QJsonArray{"top"}}}}}}}}}};
    return QJsonDocument(report).toJson();
}

// Rows of a report work table: Cyrillic names, quantities, return norms and tiny masses.
std::unique_ptr<print::ListReportData> inventoryRows(int count) {
    auto data = std::make_unique<print::ListReportData>(
        QStringList{"ID", "NIZD", "KOLD", "NV", "QTY_ZL", "QTY_SR", "QTY_PL", "QTY_PD", "SUM_ZL",
                    "SUM_SR", "SUM_PL", "SUM_PD"});
    const QStringList kinds{"Резистор С2-23", "Конденсатор К10-17", "Микросхема К155ЛА3",
                            "Реле РЭС-9", "Разъём СНП-59"};
    for (int i = 0; i < count; ++i) {
        const int quantity = 1 + i % 500;
        std::vector<QVariant> row{i + 1, QStringLiteral("%1 вар. %2").arg(kinds[i % 5]).arg(i),
                                  quantity, i % 7 == 0 ? 0 : 80};
        for (int m = 0; m < 4; ++m) {
            row.push_back(m == 3 && i % 3 ? QVariant() : QVariant(1e-7 * (1 + (i * 7 + m) % 97)));
        }
        for (int m = 0; m < 4; ++m) {
            row.push_back(row[4 + m].isNull() ? QVariant() : row[4 + m].toDouble() * quantity);
        }
        data->addRow(std::move(row));
    }
    return data;
}

struct ReportResults {
    Stats prepareMs;
    Stats firstPageMs;
    Stats megabytes;
    Stats dataMegabytes;  // of the process once the rows are generated, before preparation
    Stats datasetMs;
    int pages = 0;
    Stats pdfMs;
    int pdfPages = 0;
    double pdfMegabytes = 0;
};

int layoutProbe(int rows) {
    const auto data = inventoryRows(rows);
    const qint64 dataKb = peakResidentKb();
    const print::Template layout = print::readTemplate(inventoryTemplate(), "опись");
    const print::PreparedReport report = print::prepareReport(layout, *data);
    out() << peakResidentKb() << " " << dataKb << "\n";
    return 0;
}

// p) Preparing the inventory layout over `rows` rows: the time to the first page of the preview
// and to the last page; peak memory of a process that generates the rows and prepares them.
void measurePreparation(int rows, int runs, ReportResults& results) {
    const auto data = inventoryRows(rows);
    const print::Template layout = print::readTemplate(inventoryTemplate(), "опись");
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        print::PreparedReport report;
        print::ReportPreparer preparer(layout, *data, report);
        while (report.pageCount() == 0 && !preparer.prepareRows(100)) {
        }
        results.firstPageMs.add(double(timer.nsecsElapsed()) / 1e6);
        while (!preparer.prepareRows(1000)) {
        }
        results.prepareMs.add(double(timer.nsecsElapsed()) / 1e6);
        results.pages = report.pageCount();
    }
    for (int r = 0; r < runs; ++r) {
        QProcess probe;
        probe.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--layout-probe"), QString::number(rows)});
        if (!probe.waitForFinished(600000) || probe.exitCode() != 0) {
            throw db::AppError(QStringLiteral("Замер памяти отчёта не удался: %1")
                                   .arg(QString::fromUtf8(probe.readAllStandardError())));
        }
        const QStringList figures = QString::fromLatin1(probe.readAllStandardOutput()).split(' ');
        results.megabytes.add(figures.value(0).toDouble() / 1024);
        results.dataMegabytes.add(figures.value(1).toDouble() / 1024);
    }
}

// p) The same rows written to the report work table Report2.DAT and prepared through the dataset
// that the report window walks, in ID order.
void measureDatasetPreparation(int rows, int runs, ReportResults& results) {
    const QTemporaryDir dir(
        QDir(QCoreApplication::applicationDirPath()).filePath("tarvix-report-XXXXXX"));
    const QString data = QDir(dir.path()).filePath(QStringLiteral("data"));
    catalogue::createDataFolder(data);
    db::Connection connection;
    connection.openPrimary(QDir(data).filePath(QStringLiteral("Main.dat")));
    connection.attach(QDir(data).filePath(QStringLiteral("Report2.DAT")),
                      QStringLiteral("report2"));
    const auto generated = inventoryRows(rows);
    connection.begin();
    {
        db::Statement insert = connection.prepare(QStringLiteral(
            "INSERT INTO report2 (ID, NIZD, KOLD, NV, QTY_ZL, QTY_SR, QTY_PL, QTY_PD, SUM_ZL, "
            "SUM_SR, SUM_PL, SUM_PD) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int row = 0; row < rows; ++row) {
            QVariantList values;
            for (int field = 0; field < 12; ++field) {
                values << generated->value(row, field);
            }
            insert.reset();
            insert.bindAll(values);
            insert.step();
        }
    }
    connection.commit();
    db::Dataset table(connection, catalogue::report2Table(), QStringLiteral("tReport2"));
    table.setIndexFieldNames(QStringLiteral("ID"));
    const print::Template layout = print::readTemplate(inventoryTemplate(), "опись");
    for (int r = 0; r < runs; ++r) {
        results.datasetMs.add(elapsedMs([&] {
            table.close();
            table.open();
            const print::DatasetReportData rowsOfTable(table);
            print::prepareReport(layout, rowsOfTable);
        }));
    }
}

// q) PDF export of `pages` prepared pages of the inventory layout.
void measurePdf(int pages, int runs, ReportResults& results) {
    const print::Template layout = print::readTemplate(inventoryTemplate(), "опись");
    // Enough rows for `pages` pages: rows per page from a first try, then more where short.
    int rows = pages * 30;
    std::unique_ptr<print::ListReportData> data;
    print::PreparedReport report;
    while (report.pageCount() < pages) {
        data = inventoryRows(rows);
        report = print::prepareReport(layout, *data);
        rows += (pages - report.pageCount()) * (rows / report.pageCount()) + 1;
    }
    results.pdfPages = report.pageCount();
    QTemporaryDir dir(QDir(QCoreApplication::applicationDirPath()).filePath("tarvix-pdf-XXXXXX"));
    const QString file = dir.filePath(QStringLiteral("опись.pdf"));
    for (int r = 0; r < runs; ++r) {
        results.pdfMs.add(elapsedMs([&] { print::exportPdf(report, file); }));
    }
    results.pdfMegabytes = double(QFileInfo(file).size()) / (1024 * 1024);
}

// ---------------------------------------------------------------- report

QString cell(double v, int width = 10) {
    return QStringLiteral("%1").arg(v, width, 'f', 1);
}

void printRow(const QString& title, const Stats& s, const QString& target) {
    out() << title.leftJustified(46) << cell(s.min()) << cell(s.median()) << cell(s.max()) << "  "
          << target << "\n";
}

// The ratio of each run's two figures, taken side by side: steadier on a busy machine than the
// ratio of the medians.
void printRatio(const Pair& pair, const QString& target) {
    Stats ratios;
    for (size_t i = 0; i < pair.program.values.size(); ++i) {
        ratios.add(pair.program.values[i] / pair.bare.values[i]);
    }
    out() << QStringLiteral("   отношение (по прогонам)").leftJustified(46)
          << QStringLiteral("%1%2%3")
                 .arg(ratios.min(), 10, 'f', 2)
                 .arg(ratios.median(), 10, 'f', 2)
                 .arg(ratios.max(), 10, 'f', 2)
          << "  " << target << "\n";
}

int benchmark(int items, int runs, const QString& folder, const QString& only, int reportRows) {
    const auto wanted = [&](char section) { return only.isEmpty() || only.contains(section); };
    // The catalogue is generated only for the sections that read it.
    const bool needsCatalogue = only.isEmpty() || only.contains(QRegularExpression("[^pq]"));
    const std::unique_ptr<Catalogue> generated =
        needsCatalogue ? std::make_unique<Catalogue>(items, folder) : nullptr;
    const Catalogue& catalogue = *generated;
    if (needsCatalogue) {
        out() << "Каталог: " << items << " изделий; ";
    }
    out() << "замеры: " << runs << " прогонов на каждый шаг\n";
    out().flush();
    const auto heading = [] {
        out() << QString().leftJustified(46) << QStringLiteral("мин").rightJustified(10)
              << QStringLiteral("медиана").rightJustified(10)
              << QStringLiteral("макс").rightJustified(10) << "  цель\n";
    };
    heading();
    if (wanted('a')) {
        const Pair opening = measureOpening(catalogue, runs);
        printRow(QStringLiteral("a) открытие папки данных (TDM), мс"), opening.program,
                 "≤ 1000 мс");
        printRow(QStringLiteral("   чтения SQLite без программы, мс"), opening.bare, "");
        printRatio(opening, "≤ 2");
    }
    std::pair<GroupSet, GroupSet> sets;
    if (wanted('b') || wanted('h')) {
        const Pair reopen = measureReopen(catalogue, runs, sets);
        out() << "   выбраны группы по " << sets.first.codes.size() << " и "
              << sets.second.codes.size() << " (" << sets.first.items << " и " << sets.second.items
              << " изделий)\n";
        printRow(QStringLiteral("b) смена выбранных групп: tM close+open, мс"), reopen.program,
                 "≤ 150 мс");
        printRow(QStringLiteral("   SELECT rowid ... WHERE kgr IN, мс"), reopen.bare, "");
        printRatio(reopen, "");
    }
    if (wanted('c')) {
        printRow(QStringLiteral("c) пиковая память после открытия, МБ"),
                 measureMemory(catalogue, runs), "≤ 200 МБ");
    }
    if (wanted('d') || wanted('e')) {
        const BulkResults bulk = measureBulk(catalogue, runs);
        out() << "   отметки: в выбранных группах " << bulk.selectedItems
              << " изделий; план запроса: " << bulk.plan.join(QStringLiteral("; ")) << "\n";
        printRow(QStringLiteral("d) «Отметить все» (запрос + tM), мс"), bulk.markAll.program, "");
        printRow(QStringLiteral("   тот же UPDATE без программы, мс"), bulk.markAll.bare, "");
        printRatio(bulk.markAll, "≤ 2");
        printRow(QStringLiteral("   «Снять все» (запрос + tM), мс"), bulk.clearAll.program, "");
        printRow(QStringLiteral("   тот же UPDATE без программы, мс"), bulk.clearAll.bare, "");
        printRatio(bulk.clearAll, "≤ 2");
        printRow(QStringLiteral("   «Обнулить количество» (запрос + tM), мс"), bulk.nullQty.program,
                 "");
        printRow(QStringLiteral("   тот же UPDATE без программы, мс"), bulk.nullQty.bare, "");
        printRatio(bulk.nullQty, "≤ 2");
        out() << "e) остановка «Отметить все» на " << bulk.stopAfterCalls
              << "-м вызове обработки ввода (середина запроса)\n";
        if (bulk.stopMs.values.empty()) {
            out() << "   не измерено: запрос всякий раз кончался раньше остановки\n";
        } else {
            printRow(QStringLiteral("   до отказа запроса, мс"), bulk.abortMs, "");
            printRow(QStringLiteral("   до конца запроса (с откатом), мс"), bulk.stopMs,
                     "< 200 мс");
        }
    }
    if (wanted('f')) {
        const SearchResults search = measureSearch(catalogue, runs);
        out() << "f) поиск без совпадения по " << search.items
              << " изделиям (все группы); остановка на " << search.stopAfterCalls
              << "-м вызове обработки ввода\n";
        printRow(QStringLiteral("   поиск по наименованию, мс"), search.walk.program, "");
        printRow(QStringLiteral("   SELECT nizd FROM main без программы, мс"), search.walk.bare,
                 "");
        printRatio(search.walk, "≤ 3");
        printRow(QStringLiteral("   остановка на середине: до конца поиска, мс"), search.stopMs,
                 "< 200 мс");
    }
    if (wanted('g')) {
        const FilterResults supplierFilter = measureSupplierFilter(catalogue, runs);
        out() << "g) фильтр по поставщику: все группы выбраны (" << supplierFilter.viewItems
              << " изделий), у поставщика " << supplierFilter.supplierItems << "\n";
        printRow(QStringLiteral("   включение (tM close+open, счёт), мс"),
                 supplierFilter.on.program, "≤ 300 мс");
        printRow(QStringLiteral("   SELECT rowid ... WHERE kpost = ?, мс"), supplierFilter.on.bare,
                 "");
        printRow(QStringLiteral("   снятие (tM close+open, счёт), мс"), supplierFilter.off.program,
                 "≤ 300 мс");
        printRow(QStringLiteral("   SELECT rowid ... все группы, мс"), supplierFilter.off.bare, "");
    }
    if (wanted('i') || wanted('j')) {
        if (sets.first.codes.isEmpty()) {
            BenchClient client;
            TDM tdm(client);
            tdm.OpenDataFolder(catalogue.root());
            sets = twoGroupSets(tdm.db1);
        }
        const BuildResults built = measureReports(catalogue, runs, sets, reportItemsFor(items));
        out() << "i) отчет 2 по " << built.rows2 << " отмеченным изделиям выбранных групп\n";
        printRow(QStringLiteral("   «Сформировать» (опись), мс"), built.report2.program, "");
        printRow(QStringLiteral("   DELETE + INSERT ... SELECT без программы, мс"),
                 built.report2.bare, "");
        printRatio(built.report2, "≤ 2");
        printRow(QStringLiteral("   память сверх простоя, МБ"), built.memory2, "≤ 50 МБ");
        out() << "j) отчет 1 с группами и комплектацией: " << built.rows1 << " строк\n";
        printRow(QStringLiteral("   «Сформировать» (перечень), мс"), built.report1.program, "");
        printRatio(built.report1, "≤ 3");
        out() << "   те же строки изделий в Report1.DAT одним INSERT ... SELECT:\n";
        printRow(QStringLiteral("   DELETE + INSERT ... SELECT без программы, мс"),
                 built.report1OwnRows.bare, "");
        printRatio(built.report1OwnRows, "");
        printRow(QStringLiteral("   память сверх простоя, МБ"), built.memory1, "≤ 50 МБ");
    }
    if (wanted('h')) {
        const Pair groupClose = measureGroupClose(catalogue, runs, sets);
        printRow(QStringLiteral("h) закрытие окна групп после изменения, мс"), groupClose.program,
                 "≤ 500 мс");
        printRow(QStringLiteral("   флаги групп и изделия выбранных групп, мс"), groupClose.bare,
                 "");
        printRatio(groupClose, "");
    }
    ReportResults report;
    if (wanted('p')) {
        measurePreparation(reportRows, runs, report);
        out() << "p) подготовка описи: " << reportRows << " строк, " << report.pages
              << " страниц\n";
        printRow(QStringLiteral("   до первой страницы, мс"), report.firstPageMs, "≤ 1000 мс");
        printRow(QStringLiteral("   до последней страницы, мс"), report.prepareMs, "≤ 5000 мс");
        printRow(QStringLiteral("   пиковая память процесса, МБ"), report.megabytes, "≤ 400 МБ");
        printRow(QStringLiteral("   из них до подготовки (строки в памяти), МБ"),
                 report.dataMegabytes, "");
        measureDatasetPreparation(reportRows, runs, report);
        printRow(QStringLiteral("   из Report2.DAT через набор данных, мс"), report.datasetMs,
                 "≤ 5000 мс");
    }
    if (wanted('q')) {
        measurePdf(pdfPagesFor(items), runs, report);
        out() << "q) вывод описи в PDF: " << report.pdfPages << " страниц, файл "
              << QString::number(report.pdfMegabytes, 'f', 1) << " МБ\n";
        printRow(QStringLiteral("   запись PDF, мс"), report.pdfMs, "≤ 10000 мс");
    }
    if (wanted('k')) {
        const OtherSite other(catalogue, items, folder);
        const ImportResults import = measureImport(catalogue, other, runs);
        out() << "k) импорт папки из " << import.items << " других изделий (" << import.components
              << " комплектующих) в папку из " << import.items << " изделий\n";
        printRow(QStringLiteral("   слияние и оптимизация, мс"), import.import.program, "");
        printRow(QStringLiteral("   INSERT ... SELECT и VACUUM без программы, мс"),
                 import.import.bare, "");
        printRatio(import.import, "≤ 3");
        printRow(QStringLiteral("   из них чтение во временные таблицы, мс"), import.readMs, "");
        printRow(QStringLiteral("   из них слияние (одна транзакция), мс"), import.mergeMs, "");
        printRow(QStringLiteral("   из них оптимизация шести таблиц, мс"), import.optimizeMs, "");
        printRow(QStringLiteral("   затем открытие папки (AConnectTest), мс"), import.reopenMs, "");
    }
    out().flush();
    return 0;
}

int usage() {
    QTextStream(stderr)
        << "Использование: tarvix-bench [--items N] [--runs R] [--folder ПАПКА] [--only БУКВЫ]\n"
           "  --items N      число изделий каталога (1000000); по нему же размеры отчетов\n"
           "  --runs R       прогонов на каждый замер (5)\n"
           "  --folder ПАПКА хранить каталог в ПАПКА/demo-N и брать его оттуда\n"
           "  --only БУКВЫ   только замеры с этими буквами, например «bf»\n"
           "  --rows N       строк описи в замере p (десятая часть изделий)\n";
    return 2;
}

int run(const QStringList& args) {
    if (args.size() == 2 && args.front() == QLatin1String("--memory-probe")) {
        return memoryProbe(args.at(1));
    }
    if (args.size() == 3 && args.front() == QLatin1String("--report-probe")) {
        return reportProbe(args.at(1), args.at(2));
    }
    if (args.size() == 2 && args.front() == QLatin1String("--layout-probe")) {
        return layoutProbe(args.at(1).toInt());
    }
    int items = 1000000;
    int runs = 5;
    QString folder;
    QString only;
    int reportRows = -1;  // a tenth of the items unless given
    for (int i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) {
            return usage();
        }
        bool ok = true;
        if (args.at(i) == QLatin1String("--items")) {
            items = args.at(i + 1).toInt(&ok);
            ok = ok && items > 0;
        } else if (args.at(i) == QLatin1String("--runs")) {
            runs = args.at(i + 1).toInt(&ok);
            ok = ok && runs > 0;
        } else if (args.at(i) == QLatin1String("--folder")) {
            folder = args.at(i + 1);
        } else if (args.at(i) == QLatin1String("--only")) {
            only = args.at(i + 1);
        } else if (args.at(i) == QLatin1String("--rows")) {
            reportRows = args.at(i + 1).toInt(&ok);
            ok = ok && reportRows >= 0;
        } else {
            ok = false;
        }
        if (!ok) {
            return usage();
        }
    }
    return benchmark(items, runs, folder, only,
                     reportRows >= 0 ? reportRows : reportItemsFor(items));
}

}  // namespace

int main(int argc, char* argv[]) {
    // The page reports measure text, which needs the font database of a GUI application; no
    // window is shown, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    try {
        return run(app.arguments().mid(1));
    } catch (const db::AppError& error) {
        QTextStream(stderr) << error.message() << "\n";
        return 1;
    }
}
