// Tests of the mark and quantity commands on the data module: the toggle, marking and clearing
// the selected groups, the quantity entry with what a user may type, zeroing the quantities,
// the stop of a bulk statement, the failure paths, and the undo and redo of each command.

#include <QSignalSpy>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "browse/MarkCommands.h"
#include "browse/MarkHost.h"
#include "browse/MarkSteps.h"
#include "catalogue/DataModuleClient.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "catalogue/TextRoutines.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/PendingInput.h"
#include "db/Statement.h"
#include "seams/ProgressDisplay.h"
#include "support/FixtureFolder.h"
#include "support/PendingInputScope.h"
#include "support/ScriptedDialogs.h"

using browse::MarkCommands;

namespace {

// The main window and the progress window as the data module and the commands see them: one
// MarkedCount for both, and every call recorded in order.
class FakeWindows : public DataModuleClient, public browse::MarkHost, public ProgressDisplay {
public:
    // Neither pointer is owned. TDM takes these windows in its constructor, so dm cannot be known
    // when they are made; the constructor of Scene fills both in afterwards. StartProgress and
    // EndProgress dereference them with no null check, so a command may run only after that.
    TDM* dm = nullptr;
    const ScriptedDialogs* dialogs = nullptr;
    QString keys;
    bool supplierOn = false;
    int supplierCode = 0;
    // Holds -1 until the data module first reports a count, so a count that was never set cannot
    // pass for a real 0.
    int marked = -1;
    bool windowEnabled = true;
    bool progressShown = false;
    int errorsAtEnd = -1;  // error boxes already shown when the progress ended
    QString recordCountText;
    QStringList calls;
    QStringList progressTexts;
    // Runs inside SetProgressText, that is, in the middle of the command that reports progress.
    // The stop tests set StopRequested from here, as a press of the button during a running
    // statement would.
    std::function<void(const QString&)> onProgressText;
    // Runs when the main window is enabled again, after the command's work but before a question
    // that follows it is answered. SliceStopper takes its snapshot at this moment.
    std::function<void()> onEnabled;

    // DataModuleClient
    QString SelectedGroupKeys() const override { return keys; }
    void setSelectedGroupKeys(const QString& value) override { keys = value; }
    void setSelectedGroupCount(int) override {}
    void ShowSelectedGroupCount() override {}
    void setGroupPositionText(const QString&) override {}
    bool SupplierFilterOn() const override { return supplierOn; }
    int FilterSupplierCode() const override { return supplierCode; }
    // Stores the count without an entry in calls. Only ShowMarkedCount writes one, with the value
    // held at that moment, so "show 5" in the log proves that the count was set to 5 before it was
    // shown.
    void setMarkedCount(int count) override { marked = count; }
    void ShowMarkedCount() override { calls << QStringLiteral("show %1").arg(marked); }
    void setRecordCountText(const QString& text) override { recordCountText = text; }
    void SelectStartSearchField() override {}
    void RefreshItemCursor() override {}

    // MarkHost
    int MarkedCount() const override { return marked; }
    // The flag and the log entry are set before the hook runs, so a hook that looks at either sees
    // the window as already enabled.
    void setMainWindowEnabled(bool enabled) override {
        windowEnabled = enabled;
        calls << (enabled ? QStringLiteral("enable") : QStringLiteral("disable"));
        if (enabled && onEnabled) {
            onEnabled();
        }
    }

    // ProgressDisplay, clearing the flag as the progress window does
    void StartProgress(const QString& text, bool stopEnabled) override {
        // The flag is cleared at both ends of the progress. A stop left from an earlier command
        // therefore cannot end the next one, and a stop must be pressed after StartProgress to
        // have an effect. The tests that check StopRequested is false after a stopped command rely
        // on the second clearing, in EndProgress.
        dm->StopRequested = false;
        progressShown = true;
        // The log keeps both the text and whether the stop button was offered, so comparing with
        // kStart also checks that the bulk commands can be stopped.
        calls << QStringLiteral("start %1 %2").arg(text, stopEnabled ? "stop" : "no stop");
    }
    void SetProgressText(const QString& text) override {
        progressTexts << text;
        // The text is stored before the hook runs, so a hook may clear or replace itself without
        // losing the entry.
        if (onProgressText) {
            onProgressText(text);
        }
    }
    void EndProgress() override {
        dm->StopRequested = false;
        progressShown = false;
        // Counting the error boxes here fixes the order of two things that separate logs could not
        // show: bulkFailure expects 1, which means the box appeared while the progress was still
        // up.
        errorsAtEnd = int(dialogs->texts(QStringLiteral("error")).size());
        calls << QStringLiteral("end");
    }
};

// Groups 7, 12 and 10000 selected, 50 not; items with marks and quantities set and empty.
// In view, by name: Диод Д18, Диод Д9, Реле РЭС-10, Реле РЭС-9.
const QStringList kCatalogue{
    QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (7, 'Реле', 1), (12, 'Диоды', 1), "
                   "(10000, 'Большой код', 1), (50, 'Невыбранная', 0)"),
    QStringLiteral("INSERT INTO post (kpost, npost) VALUES (3, 'Завод'), (12, 'Светлана'), "
                   "(40, 'Без изделий')"),
    QStringLiteral("INSERT INTO main (nizd, kgr, year, kpost, otmet, kol) VALUES "
                   "('Реле РЭС-9', 7, 1990, 12, 1, 3),"
                   "('Реле РЭС-10', 7, 1991, 3, 0, NULL),"
                   "('Диод Д9', 12, NULL, NULL, NULL, NULL),"
                   "('Диод Д18', 12, 1980, 12, 0, 5),"
                   "('Большое изделие', 10000, 2000, 12, NULL, 7),"
                   "('Невыбранное', 50, 2000, 12, 0, 9)"),
};

// The data module on a fixture folder with the commands bound to fake windows.
struct Scene {
    // The order of these members matters. They are built from top to bottom, so dm gets windows
    // that exist and marks gets a dm that exists; they are destroyed in reverse, so nothing
    // outlives what it refers to. The windows object is passed to marks twice, once for each of
    // two interfaces it plays.
    FixtureFolder folder;
    ScriptedDialogs dialogs;
    FakeWindows windows;
    TDM dm{windows};
    MarkCommands marks{dm, windows, windows};

    // Fills the fixture files before the data module opens them; open() is a separate step so that
    // a test can still change the files in between, as storageRefusesNegativeQuantity does. The
    // two pointers of the fake windows are set here, when the objects they point to exist.
    explicit Scene(const QStringList& sql = kCatalogue) {
        windows.dm = &dm;
        windows.dialogs = &dialogs;
        folder.exec(sql);
    }
    void open(bool supplierOn = false, int supplier = 0) {
        // The filter is set before the folder is opened, because the data module asks the windows
        // for it while it builds the view of the items.
        windows.supplierOn = supplierOn;
        windows.supplierCode = supplier;
        dm.OpenDataFolder(folder.root());
        // Opening makes calls of its own. Clearing the two logs lets a test compare them with
        // exactly what its command did; the marked count and the record count text stay, as they
        // are the starting state.
        windows.calls.clear();
        windows.progressTexts.clear();
    }
    // "name=value" of every item by name, "-" for an empty value, read from the file.
    QString stored(const QString& column) {
        // The inner ORDER BY gives group_concat its order, and ifnull keeps an empty value
        // visible, since joining NULL would drop the whole item from the result. For the
        // quantities the text holds "Диод Д18=5; Диод Д9=-". It is read by a query of its own and
        // not through tM, so rows the item table has cached cannot hide a change that was not
        // stored.
        return dm.db1
            .scalar(QStringLiteral("SELECT group_concat(nizd || '=' || ifnull(%1, '-'), '; ') "
                                   "FROM (SELECT nizd, %1 FROM main ORDER BY nizd)")
                        .arg(column))
            .toString();
    }
    int count(const QString& condition) {
        // The condition is pasted into the statement as it stands, and it counts over the whole
        // table, selected groups or not.
        return dm.db1.scalar(QStringLiteral("SELECT count(*) FROM main WHERE ") + condition)
            .toInt();
    }
    // A QVERIFY in a helper returns from the helper alone. If the item is not found the test is
    // marked as failed, but the caller goes on with whatever row is current.
    void moveTo(const QString& name) { QVERIFY(dm.tM.locate({QStringLiteral("NIZD")}, {name})); }
    // The marks and quantities of every row, as the undo must bring them back.
    QString state() {
        // Both columns in one string let a single comparison prove that a command for marks left
        // the quantities alone and the other way round. An empty value and a stored 0 differ here,
        // as "-" and "0".
        return stored(QStringLiteral("otmet")) + QStringLiteral(" | ") +
               stored(QStringLiteral("kol"));
    }
    // The marked items of the selected groups, as the status bar counts them.
    int markedInSelection() {
        // The supplier filter plays no part: a marked item of a selected group counts even when
        // the view hides it. Tests compare this recount with the number the windows were given,
        // which the commands may have kept in step without counting again.
        return count(QStringLiteral("otmet = 1 AND kgr IN (SELECT kgr FROM groups WHERE sel)"));
    }
    // The tables that hold the rows of the bulk steps for their undo.
    int recordTables() {
        // Temporary tables belong to the connection, so the question has to go through db1;
        // another connection to the same files would see none of them.
        return dm.db1
            .scalar(QStringLiteral(
                "SELECT count(*) FROM temp.sqlite_master WHERE type = 'table' AND name LIKE "
                "'mark_undo_%'"))
            .toInt();
    }
    // Makes Main.dat again, rows kept, as the layout was when a quantity could be negative.
    void makeItemsFileOfOlderLayout() const {
        // Has to run before open(), since it drops and makes the table through a connection of its
        // own. The definition is a copy, so clearing the flag here leaves the layout used by the
        // rest of the program as it is.
        db::TableDef older = catalogue::mainTable();
        for (db::FieldDef& field : older.fields) {
            field.nonNegative = false;
        }
        db::Connection c;
        c.openPrimary(folder.file(older.fileName));
        // The rows wait in a temporary table while main is dropped and created again. It
        // disappears with this connection, so nothing of it stays in the folder.
        c.exec(QStringLiteral("CREATE TEMP TABLE kept AS SELECT * FROM main"));
        c.exec(QStringLiteral("DROP TABLE main"));
        for (const QString& sql : db::createStatements(older)) {
            c.exec(sql);
        }
        // SELECT * without column names works because the older layout differs in its checks
        // alone: the columns and their order are the same in both tables.
        c.exec(QStringLiteral("INSERT INTO main SELECT * FROM temp.kept"));
    }
};

// The three commands that work on the selected groups as a whole. A test gets one as a value in
// its data table and hands it to run(), so the same checks cover all three.
enum class Bulk { MarkAll, ClearAll, NullQty };

