// Tests of the group selection window: its commands and counts on the data module, the empty
// group table, the refused post, the closing steps, the title sorting with its marker, and the
// window itself as the main window opens it, with its tool bar, grid keys and status panels.

#include <QHeaderView>
#include <QMenuBar>
#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/Application.h"
#include "app/TFormMain.h"
#include "app/TProgress.h"
#include "catalogue/DataModuleClient.h"
#include "catalogue/TDM.h"
#include "db/Error.h"
#include "dbui/Navigator.h"
#include "groups/GroupCommands.h"
#include "groups/GroupHost.h"
#include "groups/TFormGroups.h"
#include "seams/ProgressDisplay.h"
#include "support/Find.h"
#include "support/FixtureFolder.h"
#include "support/ScriptedDialogs.h"
#include "widgets/Icons.h"

using groups::GroupCommands;

namespace {

// Group 7 selected, 12 not, 345 with an empty flag, 10000 selected but without a key; items of
// 7, 12 and 10000.
const QStringList kCatalogue{
    QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (7, 'Реле', 1), (12, 'Диоды', 0), "
                   "(345, 'Конденсаторы', NULL), (10000, 'Большой код', 1)"),
    QStringLiteral("INSERT INTO main (nizd, kgr, year, otmet) VALUES "
                   "('Реле РЭС-9', 7, 1990, 1), ('Реле РЭС-10', 7, 1991, 0), "
                   "('Диод Д9', 12, 1980, 1), ('Большое изделие', 10000, 2000, 1)"),
};

// The windows as the data module and the group commands see them; progress calls and count
// showings recorded in order.
class FakeWindows : public DataModuleClient, public groups::GroupHost, public ProgressDisplay {
public:
    // The starting key fits the fixture: group 7 is selected and its code has four characters when
    // padded with zeros. The data module reads the key for its item filter, so a fresh Scene shows
    // the two items of group 7.
    QString keys = QStringLiteral("0007");
    bool keysFail = false;  // reading the keys fails, and with it the item filter
    // Minus one is a count no table can give, so a test that finds 0 or 2 here knows that the data
    // module really wrote the value. The same holds for marked below.
    int selected = -1;
    bool changed = false;
    int marked = -1;
    QString recordCountText;
    QString positionText;
    QStringList calls;

    // DataModuleClient
    QString SelectedGroupKeys() const override {
        // The exception leaves through whichever call asked for the keys, so a test can make the
        // opening of the item table fail without touching the database.
        if (keysFail) {
            throw db::AppError(QStringLiteral("Ключи групп недоступны"));
        }
        return keys;
    }
    void setSelectedGroupKeys(const QString& value) override { keys = value; }
    void setSelectedGroupCount(int count) override { selected = count; }
    // The entry carries the count held at the moment of showing, not only the fact of the call. A
    // showing that came before the new count was set would be recorded with the old number and
    // fail the comparison.
    void ShowSelectedGroupCount() override { calls << QStringLiteral("show %1").arg(selected); }
    void setGroupPositionText(const QString& text) override { positionText = text; }
    bool SupplierFilterOn() const override { return false; }
    int FilterSupplierCode() const override { return 0; }
    void setMarkedCount(int count) override { marked = count; }
    void ShowMarkedCount() override {}
    void setRecordCountText(const QString& text) override { recordCountText = text; }
    void SelectStartSearchField() override {}
    void RefreshItemCursor() override {}

    // GroupHost
    int SelectedGroupCount() const override { return selected; }
    bool GroupsChanged() const override { return changed; }
    void setGroupsChanged(bool value) override { changed = value; }

    // ProgressDisplay
    void StartProgress(const QString& text, bool stopEnabled) override {
        // Caption and stop choice go into one entry, so a single string comparison covers both, as
        // in "start Ждите... no stop".
        calls << QStringLiteral("start %1 %2").arg(text, stopEnabled ? "stop" : "no stop");
    }
    void SetProgressText(const QString& text) override {
        // The percentages of the statement are left out: their number depends on the engine.
        if (!text.startsWith(GroupCommands::kProgressCaption)) {
            calls << QStringLiteral("text ") + text;
        }
    }
    void EndProgress() override { calls << QStringLiteral("end"); }
};

// The data module on a fixture folder, opened, with the group table open at its first record.
struct Scene {
    // The members are built in this order and destroyed in reverse. The data module keeps working
    // with the windows it was given and the commands with the data module, so each must be
    // declared after what it uses, and the folder stays until the database on it has gone.
    FixtureFolder folder;
    ScriptedDialogs dialogs;
    FakeWindows windows;
    TDM dm{windows};
    // The fake is passed twice because it plays two parts here, the group host and the progress
    // display; the data module above takes it in a third part, as its client.
    GroupCommands commands{dm, windows, windows};

