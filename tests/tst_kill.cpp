// Kill tests: every writing operation runs in a child process that kills itself with SIGKILL
// just before one of the calls that reach the table files (counted by a VFS laid over SQLite's
// own). Afterwards the data folder must open the way the program opens it, every table file
// must pass SQLite's integrity check, the operation's effect must be all or nothing (for a bulk
// command written in slices, whole rows of the slices committed), and the program's start-up
// must open the folder again.

#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <algorithm>
#include <csignal>
#include <set>

#include "app/Application.h"
#include "browse/MarkCommands.h"
#include "browse/MarkSteps.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/PendingInput.h"
#include "demo/DemoCatalogue.h"
#include "groups/GroupCommands.h"
#include "import/ImportCommand.h"
#include "reports/Report1Builder.h"
#include "reports/Report2Builder.h"
#include "support/ChildProcess.h"
#include "support/FaultVfs.h"
#include "support/FixtureFolder.h"
#include "support/FolderState.h"
#include "support/ScriptedDialogs.h"
#include "support/SilentWindows.h"
#include "support/StubClient.h"

namespace {

enum class Operation {
    Mark,
    MarkAll,
    MarkAllInSlices,  // slices of a few pages, so that a kill can fall between two
    ClearAll,
    NullQuantities,
    Quantity,
    GroupToggle,
    SelectAllGroups,
    ClearAllGroups,
    Report1,
    Report2,
    Import,
};

// Runs `operation` on the folder inside `root`, counting the file calls of the operation alone;
// `variant` picks the current item or group of the single-row operations, spread over the
// table. Sends the error boxes shown, a zero byte and the call log.
int runOperation(Operation operation, const QString& root, const QString& source, int variant,
                 int killAt) {
    faultvfs::install();
    db::setPendingInputProcessor([] {});
    ScriptedDialogs dialogs;
    SilentWindows windows;
    TDM dm(windows);
    windows.dm = &dm;
    dm.OpenDataFolder(root);
    browse::MarkCommands marks(dm, windows, windows);
    groups::GroupCommands groupCommands(dm, windows, windows);
    reports::Report1Builder report1(dm, windows, windows);
    reports::Report2Builder report2(dm, windows, windows);
    importing::ImportCommand import(dm, windows, [&] { dm.OpenDataFolder(root); });
    const auto moveTo = [variant](db::Dataset& table) {
        table.first();
        table.moveBy(int(qint64(variant) * 37 % std::max(table.recordCount(), 1)));
    };
    moveTo(dm.tM);
    const auto counted = [&](const std::function<void()>& work) {
        faultvfs::killBefore(killAt);
        faultvfs::startCounting();
        work();
        faultvfs::stopCounting();
    };
    switch (operation) {
        case Operation::Mark:
            counted([&] { marks.ASetOtmet(); });
            break;
        case Operation::MarkAll:
            counted([&] { marks.ASetAllOtmet(); });
            break;
        case Operation::MarkAllInSlices:
            browse::BulkRun::setSliceBytes(4 * 4096);
            counted([&] { marks.ASetAllOtmet(); });
            break;
        case Operation::ClearAll:
            counted([&] { marks.AClearAllOtmet(); });
            break;
        case Operation::NullQuantities:
            counted([&] { marks.ANullQty(); });
            break;
        case Operation::Quantity:
            dialogs.answer(QStringLiteral("4321"));
            counted([&] { marks.ASetQty(); });
            break;
        case Operation::GroupToggle:
            groupCommands.ViewGroups([&] {
                moveTo(dm.tGr);
                counted([&] { groupCommands.ACheck(); });
            });
            break;
        case Operation::SelectAllGroups:
            groupCommands.ViewGroups([&] { counted([&] { groupCommands.ACheckAll(); }); });
            break;
        case Operation::ClearAllGroups:
            groupCommands.ViewGroups([&] { counted([&] { groupCommands.AUncheckAll(); }); });
            break;
        case Operation::Report1:
            dialogs.answer(true);
            counted([&] { report1.build(); });
            break;
        case Operation::Report2:
            dialogs.answer(true);
            counted([&] { report2.build(); });
            break;
        case Operation::Import:
            counted([&] { import.Start(source); });
            break;
    }
    ChildProcess::send(dialogs.texts(QStringLiteral("error")).join(QLatin1Char('\n')).toUtf8() +
                       '\0' + faultvfs::callLog());
    return 0;
}

// The work table a report build writes, or nothing for the other operations.
QString workTable(Operation operation) {
    switch (operation) {
        case Operation::Report1:
            return QStringLiteral("report1");
        case Operation::Report2:
            return QStringLiteral("report2");
        default:
            return QString();
    }
}

// The number of kill points asked for: at least 200; a sanitizer build may be told to take
// fewer by TARVIX_KILL_POINTS, any build to take more.
int wantedPoints() {
    const int asked = qEnvironmentVariableIntValue("TARVIX_KILL_POINTS");
#if defined(__SANITIZE_ADDRESS__)
    return asked > 0 ? asked : 200;
#else
    return std::max(asked, 200);
#endif
}

// The calls to die before, from the log of a whole run: the calls that change the disk, the
// last ones before each journal is deleted (the commits) and, spread evenly between them,
// other calls until `wanted` are taken or none is left.
QList<int> killPoints(const QByteArray& log, int wanted) {
    std::set<int> changing;
    std::set<int> commits;
    for (int i = 0; i < log.size(); ++i) {
        if (faultvfs::changesDisk(log.at(i))) {
            changing.insert(i + 1);
        }
        if (log.at(i) == 'D') {
            for (int j = std::max(1, i - 7); j <= i + 2 && j <= log.size(); ++j) {
                commits.insert(j);
            }
        }
    }
    std::set<int> chosen = commits;
    const std::vector<int> changes(changing.begin(), changing.end());
    for (int n = 0; n < wanted && !changes.empty(); ++n) {
        chosen.insert(changes.at(size_t(qint64(n) * qint64(changes.size()) / wanted)));
    }
    // Halving strides spread the other calls over the whole operation.
    for (int stride = int(log.size()); int(chosen.size()) < wanted && stride >= 1; stride /= 2) {
        for (int p = stride; p <= log.size() && int(chosen.size()) < wanted; p += stride) {
            chosen.insert(p);
        }
    }
    return QList<int>(chosen.begin(), chosen.end());
}

int idOf(const QString& row) {
    return row.section(QLatin1Char('|'), 0, 0).toInt();
}

// Whether a report's work table holds the first rows of the finished report, each row whole
// (none at all counts).
bool isReportPrefix(const QStringList& rows, const QStringList& finished) {
    std::set<int> ids;
    for (const QString& row : rows) {
        if (!finished.contains(row)) {
            return false;
        }
        ids.insert(idOf(row));
    }
    return ids.empty() || (*ids.begin() == 1 && *ids.rbegin() == int(ids.size()));
}

// Why the state after a kill between the slices of a bulk command is not made of whole rows as
// they were before or after, in the item table alone; empty when it is. (That the rows written
// are the first in row-id order is the browse tests' part.)
QString slicesHalfDone(const FolderState& before, const FolderState& after,
                       const FolderState& now) {
    if (now.differences(before) != QStringList{QStringLiteral("main")}) {
        return QStringLiteral("tables other than the item table changed: ") +
               now.differences(before).join(QLatin1Char(','));
    }
    const QStringList rows = now.rows.value(QStringLiteral("main"));
    const QStringList rowsBefore = before.rows.value(QStringLiteral("main"));
    const QStringList rowsAfter = after.rows.value(QStringLiteral("main"));
    if (rows.size() != rowsBefore.size()) {
        return QStringLiteral("the item table holds %1 rows instead of %2")
            .arg(rows.size())
            .arg(rowsBefore.size());
    }
    for (const QString& row : rows) {
        if (!rowsBefore.contains(row) && !rowsAfter.contains(row)) {
            return QStringLiteral("an item row is neither as before nor as after: ") + row;
        }
    }
    return QString();
}

// Why the state after a kill is neither the state before nor after; empty when it is one.
QString halfDone(Operation operation, const FolderState& before, const FolderState& after,
                 const FolderState& now) {
    const QString report = workTable(operation);
    if (report.isEmpty()) {
        if (now.rows == before.rows || now.rows == after.rows) {
            return QString();
        }
        if (operation == Operation::MarkAllInSlices) {
            return slicesHalfDone(before, after, now);
        }
        return QStringLiteral("differs from before in %1 and from after in %2")
            .arg(now.differences(before).join(QLatin1Char(',')),
                 now.differences(after).join(QLatin1Char(',')));
    }
    const QStringList changed = now.differences(before);
    if (!changed.isEmpty() && changed != QStringList{report}) {
        return QStringLiteral("tables other than the work table changed: ") +
               changed.join(QLatin1Char(','));
    }
    // The previous report whole and marked as it was, the new one whole and marked finished,
    // or the new one's first rows marked unfinished.
    const QStringList rows = now.rows.value(report);
    const bool finished = now.finished.value(report);
    if (rows == before.rows.value(report) && finished == before.finished.value(report)) {
        return QString();
    }
    if (rows == after.rows.value(report) && finished) {
        return QString();
    }
    if (!isReportPrefix(rows, after.rows.value(report))) {
        return QStringLiteral("the work table holds rows that are not the report's first rows");
    }
    if (finished) {
        return QStringLiteral("%1 of the report's %2 rows are marked finished")
            .arg(rows.size())
            .arg(after.rows.value(report).size());
    }
    return QString();
}

// The opening sequence of the program (what start-up runs as AConnectTest) on `root`; every
// `kFullStartEvery`-th time the whole start-up with its windows. Empty when the folder opened.
constexpr int kFullStartEvery = 25;

QString openingFailure(const QString& root, int time) {
    if (time % kFullStartEvery == 0) {
        ScriptedDialogs dialogs;
        Application program(root, QStringLiteral("TFormMain-kill-%1").arg(getpid()));
        return program.start() ? QString() : dialogs.texts(QStringLiteral("error")).join('\n');
    }
    StubClient client;
    TDM dm(client);
    try {
        dm.OpenDataFolder(root);
        dm.CloseAll();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    }
    return QString();
}

constexpr int kGroups = 12;
constexpr int kVariants = 12;

// Groups, suppliers, kits and marked items of a small generated catalogue, with a report of
// the last run in both work tables.
void fillCatalogue(const FixtureFolder& folder, quint32 seed, int items) {
    demo::DemoOptions options;
    options.items = items;
    options.seed = seed;
    options.groups = kGroups;
    options.suppliers = 12;
    options.selectedItemShare = 0.5;
    demo::fillDemoCatalogue(folder.data(), options);
    folder.exec({QStringLiteral("INSERT INTO report1 (id, nizd) VALUES (1, 'прежний отчет')"),
                 QStringLiteral("INSERT INTO report2 (id, nizd) VALUES (1, 'прежняя опись')")});
}

struct Run {
    ChildProcess::Ending ending;
    QString errors;
    QByteArray log;
};

Run runInChild(Operation operation, const QString& root, const QString& source, int variant,
               int killAt) {
    ChildProcess child([&] { return runOperation(operation, root, source, variant, killAt); });
    const QByteArray output = child.receiveAll();
    const qsizetype split = output.indexOf('\0');
    return Run{child.wait(), QString::fromUtf8(output.left(split)),
               split < 0 ? output : output.mid(split + 1)};
}

// What the kills of one variant of an operation covered.
struct Outcome {
    int calls = 0;
    int changes = 0;
    int points = 0;
};

// Runs the operation once whole to learn its calls and its result, then once per point killed
// there, each time on a fresh copy of `pristine`; checks each folder left behind.
Outcome killEverywhere(Operation operation, const FixtureFolder& pristine, const QString& source,
                       int variant, int wanted) {
    Outcome outcome;
    const FolderState before = FolderState::read(pristine.data());
    [&] { QVERIFY2(before.sound(), qPrintable(before.problems.join('\n'))); }();
    QTemporaryDir whole;
    copyFolder(pristine.data(), QDir(whole.path()).filePath("data"));
    const Run learned = runInChild(operation, whole.path(), source, variant, 0);
    const FolderState after = FolderState::read(QDir(whole.path()).filePath("data"));
    [&] {
        QCOMPARE(learned.ending.exitCode, 0);
        QCOMPARE(learned.errors, QString());
        QVERIFY2(after.sound(), qPrintable(after.problems.join('\n')));
        QVERIFY2(after.rows != before.rows, "the operation changed nothing");
    }();
    if (QTest::currentTestFailed()) {
        return outcome;
    }
    outcome.calls = int(learned.log.size());
    outcome.changes = int(std::count_if(learned.log.begin(), learned.log.end(),
                                        [](char c) { return faultvfs::changesDisk(c); }));
    int leftBefore = 0;
    int leftAfter = 0;
    int leftBetween = 0;
    int leftUnfinished = 0;
    for (const int point : killPoints(learned.log, wanted)) {
        QTemporaryDir root;
        const QString data = QDir(root.path()).filePath("data");
        copyFolder(pristine.data(), data);
        const Run killed = runInChild(operation, root.path(), source, variant, point);
        const QString where = QStringLiteral("variant %1, point %2 of %3")
                                  .arg(variant)
                                  .arg(point)
                                  .arg(learned.log.size());
        const FolderState now = FolderState::read(data);
        const QString half = halfDone(operation, before, after, now);
        const QString failure = openingFailure(root.path(), outcome.points);
        [&] {
            QVERIFY2(killed.ending.killedBySignal && killed.ending.signal == SIGKILL,
                     qPrintable(where + ": the child was not killed there"));
            QVERIFY2(now.sound(), qPrintable(where + ": " + now.problems.join('\n')));
            QVERIFY2(half.isEmpty(), qPrintable(where + ": " + half));
            QVERIFY2(failure.isEmpty(), qPrintable(where + ": " + failure));
        }();
        if (QTest::currentTestFailed()) {
            return outcome;
        }
        leftBefore += now.rows == before.rows ? 1 : 0;
        leftAfter += now.rows == after.rows ? 1 : 0;
        leftBetween += now.rows != before.rows && now.rows != after.rows ? 1 : 0;
        const QString report = workTable(operation);
        leftUnfinished += !report.isEmpty() && !now.finished.value(report) ? 1 : 0;
        ++outcome.points;
    }
    // Kills before the commit leave the state before, kills after it the state after, kills
    // between slices something of both; a report build killed between its emptying and its
    // last rows leaves its table unfinished.
    [&] {
        QVERIFY(leftBefore > 0);
        QVERIFY(leftAfter > 0);
        QVERIFY(before.finished == after.finished);
        if (!workTable(operation).isEmpty()) {
            QVERIFY(leftUnfinished > 0);
        }
        if (operation == Operation::MarkAllInSlices) {
            QVERIFY(leftBetween > 0);
        }
    }();
    return outcome;
}

}  // namespace