// Calls the public command, not the functions behind it, so the progress, the disabled window and
// the error handling are part of what is tested.
void run(MarkCommands& marks, Bulk command) {
    switch (command) {
        case Bulk::MarkAll:
            marks.ASetAllOtmet();
            break;
        case Bulk::ClearAll:
            marks.AClearAllOtmet();
            break;
        case Bulk::NullQty:
            marks.ANullQty();
            break;
    }
}

// The first log entry of a bulk command, in the form StartProgress records: the text, then "stop"
// because the stop button is enabled.
const QString kStart = QStringLiteral("start Идет обработка данных... stop");

// A command that the history records: a bulk command, or a change of the item `item` (for the
// quantity, `typed` is the answer to the question, null for Cancel).
enum class Change { MarkAll, ClearAll, NullQty, Toggle, Quantity };

// For the three bulk changes item and typed stay empty; a toggle uses item alone. An empty item is
// also how undoRestores tells a bulk step from a change of one item.
struct Step {
    Change change;
    QString item;
    QVariant typed;
};

// Plays one recorded command through the same entry points a user reaches. The two changes of a
// single item act on the current row, so they move there first; the bulk commands need no
// position.
void make(Scene& scene, const Step& step) {
    switch (step.change) {
        case Change::MarkAll:
            scene.marks.ASetAllOtmet();
            return;
        case Change::ClearAll:
            scene.marks.AClearAllOtmet();
            return;
        case Change::NullQty:
            scene.marks.ANullQty();
            return;
        case Change::Toggle:
            scene.moveTo(step.item);
            scene.marks.ASetOtmet();
            return;
        case Change::Quantity:
            scene.moveTo(step.item);
            // The answer is queued before the command, because ASetQty asks its question and goes
            // on within the same call. A null value stands for Cancel.
            scene.dialogs.answer(step.typed);
            scene.marks.ASetQty();
            return;
    }
}

// 20,000 items of one selected group, half of them marked: enough rows for a statement to
// report progress many times.
const QStringList kLargeCatalogue{
    QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (7, 'Реле', 1)"),
    QStringLiteral(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 20000) "
        "INSERT INTO main (nizd, kgr, year, kpost, otmet, kol) "
        "SELECT 'Изделие ' || x, 7, 2000, 1, CASE x % 3 WHEN 0 THEN NULL ELSE x % 2 "
        "END, CASE x % 5 WHEN 0 THEN NULL ELSE x % 4 END FROM n"),
};

// Rewrites in slices of a few pages for the scope's life, so that a small table makes many.
class SmallSlices {
public:
    // The slice size is a setting shared by every run, and setSliceBytes returns the former one,
    // which is kept for the destructor. 16 pages of 4096 bytes make 65536 bytes a slice, so that
    // the 20,000 items need several slices and a stop can fall between them.
    SmallSlices() : kept_(browse::BulkRun::setSliceBytes(16 * 4096)) {}
    // Puts the former size back even when a failed check leaves the test early; otherwise the
    // tests that follow would run with small slices and their stops would keep rows.
    ~SmallSlices() { browse::BulkRun::setSliceBytes(kept_); }
    // A copy would restore the size a second time, possibly while another scope still needs the
    // small one.
    SmallSlices(const SmallSlices&) = delete;
    SmallSlices& operator=(const SmallSlices&) = delete;

private:
    qint64 kept_;
};

// Each item's row id with its mark and quantity, in row-id order.
using RowStates = QList<QPair<qint64, QString>>;

RowStates rowStates(Scene& scene) {
    RowStates states;
    // The row id order is what makes the result useful: writtenPrefix compares the lists by
    // position and checks that a rewrite went forward in this same order. An item with mark 1 and
    // quantity 3 reads "1/3", one with both empty "-/-", so an undo that stored 0 for an empty
    // value would show.
    db::Statement rows = scene.dm.db1.prepare(QStringLiteral(
        "SELECT rowid, ifnull(otmet, '-') || '/' || ifnull(kol, '-') FROM main ORDER BY rowid"));
    while (rows.step()) {
        states.append({rows.int64(0), rows.text(1)});
    }
    return states;
}

// Counts the rows a command changes, by comparing the states before and after it. Both lists must
// come from the same rows: the loop runs over the length of a and reads b at the same index
// without a check.
qint64 differing(const RowStates& a, const RowStates& b) {
    qint64 count = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        count += a[i] != b[i] ? 1 : 0;
    }
    return count;
}

// How many of the rows that differ between `from` and `to` hold their `to` state in `now`,
// when those are the first such rows in row-id order and the others hold their `from` state;
// -1 otherwise.
qint64 writtenPrefix(const RowStates& from, const RowStates& to, const RowStates& now) {
    // Rows added or removed make the positions meaningless, so the answer is -1. A snapshot that
    // was never taken is empty and ends here too, which makes the callers' check for more than 0
    // fail instead of passing by chance.
    if (now.size() != from.size() || to.size() != from.size()) {
        return -1;
    }
    qint64 written = 0;
    // Turns true at the first row that should change but has not. Take four rows of which the
    // first, third and fourth change. If the first and third are new, the result is 2. If the
    // first and fourth are new, the third sets this flag and the fourth, new after it, gives -1: a
    // gap means the slices were not written in order.
    bool pastTheStop = false;
    for (qsizetype i = 0; i < from.size(); ++i) {
        // A row that the command leaves alone says nothing about where the stop came, so it
        // neither counts nor ends the prefix, but it must still be untouched.
        if (from[i] == to[i]) {
            if (now[i] != from[i]) {
                return -1;
            }
            continue;
        }
        const bool isNew = now[i] == to[i];
        // A row that is neither old nor new, for example with its mark changed and its quantity
        // spoilt, makes the whole result invalid.
        if (!isNew && now[i] != from[i]) {
            return -1;
        }
        if (isNew && pastTheStop) {
            return -1;
        }
        pastTheStop = pastTheStop || !isNew;
        written += isNew ? 1 : 0;
    }
    return written;
}

// Presses the stop button while the `slice`-th slice of a rewrite shows its progress, and keeps
// the rows and the marked count as they are once the command or the step has ended.
struct SliceStopper {
    // Installs both hooks of the fake windows for its own lifetime. With slice 3 the press comes
    // when two earlier slices have gone through, so there is something to keep and something left
    // undone.
    SliceStopper(Scene& scene, int slice) : scene(scene), slice(slice) {
        scene.windows.onProgressText = [this](const QString&) { seeProgress(); };
        // Inside this lambda the plain name scene would be the constructor's parameter, which is
        // not captured, hence this->scene. The lambda holds a pointer to the object, so the object
        // must stay where it is; copying is deleted for that reason.
        scene.windows.onEnabled = [this] {
            // Takes the first enabling after the press and no later one. If the user takes the
            // change back, the undo also disables and enables the window, and a second snapshot
            // would then overwrite the partial state with the restored one.
            if (stopsPressed > 0 && stateAtStop.isEmpty()) {
                stateAtStop = rowStates(this->scene);
                markedAtStop = this->scene.markedInSelection();
            }
        };
    }
    // The hooks point into this object. Clearing them lets the scene go on after the stopper's
    // scope, as in stopAfterSomeSlicesOfUndoAndRedo, where a second stopper follows with its own
    // count.
    ~SliceStopper() {
        scene.windows.onProgressText = nullptr;
        scene.windows.onEnabled = nullptr;
    }
    SliceStopper(const SliceStopper&) = delete;
    SliceStopper& operator=(const SliceStopper&) = delete;

    // Called for every progress text, many times in a slice, so it has to work out by itself which
    // slice is running.
    void seeProgress() {
        const QString sql = scene.dm.qryTemp.sql();
        // Skips the reading part, whose statement is no UPDATE, and the closing text, which is
        // shown when no statement is running. A stop there would test something else.
        if (!scene.dm.db1.isBusy() || !sql.startsWith(QLatin1String("UPDATE"))) {
            return;
        }
        // A slice is recognised by its statement text: repeated progress of one slice shows the
        // same text, and a new text means the next slice. This holds as long as two slices in a
        // row do not have the same text.
        if (sql != lastSlice) {
            lastSlice = sql;
            ++slicesSeen;
        }
        // The check of StopRequested keeps several progress texts of one slice from counting as
        // several presses. Once another rewrite raises slicesSeen above slice, the condition can
        // no longer hold, so an undo or redo that follows under the same stopper runs to its end.
        if (slicesSeen == slice && !scene.dm.StopRequested) {
            scene.dm.StopRequested = true;
            ++stopsPressed;
        }
    }

    Scene& scene;
    int slice;
    QString lastSlice;
    int slicesSeen = 0;
    int stopsPressed = 0;
    // Empty until the window is enabled after a press; writtenPrefix turns an empty one into -1.
    RowStates stateAtStop;
    // The count recomputed from the table at the same moment as stateAtStop. It is compared with
    // the number the window was told to show for the part that was kept.
    int markedAtStop = -1;
};

}  // namespace

// The data tables carry these two enums as values of addColumn and QFETCH, which work through Qt's
// meta types. The macro has to stand outside the namespace, so it follows the types and does not
// sit beside them.
Q_DECLARE_METATYPE(Bulk)
Q_DECLARE_METATYPE(Change)

class TestBrowse : public QObject {
    Q_OBJECT

private slots:
    // ------------------------------------------------------------ the toggle
    void toggleTwiceRestores_data() {
        // The expected counts start from the one marked item in the selected groups, Реле РЭС-9.
        // Unmarking it gives 0, marking another gives 2, and the second toggle must bring back 1
        // in every row.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("firstMark");   // OTMET after one toggle
        QTest::addColumn<QString>("secondMark");  // and after the second
        QTest::addColumn<int>("countAfterFirst");
        QTest::newRow("marked item") << "Реле РЭС-9"
                                     << "0"
                                     << "1" << 0;
        QTest::newRow("unmarked item") << "Реле РЭС-10"
                                       << "1"
                                       << "0" << 2;
        // An empty mark reads as not marked; it comes back as a stored "not marked".
        QTest::newRow("item without a mark") << "Диод Д9"
                                             << "1"
                                             << "0" << 2;
    }
    void toggleTwiceRestores() {
        QFETCH(QString, item);
        QFETCH(QString, firstMark);
        QFETCH(QString, secondMark);
        QFETCH(int, countAfterFirst);
        Scene scene;
        scene.open();
        QCOMPARE(scene.windows.marked, 1);
        scene.moveTo(item);
        const int recNo = scene.dm.tM.recNo();
        // Only the first placeholder is filled here. The text left over ends in "otmet = %2", and
        // each later arg() fills that in with the mark expected after the toggle, so one template
        // serves both checks.
        const QString condition = QStringLiteral("nizd = '%1' AND otmet = %2").arg(item);

        scene.marks.ASetOtmet();
        QCOMPARE(scene.count(condition.arg(firstMark)), 1);
        QCOMPARE(scene.windows.marked, countAfterFirst);
        // The log holds a single entry: a toggle refreshes the count and starts no progress, nor
        // does it disable the window.
        QCOMPARE(scene.windows.calls, QStringList{QStringLiteral("show %1").arg(countAfterFirst)});
        QCOMPARE(scene.dm.tM.recNo(), recNo);
        // Browse means the edit was posted. A toggle that left the table in its editing state
        // would show the right value and yet hold the change unsaved.
        QCOMPARE(scene.dm.tM.state(), db::Dataset::State::Browse);

        scene.marks.ASetOtmet();
        QCOMPARE(scene.count(condition.arg(secondMark)), 1);
        QCOMPARE(scene.windows.marked, 1);
        QCOMPARE(scene.dm.tM.recNo(), recNo);
        QVERIFY(scene.dialogs.log().isEmpty());
        // The count kept in step matches a recount of the table.
        scene.dm.tM.close();
        scene.dm.tM.open();
        // Opening the table again makes the data module count anew. Agreement with the number the
        // toggles arrived at, 1 to the first count and back, shows that adding and subtracting did
        // not drift.
        QCOMPARE(scene.windows.marked, 1);
    }