    // The rows are written before the folder is opened, so the first opening already sees them. An
    // empty list leaves the group table without records.
    explicit Scene(const QStringList& sql = kCatalogue) {
        folder.exec(sql);
        dm.OpenDataFolder(folder.root());
        dm.tGr.open();
        dm.tGr.first();
        dm.tGr.enableControls();
        // Opening the tables may already have recorded showings. They are dropped so that a test
        // compares only what its own commands caused; the values set during opening, such as the
        // selected count of 2, remain.
        windows.calls.clear();
    }
    // "code=flag" of every group by code, "-" for an empty flag, read from the file.
    QString stored() {
        // Reading through SQL bypasses the record buffer of tGr, so the result proves what was
        // stored and not what the grid would show. The inner query fixes the order before the
        // codes are joined. The untouched fixture gives "7=1 12=0 345=- 10000=1".
        return dm.db1
            .scalar(QStringLiteral("SELECT group_concat(kgr || '=' || ifnull(sel, '-'), ' ') "
                                   "FROM (SELECT kgr, sel FROM groups ORDER BY kgr)"))
            .toString();
    }
    // QVERIFY returns only from this helper: a code that is not found marks the test as failed,
    // but the calling test runs on with the former current group.
    void moveTo(int code) { QVERIFY(dm.tGr.locate({QStringLiteral("KGR")}, {code})); }
    void refuseUpdates() {
        // A temporary trigger belongs to this connection and is not written to the fixture file.
        // It fires for each row about to be updated, so it refuses a single toggle as well as the
        // statement for all groups. ABORT undoes the statement but does not end a surrounding
        // transaction, which is why refusedStatement also asks whether one is still open.
        dm.db1.exec(
            QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON groups.groups "
                           "BEGIN SELECT RAISE(ABORT, 'изменение запрещено'); END"));
    }
    // The message the SQLite layer gives for a refused update of the groups.
    QString refusal() {
        // Provokes the refusal itself and hands back its text, so the tests can compare messages
        // without spelling out the engine's wording. It must follow refuseUpdates(): without the
        // trigger the update would go through and select group 12.
        try {
            dm.db1.exec(QStringLiteral("UPDATE groups SET sel = 1 WHERE kgr = 12"));
        } catch (const db::DbError& error) {
            return error.message();
        }
        // Reached only when the update was not refused; refusedToggle checks for this empty result
        // before it relies on the message.
        return QString();
    }
};

// Scripted dialogs whose modal showing shows the window, runs the test's steps while it is up
// and then closes it as the user would.
class ModalDialogs : public ScriptedDialogs {
public:
    std::function<void(QWidget*)> whileShown;
    int showModal(QWidget* window) override {
        // The scripted answer is supplied before the base class is called, and the base call keeps
        // the "modal" entry in the log. No event loop is entered: the window is shown, the steps
        // run at once, and the call returns when they are done.
        answer(0);
        ScriptedDialogs::showModal(window);
        window->show();
        if (whileShown) {
            whileShown(window);
        }
        // The steps may have closed the window themselves, as keysButtonsAndPanels does with its
        // AClose button. Closing only a visible window keeps it from being closed a second time.
        if (window->isVisible()) {
            window->close();
        }
        return 0;
    }
};