Q_DECLARE_METATYPE(Operation)

class TestKill : public QObject {
    Q_OBJECT
private slots:
    void pointsCoverEveryDiskChange();
    void journalLeftByAKillIsRolledBack();
    void killedAnywhereLeavesBeforeOrAfter_data();
    void killedAnywhereLeavesBeforeOrAfter();
};

void TestKill::pointsCoverEveryDiskChange() {
    // 'D' deletes a journal: the commit. Every disk change is a point, and the commit's
    // neighbours too.
    const QByteArray log("rrlOwwSwsDuffrr");
    const QList<int> points = killPoints(log, 3);
    for (const int change : {4, 5, 6, 7, 8, 9, 10}) {
        QVERIFY2(points.contains(change), qPrintable(QString::number(change)));
    }
    QVERIFY(points.size() >= 3);
    // With more wanted than disk changes, other calls fill up to the number wanted.
    QCOMPARE(killPoints(log, 12).size(), 12);
    QCOMPARE(killPoints(log, 100).size(), log.size());
}

void TestKill::journalLeftByAKillIsRolledBack() {
    // Killed just before its journal is deleted, mark all has written the item file whole but
    // not committed: the journal is hot.
    FixtureFolder pristine;
    fillCatalogue(pristine, 1, 300);
    const FolderState before = FolderState::read(pristine.data());
    QTemporaryDir whole;
    copyFolder(pristine.data(), QDir(whole.path()).filePath("data"));
    const Run learned = runInChild(Operation::MarkAll, whole.path(), QString(), 0, 0);
    const int commit = int(learned.log.indexOf('D')) + 1;
    QVERIFY(commit > 0);
    QTemporaryDir root;
    const QString data = QDir(root.path()).filePath("data");
    copyFolder(pristine.data(), data);
    QCOMPARE(runInChild(Operation::MarkAll, root.path(), QString(), 0, commit).ending.signal,
             SIGKILL);
    const QString journal = QDir(data).filePath("Main.dat-journal");
    QVERIFY(QFileInfo::exists(journal));

    // The data tool only reads: it names the unfinished change and leaves the journal alone.
    const QStringList problems = catalogue::checkDataFolder(data);
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().contains(QStringLiteral("незавершённое изменение после сбоя")),
             qPrintable(problems.first()));
    QVERIFY(QFileInfo::exists(journal));

    // The program's opening rolls the change back.
    const FolderState now = FolderState::read(data);
    QVERIFY(now.sound());
    QCOMPARE(now.rows, before.rows);
    QVERIFY(!QFileInfo::exists(journal));
    QCOMPARE(catalogue::checkDataFolder(data), QStringList());
}