    // ------------------------------------------------------------ an empty view
    void emptyView_data() {
        QTest::addColumn<QString>("selectedGroups");
        QTest::addColumn<bool>("supplierOn");
        QTest::addColumn<QString>("quantitiesAfterZeroing");
        // With "NULL" the second statement reads "kgr IN (NULL)", which is true for no row, so all
        // groups stay unselected. This keeps the statement valid where an empty text between
        // quotes would need a case of its own.
        QTest::newRow("no group selected")
            << "NULL" << false
            << "Большое изделие=7; Диод Д18=5; Диод Д9=-; Невыбранное=9; Реле РЭС-10=-; Реле "
               "РЭС-9=3";
        // The view is empty, yet the selected groups hold items: zeroing reaches them.
        QTest::newRow("supplier without items")
            << "7, 12, 10000" << true
            << "Большое изделие=0; Диод Д18=0; Диод Д9=0; Невыбранное=9; Реле РЭС-10=0; Реле "
               "РЭС-9=0";
    }
    void emptyView() {
        QFETCH(QString, selectedGroups);
        QFETCH(bool, supplierOn);
        QFETCH(QString, quantitiesAfterZeroing);
        Scene scene(
            kCatalogue +
            QStringList{
                QStringLiteral("UPDATE groups SET sel = 0"),
                QStringLiteral("UPDATE groups SET sel = 1 WHERE kgr IN (%1)").arg(selectedGroups),
            });
        // Supplier 40 exists but has no items. The code is passed in both data rows and takes
        // effect only in the one that turns the filter on; the view has no rows either way.
        scene.open(supplierOn, 40);
        QCOMPARE(scene.dm.tM.recordCount(), 0);
        // Read from the windows, not fixed, because the two data rows select different groups.
        // What matters is that it does not move.
        const int marked = scene.windows.marked;
        const QString marks = scene.stored(QStringLiteral("otmet"));
        const QString quantities = scene.stored(QStringLiteral("kol"));

        // With no current item the toggle changes nothing but still shows the count once, unlike
        // the three commands after it, which do nothing visible. The log is cleared in between so
        // that the two cases are checked apart.
        scene.marks.ASetOtmet();
        QCOMPARE(scene.windows.calls, QStringList{QStringLiteral("show %1").arg(marked)});
        scene.windows.calls.clear();
        scene.marks.ASetAllOtmet();
        scene.marks.AClearAllOtmet();
        // No answer is queued for this call: on an empty view the quantity command must return
        // before it asks its question, and the empty dialog log proves that it did.
        scene.marks.ASetQty();
        QVERIFY(scene.windows.calls.isEmpty());
        QVERIFY(scene.dialogs.log().isEmpty());
        QCOMPARE(scene.stored(QStringLiteral("otmet")), marks);
        QCOMPARE(scene.stored(QStringLiteral("kol")), quantities);
        QCOMPARE(scene.windows.marked, marked);

        // Zeroing does not look at the view first. It runs with its progress even when no group is
        // selected and no row can change, which is why the full sequence of calls is expected in
        // both data rows.
        scene.marks.ANullQty();
        QCOMPARE(scene.windows.calls,
                 (QStringList{kStart, "disable", QStringLiteral("show %1").arg(marked), "end",
                              "enable"}));
        QCOMPARE(scene.stored(QStringLiteral("kol")), quantitiesAfterZeroing);
        QCOMPARE(scene.stored(QStringLiteral("otmet")), marks);
        QVERIFY(scene.dialogs.log().isEmpty());
    }

    // ------------------------------------------------------------ marking the selected groups
    void marksInSelectedGroups_data() {
        // The numbers follow from the five items of the selected groups. Marking rewrites 5 - 1 =
        // 4, since Реле РЭС-9 is marked already; clearing rewrites that one alone. The total
        // counts the view instead: 4 items, or 1 when supplier 3 is filtered, as only Реле РЭС-10
        // has that supplier.
        QTest::addColumn<bool>("value");
        QTest::addColumn<bool>("supplierOn");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<int>("changed");  // rows the statement rewrote
        QTest::addColumn<int>("marked");
        QTest::addColumn<QString>("total");
        // Every item of the selected groups, whether its mark is empty, its group code has
        // five digits or the supplier filter hides it; the unselected group keeps its marks.
        const QString all = QStringLiteral(
            "Большое изделие=1; Диод Д18=1; Диод Д9=1; Невыбранное=0; Реле РЭС-10=1; Реле РЭС-9=1");
        QTest::newRow("mark all") << true << false << all << 4 << 5 << "Всего:  4";
        QTest::newRow("mark all, supplier filter on")
            << true << true << all << 4 << 5 << "Всего:  1";
        // Clearing leaves empty marks empty: they already read as not marked.
        const QString none = QStringLiteral(
            "Большое изделие=-; Диод Д18=0; Диод Д9=-; Невыбранное=0; Реле РЭС-10=0; Реле РЭС-9=0");
        QTest::newRow("clear all") << false << false << none << 1 << 0 << "Всего:  4";
        QTest::newRow("clear all, supplier filter on")
            << false << true << none << 1 << 0 << "Всего:  1";
    }
    void marksInSelectedGroups() {
        QFETCH(bool, value);
        QFETCH(bool, supplierOn);
        QFETCH(QString, marks);
        QFETCH(int, changed);
        QFETCH(int, marked);
        QFETCH(QString, total);
        Scene scene;
        scene.open(supplierOn, 3);
        // Calls the function behind the two mark commands directly, with the value to store, so
        // that one body covers marking and clearing even when the view is as good as empty.
        scene.marks.SetMarksInSelectedGroups(value);
        QCOMPARE(scene.stored(QStringLiteral("otmet")), marks);
        // Has to be read before anything else uses qryTemp, since the number belongs to the
        // statement that ran last. A rewrite of all five rows would give the same marks but the
        // wrong count here.
        QCOMPARE(scene.dm.qryTemp.rowsAffected(), changed);
        QCOMPARE(scene.windows.marked, marked);
        QCOMPARE(scene.windows.recordCountText, total);
        // The order is part of the contract. The count is shown while the window is still disabled
        // and the progress is up, so the user gets control back with the new figures already in
        // place.
        QCOMPARE(scene.windows.calls,
                 (QStringList{kStart, "disable", QStringLiteral("show %1").arg(marked), "end",
                              "enable"}));
        QCOMPARE(scene.dm.QueryProgressCaption, QStringLiteral("Обработано "));
        QCOMPARE(scene.windows.progressTexts.last(), QStringLiteral("Завершение операции..."));
        // The percentage is built from QueryProgressCaption and the number, and 100% must be
        // reached even with six items, where the statement is over almost at once.
        QVERIFY(scene.windows.progressTexts.contains(QStringLiteral("Обработано 100%")));
        QVERIFY(scene.dialogs.log().isEmpty());
        QVERIFY(scene.windows.windowEnabled);
        QVERIFY(!scene.windows.progressShown);
        // A second run finds nothing left to rewrite.
        scene.marks.SetMarksInSelectedGroups(value);
        // The rewrite picks rows by their present value, so rows that already hold the wanted mark
        // are left alone. The history depends on this: a command that changes nothing is not
        // recorded.
        QCOMPARE(scene.dm.qryTemp.rowsAffected(), 0);
        QCOMPARE(scene.windows.marked, marked);
    }

    void nullQuantity_data() {
        QTest::addColumn<bool>("supplierOn");
        QTest::newRow("all suppliers") << false;
        QTest::newRow("supplier filter on") << true;
    }
    void nullQuantity() {
        QFETCH(bool, supplierOn);
        Scene scene;
        // Supplier 3 has a single item in the view. The result is the same with the filter on or
        // off, because zeroing goes by the selected groups and not by what is shown.
        scene.open(supplierOn, 3);
        const QString marks = scene.stored(QStringLiteral("otmet"));
        scene.marks.ANullQty();
        // Empty quantities become a stored 0 as well, unlike clearing the marks, which leaves
        // empty marks empty. The item of the unselected group keeps its 9.
        QCOMPARE(scene.stored(QStringLiteral("kol")),
                 QStringLiteral("Большое изделие=0; Диод Д18=0; Диод Д9=0; Невыбранное=9; Реле "
                                "РЭС-10=0; Реле РЭС-9=0"));
        QCOMPARE(scene.stored(QStringLiteral("otmet")), marks);
        QCOMPARE(scene.windows.calls, (QStringList{kStart, "disable", "show 1", "end", "enable"}));
        QCOMPARE(scene.windows.progressTexts.last(), QStringLiteral("Завершение операции..."));
        QVERIFY(scene.dialogs.log().isEmpty());
    }

    void bulkCommandsReturnToTheFirstItem_data() {
        QTest::addColumn<Bulk>("command");
        QTest::newRow("mark all") << Bulk::MarkAll;
        QTest::newRow("clear all") << Bulk::ClearAll;
        QTest::newRow("zero quantities") << Bulk::NullQty;
    }
    void bulkCommandsReturnToTheFirstItem() {
        QFETCH(Bulk, command);
        Scene scene;
        scene.open();
        // Moves away from the first row so that the return to it can be seen. The spy is made
        // after this, so it counts only what the command itself causes.
        scene.dm.tM.setRecNo(3);
        QSignalSpy resets(&scene.dm.tM, &db::Dataset::viewReset);
        run(scene.marks, command);
        QCOMPARE(scene.dm.tM.recNo(), 1);
        QCOMPARE(scene.dm.tM.value(QStringLiteral("NIZD")).toString(), QStringLiteral("Диод Д18"));
        // Close and open reached the bound views as one change.
        QCOMPARE(resets.count(), 1);
        // The controls are switched off while the table is closed and opened. Left off, the grid
        // would stop following the table with no error to show for it.
        QVERIFY(!scene.dm.tM.controlsDisabled());
        // The rows are read afresh.
        const QString field =
            command == Bulk::NullQty ? QStringLiteral("KOL") : QStringLiteral("OTMET");
        // The first item has mark 0 and quantity 5 at the start. Marking must show 1 and zeroing
        // 0, so a row kept from before the command would be noticed in both cases.
        QCOMPARE(scene.dm.tM.value(field).toInt(), command == Bulk::MarkAll ? 1 : 0);
    }