// The process number keeps test runs going on side by side apart, and the counter does the same
// for the programs started one after another within a run. In process 4321 the second call returns
// a key ending in "-4321-2".
QString uniqueKey() {
    static int counter = 0;
    return QStringLiteral("TFormGroups-window-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

// The program started on the fixture catalogue, its main window shown.
class Started {
public:
    Started() {
        // The catalogue has to be in the folder before the program starts on it, because the later
        // checks expect the fixture's groups and items from the first showing on.
        folder.exec(kCatalogue);
        program = std::make_unique<Application>(folder.root(), uniqueKey());
        QVERIFY(program->start());
        main = program->formMain();
        window = program->formGroups();
        main->show();
    }
    // Runs `steps` while the group window is shown by the main window's AViewGroups.
    void whileOpen(const std::function<void(TFormGroups&)>& steps) {
        // The trigger returns only after the steps have run and the window has closed, so a test
        // can check the results right after this call. The steps get the typed group window
        // instead of the plain widget handed to the dialogs.
        dialogs.whileShown = [this, steps](QWidget*) { steps(*window); };
        child<QAction>(*main, "AViewGroups")->trigger();
        // Without this reset, another modal window shown later in the test would run the old steps
        // again.
        dialogs.whileShown = nullptr;
    }
    // The dialogs and the folder are declared before the program and so outlive it; the program is
    // destroyed while its files and its scripted dialogs still exist. The two pointers at the end
    // are taken from the program and are not owned here.
    ModalDialogs dialogs;
    FixtureFolder folder;
    std::unique_ptr<Application> program;
    TFormMain* main = nullptr;
    TFormGroups* window = nullptr;
};

QImage pictureOf(const QIcon& icon) {
    // QIcon has no comparison of its own, so icons are compared by their pixels. The fixed size
    // and the pixel ratio of 1.0 make both sides render alike whatever the scaling of the screen.
    return icon.pixmap(QSize(16, 16), 1.0).toImage();
}

}  // namespace

// Each test builds its own Scene or Started, so none depends on what another left in the tables.
// The tests up to sortByTitle call the commands directly against the fake windows; the four after
// it go through the real program and its widgets. A function ending in _data feeds the rows to the
// test of the same name.
class TestGroups : public QObject {
    Q_OBJECT

private slots:
    // ------------------------------------------------------------ commands on the data module
    void toggleTwiceRestores_data() {
        // The start is "7=1 12=0 345=- 10000=1" with a count of 2. Each row differs from it in the
        // toggled group alone: taking away group 7 leaves 1, adding group 12 or 345 gives 3.
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("afterFirst");  // the stored flags after one toggle
        QTest::addColumn<int>("countAfterFirst");
        QTest::newRow("selected group") << 7 << "7=0 12=0 345=- 10000=1" << 1;
        QTest::newRow("unselected group") << 12 << "7=1 12=1 345=- 10000=1" << 3;
        // An empty flag reads as not selected and comes back as a stored "not selected".
        QTest::newRow("group without a flag") << 345 << "7=1 12=0 345=1 10000=1" << 3;
    }
    void toggleTwiceRestores() {
        QFETCH(int, group);
        QFETCH(QString, afterFirst);
        QFETCH(int, countAfterFirst);
        Scene scene;
        // Opening the table has already counted the groups: 7 and 10000 are selected, while the
        // empty flag of 345 does not count.
        QCOMPARE(scene.windows.selected, 2);
        scene.moveTo(group);
        scene.commands.ACheck();
        QCOMPARE(scene.stored(), afterFirst);
        QCOMPARE(scene.windows.selected, countAfterFirst);
        QVERIFY(scene.windows.changed);
        // Cleared by hand so that the second toggle has to set it again; otherwise the check below
        // would pass on the mark of the first.
        scene.windows.changed = false;
        scene.commands.ACheck();
        // The flags in the file are not compared after the second toggle, because group 345 ends
        // with a stored 0 and not with the empty flag it started from. The count does return in
        // all three rows.
        QCOMPARE(scene.windows.selected, 2);
        QVERIFY(scene.windows.changed);
        QCOMPARE(scene.dm.tGr.value(QStringLiteral("KGR")).toInt(), group);
        // One showing per toggle and nothing else: a single toggle starts no progress.
        QCOMPARE(scene.windows.calls, (QStringList{QStringLiteral("show %1").arg(countAfterFirst),
                                                   QStringLiteral("show 2")}));
        QVERIFY(scene.dialogs.log().isEmpty());
    }

    void allGroups_data() {
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<int>("count");
        // The statements have no condition, so group 345 gets a real flag in both rows and the
        // empty value is gone afterwards, also when clearing. The texts are compared exactly,
        // leading space included.
        QTest::newRow("select all") << true << " update groups set sel = true "
                                    << "7=1 12=1 345=1 10000=1" << 4;
        QTest::newRow("clear all") << false << " update groups set sel = false "
                                   << "7=0 12=0 345=0 10000=0" << 0;
    }
    void allGroups() {
        QFETCH(bool, select);
        QFETCH(QString, statement);
        QFETCH(QString, flags);
        QFETCH(int, count);
        Scene scene;
        // Starting from the third group makes the later check for record 1 meaningful; from the
        // first group it would pass even if the command did not move.
        scene.moveTo(345);
        QSignalSpy resets(&scene.dm.tGr, &db::Dataset::viewReset);
        select ? scene.commands.ACheckAll() : scene.commands.AUncheckAll();
        QCOMPARE(GroupCommands::allGroupsStatement(select), statement);
        // The query object is left holding the count, which shows that the counting ran after the
        // last other use of qryTemp in the command.
        QCOMPARE(scene.dm.qryTemp.sql(), QStringLiteral(" select count(kgr) from groups where "
                                                        "sel = true "));
        QCOMPARE(scene.dm.QueryProgressCaption, QStringLiteral("Обработано "));
        QCOMPARE(scene.stored(), flags);
        QCOMPARE(scene.windows.selected, count);
        QVERIFY(scene.windows.changed);
        // The grid is back at the first group, redrawn once after the reopening.
        QCOMPARE(scene.dm.tGr.recNo(), 1);
        QCOMPARE(resets.count(), 1);
        QVERIFY(!scene.dm.tGr.controlsDisabled());
        // The order matters here: the progress starts before the statement, and both showings of
        // the count come before it ends. Both already carry the new number, so selecting all gives
        // "show 4" twice and no "show 2" in between.
        QCOMPARE(scene.windows.calls,
                 (QStringList{"start Выполнение запроса... no stop",
                              "text Обновление информации...", QStringLiteral("show %1").arg(count),
                              QStringLiteral("show %1").arg(count), "end"}));
        // Once more on a table where every flag is already so: the command runs all the same.
        scene.windows.changed = false;
        select ? scene.commands.ACheckAll() : scene.commands.AUncheckAll();
        QCOMPARE(scene.windows.selected, count);
        QVERIFY(scene.windows.changed);
    }

    void emptyGroupTable() {
        // With no rows the opening still counts and sets 0, which the check on the selected count
        // tells apart from the untouched -1.
        Scene scene(QStringList{});
        QCOMPARE(scene.dm.tGr.recordCount(), 0);
        scene.commands.ACheck();
        QVERIFY(scene.windows.calls.isEmpty());
        QCOMPARE(scene.windows.selected, 0);
        QVERIFY(!scene.windows.changed);
        QVERIFY(scene.dialogs.log().isEmpty());
        // Browse state shows that the command left neither an edit nor a new record open on the
        // empty table.
        QCOMPARE(scene.dm.tGr.state(), db::Dataset::State::Browse);
        // The closed table (between showings) is no current group either.
        scene.dm.tGr.close();
        scene.commands.ACheck();
        QVERIFY(scene.dialogs.log().isEmpty());
        QVERIFY(!scene.windows.changed);
    }

    void refusedToggle() {
        Scene scene;
        scene.refuseUpdates();
        scene.moveTo(12);
        scene.commands.ACheck();
        // Taken after the command, from the same trigger and the same database layer, so both
        // texts have one source.
        const QString message = scene.refusal();
        QVERIFY(!message.isEmpty());
        QCOMPARE(scene.dialogs.texts(QStringLiteral("error")), QStringList{message});
        // The failed post must not leave the record in edit: the table is browsing again and shows
        // the old flag, in line with the file. Count and change mark stay as they were too, so
        // closing the window would find nothing to do.
        QCOMPARE(scene.dm.tGr.state(), db::Dataset::State::Browse);
        QCOMPARE(scene.dm.tGr.value(QStringLiteral("SEL")).toInt(), 0);
        QCOMPARE(scene.stored(), QStringLiteral("7=1 12=0 345=- 10000=1"));
        QCOMPARE(scene.windows.selected, 2);
        QVERIFY(!scene.windows.changed);
        QVERIFY(scene.windows.calls.isEmpty());
    }

    void refusedStatement_data() {
        QTest::addColumn<bool>("select");
        QTest::newRow("select all") << true;
        QTest::newRow("clear all") << false;
    }
    void refusedStatement() {
        QFETCH(bool, select);
        Scene scene;
        scene.refuseUpdates();
        scene.moveTo(12);
        select ? scene.commands.ACheckAll() : scene.commands.AUncheckAll();
        QCOMPARE(scene.dialogs.texts(QStringLiteral("error")), QStringList{scene.refusal()});
        // The progress ended and nothing stays suspended; the rest of the steps did not run.
        QCOMPARE(scene.windows.calls, (QStringList{"start Выполнение запроса... no stop", "end"}));
        QVERIFY(!scene.dm.tGr.controlsDisabled());
        // Group 12 is still current, whereas a command that succeeds goes back to the first group.
        QCOMPARE(scene.dm.tGr.value(QStringLiteral("KGR")).toInt(), 12);
        QCOMPARE(scene.stored(), QStringLiteral("7=1 12=0 345=- 10000=1"));
        QCOMPARE(scene.windows.selected, 2);
        QVERIFY(!scene.windows.changed);
        QVERIFY(!scene.dm.db1.inTransaction());
    }

    // ------------------------------------------------------------ closing steps
    void closingAfterAChange_data() {
        // Items follow the keys, marks follow the flags. With 12 added, groups 7, 12 and 10000 are
        // selected: keys exist for 7 and 12, giving 2 + 1 = 3 items, and each of the three groups
        // has one marked item, giving 3.
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("marked");
        // The marked items are counted in every selected group, group 10000 included.
        QTest::newRow("group added") << 12 << "0007,0012" << 3 << 3;
        // Only group 10000 remains selected. It has no key, so no item is shown, yet its one
        // marked item is still counted.
        QTest::newRow("group removed") << 7 << "" << 0 << 1;
        // Group 10000 has no key of four characters: the view stays as it was.
        QTest::newRow("group without a key") << 10000 << "0007" << 2 << 1;
    }
    void closingAfterAChange() {
        QFETCH(int, group);
        QFETCH(QString, keys);
        QFETCH(int, items);
        QFETCH(int, marked);
        Scene scene;
        QCOMPARE(scene.dm.tM.recordCount(), 2);
        scene.moveTo(group);
        scene.commands.ACheck();
        // The toggle has recorded its own showing of the count; dropping it leaves only the calls
        // of the closing steps.
        scene.windows.calls.clear();
        QSignalSpy itemResets(&scene.dm.tM, &db::Dataset::viewReset);
        scene.commands.CloseSteps();
        QCOMPARE(scene.windows.keys, keys);
        QCOMPARE(scene.dm.tM.recordCount(), items);
        QCOMPARE(scene.windows.marked, marked);
        QCOMPARE(scene.windows.recordCountText, QStringLiteral("Всего:  %1").arg(items));
        // Closing and reopening the item table reaches the grid as one redraw, because its
        // controls are suspended meanwhile and released at the end.
        QCOMPARE(itemResets.count(), 1);
        QVERIFY(!scene.dm.tM.controlsDisabled());
        QCOMPARE(scene.windows.calls, (QStringList{"start Ждите... no stop", "end"}));
        QVERIFY(scene.dialogs.log().isEmpty());
    }

    void closingTwiceToggledRebuilds() {
        Scene scene;
        scene.moveTo(12);
        scene.commands.ACheck();
        scene.commands.ACheck();
        // A value the flags can never produce, so finding "0007" afterwards proves that the keys
        // were built anew. Toggling group 12 from 0 to 1 and back leaves the selection as it was;
        // the change mark records that a toggle took place, not that the result differs.
        scene.windows.keys = QStringLiteral("stale");
        QSignalSpy itemResets(&scene.dm.tM, &db::Dataset::viewReset);
        scene.commands.CloseSteps();
        QCOMPARE(scene.windows.keys, QStringLiteral("0007"));
        QCOMPARE(itemResets.count(), 1);
    }

    void closingWithoutAChange() {
        Scene scene;
        // The second record is made current so that a jump back to the first would be noticed.
        scene.dm.tM.setRecNo(2);
        QSignalSpy itemResets(&scene.dm.tM, &db::Dataset::viewReset);
        QSignalSpy itemClosings(&scene.dm.tM, &db::Dataset::closed);
        scene.windows.keys = QStringLiteral("0007,0012");  // would show Диод Д9 once reopened
        scene.commands.CloseSteps();
        QCOMPARE(scene.windows.keys, QStringLiteral("0007,0012"));
        // With the change mark unset the closing steps do nothing at all: the item table is not
        // even closed, and no progress is started.
        QCOMPARE(itemClosings.count(), 0);
        QCOMPARE(itemResets.count(), 0);
        QCOMPARE(scene.dm.tM.recNo(), 2);
        QCOMPARE(scene.dm.tM.recordCount(), 2);
        QVERIFY(scene.windows.calls.isEmpty());
    }

    void closingFailureEndsTheProgress() {
        Scene scene;
        scene.moveTo(12);
        scene.commands.ACheck();
        scene.windows.calls.clear();
        // The item filter fails while the item table opens again.
        scene.windows.keysFail = true;
        scene.commands.CloseSteps();
        scene.windows.keysFail = false;
        QCOMPARE(scene.dialogs.texts(QStringLiteral("error")),
                 QStringList{QStringLiteral("Ключи групп недоступны")});
        // The progress ends and the grid is released although the reopening threw; without either,
        // the user would be left with a hanging progress or a frozen grid.
        QCOMPARE(scene.windows.calls, (QStringList{"start Ждите... no stop", "end"}));
        QVERIFY(!scene.dm.tM.controlsDisabled());
        // The new keys were already set when the item table failed to open, and they are not taken
        // back.
        QCOMPARE(scene.windows.keys, QStringLiteral("0007,0012"));
    }

    // ------------------------------------------------------------ title sorting
    void sortByTitle_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("ordering");
        QTest::addColumn<QString>("order");  // the codes in view order
        // By name the order follows the Cyrillic letters Б, Д, К, Р.
        QTest::newRow("name") << "NGR"
                              << "NGR"
                              << "10000 12 345 7";
        // SQLite sorts an empty value before any number, so 345 comes first, then 12 with 0.
        // Groups 7 and 10000 share the flag 1 and are expected in code order.
        QTest::newRow("flag") << "SEL"
                              << "SEL"
                              << "345 12 7 10000";
        QTest::newRow("code") << "KGR"
                              << "KGR"
                              << "7 12 345 10000";
        // The item count cannot be sorted by: the request leaves the ordering alone, and KGR is
        // simply what the table opened with. The lower-case row shows that this exception is
        // recognised in any letter case.
        QTest::newRow("item count") << "QTY_REC"
                                    << "KGR"
                                    << "7 12 345 10000";
        QTest::newRow("item count, lower case") << "qty_rec"
                                                << "KGR"
                                                << "7 12 345 10000";
    }
    void sortByTitle() {
        QFETCH(QString, field);
        QFETCH(QString, ordering);
        QFETCH(QString, order);
        Scene scene;
        scene.moveTo(345);
        scene.commands.SortByTitle(field);
        QCOMPARE(scene.dm.tGr.indexFieldNames(), ordering);
        // The current group stays current.
        QCOMPARE(scene.dm.tGr.value(QStringLiteral("KGR")).toInt(), 345);
        QStringList codes;
        for (scene.dm.tGr.first(); !scene.dm.tGr.eof(); scene.dm.tGr.next()) {
            codes << scene.dm.tGr.value(QStringLiteral("KGR")).toString();
        }
        QCOMPARE(codes.join(QLatin1Char(' ')), order);
        // Exactly one column carries the marker. In the item count rows that is KGR, the ordering
        // really in force, and not the title that was asked for.
        for (const QString& column : QStringList{"SEL", "KGR", "NGR", "QTY_REC"}) {
            QCOMPARE(scene.commands.showsSortMarker(column), column == ordering);
        }
        // The marker asks for the name exactly as the ordering holds it.
        QVERIFY(!scene.commands.showsSortMarker(ordering.toLower()));
        QVERIFY(scene.dialogs.log().isEmpty());
        QCOMPARE(scene.windows.selected, 2);
    }

    // ------------------------------------------------------------ the window
    void mainWindowOpensTheWindow() {
        Started s;
        TFormMain& main = *s.main;
        QCOMPARE(child<QToolBar>(main, "toolBar")->actions().value(0),
                 child<QAction>(main, "AViewGroups"));
        QCOMPARE(child<QAction>(main, "AViewGroups")->text(), QStringLiteral("Выбор групп"));
        QCOMPARE(child<QAction>(main, "AViewGroups")->toolTip(),
                 QStringLiteral("Выбор групп объектов учета"));
        QCOMPARE(pictureOf(child<QAction>(main, "AViewGroups")->icon()), pictureOf(commandIcon(1)));
        // Index 1 is the second menu of the menu bar; the group command has to be its first entry,
        // set off by a separator.
        const QList<QAction*> actions = main.menuBar()->actions().value(1)->menu()->actions();
        QCOMPARE(actions.value(0), child<QAction>(main, "AViewGroups"));
        QVERIFY(actions.value(1)->isSeparator());

        TFormGroups& w = *s.window;
        TDM& dm = *s.program->dm();
        // Raised by hand so that the check inside the steps proves that opening the window clears
        // it; left alone, it could be false from the start.
        w.setGroupsChanged(true);
        // Checks inside the steps can fail only if the steps run. This flag, read after the window
        // has closed, shows that they did and that the window was visible then.
        bool shown = false;
        s.whileOpen([&](TFormGroups& window) {
            shown = window.isVisible();
            QVERIFY(dm.tGr.isOpen());
            QCOMPARE(dm.tGr.recNo(), 1);
            QVERIFY(!dm.tGr.controlsDisabled());
            QVERIFY(!window.GroupsChanged());
            QCOMPARE(window.windowTitle(), QStringLiteral("Выбор групп объектов учета"));
            QCOMPARE(child<dbui::DatasetGrid>(window, "gridGroups")->model()->rowCount(), 4);
            QCOMPARE(child<QLabel>(window, "panelPosition")->text(),
                     QStringLiteral("Запись: 1 из 4"));
            QCOMPARE(child<QLabel>(window, "panelSelected")->text(),
                     QStringLiteral("Помечено записей: 2"));
            QCOMPARE(child<QLabel>(window, "panelStatus")->text(),
                     QStringLiteral("Пометьте группы для работы"));
        });
        QVERIFY(shown);
        QVERIFY(!w.isVisible());
        QVERIFY(!dm.tGr.isOpen());
        // The single entry also rules out any error message during opening and closing.
        QCOMPARE(s.dialogs.log(), QStringList{QStringLiteral("modal")});
        QVERIFY(main.isEnabled());
    }

    void toolBarGridAndTitles() {
        Started s;
        TFormGroups& w = *s.window;
        const struct {
            QAction* action;
            const char* caption;
            int icon;
        } buttons[] = {{child<QAction>(w, "ACheck"), "Отметить/снять", 31},
                       {child<QAction>(w, "ACheckAll"), "Отметить все", 32},
                       {child<QAction>(w, "AUncheckAll"), "Снять все отметки", 30},
                       {child<QAction>(w, "AClose"), "Вернуться", 36}};
        QStringList captions;
        for (QAction* action : child<QToolBar>(w, "toolBar")->actions()) {
            // Separators become "|", so one list comparison covers the buttons, their order and
            // the place of the gap.
            captions << (action->isSeparator() ? QStringLiteral("|") : action->text());
        }
        QCOMPARE(captions, (QStringList{"Отметить/снять", "Отметить все", "Снять все отметки", "|",
                                        "Вернуться"}));
        for (const auto& button : buttons) {
            QCOMPARE(button.action->text(), QString::fromUtf8(button.caption));
            QCOMPARE(pictureOf(button.action->icon()), pictureOf(commandIcon(button.icon)));
            QCOMPARE(child<QToolBar>(w, "toolBar")->widgetForAction(button.action)->size(),
                     QSize(120, 40));
        }
        // The titles are read before the window is opened. The same model object is read again
        // inside the steps below, where it must deliver the rows of the opened table.
        QAbstractItemModel& model = *child<dbui::DatasetGrid>(w, "gridGroups")->model();
        QStringList titles;
        for (int c = 0; c < model.columnCount(); ++c) {
            titles << model.headerData(c, Qt::Horizontal).toString();
        }
        QCOMPARE(titles, (QStringList{"Выбрать?", "Код\nгруппы", "Наименование\nгруппы",
                                      "Кол-во\nизделий"}));
        auto* navigator = w.findChild<dbui::Navigator*>(QStringLiteral("navigatorGroups"));
        QVERIFY(navigator);
        QCOMPARE(navigator->button(dbui::Navigator::First)->toolTip(),
                 QStringLiteral("Перейти на первую запись"));
        // The window is not shown yet, so isVisible() would be false for every button.
        // isVisibleTo() asks whether the button would appear together with the navigator.
        QVERIFY(navigator->button(dbui::Navigator::Last)->isVisibleTo(navigator));
        QVERIFY(!navigator->button(dbui::Navigator::SetBookmark)->isVisibleTo(navigator));

        TDM& dm = *s.program->dm();
        s.whileOpen([&](TFormGroups& window) {
            auto* m = child<dbui::DatasetGrid>(window, "gridGroups")->datasetModel();
            // Before any click the marker stands on the code column, matching the order in which
            // the table opens.
            QVERIFY(!m->titlePicture(QStringLiteral("KGR")).isNull());
            QVERIFY(m->titlePicture(QStringLiteral("NGR")).isNull());
            QCOMPARE(model.index(0, 3).data().toString(), QStringLiteral("2"));  // group 7's items
            QCOMPARE(model.index(2, 3).data().toString(), QStringLiteral("0"));  // 345 has none
            QHeaderView* header =
                child<dbui::DatasetGrid>(window, "gridGroups")->horizontalHeader();
            const auto clickTitle = [&](int column) {
                // The position counts from the visible part of the header, so the click lands five
                // pixels inside the column even when the header is scrolled. Columns 2 and 3 are
                // the name and the item count.
                QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                  QPoint(header->sectionViewportPosition(column) + 5, 5));
            };
            clickTitle(2);
            QCOMPARE(dm.tGr.indexFieldNames(), QStringLiteral("NGR"));
            QVERIFY(!m->titlePicture(QStringLiteral("NGR")).isNull());
            QVERIFY(m->titlePicture(QStringLiteral("KGR")).isNull());
            QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("Большой код"));
            clickTitle(3);  // the item count: nothing changes
            QCOMPARE(dm.tGr.indexFieldNames(), QStringLiteral("NGR"));
            QVERIFY(!m->titlePicture(QStringLiteral("NGR")).isNull());
            QVERIFY(m->titlePicture(QStringLiteral("QTY_REC")).isNull());
        });
        // The order stays with the group table for the next showing.
        s.whileOpen([&](TFormGroups& window) {
            QCOMPARE(child<dbui::DatasetGrid>(window, "gridGroups")
                         ->model()
                         ->index(0, 2)
                         .data()
                         .toString(),
                     QStringLiteral("Большой код"));
            QVERIFY(!child<dbui::DatasetGrid>(window, "gridGroups")
                         ->datasetModel()
                         ->titlePicture(QStringLiteral("NGR"))
                         .isNull());
        });
    }

    void searchStrip() {
        Started s;
        TFormGroups& w = *s.window;
        QComboBox* cbFindField = child<QComboBox>(w, "cbFindField");
        QCOMPARE(cbFindField->count(), 2);
        QCOMPARE(cbFindField->itemText(0), QStringLiteral("Код"));
        QCOMPARE(cbFindField->itemText(1), QStringLiteral("Наименование"));
        QCOMPARE(cbFindField->currentIndex(), 0);
        QVERIFY(!cbFindField->isEditable());
        QCOMPARE(child<QPushButton>(w, "btnFindDo")->text(), QStringLiteral("Найти"));
        // The search begins in its starting state; the caption of the button and this state change
        // together in the steps that follow.
        QVERIFY(w.SearchFromStart());
        TDM& dm = *s.program->dm();
        s.whileOpen([&](TFormGroups& window) {
            // The first entry, the code, is the search field here, so 345 is found as the third
            // record in code order.
            child<QLineEdit>(window, "edFindText")->setText(QStringLiteral("345"));
            QTest::mouseClick(child<QPushButton>(window, "btnFindDo"), Qt::LeftButton);
            QCOMPARE(dm.tGr.value(QStringLiteral("KGR")).toInt(), 345);
            QCOMPARE(child<QLabel>(window, "panelStatus")->text(), QStringLiteral("Найдено"));
            QCOMPARE(child<QLabel>(window, "panelPosition")->text(),
                     QStringLiteral("Запись: 3 из 4"));
            QCOMPARE(child<QPushButton>(window, "btnFindDo")->text(),
                     QStringLiteral("Найти далее"));
            // Picking the entry shown again keeps the place; another entry starts over.
            emit child<QComboBox>(window, "cbFindField")->activated(0);
            QCOMPARE(child<QPushButton>(window, "btnFindDo")->text(),
                     QStringLiteral("Найти далее"));
            QVERIFY(!window.SearchFromStart());
            // Setting the index in code changes the entry but does not send activated, which Qt
            // keeps for choices by the user. Both lines are needed to act out a real pick.
            child<QComboBox>(window, "cbFindField")->setCurrentIndex(1);
            emit child<QComboBox>(window, "cbFindField")->activated(1);
            QCOMPARE(child<QPushButton>(window, "btnFindDo")->text(), QStringLiteral("Найти"));
            QVERIFY(window.SearchFromStart());
        });
        QVERIFY(s.dialogs.texts(QStringLiteral("error")).isEmpty());
    }

    void keysButtonsAndPanels() {
        Started s;
        TDM& dm = *s.program->dm();
        TFormMain& main = *s.main;
        QLabel* paneRecordCount = child<QLabel>(main, "paneRecordCount");
        QCOMPARE(paneRecordCount->text(), QStringLiteral("Всего:  2"));
        s.whileOpen([&](TFormGroups& w) {
            child<dbui::DatasetGrid>(w, "gridGroups")->setFocus();
            // From the first record the key leads to group 12, and Shift+Space then toggles it: 7,
            // 10000 and 12 make 3.
            QTest::keyClick(child<dbui::DatasetGrid>(w, "gridGroups"), Qt::Key_Down);
            QCOMPARE(child<QLabel>(w, "panelPosition")->text(), QStringLiteral("Запись: 2 из 4"));
            QTest::keyClick(child<dbui::DatasetGrid>(w, "gridGroups"), Qt::Key_Space,
                            Qt::ShiftModifier);  // group 12 selected
            QCOMPARE(child<QLabel>(w, "panelSelected")->text(),
                     QStringLiteral("Помечено записей: 3"));
            QVERIFY(w.GroupsChanged());
            // Row 2 in code order is group 345. The click and the double-click together must
            // toggle it exactly once, taking the count from 3 to 4; a toggle on the plain click as
            // well would bring it back to 3.
            const QRect cell =
                child<dbui::DatasetGrid>(w, "gridGroups")
                    ->visualRect(child<dbui::DatasetGrid>(w, "gridGroups")->model()->index(2, 1));
            // A window system sends the first click of a double-click as a click of its own.
            QTest::mouseClick(child<dbui::DatasetGrid>(w, "gridGroups")->viewport(), Qt::LeftButton,
                              {}, cell.center());
            QTest::mouseDClick(child<dbui::DatasetGrid>(w, "gridGroups")->viewport(),
                               Qt::LeftButton, {}, cell.center());
            QCOMPARE(dm.tGr.value(QStringLiteral("KGR")).toInt(), 345);
            QCOMPARE(child<QLabel>(w, "panelSelected")->text(),
                     QStringLiteral("Помечено записей: 4"));
            // The button itself is clicked and not the action triggered, so the path through the
            // tool bar is tested too. It takes group 345 out again and leaves 7, 12 and 10000
            // selected.
            QTest::mouseClick(
                child<QToolBar>(w, "toolBar")->widgetForAction(child<QAction>(w, "ACheck")),
                Qt::LeftButton);
            QCOMPARE(child<QLabel>(w, "panelSelected")->text(),
                     QStringLiteral("Помечено записей: 3"));
            // The main grid follows only once the window has closed.
            QCOMPARE(paneRecordCount->text(), QStringLiteral("Всего:  2"));
            QTest::mouseClick(
                child<QToolBar>(w, "toolBar")->widgetForAction(child<QAction>(w, "AClose")),
                Qt::LeftButton);
            // The click has closed the window, so the scripted dialogs find it hidden and leave it
            // alone.
            QVERIFY(!w.isVisible());
        });
        QCOMPARE(s.window->SelectedGroupKeys(), QStringLiteral("0007,0012"));
        // Two items of group 7 and one of group 12 are shown. The marked count is also 3 but made
        // up differently: one item each from 7, 12 and 10000, the last of which the grid does not
        // show.
        QCOMPARE(paneRecordCount->text(), QStringLiteral("Всего:  3"));
        QCOMPARE(child<QLabel>(main, "paneMarked")->text(), QStringLiteral("Отмечено: 3"));
        QVERIFY(!s.program->progress()->isRunning());
        QVERIFY(!s.program->progress()->isVisible());

        // Clearing every group leaves the main grid empty.
        s.whileOpen([&](TFormGroups& w) {
            QTest::mouseClick(
                child<QToolBar>(w, "toolBar")->widgetForAction(child<QAction>(w, "AUncheckAll")),
                Qt::LeftButton);
            QCOMPARE(child<QLabel>(w, "panelSelected")->text(),
                     QStringLiteral("Помечено записей: 0"));
            // The command for all groups goes back to the first record, which the position panel
            // has to follow.
            QCOMPARE(child<QLabel>(w, "panelPosition")->text(), QStringLiteral("Запись: 1 из 4"));
            QVERIFY(!s.program->progress()->isVisible());
        });
        QCOMPARE(s.window->SelectedGroupKeys(), QString());
        // Having no group selected means no items, not a grid without a filter.
        QCOMPARE(paneRecordCount->text(), QStringLiteral("Всего:  0"));
        QVERIFY(s.dialogs.texts(QStringLiteral("error")).isEmpty());
    }
};

// Supplies main() with the application object that the widgets need. The moc output is included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestGroups)
#include "tst_groups.moc"