void TestKill::killedAnywhereLeavesBeforeOrAfter_data() {
    QTest::addColumn<Operation>("operation");
    QTest::newRow("single mark") << Operation::Mark;
    QTest::newRow("mark all") << Operation::MarkAll;
    QTest::newRow("mark all, in slices") << Operation::MarkAllInSlices;
    QTest::newRow("clear all marks") << Operation::ClearAll;
    QTest::newRow("zero all quantities") << Operation::NullQuantities;
    QTest::newRow("quantity entry") << Operation::Quantity;
    QTest::newRow("group toggle") << Operation::GroupToggle;
    QTest::newRow("select all groups") << Operation::SelectAllGroups;
    QTest::newRow("clear all groups") << Operation::ClearAllGroups;
    QTest::newRow("report 1, grouped, with kits") << Operation::Report1;
    QTest::newRow("report 2") << Operation::Report2;
    QTest::newRow("import with optimisation") << Operation::Import;
}

void TestKill::killedAnywhereLeavesBeforeOrAfter() {
    QFETCH(Operation, operation);
    FixtureFolder source;
    fillCatalogue(source, 2, 200);
    const int wanted = wantedPoints();
    int calls = 0;
    int changes = 0;
    int killed = 0;
    int runs = 0;
    // An operation of fewer calls than points wanted runs again in variants: another current
    // item or group, and one group's selection flipped beforehand.
    for (int variant = 0; killed < wanted && variant < kVariants; ++variant) {
        FixtureFolder pristine;
        fillCatalogue(pristine, 1, 300);
        if (variant > 0) {
            pristine.exec(QStringLiteral("UPDATE groups SET sel = 1 - ifnull(sel, 0) WHERE kgr = "
                                         "(SELECT kgr FROM groups ORDER BY kgr LIMIT 1 OFFSET %1)")
                              .arg((variant - 1) % kGroups));
        }
        const Outcome outcome =
            killEverywhere(operation, pristine, source.data(), variant, wanted - killed);
        if (QTest::currentTestFailed()) {
            return;
        }
        calls += outcome.calls;
        changes += outcome.changes;
        killed += outcome.points;
        ++runs;
    }
    qInfo("%s: %d variant(s), %d file calls, %d of them change the disk; killed at %d points",
          QTest::currentDataTag(), runs, calls, changes, killed);
    QVERIFY(killed >= wanted);
}

QTEST_MAIN(TestKill)
#include "tst_kill.moc"