    // ------------------------------------------------------------ the quantity
    void quantityEntry_data() {
        // Most rows use the item with quantity 3, so a refused entry can be told from one that
        // stored 0 or emptied the field. The remaining ones start from an empty quantity, where
        // Cancel and a refusal end differently.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QVariant>("typed");   // null: Cancel
        QTest::addColumn<QString>("shown");    // pre-filled text of the box
        QTest::addColumn<QString>("stored");   // KOL afterwards, "-" when empty
        QTest::addColumn<QString>("refusal");  // the reason under the fixed line, empty if none
        const QString set = QStringLiteral("Реле РЭС-9");  // KOL 3
        const QString empty = QStringLiteral("Реле РЭС-10");
        const QString notWhole =
            QStringLiteral("Количество должно быть целым числом (например, 12 или 1\u00A0000)");
        const QString negative = QStringLiteral("Количество не может быть меньше нуля");
        const QString tooLarge =
            QStringLiteral("Количество не может быть больше 2\u00A0147\u00A0483\u00A0647");
        // For an accepted text the box is filled with "3" beforehand and the third argument is
        // what must be stored. The last column is an empty reason, which means that no error box
        // may appear.
        const auto accepted = [&](const char* name, const QString& typed, const char* stored) {
            QTest::newRow(name) << set << QVariant(typed) << "3" << stored << QString();
        };
        // For a refused text the stored value stays "3", and the reason must match word for word.
        const auto refused = [&](const char* name, const QString& typed, const QString& why) {
            QTest::newRow(name) << set << QVariant(typed) << "3"
                                << "3" << why;
        };
        accepted("spaces around", " 12 ", "12");
        accepted("tab and spaces", "\t 12", "12");
        // An empty box counts as 0, not as an error and not as an empty quantity.
        accepted("empty text", "", "0");
        accepted("only spaces", "   ", "0");
        accepted("plus sign", "+7", "7");
        // The sign alone does not make a number negative: the value decides, and minus zero is 0.
        accepted("minus zero", "-0", "0");
        accepted("leading zeros", "0012", "12");
        // 2147483647 is the highest value of a signed 32-bit number; the next one, 2147483648, is
        // refused further down. The pair fixes the limit from both sides.
        accepted("highest", "2147483647", "2147483647");
        accepted("groups by a space", "1 000", "1000");
        accepted("groups by a no-break space", QStringLiteral("1\u00A0000"), "1000");
        accepted("groups by a narrow no-break space", QStringLiteral("12\u202F345\u202F678"),
                 "12345678");
        // Ordinary and no-break spaces may be mixed within one number, as each gap is judged by
        // itself: one separator, then three digits.
        accepted("groups by mixed spaces", QStringLiteral("1 000\u00A0000"), "1000000");
        accepted("highest in groups", "2 147 483 647", "2147483647");
        // A no-break space at the end is trimmed like an ordinary one, so a number copied together
        // with its trailing space is taken.
        accepted("groups with spaces around", QStringLiteral(" 1\u00A0000\u00A0"), "1000");
        refused("minus sign", "-5", negative);
        refused("lowest", "-2147483648", negative);
        // Below the 32-bit range the reason is still "less than zero" and not one about size. The
        // sign is therefore looked at before the range, and the user reads the reason that helps.
        refused("below 32 bits", "-2147483649", negative);
        refused("negative in groups", "-1 000", negative);
        refused("beyond 32 bits", "2147483648", tooLarge);
        refused("beyond 32 bits in groups", "2 147 483 648", tooLarge);
        // Twenty nines do not fit a 64-bit number either. The reader must say "too large" here and
        // not fall back to "not a whole number" when a conversion fails.
        refused("twenty digits", "99999999999999999999", tooLarge);
        refused("fraction with point", "1.5", notWhole);
        refused("fraction with comma", "1,5", notWhole);
        refused("letters", "12a", notWhole);
        refused("sign alone", "-", notWhole);
        refused("space after sign", "- 5", notWhole);
        refused("two signs", "+-5", notWhole);
        // A space is a separator only before a group of exactly three digits. "1 2", "10 00" and
        // "1000 000" all break that: the groups after the first must have three digits, and the
        // first at most three.
        refused("inner space", "1 2", notWhole);
        refused("group of two", "10 00", notWhole);
        refused("first group of four", "1000 000", notWhole);
        refused("two spaces between groups", "1  000", notWhole);
        refused("tab between groups", "1\t000", notWhole);
        refused("point between groups", "1.000", notWhole);
        // 255 letters is the longest text the box lets in, as the maximum length checked below
        // shows.
        refused("255 letters", QString(255, QChar(u'ж')), notWhole);
        // These are digits in Unicode, but the entry takes 0 to 9 alone. A check that asks whether
        // a character is a digit in general would let them through.
        refused("other digits", "١٢", notWhole);
        QTest::newRow("letters on an empty quantity") << empty << QVariant("x") << ""
                                                      << "-" << notWhole;
        QTest::newRow("cancel keeps a set quantity") << set << QVariant() << "3"
                                                     << "3" << QString();
        // Cancel is treated as if the text shown had been confirmed. For an item with 3 that
        // stores 3 again; for an empty quantity the text is "", which reads as 0.
        QTest::newRow("cancel turns an empty quantity into 0") << empty << QVariant() << ""
                                                               << "0" << QString();
    }
    void quantityEntry() {
        QFETCH(QString, item);
        QFETCH(QVariant, typed);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        QFETCH(QString, refusal);
        Scene scene;
        scene.open();
        scene.moveTo(item);
        const int recNo = scene.dm.tM.recNo();
        scene.dialogs.answer(typed);
        scene.marks.ASetQty();
        // A question is logged as title, prompt and pre-filled text joined with bars. Comparing
        // the whole list also proves that the question was asked once and not repeated after a
        // refusal.
        QCOMPARE(scene.dialogs.texts(QStringLiteral("input")),
                 QStringList{QStringLiteral("Ввод|Введите количество|") + shown});
        QCOMPARE(scene.dialogs.lastInputMaxLength(), 255);
        QCOMPARE(scene.dialogs.texts(QStringLiteral("error")),
                 refusal.isEmpty()
                     ? QStringList()
                     : QStringList{QStringLiteral("Изменения произвести не удалось\n") + refusal});
        QCOMPARE(
            scene.dm.db1
                .scalar(QStringLiteral("SELECT ifnull(kol, '-') FROM main WHERE nizd = ?"), {item})
                .toString(),
            stored);
        QCOMPARE(scene.dm.tM.state(), db::Dataset::State::Browse);
        QCOMPARE(scene.dm.tM.recNo(), recNo);
        // The dataset gives an empty quantity as an empty string, while the query writes it as
        // "-", so the expected text is translated. Checking both shows that the row on screen and
        // the row in the file agree.
        QCOMPARE(scene.dm.tM.value(QStringLiteral("KOL")).toString(),
                 stored == QLatin1String("-") ? QString() : stored);
        // A quantity has no part in the marked count, so the count stays at 1 and no window call
        // is made.
        QCOMPARE(scene.windows.marked, 1);
        QVERIFY(scene.windows.calls.isEmpty());
    }

    void readQuantity_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        // These rows go to the reader itself, without a table or a question, and cover forms that
        // a general number conversion might take: exponents and hexadecimal must be refused.
        QTest::newRow("digits") << "42" << true << 42;
        QTest::newRow("empty") << "" << true << 0;
        QTest::newRow("minus zero") << "-0" << true << 0;
        // Length is no measure of size: eleven digits would exceed the ten of the highest value,
        // yet this text is 1. The limit applies to the number and not to how many digits were
        // typed.
        QTest::newRow("eleven digits with zeros") << "00000000001" << true << 1;
        QTest::newRow("zero in groups") << "0 000" << true << 0;
        QTest::newRow("exponent") << "1e3" << false << 0;
        QTest::newRow("hexadecimal") << "0x10" << false << 0;
        QTest::newRow("separator after the sign") << "+\u00A0100" << false << 0;
        QTest::newRow("separator last") << "1 000\u202F" << true << 1000;  // trimmed
    }
    void readQuantity() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const browse::QuantityReading reading = browse::readQuantity(text);
        // A reading holds either a value or a reason for refusing, never both and never neither;
        // the two checks together state that rule.
        QCOMPARE(reading.value.has_value(), valid);
        QCOMPARE(reading.refusal.isEmpty(), valid);
        // The value is an optional, so it may be read only when the text was valid.
        if (valid) {
            QCOMPARE(*reading.value, value);
        }
    }

    // A folder made when quantities could be negative keeps its table's wider check; the item
    // table itself still refuses a negative quantity, while the new layout refuses it in storage.
    void storageRefusesNegativeQuantity_data() {
        QTest::addColumn<bool>("olderFile");
        QTest::newRow("current layout") << false;
        QTest::newRow("file made before") << true;
    }
    void storageRefusesNegativeQuantity() {
        QFETCH(bool, olderFile);
        Scene scene;
        // The file is remade while no data module has it open, hence before scene.open().
        if (olderFile) {
            scene.makeItemsFileOfOlderLayout();
        }
        scene.open();
        // Goes straight to the connection and so past the checks of the item table. What it meets
        // is the storage rule alone, which depends on the layout the file was made with.
        const QString update = QStringLiteral("UPDATE main SET kol = -3 WHERE nizd = 'Реле РЭС-9'");
        bool storageRefused = false;
        try {
            scene.dm.db1.exec(update);
        } catch (const db::DbError& error) {
            storageRefused = true;
            QVERIFY2(error.message().contains(QStringLiteral("вне допустимого диапазона")),
                     qPrintable(error.message()));
        }
        QCOMPARE(storageRefused, !olderFile);
        // With the older layout the -3 was really stored. This brings both cases to the same row
        // before the second half, where the item table is asked.
        scene.dm.db1.exec(QStringLiteral("UPDATE main SET kol = 3 WHERE nizd = 'Реле РЭС-9'"));
        // The item table still holds the rows it read before the two statements, so it is closed
        // and opened to see the present ones.
        scene.dm.tM.close();
        scene.dm.tM.open();
        scene.moveTo(QStringLiteral("Реле РЭС-9"));
        scene.dm.tM.edit();
        try {
            // The refusal comes from setValue, before any post, and as an AppError and not a
            // DbError: the storage has not been asked yet. That is how the rule also holds for a
            // file whose own check is wider.
            scene.dm.tM.setValue(QStringLiteral("KOL"), -3);
            QFAIL("the item table took a negative quantity");
        } catch (const db::AppError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("KOL")) &&
                         error.message().contains(QStringLiteral("Main.dat")),
                     qPrintable(error.message()));
        }
        // The refused value leaves the edit open, so another value can be set and posted. Zero is
        // the lowest that is allowed.
        scene.dm.tM.setValue(QStringLiteral("KOL"), 0);
        scene.dm.tM.post();
        QCOMPARE(scene.count(QStringLiteral("nizd = 'Реле РЭС-9' AND kol = 0")), 1);
    }

    // ------------------------------------------------------------ stop
    // A command reads the rows it changes, then rewrites them; the stop may come in either part.
    void stopDuringBulkStatement_data() {
        // Each command is stopped once while it reads and once while it writes, which makes six
        // cases. Reading and writing go through different statements, and both have to leave
        // nothing behind.
        QTest::addColumn<Bulk>("command");
        QTest::addColumn<bool>("whileWriting");
        for (const bool writing : {false, true}) {
            const char* part = writing ? "writing" : "reading";
            QTest::addRow("mark all, %s", part) << Bulk::MarkAll << writing;
            QTest::addRow("clear all, %s", part) << Bulk::ClearAll << writing;
            QTest::addRow("zero quantities, %s", part) << Bulk::NullQty << writing;
        }
    }
    void stopDuringBulkStatement() {
        QFETCH(Bulk, command);
        QFETCH(bool, whileWriting);
        // Enough items for the statement to report progress many times.
        Scene scene(QStringList{
            QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (7, 'Реле', 1)"),
            QStringLiteral(
                "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 20000) "
                "INSERT INTO main (nizd, kgr, year, kpost, otmet, kol) "
                "SELECT 'Изделие ' || x, 7, 2000, 1, x % 2, x FROM n"),
        });
        scene.open();
        // Row 5 is a place the command would not choose by itself. Finding it again at the end
        // shows that a stopped command did not send the grid to the first item as a finished one
        // does.
        scene.dm.tM.setRecNo(5);
        QSignalSpy resets(&scene.dm.tM, &db::Dataset::viewReset);
        const QString current = scene.dm.tM.value(QStringLiteral("NIZD")).toString() +
                                scene.dm.tM.value(QStringLiteral("OTMET")).toString() +
                                scene.dm.tM.value(QStringLiteral("KOL")).toString();
        // Odd numbers have mark 1, so 10000 of the 20000 items are marked. Quantities are the item
        // numbers, which start at 1, so no quantity is 0 before the command.
        QCOMPARE(scene.windows.marked, 10000);
        const QString before =
            scene.stored(QStringLiteral("otmet")) + scene.stored(QStringLiteral("kol"));
        int stopsPressed = 0;
        // The press of the stop button arrives while the running statement shows its progress.
        PendingInputScope input([] {});
        // Presses the stop at the first progress text of the chosen part. In the writing case that
        // is during the first slice, so no earlier slice exists that could be kept and the whole
        // command comes to nothing.
        scene.windows.onProgressText = [&](const QString&) {
            const bool writing =
                scene.dm.qryTemp.sql().startsWith(QLatin1String("UPDATE"), Qt::CaseInsensitive);
            if (scene.dm.db1.isBusy() && writing == whileWriting && !scene.dm.StopRequested) {
                scene.dm.StopRequested = true;
                ++stopsPressed;
            }
        };
        run(scene.marks, command);
        // Exactly one press shows that the condition was met at all. Without this check a command
        // that never reported progress in that part would go through the test unstopped.
        QCOMPARE(stopsPressed, 1);
        // The table with the rows recorded for the undo has to go as well, since no step of the
        // history will ever own it.
        QCOMPARE(scene.recordTables(), 0);
        // SQLite rolled the statement back as a whole: nothing changed, nothing alarming shown.
        QCOMPARE(scene.stored(QStringLiteral("otmet")) + scene.stored(QStringLiteral("kol")),
                 before);
        QVERIFY(scene.dialogs.log().isEmpty());
        QCOMPARE(scene.windows.progressTexts.last(), QStringLiteral("Завершение операции..."));
        // The command ends at the stop: the item table is not read again, the grid keeps its
        // place and the marked count stands.
        QCOMPARE(scene.windows.calls, (QStringList{kStart, "disable", "end", "enable"}));
        QVERIFY(!scene.dm.StopRequested);
        QVERIFY(scene.windows.windowEnabled);
        QVERIFY(!scene.dm.db1.inTransaction());
        QCOMPARE(resets.count(), 0);
        QCOMPARE(scene.dm.tM.recNo(), 5);
        QCOMPARE(scene.windows.marked, 10000);
        QCOMPARE(scene.dm.tM.value(QStringLiteral("NIZD")).toString() +
                     scene.dm.tM.value(QStringLiteral("OTMET")).toString() +
                     scene.dm.tM.value(QStringLiteral("KOL")).toString(),
                 current);
        // The connection serves the next command.
        scene.windows.onProgressText = nullptr;
        // The same command without a stop. It would fail if the stop had left a transaction open,
        // a statement unfinished or the flag set.
        run(scene.marks, command);
        QCOMPARE(scene.count(QStringLiteral("otmet = 1")), command == Bulk::MarkAll    ? 20000
                                                           : command == Bulk::ClearAll ? 0
                                                                                       : 10000);
        QCOMPARE(scene.count(QStringLiteral("kol = 0")), command == Bulk::NullQty ? 20000 : 0);
    }

    // ------------------------------------------------------------ failures
    void bulkFailure_data() {
        // The two failures strike at different points: a connection that cannot write fails at the
        // start, a refusal by the table fails when the recorded rows are rewritten.
        QTest::addColumn<Bulk>("command");
        QTest::addColumn<QString>("failure");
        for (const QString& failure : {QStringLiteral("read-only"), QStringLiteral("refused")}) {
            QTest::addRow("mark all, %s", qPrintable(failure)) << Bulk::MarkAll << failure;
            QTest::addRow("clear all, %s", qPrintable(failure)) << Bulk::ClearAll << failure;
            QTest::addRow("zero quantities, %s", qPrintable(failure)) << Bulk::NullQty << failure;
        }
    }
    void bulkFailure() {
        QFETCH(Bulk, command);
        QFETCH(QString, failure);
        Scene scene;
        scene.open();
        // Comes after open(), because it changes the data module's own connection, and before the
        // command. The states stored below are read afterwards, which a connection that cannot
        // write still allows.
        makeFail(scene, failure);
        scene.dm.tM.setRecNo(3);
        QSignalSpy resets(&scene.dm.tM, &db::Dataset::viewReset);
        const QString marks = scene.stored(QStringLiteral("otmet"));
        const QString quantities = scene.stored(QStringLiteral("kol"));

        run(scene.marks, command);
        // A connection that writes nothing refuses the command's first write, the table that
        // records the rows for the undo (a read-only Main.dat, named in the message, is a case
        // of the fault tests); a table's refusal comes from the statement that rewrites the
        // recorded rows of the item file, and names that file alone.
        const QString message = engineMessage(
            scene, failure == QLatin1String("read-only")
                       ? QStringLiteral("CREATE TEMP TABLE probe (id INTEGER, old)")
                       : QStringLiteral("UPDATE main SET %1 WHERE rowid IN (SELECT rowid FROM "
                                        "main WHERE otmet = 1)")
                             .arg(command == Bulk::NullQty ? "kol = 0" : "otmet = 0"));
        // The expected text is taken from the engine by running a similar statement that must fail
        // for the same reason, so the test does not repeat its wording. An empty text would mean
        // the statement succeeded. For the trigger it has to touch at least one row, and the
        // marked Реле РЭС-9 is that row.
        QVERIFY(!message.isEmpty());
        QCOMPARE(scene.dialogs.texts(QStringLiteral("error")), QStringList{message});
        if (failure == QLatin1String("read-only")) {
            QVERIFY2(message.contains(QStringLiteral("только для чтения")), qPrintable(message));
        }
        // The box came first, then the progress ended and the window took commands again.
        QCOMPARE(scene.windows.errorsAtEnd, 1);
        // Compared with a finished command "show" is missing: the item table was not read again,
        // as nothing had changed.
        QCOMPARE(scene.windows.calls, (QStringList{kStart, "disable", "end", "enable"}));
        QVERIFY(scene.windows.windowEnabled);
        QVERIFY(!scene.windows.progressShown);
        QVERIFY(!scene.dm.db1.inTransaction());
        // The catalogue and the grid are as before the command.
        QCOMPARE(scene.stored(QStringLiteral("otmet")), marks);
        QCOMPARE(scene.stored(QStringLiteral("kol")), quantities);
        QCOMPARE(scene.dm.tM.recNo(), 3);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(scene.windows.marked, 1);
    }

    void toggleFailure_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("read-only") << "read-only";
        QTest::newRow("refused") << "refused";
    }
    void toggleFailure() {
        QFETCH(QString, failure);
        Scene scene;
        scene.open();
        makeFail(scene, failure);
        scene.moveTo(QStringLiteral("Реле РЭС-10"));
        // The command handles the failure itself; an exception that reached this line would end
        // the test.
        scene.marks.ASetOtmet();
        // The default handling shows the engine's message; the edit is cancelled.
        const QString message = engineMessage(
            scene, QStringLiteral("UPDATE main SET otmet = 1 WHERE nizd = 'Реле РЭС-10'"));
        QCOMPARE(scene.dialogs.texts(QStringLiteral("error")), QStringList{message});
        QCOMPARE(scene.dm.tM.state(), db::Dataset::State::Browse);
        QCOMPARE(scene.dm.tM.value(QStringLiteral("OTMET")).toInt(), 0);
        QCOMPARE(scene.count(QStringLiteral("nizd = 'Реле РЭС-10' AND otmet = 0")), 1);
        // The count must not be changed before the post succeeds, or it would now say 2 for a mark
        // that was never stored.
        QCOMPARE(scene.windows.marked, 1);

        // The quantity entry shows its fixed text, the table's reason under it.
        scene.dialogs.clear();
        // The same row and the same failure, now for the quantity. The log was cleared first, so
        // the list below holds this command's box alone.
        scene.dialogs.answer(QStringLiteral("5"));
        scene.marks.ASetQty();
        QCOMPARE(scene.dialogs.texts(QStringLiteral("error")),
                 QStringList{QStringLiteral("Изменения произвести не удалось\n") +
                             engineMessage(scene, QStringLiteral("UPDATE main SET kol = 5 WHERE "
                                                                 "nizd = 'Реле РЭС-10'"))});
        QCOMPARE(scene.dm.tM.state(), db::Dataset::State::Browse);
        // The value was empty before, and cancelling the edit has to bring back the empty value
        // and not a 0.
        QVERIFY(scene.dm.tM.value(QStringLiteral("KOL")).isNull());
        QCOMPARE(scene.count(QStringLiteral("nizd = 'Реле РЭС-10' AND kol IS NULL")), 1);
    }

    void readOnlyFieldsRefuseTheEdit() {
        Scene scene;
        scene.open();
        // Here the refusal comes from the fields of the item table, before a statement reaches the
        // storage. Both commands have to deal with it as they do with a failed write, and must not
        // stay in the editing state.
        scene.dm.tM.setAllFieldsReadOnly(true);
        scene.moveTo(QStringLiteral("Реле РЭС-9"));
        scene.marks.ASetOtmet();
        QCOMPARE(scene.dialogs.texts(QStringLiteral("error")).size(), 1);
        QCOMPARE(scene.dm.tM.state(), db::Dataset::State::Browse);
        QCOMPARE(scene.windows.marked, 1);
        scene.dialogs.answer(QStringLiteral("5"));
        scene.marks.ASetQty();
        // The log still holds the box of the toggle, so the last entry is the one to compare.
        QCOMPARE(scene.dialogs.texts(QStringLiteral("error")).last(),
                 QStringLiteral("Изменения произвести не удалось\n"
                                "Поле «Кол-во (для описи)» нельзя изменить"));
        QCOMPARE(scene.dm.tM.state(), db::Dataset::State::Browse);
        QCOMPARE(scene.count(QStringLiteral("nizd = 'Реле РЭС-9' AND otmet = 1 AND kol = 3")), 1);
    }

    // ------------------------------------------------------------ undo and redo
    void undoRestores_data() {
        // The counts cover the whole table, including the unselected group. The captions carry the
        // number of rows really changed, and with 1, 4 and 5 they go through the three Russian
        // plural forms: изделие, изделия, изделий.
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QVariant>("typed");
        QTest::addColumn<int>("marked");      // rows with OTMET = 1 after the command
        QTest::addColumn<int>("emptyMarks");  // rows with an empty OTMET
        QTest::addColumn<int>("zeros");       // rows with KOL = 0
        QTest::addColumn<QString>("caption");
        // Before: marked 1 (Реле РЭС-9), empty marks 2 (Диод Д9, Большое изделие), no zero.
        QTest::newRow("mark all") << Change::MarkAll << QString() << QVariant() << 5 << 0 << 0
                                  << "Отметить все (4 изделия)";
        QTest::newRow("clear all") << Change::ClearAll << QString() << QVariant() << 0 << 2 << 0
                                   << "Снять все (1 изделие)";
        // Empty quantities become 0 too; the unselected group keeps its 9.
        QTest::newRow("zero quantities") << Change::NullQty << QString() << QVariant() << 1 << 2
                                         << 5 << "Обнулить количество для всех (5 изделий)";
        QTest::newRow("mark one") << Change::Toggle << "Реле РЭС-10" << QVariant() << 2 << 2 << 0
                                  << "Отметить «Реле РЭС-10» (1 изделие)";
        QTest::newRow("unmark one") << Change::Toggle << "Реле РЭС-9" << QVariant() << 0 << 2 << 0
                                    << "Снять отметку «Реле РЭС-9» (1 изделие)";
        // The undo brings back the empty mark, not a stored "not marked".
        QTest::newRow("mark one without a mark") << Change::Toggle << "Диод Д9" << QVariant() << 2
                                                 << 1 << 0 << "Отметить «Диод Д9» (1 изделие)";
        QTest::newRow("quantity of one") << Change::Quantity << "Диод Д18" << QVariant("12") << 1
                                         << 2 << 0 << "Ввести количество «Диод Д18» (1 изделие)";
        // Cancel stores the text read from the item: an empty quantity becomes 0.
        QTest::newRow("quantity cancelled on an empty one")
            << Change::Quantity << "Реле РЭС-10" << QVariant() << 1 << 2 << 1
            << "Ввести количество «Реле РЭС-10» (1 изделие)";
    }
    void undoRestores() {
        QFETCH(Change, change);
        QFETCH(QString, item);
        QFETCH(QVariant, typed);
        QFETCH(int, marked);
        QFETCH(int, emptyMarks);
        QFETCH(int, zeros);
        QFETCH(QString, caption);
        Scene scene;
        scene.open();
        const QString before = scene.state();
        const catalogue::ChangeHistory& history = scene.dm.history;
        QCOMPARE(history.undoCaption(), QStringLiteral("Отменить"));

        make(scene, {change, item, typed});
        // The state after the command is stored once and used again after the redo, so a redo is
        // measured against the command itself and not against a figure written by hand.
        const QString after = scene.state();
        // A failed check in this lambda returns from the lambda alone; the test is marked as
        // failed and goes on.
        const auto checkAfter = [&] {
            QCOMPARE(scene.state(), after);
            QCOMPARE(scene.count(QStringLiteral("otmet = 1")), marked);
            QCOMPARE(scene.count(QStringLiteral("otmet IS NULL")), emptyMarks);
            QCOMPARE(scene.count(QStringLiteral("kol = 0")), zeros);
            QCOMPARE(scene.windows.marked, scene.markedInSelection());
        };
        checkAfter();
        QVERIFY(scene.dialogs.texts(QStringLiteral("error")).isEmpty());
        QCOMPARE(history.count(), 1);
        QCOMPARE(history.undoCaption(), QStringLiteral("Отменить: ") + caption);
        QCOMPARE(history.redoCaption(), QStringLiteral("Повторить"));

        // The command's own calls are removed, so the comparison below sees those of the undo.
        scene.windows.calls.clear();
        QVERIFY(scene.dm.history.undo());
        QCOMPARE(scene.state(), before);
        QCOMPARE(scene.windows.marked, 1);
        QCOMPARE(history.undoCaption(), QStringLiteral("Отменить"));
        QCOMPARE(history.redoCaption(), QStringLiteral("Повторить: ") + caption);
        QVERIFY(!scene.dm.db1.inTransaction());
        // An empty item means a bulk command, whose undo needs the progress and ends on the first
        // row. The undo of one item is short and shows nothing, but it must bring the user to that
        // item.
        if (item.isEmpty()) {
            // A bulk undo runs as the command does, with the progress and its stop.
            QCOMPARE(scene.windows.calls,
                     (QStringList{kStart, "disable", "show 1", "end", "enable"}));
        } else {
            // The item changed stays current, its value read afresh.
            QCOMPARE(scene.dm.tM.value(QStringLiteral("NIZD")).toString(), item);
            const QString field =
                change == Change::Toggle ? QStringLiteral("otmet") : QStringLiteral("kol");
            // Both sides are compared as they come, without turning them into numbers, so an empty
            // mark that was restored as 0 on one side alone would be seen. The field name is in
            // capitals for the dataset and in small letters for the statement.
            QCOMPARE(scene.dm.tM.value(field.toUpper()),
                     scene.dm.db1.scalar(
                         QStringLiteral("SELECT %1 FROM main WHERE nizd = ?").arg(field), {item}));
        }

        QVERIFY(scene.dm.history.redo());
        checkAfter();
        QCOMPARE(history.undoCaption(), QStringLiteral("Отменить: ") + caption);
        QCOMPARE(history.redoCaption(), QStringLiteral("Повторить"));
        // And back once more: the redo left the step as it was.
        QVERIFY(scene.dm.history.undo());
        QCOMPARE(scene.state(), before);
        QVERIFY(scene.dialogs.texts(QStringLiteral("error")).isEmpty());
    }

    // A command that changed nothing takes no place in the history.
    void unchangedRowsAreNotRecorded() {
        Scene scene;
        scene.open();
        // The first two commands do change rows, 5 quantities and 1 mark, and fill the history
        // with two steps. The same commands again then find nothing to do.
        scene.marks.ANullQty();
        scene.marks.AClearAllOtmet();
        QCOMPARE(scene.dm.history.count(), 2);
        const QString caption = scene.dm.history.undoCaption();
        scene.marks.ANullQty();
        scene.marks.AClearAllOtmet();
        scene.moveTo(QStringLiteral("Диод Д18"));
        // The quantity of this item is already 0 from the zeroing above, so entering 0 writes what
        // is there and must not be recorded either.
        scene.dialogs.answer(QStringLiteral("0"));
        scene.marks.ASetQty();
        QCOMPARE(scene.dm.history.count(), 2);
        QCOMPARE(scene.dm.history.undoCaption(), caption);
        // One table for each of the two bulk steps. A run that changed nothing has to drop the
        // table it began with, or this number would grow with every repeated command.
        QCOMPARE(scene.recordTables(), 2);
    }

    void chainUndoneInOrder() {
        Scene scene;
        scene.open();
        // Bulk and single changes alternate and touch the same items again and again, so an undo
        // that restored anything but the exact former values would disturb a later comparison.
        // Every step is chosen so that it changes something.
        const QList<Step> steps{
            {Change::Toggle, QStringLiteral("Реле РЭС-10"), {}},
            {Change::MarkAll, {}, {}},
            {Change::Quantity, QStringLiteral("Диод Д18"), QStringLiteral("12")},
            {Change::ClearAll, {}, {}},
            {Change::NullQty, {}, {}},
            {Change::Toggle, QStringLiteral("Диод Д9"), {}},
            {Change::Quantity, QStringLiteral("Реле РЭС-9"), QStringLiteral("4")},
            {Change::MarkAll, {}, {}},
            {Change::Toggle, QStringLiteral("Диод Д18"), {}},
            {Change::ClearAll, {}, {}},
            {Change::Quantity, QStringLiteral("Диод Д9"), QStringLiteral("1 000")},
            {Change::NullQty, {}, {}},
        };
        // Holds one entry more than there are steps: states[i] is the state before step i and
        // states[i + 1] the one after it, while captions[i] belongs to step i.
        QStringList states{scene.state()};
        QStringList captions;
        for (const Step& step : steps) {
            make(scene, step);
            states << scene.state();
            captions << scene.dm.history.undoCaption();
        }
        QCOMPARE(scene.dm.history.count(), steps.size());
        // Two equal neighbours would let an undo that does nothing pass, so each step is shown to
        // have an effect first.
        for (qsizetype i = 1; i < states.size(); ++i) {
            QVERIFY2(states.at(i) != states.at(i - 1), qPrintable(QString::number(i)));
        }
        // Five items are in the selected groups. Реле РЭС-9 was marked from the start and the
        // first step marked Реле РЭС-10, which leaves 3.
        QCOMPARE(captions.at(1), QStringLiteral("Отменить: Отметить все (3 изделия)"));
        // The zeroing in the fifth step had set all five quantities to 0, and two were entered
        // since, 4 and 1000, so the last zeroing changes 2.
        QCOMPARE(captions.at(11),
                 QStringLiteral("Отменить: Обнулить количество для всех (2 изделия)"));
        // Goes back from the last step. The undo of step i - 1 must give the state stored before
        // it, under the caption that step had when it was made.
        for (qsizetype i = steps.size(); i > 0; --i) {
            QCOMPARE(scene.dm.history.undoCaption(), captions.at(i - 1));
            QVERIFY(scene.dm.history.undo());
            QCOMPARE(scene.state(), states.at(i - 1));
            QCOMPARE(scene.windows.marked, scene.markedInSelection());
        }
        QVERIFY(!scene.dm.history.canUndo());
        // The whole way forward again, with the stored states as the measure. Index i is the state
        // after i steps have been redone.
        for (qsizetype i = 1; i <= steps.size(); ++i) {
            QVERIFY(scene.dm.history.redo());
            QCOMPARE(scene.state(), states.at(i));
            QCOMPARE(scene.windows.marked, scene.markedInSelection());
        }
        QVERIFY(!scene.dm.history.canRedo());
        QVERIFY(scene.dialogs.texts(QStringLiteral("error")).isEmpty());
    }

    // The rows of a bulk step live in a table of the connection for as long as the history
    // holds the step.
    void forgottenStepsDropTheirRecords() {
        Scene scene;
        scene.open();
        // A bulk step keeps its rows in a table, while the change of a single item adds none, as
        // the count after the toggle below shows.
        scene.marks.ASetAllOtmet();
        QCOMPARE(scene.recordTables(), 1);
        // The table outlives the undo, since the redo still needs it. It goes when the next
        // command takes the place of the undone step.
        QVERIFY(scene.dm.history.undo());
        scene.moveTo(QStringLiteral("Реле РЭС-10"));
        scene.marks.ASetOtmet();  // the undone step can no longer be made again
        QCOMPARE(scene.recordTables(), 0);
        // Beyond the history's limit the oldest steps go.
        for (int i = 0; i < catalogue::ChangeHistory::kLimit + 5; ++i) {
            // Clearing comes first because marks exist at this point, and from then on each run
            // undoes the effect of the one before. So every run changes rows and is recorded,
            // which repeating a single command would not achieve.
            run(scene.marks, i % 2 == 0 ? Bulk::ClearAll : Bulk::MarkAll);
        }
        QCOMPARE(scene.dm.history.count(), catalogue::ChangeHistory::kLimit);
        // The toggle made before the loop is among the oldest steps and has been dropped, so all
        // the steps left are bulk ones with a table each.
        QCOMPARE(scene.recordTables(), catalogue::ChangeHistory::kLimit);
        // A new opening forgets the history.
        scene.dm.OpenDataFolder(scene.folder.root());
        // Opening the same folder again counts as a new opening. The steps and their tables go
        // together; a table left here would have no step that could ever drop it.
        QCOMPARE(scene.dm.history.count(), 0);
        QCOMPARE(scene.recordTables(), 0);
        QVERIFY(scene.dialogs.log().isEmpty());
    }

    void stopDuringUndo_data() {
        QTest::addColumn<Bulk>("command");
        QTest::newRow("mark all") << Bulk::MarkAll;
        QTest::newRow("clear all") << Bulk::ClearAll;
        QTest::newRow("zero quantities") << Bulk::NullQty;
    }
    void stopDuringUndo() {
        QFETCH(Bulk, command);
        Scene scene(kLargeCatalogue);
        scene.open();
        const QString before = scene.state();
        run(scene.marks, command);
        const QString after = scene.state();
        QVERIFY(after != before);
        const QString caption = scene.dm.history.undoCaption();
        int stopsPressed = 0;
        // Lets the one input handler, which lives until the end of the test, press the stop in
        // some runs and stay quiet in others.
        bool armed = true;
        // Presses at the first moment the connection is busy, so the undo is stopped before a
        // slice has been finished and nothing may have changed. Stops after some slices are tested
        // further down.
        PendingInputScope input([&] {
            if (armed && scene.dm.db1.isBusy() && !scene.dm.StopRequested) {
                scene.dm.StopRequested = true;
                ++stopsPressed;
            }
        });
        // What has to hold after a stopped undo and after a stopped redo alike: the given state is
        // untouched, the step is still there with its table, and the window is back in use without
        // a message. The missing "show" tells that nothing was read again.
        const auto stoppedLeavesAll = [&](const QString& state) {
            QCOMPARE(stopsPressed, 1);
            QCOMPARE(scene.state(), state);
            QCOMPARE(scene.dm.history.count(), 1);
            QVERIFY(!scene.dm.db1.inTransaction());
            QVERIFY(!scene.dm.StopRequested);
            QVERIFY(scene.windows.windowEnabled);
            QVERIFY(!scene.windows.progressShown);
            QCOMPARE(scene.windows.calls, (QStringList{kStart, "disable", "end", "enable"}));
            QVERIFY(scene.dialogs.log().isEmpty());
            QCOMPARE(scene.recordTables(), 1);
        };
        scene.windows.calls.clear();
        // A stop makes undo() return false without an exception, and the step stays on the side it
        // was on.
        QVERIFY(!scene.dm.history.undo());
        stoppedLeavesAll(after);
        QCOMPARE(scene.dm.history.undoCaption(), caption);
        QVERIFY(!scene.dm.history.canRedo());

        armed = false;
        // With the stop disarmed the same step goes through, so the stopped attempt did not damage
        // the recorded rows.
        QVERIFY(scene.dm.history.undo());
        QCOMPARE(scene.state(), before);
        QCOMPARE(scene.windows.marked, scene.markedInSelection());

        armed = true;
        // Set back because stoppedLeavesAll expects exactly one press in each stopped run.
        stopsPressed = 0;
        scene.windows.calls.clear();
        QVERIFY(!scene.dm.history.redo());
        stoppedLeavesAll(before);
        QVERIFY(!scene.dm.history.canUndo());
        // The redo caption is the undo caption with its first word exchanged; mid() cuts off that
        // word and keeps the colon, the title and the count.
        QCOMPARE(scene.dm.history.redoCaption(),
                 QStringLiteral("Повторить") + caption.mid(QStringLiteral("Отменить").size()));

        armed = false;
        QVERIFY(scene.dm.history.redo());
        QCOMPARE(scene.state(), after);
    }

    // A stopped command records nothing.
    void stoppedCommandIsNotRecorded() {
        Scene scene(kLargeCatalogue);
        scene.open();
        const QString before = scene.state();
        PendingInputScope input([&] {
            // Presses again whenever the connection is busy, with no limit to one press, so the
            // command cannot get past its first statement.
            if (scene.dm.db1.isBusy()) {
                scene.dm.StopRequested = true;
            }
        });
        scene.marks.ASetAllOtmet();
        QCOMPARE(scene.state(), before);
        QCOMPARE(scene.dm.history.count(), 0);
        QCOMPARE(scene.recordTables(), 0);
    }

    // ------------------------------------------------------------ stops between slices
    // The rows are rewritten in slices of a transaction each: a stop keeps the slices written,
    // which are the first rows to change in row-id order, and the history holds exactly them.
    void stopAfterSomeSlices_data() {
        // takeBack is the answer to the question that follows a partial stop. The title is
        // repeated in the notice and in the caption, so each command has to bring its own.
        QTest::addColumn<Bulk>("command");
        QTest::addColumn<bool>("takeBack");
        QTest::addColumn<QString>("title");
        QTest::newRow("mark all") << Bulk::MarkAll << false << "Отметить все";
        QTest::newRow("clear all, taken back") << Bulk::ClearAll << true << "Снять все";
        QTest::newRow("zero quantities")
            << Bulk::NullQty << false << "Обнулить количество для всех";
    }
    void stopAfterSomeSlices() {
        QFETCH(Bulk, command);
        QFETCH(bool, takeBack);
        QFETCH(QString, title);
        Scene scene(kLargeCatalogue);
        scene.open();
        // Made before the full run as well, so that the run which is measured and the run which is
        // stopped are divided in the same way.
        const SmallSlices slices;
        const RowStates before = rowStates(scene);
        // A complete run first, to learn the final state and how many rows change, then an undo
        // back to the start. The stopped run is judged against these two states.
        run(scene.marks, command);
        const RowStates after = rowStates(scene);
        scene.dm.history.undo();
        QCOMPARE(rowStates(scene), before);
        const qint64 toChange = differing(before, after);
        // Removes the step of the trial run. The history then holds what the stopped command
        // records and nothing else.
        scene.dm.history.clear();
        scene.windows.calls.clear();
        // Queued in advance for the question whether to undo the part that was written.
        scene.dialogs.answer(takeBack);

        SliceStopper stopper(scene, 3);
        // Made after the trial run and its undo, whose resets would otherwise be counted too.
        QSignalSpy resets(&scene.dm.tM, &db::Dataset::viewReset);
        run(scene.marks, command);
        QCOMPARE(stopper.stopsPressed, 1);
        QVERIFY(!scene.dm.db1.inTransaction());
        const qint64 written = writtenPrefix(before, after, stopper.stateAtStop);
        // Some rows but not all: 0 would mean that the stop rolled everything back, and toChange
        // that it came too late. The exact number depends on how many rows fit a slice, so it is
        // not fixed here.
        QVERIFY2(written > 0 && written < toChange, qPrintable(QString::number(written)));
        // The window shows what the table holds (the marked count included), then says what was
        // kept and offers the undo.
        QCOMPARE(resets.count(), takeBack ? 2 : 1);
        // Only the first five calls are compared, as taking the change back adds the calls of an
        // undo after them.
        QCOMPARE(
            scene.windows.calls.mid(0, 5),
            (QStringList{kStart, "disable", QStringLiteral("show %1").arg(stopper.markedAtStop),
                         "end", "enable"}));
        QCOMPARE(scene.dialogs.log(),
                 (QStringList{QStringLiteral("notice: «%1» остановлено. Изменено %2 из %3, "
                                             "остальные не изменены.")
                                  .arg(title, ItemCountText(written), GroupedNumber(toChange)),
                              QStringLiteral("choice: Отменить изменение")}));
        if (takeBack) {
            QCOMPARE(rowStates(scene), before);
            QVERIFY(scene.dm.history.canRedo());
            // The redo of a partial step brings back exactly the rows that had been written, not
            // the whole command. The step holds those rows and knows nothing of the rest.
            QVERIFY(scene.dm.history.redo());
            QCOMPARE(rowStates(scene), stopper.stateAtStop);
        } else {
            QCOMPARE(scene.dm.history.undoCaption(),
                     QStringLiteral("Отменить: %1, остановлено (%2)")
                         .arg(title, ItemCountText(written)));
        }
        // In both branches the step is on the undo side here, kept in one and redone in the other,
        // so one undo must lead back to the start.
        QVERIFY(scene.dm.history.undo());
        QCOMPARE(rowStates(scene), before);
        QCOMPARE(scene.windows.marked, scene.markedInSelection());
    }

    // A stopped undo keeps the rows it restored and stays on the undo side: the next undo ends
    // it. A stopped redo that wrote a slice can be taken back at once.
    void stopAfterSomeSlicesOfUndoAndRedo() {
        Scene scene(kLargeCatalogue);
        scene.open();
        const SmallSlices slices;
        const RowStates before = rowStates(scene);
        scene.marks.ASetAllOtmet();
        const RowStates after = rowStates(scene);
        const qint64 changed = differing(before, after);
        const QString undoCaption = scene.dm.history.undoCaption();
        {
            // The inner scope ends this stopper, so the undo after it runs without a stop.
            SliceStopper stopper(scene, 2);
            QVERIFY(!scene.dm.history.undo());
            // The direction is reversed: the undo starts from the marked state and leads to the
            // original one. The restored rows are again the first in row-id order.
            const qint64 restored = writtenPrefix(after, before, stopper.stateAtStop);
            QVERIFY2(restored > 0 && restored < changed, qPrintable(QString::number(restored)));
            QCOMPARE(scene.dialogs.texts(QStringLiteral("notice")),
                     QStringList{QStringLiteral("Отмена «Отметить все» остановлена: "
                                                "восстановлено %1 из %2. Чтобы восстановить "
                                                "остальные, выполните «Отменить» ещё раз.")
                                     .arg(ItemCountText(restored), GroupedNumber(changed))});
            QCOMPARE(scene.dm.history.undoCaption(), undoCaption);
            // While a part of the step is still to be restored, it cannot be redone; the same step
            // is offered for undo under its old caption.
            QVERIFY(!scene.dm.history.canRedo());
            QCOMPARE(scene.windows.marked, scene.markedInSelection());
        }
        // Restores the remaining rows. The ones restored before the stop must come out right as
        // well, whether they are written again or left alone.
        QVERIFY(scene.dm.history.undo());
        QCOMPARE(rowStates(scene), before);
        {
            // A new stopper counts from zero, so its fourth slice is the fourth of the redo.
            SliceStopper stopper(scene, 4);
            QVERIFY(!scene.dm.history.redo());
            const qint64 redone = writtenPrefix(before, after, stopper.stateAtStop);
            QVERIFY2(redone > 0 && redone < changed, qPrintable(QString::number(redone)));
            // The log was not cleared, so the notice of the stopped undo is still the first of the
            // two.
            QCOMPARE(scene.dialogs.texts(QStringLiteral("notice")).size(), 2);
            QVERIFY(scene.dialogs.texts(QStringLiteral("notice"))
                        .last()
                        .startsWith(QStringLiteral("Повтор «Отметить все» остановлен: изменено %1 "
                                                   "из %2.")
                                        .arg(ItemCountText(redone), GroupedNumber(changed))));
            // The step is on the undo side now although its redo was not finished. That makes the
            // undo below possible at once, without ending the redo first.
            QVERIFY(!scene.dm.history.canRedo());
        }
        QVERIFY(scene.dm.history.undo());
        QCOMPARE(rowStates(scene), before);
        // The redo now writes all the rows, which shows that the stop did not cut the step down to
        // the part that had been redone.
        QVERIFY(scene.dm.history.redo());
        QCOMPARE(rowStates(scene), after);
        QCOMPARE(scene.windows.marked, scene.markedInSelection());
    }

    // A failure after some slices keeps them as a stop does, and says so with the failure.
    void failureAfterSomeSlices() {
        Scene scene(kLargeCatalogue);
        scene.open();
        const SmallSlices slices;
        const RowStates before = rowStates(scene);
        // Worked out from the start and not by a run: section() keeps what follows the slash, so
        // "0/3" becomes "1/3" and "-/-" becomes "1/-".
        RowStates after = before;  // every item marked, quantities as they were
        for (QPair<qint64, QString>& row : after) {
            row.second = QStringLiteral("1/") + row.second.section(QLatin1Char('/'), 1);
        }
        const qint64 toChange = differing(before, after);
        // The trigger lets low row ids pass and aborts on a high one, so the first slices are
        // written before the failure. It is temporary and lives on the connection, so the files
        // are not changed.
        const auto refuseAbove = [&](int rowId) {
            scene.dm.db1.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON "
                                             "main.main WHEN old.rowid > %1 BEGIN SELECT "
                                             "RAISE(ABORT, 'изменение запрещено'); END")
                                  .arg(rowId));
        };
        refuseAbove(15000);
        // Row 16000 lies above the limit of 15000, so this statement is sure to be refused and
        // gives the text the command has to show.
        const QString message = engineMessage(
            scene, QStringLiteral("UPDATE main SET otmet = 1 WHERE rowid IN (SELECT rowid FROM "
                                  "main WHERE rowid = 16000)"));
        QVERIFY2(message.contains(QStringLiteral("изменение запрещено")), qPrintable(message));

        scene.marks.ASetAllOtmet();
        // No hook is needed for the snapshot. A failure is reported in a box that asks nothing, so
        // the table still holds the partial state when the command returns.
        const qint64 written = writtenPrefix(before, after, rowStates(scene));
        QVERIFY2(written > 0 && written < toChange, qPrintable(QString::number(written)));
        QCOMPARE(scene.dialogs.texts(QStringLiteral("error")),
                 QStringList{message + QStringLiteral("\nИзменено %1 из %2, остальные не "
                                                      "изменены. Сделанное можно отменить "
                                                      "командой «Отменить».")
                                           .arg(ItemCountText(written), GroupedNumber(toChange))});
        // The caption says "not finished" where a stop by the user says "stopped", with the number
        // of rows that were really written.
        QCOMPARE(scene.dm.history.undoCaption(),
                 QStringLiteral("Отменить: Отметить все, не закончено (%1)")
                     .arg(ItemCountText(written)));
        QCOMPARE(scene.windows.marked, scene.markedInSelection());
        // Must go before the complete run below, which would be refused at the same row again.
        scene.dm.db1.exec(QStringLiteral("DROP TRIGGER temp.refuse"));
        QVERIFY(scene.dm.history.undo());
        QCOMPARE(rowStates(scene), before);

        // The undo of a whole command meets the same refusal part of the way and keeps its
        // place; once the table takes the rest, the next undo ends it.
        scene.dm.history.clear();
        scene.marks.ASetAllOtmet();
        QCOMPARE(rowStates(scene), after);
        refuseAbove(15000);
        // Once some slices have been restored, a refusal makes undo() show its own message and
        // return false. When nothing could be written it throws instead, as refusedUndo expects,
        // and the caller has the message to show.
        QVERIFY(!scene.dm.history.undo());
        const qint64 restored = writtenPrefix(after, before, rowStates(scene));
        QVERIFY2(restored > 0 && restored < toChange, qPrintable(QString::number(restored)));
        QCOMPARE(scene.dialogs.texts(QStringLiteral("error")).size(), 2);
        // The second box belongs to the undo. Its total is the same toChange, since the step
        // covers the whole command this time.
        QCOMPARE(scene.dialogs.texts(QStringLiteral("error")).last(),
                 message + QStringLiteral("\nОтмена «Отметить все» не закончена: восстановлено "
                                          "%1 из %2. Чтобы восстановить остальные, выполните "
                                          "«Отменить» ещё раз.")
                               .arg(ItemCountText(restored), GroupedNumber(toChange)));
        scene.dm.db1.exec(QStringLiteral("DROP TRIGGER temp.refuse"));
        // Goes on where the refused undo left off; the rows it had restored stay restored and the
        // result is the original state.
        QVERIFY(scene.dm.history.undo());
        QCOMPARE(rowStates(scene), before);
        QCOMPARE(scene.windows.marked, scene.markedInSelection());
    }

    // An undo the table refuses changes nothing and keeps its place in the history.
    void refusedUndo_data() {
        // One bulk step and one change of a single item, because the two are undone in different
        // ways and both must leave the history as it was.
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("item");
        QTest::newRow("clear all") << Change::ClearAll << QString();
        QTest::newRow("unmark one") << Change::Toggle << "Реле РЭС-9";
    }
    void refusedUndo() {
        QFETCH(Change, change);
        QFETCH(QString, item);
        Scene scene;
        scene.open();
        const QString before = scene.state();
        make(scene, {change, item, {}});
        const QString after = scene.state();
        // Comes after the command, which itself has to succeed; the trigger is meant for the undo
        // alone.
        makeFail(scene, QStringLiteral("refused"));
        bool refused = false;
        // Both cases change so few rows that nothing has been written when the refusal comes, so
        // the exception passes through undo() to this test.
        try {
            scene.dm.history.undo();
        } catch (const db::DbError& failure) {
            refused = failure.message().contains(QStringLiteral("изменение запрещено"));
        }
        QVERIFY(refused);
        QCOMPARE(scene.state(), after);
        QCOMPARE(scene.dm.history.count(), 1);
        QVERIFY(scene.dm.history.canUndo());
        QVERIFY(!scene.dm.history.canRedo());
        QVERIFY(!scene.dm.db1.inTransaction());
        // The exception leaves in the middle of a bulk undo, so the progress and the disabled
        // window have to be put right on the way out.
        QVERIFY(scene.windows.windowEnabled);
        QVERIFY(!scene.windows.progressShown);
        scene.dm.db1.exec(QStringLiteral("DROP TRIGGER temp.refuse"));
        QVERIFY(scene.dm.history.undo());
        QCOMPARE(scene.state(), before);
    }

private:
    // Takes effect on the data module's connection, so the scene must be open, and it lasts until
    // the connection is closed or the trigger is dropped. Anything other than "read-only" installs
    // the trigger.
    static void makeFail(Scene& scene, const QString& failure) {
        if (failure == QLatin1String("read-only")) {
            // The setting makes the connection refuse every write, temporary tables included,
            // while queries go on. The checks after the failure can therefore still read the
            // catalogue.
            scene.dm.db1.exec(QStringLiteral("PRAGMA query_only = 1"));
        } else {
            // A refusal by the table, as a key or range check gives it.
            scene.dm.db1.exec(
                QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON main.main "
                               "BEGIN SELECT RAISE(ABORT, 'изменение запрещено'); END"));
        }
    }
    // The message the SQLite layer gives for the statement on the same connection.
    static QString engineMessage(Scene& scene, const QString& sql) {
        // The statement is really run. If it succeeds its change stays and the result is an empty
        // text, so callers pass statements that must fail in the state they have set up. A failing
        // one is undone by the engine and leaves the rows as they were.
        try {
            scene.dm.db1.exec(sql);
        } catch (const db::DbError& error) {
            return error.message();
        }
        return QString();
    }
};

// Runs the tests with a core application and no graphical one, which suffices because windows and
// dialogs are fakes. The generated file is included below it, as the test class with its Q_OBJECT
// is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestBrowse)
#include "tst_browse.moc"
