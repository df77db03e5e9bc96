// Tests of the record search of the three search bars (items, groups, suppliers) on the data
// module: matching by field, find-next, the end of the table, the empty text and field, the
// empty table, the stop, a second search started inside a running one and the failure path.

#include <QtTest/QTest>
#include <functional>

#include "app/Application.h"
#include "app/TFormMain.h"

#include "browse/RecordSearch.h"
#include "catalogue/TDM.h"
#include "db/Error.h"
#include "db/PendingInput.h"
#include "seams/ProgressDisplay.h"
#include "support/Find.h"
#include "support/FixtureFolder.h"
#include "support/PendingInputScope.h"
#include "support/ScriptedDialogs.h"
#include "support/StubClient.h"

using browse::RecordSearch;
using browse::SearchMember;

namespace {

// Runs RecordSearch on tables opened by the data module, while fake windows and scripted dialogs
// record what a user would see. Scene fills a fixture folder by SQL, opens it through TDM and
// gives the search its table, the stop flag and FakeWindows. A test calls type() to set the text
// and restart the walk, then find() for a click, and compares status, caption, call log, boxes and
// current record. Input processed at a progress text lets a test press stop or click again in
// mid-walk. The last tests cover the real main window and the failure path.
enum class Member { Items, Groups, Suppliers };

// The window of a search bar and the progress window, as the search sees them; every call is
// recorded with whether the searched table's views were suspended at that moment.
class FakeWindows : public StubClient, public browse::SearchHost, public ProgressDisplay {
public:
    // The three pointers refer to members of Scene, which owns them and sets them in its
    // constructor. The recording calls dereference them without a check, so they must be set
    // before a search runs.
    TDM* dm = nullptr;
    db::Dataset* table = nullptr;
    const ScriptedDialogs* dialogs = nullptr;
    QString text;
    int entry = 0;
    QString status;
    // The caption starts as the search bar shows it before a first click. Its changes are not
    // entered in calls, so the expected call lists hold no captions.
    QString caption = QStringLiteral("Найти");
    bool progressShown = false;
    int failAtText = 0;  // the progress text call that fails, 0 for none
    QStringList calls;
    QStringList progressTexts;

    // SearchHost
    QString searchText() const override { return text; }
    int searchEntry() const override { return entry; }
    void setSearchStatus(const QString& value) override {
        // The status is kept apart from the log because find() clears calls but not status. That
        // is how emptyTextChangesNothing can tell that a refused search left the earlier "Найдено"
        // in place.
        status = value;
        calls << QStringLiteral("status ") + value + views();
    }
    void setFindCaption(const QString& value) override { caption = value; }

    // ProgressDisplay, clearing the flag as the progress window does
    void StartProgress(const QString& value, bool stopEnabled) override {
        // A stop set before this call is lost, so a test that wants to interrupt a walk must set
        // the flag from input processed after the progress has started.
        dm->StopRequested = false;
        progressShown = true;
        // Both values go into one arg() call, which fills %1 and %2 together. Chained calls would
        // treat a place marker inside the first value as one to be filled.
        calls << QStringLiteral("start %1 %2").arg(value, stopEnabled ? "stop" : "no stop") +
                     views();
    }
    void SetProgressText(const QString& value) override {
        progressTexts << value;
        // The text is appended before the comparison, so the size is the number of this call
        // counted from one: with failAtText at 2 the second text throws, and 0 can match no call.
        // The count starts again at each click because find() empties the list.
        if (failAtText == progressTexts.size()) {
            throw db::AppError(QStringLiteral("Ошибка чтения"));
        }
        // This is where a handler set by PendingInputScope gets to run in the middle of
        // RecordSearch::run(). The stop tests and the second-click test depend on it; without it
        // their handlers would miss the walk.
        db::processPendingInputNow();
    }
    void EndProgress() override {
        dm->StopRequested = false;
        progressShown = false;
        // The number of logged dialog entries at this moment shows the order of boxes and closing:
        // "boxes 0" followed by a box in the final log means that the box came after the progress
        // was closed.
        calls << QStringLiteral("end") + views() +
                     QStringLiteral(" boxes %1").arg(dialogs->log().size());
    }

private:
    // Must be asked at the moment of the call, since the search suspends and resumes the views
    // within one run.
    QString views() const {
        return table->controlsDisabled() ? QStringLiteral(" (views off)") : QString();
    }
};

// Items in view, by name: Блок РЕЛЕ БР-1, Диод Д18, Диод Д9, Реле РЭС-10, Реле РЭС-9 (the item
// of group 50 is not selected). Groups by code: 7, 12, 50, 10000. Suppliers by name: Без
// изделий (40), Завод (3), Светлана (12).
const QStringList kCatalogue{
    QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (7, 'Реле', 1), (12, 'Диоды', 1), "
                   "(10000, 'Большой код', 0), (50, 'Невыбранная', 0)"),
    QStringLiteral("INSERT INTO post (kpost, npost) VALUES (3, 'Завод'), (12, 'Светлана'), "
                   "(40, 'Без изделий')"),
    QStringLiteral("INSERT INTO main (nizd, kgr, year, kpost, ser) VALUES "
                   "('Реле РЭС-9', 7, 1990, 12, 'КР580'),"
                   "('Реле РЭС-10', 7, 1991, 3, NULL),"
                   "('Блок РЕЛЕ БР-1', 7, 2001, 3, NULL),"
                   "('Диод Д9', 12, NULL, NULL, NULL),"
                   "('Диод Д18', 12, 1899, 12, ' КД'),"
                   "('Невыбранное реле', 50, 1999, 12, NULL)"),
};

// A view longer than the part read in view order, stored in the reverse of its name order:
// items "Изделие 00001" to "Изделие 04000" of group 7, two golden ones among them (the later
// in the view stored first), one of supplier 12, and a silver one in the unselected group 50.
const QStringList kLongCatalogue{
    QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (7, 'Реле', 1), (50, 'Прочее', 0)"),
    QStringLiteral("INSERT INTO post (kpost, npost) VALUES (3, 'Завод'), (12, 'Светлана')"),
    QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                   "INSERT INTO main (nizd, kgr, year, kpost) "
                   "SELECT printf('Изделие %05d', 4001 - i), 7, 1990, "
                   "CASE WHEN i = 101 THEN 12 ELSE 3 END FROM n"),
    QStringLiteral("INSERT INTO main (nizd, kgr, year, kpost) VALUES "
                   "('Изделие 02700 ЗОЛОТОЕ', 7, 1990, 3), ('Изделие 02500 золотое', 7, 1990, 3), "
                   "('Изделие 00001 серебро', 50, 1990, 3)"),
};

// The order of the members matters. They are built from top to bottom and destroyed in reverse, so
// the windows exist before dm takes them, and the search goes away before the table, flag and
// windows it works on.
struct Scene {
    FixtureFolder folder;
    ScriptedDialogs dialogs;
    FakeWindows windows;
    TDM dm{windows};
    // The search changes this through the reference given to its constructor: the tests expect
    // true after a restart and false once a walk has been made.
    bool searchFromStart = false;
    std::unique_ptr<RecordSearch> search;
    db::Dataset* table = nullptr;
    QString keyField;

    explicit Scene(Member member, const QStringList& sql = kCatalogue) {
        windows.dm = &dm;
        windows.dialogs = &dialogs;
        // The rows must be in the database before the data folder is opened, so that the tables
        // show them from the start.
        folder.exec(sql);
        dm.OpenDataFolder(folder.root());
        SearchMember configuration = SearchMember::mainWindow();
        table = &dm.tM;
        keyField = QStringLiteral("NIZD");
        if (member == Member::Groups) {
            configuration = SearchMember::groups();
            table = &dm.tGr;
            keyField = QStringLiteral("NGR");
            dm.tGr.open();
            // The opening sequence leaves the group table's views suspended for its window.
            while (dm.tGr.controlsDisabled()) {
                // A loop is used instead of one call because suspensions can be nested. A
                // suspension left over here would put "(views off)" into the recorded calls and
                // fail the checks that the views are on after a search.
                dm.tGr.enableControls();
            }
        } else if (member == Member::Suppliers) {
            configuration = SearchMember::suppliers();
            table = &dm.tPost;
            keyField = QStringLiteral("NPOST");
        }
        // Set before the search is built and before any call is recorded, because views() reads
        // the table through this pointer.
        windows.table = table;
        // The same object is passed twice, as the search host and as the progress display, so the
        // calls of both land in one list and their relative order can be compared.
        search = std::make_unique<RecordSearch>(configuration, *table, dm.StopRequested, windows,
                                                windows, searchFromStart);
    }
    // The text typed and the entry picked, as the window reports them to the search; by
    // default the entry of the name field.
    void type(const QString& text, int entry = -2) {
        // -2 means that the test gave no entry, which leaves -1 free for "no field selected". The
        // name is entry 1 in the group search and entry 0 in the other two.
        if (entry == -2) {
            entry = table == &dm.tGr ? 1 : 0;
        }
        windows.text = text;
        windows.entry = entry;
        // Restarting brings back the caption "Найти" and makes the next walk begin at the first
        // record. A test that must avoid this writes windows.text directly.
        search->restart();
    }
    void find() {
        // Clearing first makes the lists describe one click alone. The beep count is not reset by
        // this: findNextContinuesAfterCurrent expects 2 after two failing clicks.
        windows.calls.clear();
        windows.progressTexts.clear();
        dialogs.clear();
        search->run();
    }
    QString current() const { return table->displayText(keyField); }
};

}  // namespace

// Qt Test needs the metatype to keep a Member in a data column and fetch it again. The macro has
// to stand at global scope, hence its place after the namespace.
Q_DECLARE_METATYPE(Member)

class TestSearch : public QObject {
    Q_OBJECT

private slots:
    // ------------------------------------------------------------ what is matched
    void findsFirstMatch_data() {
        QTest::addColumn<Member>("member");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found");
        QTest::newRow("lower case finds upper case inside") << Member::Items << 0 << "реле"
                                                            << "Блок РЕЛЕ БР-1";
        // The space is part of the sought text: " д9" passes over "Диод Д18", where the space is
        // followed by "Д1", and stops at "Диод Д9".
        QTest::newRow("leading space") << Member::Items << 0 << " д9"
                                       << "Диод Д9";
        // In view order the years are 2001, 1899, none, 1991 and 1990, so the first that contains
        // "99" is 1899, at the second item.
        QTest::newRow("year as text") << Member::Items << 1 << "99"
                                      << "Диод Д18";
        QTest::newRow("year, middle digits") << Member::Items << 1 << "00"
                                             << "Блок РЕЛЕ БР-1";
        // The item row holds supplier code 12 and not the name. The match is on the name shown for
        // it, "Светлана", and ignores case.
        QTest::newRow("supplier name") << Member::Items << 2 << "СВЕТ"
                                       << "Диод Д18";
        QTest::newRow("series") << Member::Items << 3 << "р58"
                                << "Реле РЭС-9";
        QTest::newRow("series with its leading space") << Member::Items << 3 << " кд"
                                                       << "Диод Д18";
        // The codes are walked as 7, 12, 50, 10000. "10" is first contained in 10000; were the
        // codes padded with zeros, no earlier one would contain it either, but a "0" would.
        QTest::newRow("group code without leading zeros") << Member::Groups << 0 << "10"
                                                          << "Большой код";
        QTest::newRow("group code digit") << Member::Groups << 0 << "2"
                                          << "Диоды";
        QTest::newRow("group name") << Member::Groups << 1 << "ДИОД"
                                    << "Диоды";
        // Suppliers are walked by name, so their codes come as 40, 3, 12, and the first that
        // contains "1" is 12.
        QTest::newRow("supplier code") << Member::Suppliers << 1 << "1"
                                       << "Светлана";
        QTest::newRow("supplier name part") << Member::Suppliers << 0 << "вод"
                                            << "Завод";
    }
    void findsFirstMatch() {
        QFETCH(Member, member);
        QFETCH(int, entry);
        QFETCH(QString, text);
        QFETCH(QString, found);
        Scene scene(member);
        // Starting from the last record proves that a restarted search walks from the first one
        // and not from where the table stands.
        scene.table->last();
        scene.type(text, entry);
        scene.find();
        QCOMPARE(scene.current(), found);
        QCOMPARE(scene.windows.status, QStringLiteral("Найдено"));
        QCOMPARE(scene.windows.caption, QStringLiteral("Найти далее"));
        QCOMPARE(scene.searchFromStart, false);
        QCOMPARE(scene.dialogs.beeps(), 0);
        QVERIFY(scene.dialogs.log().isEmpty());
        QVERIFY(!scene.windows.progressShown);
        QVERIFY(!scene.table->controlsDisabled());
    }

    void spacesAreSought_data() {
        QTest::addColumn<QString>("text");
        // None of the three may be trimmed or widened into a match: "Диод Д9" ends right after the
        // 9, "Диод" stands at the very start of its names, and the item of group 50 is in the
        // table but not in the view.
        QTest::newRow("trailing space") << "д9 ";
        QTest::newRow("leading space before the first word") << " диод";
        QTest::newRow("not in the unselected group") << "невыбранное";
    }
    void spacesAreSought() {
        QFETCH(QString, text);
        Scene scene(Member::Items);
        scene.type(text);
        scene.find();
        QCOMPARE(scene.windows.status, QStringLiteral("Не найдено"));
        QCOMPARE(scene.dialogs.beeps(), 1);
    }

    // ------------------------------------------------------------ find-next and the end
    void findNextContinuesAfterCurrent() {
        Scene scene(Member::Items);
        scene.type(QStringLiteral("реле"));
        QStringList found;
        for (int click = 0; click < 3; ++click) {
            scene.find();
            found << scene.current();
        }
        // Names sort as text, so "РЭС-10" comes before "РЭС-9".
        QCOMPARE(found, (QStringList{QStringLiteral("Блок РЕЛЕ БР-1"),
                                     QStringLiteral("Реле РЭС-10"), QStringLiteral("Реле РЭС-9")}));
        // The walk of the fourth click starts after the last item and ends at once.
        for (int click = 0; click < 2; ++click) {
            scene.find();
            // One notice is expected on both rounds because find() clears the log before each
            // click. The second round also shows that a walk that has reached the end does not
            // wrap round to the first match.
            QCOMPARE(scene.dialogs.texts(QStringLiteral("notice")),
                     QStringList{QStringLiteral("Поиск завершен")});
            QCOMPARE(scene.windows.status, QStringLiteral("Не найдено"));
            QCOMPARE(scene.windows.caption, QStringLiteral("Найти далее"));
            QCOMPARE(scene.current(), QStringLiteral("Реле РЭС-9"));
            QVERIFY(scene.windows.progressTexts.isEmpty());
        }
        QCOMPARE(scene.dialogs.beeps(), 2);
        // A change of the text brings back "Найти" and the walk from the first item.
        scene.type(QStringLiteral("реле"));
        QCOMPARE(scene.windows.caption, QStringLiteral("Найти"));
        scene.find();
        QCOMPARE(scene.current(), QStringLiteral("Блок РЕЛЕ БР-1"));
    }

    void reopenedTableContinuesAtSecondItem() {
        Scene scene(Member::Items);
        scene.type(QStringLiteral("д"));
        scene.find();
        QCOMPARE(scene.current(), QStringLiteral("Диод Д18"));
        // Reopening puts the table on its first record, "Блок РЕЛЕ БР-1", while the search still
        // stands at find-next. The click therefore begins at the second item, "Диод Д18", and
        // finds it once more before moving on to "Диод Д9".
        scene.dm.tM.close();
        scene.dm.tM.open();
        scene.find();
        QCOMPARE(scene.current(), QStringLiteral("Диод Д18"));
        scene.find();
        QCOMPARE(scene.current(), QStringLiteral("Диод Д9"));
    }

    void endOfTable_data() {
        QTest::addColumn<Member>("member");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<QString>("last");
        // The views are off from the first status until after the progress is closed. Both the
        // beep and the notice come before the closing, which gives "boxes 2".
        QTest::newRow("items") << Member::Items
                               << QStringList{QStringLiteral("status Идет поиск... (views off)"),
                                              QStringLiteral(
                                                  "start Идет поиск... stop (views off)"),
                                              QStringLiteral("status Не найдено (views off)"),
                                              QStringLiteral("end (views off) boxes 2")}
                               << QStringList{QStringLiteral("Поиск завершен")} << "Реле РЭС-9";
        // The group search differs in three ways: the progress starts before the status is set,
        // the views are off just for the walk itself, and there is a beep but no notice, hence
        // "boxes 1".
        QTest::newRow("groups") << Member::Groups
                                << QStringList{QStringLiteral("start Идет поиск... stop"),
                                               QStringLiteral("status Идет поиск..."),
                                               QStringLiteral("status Не найдено (views off)"),
                                               QStringLiteral("end boxes 1")}
                                << QStringList{} << "Большой код";
        QTest::newRow("suppliers")
            << Member::Suppliers
            << QStringList{QStringLiteral("status Идет поиск... (views off)"),
                           QStringLiteral("start Идет поиск... stop (views off)"),
                           QStringLiteral("status Не найдено (views off)"),
                           QStringLiteral("end (views off) boxes 2")}
            << QStringList{QStringLiteral("Поиск завершен")} << "Светлана";
    }
    void endOfTable() {
        QFETCH(Member, member);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, notices);
        QFETCH(QString, last);
        Scene scene(member);
        scene.type(QStringLiteral("нет такого"));
        scene.find();
        QCOMPARE(scene.windows.calls, calls);
        QCOMPARE(scene.dialogs.texts(QStringLiteral("notice")), notices);
        QCOMPARE(scene.dialogs.beeps(), 1);
        // A walk that finds nothing leaves the table on its last record, not on the one it started
        // from.
        QCOMPARE(scene.current(), last);
        QVERIFY(!scene.table->controlsDisabled());
        QCOMPARE(scene.windows.caption, QStringLiteral("Найти далее"));
        // One text per examined record, the percentage of the count with the remainder dropped.
        const int count = scene.table->recordCount();
        // The division drops the remainder: five items start at 20%, four groups at 25% and three
        // suppliers at 33%. The last record gives exactly 100%.
        QCOMPARE(scene.windows.progressTexts.size(), count);
        QCOMPARE(scene.windows.progressTexts.first(),
                 QStringLiteral("Обработано %1%").arg(100 / count));
        QCOMPARE(scene.windows.progressTexts.last(), QStringLiteral("Обработано 100%"));
    }

    // ------------------------------------------------------------ refused searches
    void emptyTextChangesNothing_data() {
        QTest::addColumn<Member>("member");
        QTest::addColumn<QString>("error");
        QTest::newRow("items") << Member::Items << "Не введена строка поиска!";
        QTest::newRow("groups") << Member::Groups << "Не введена строка поиска!";
        QTest::newRow("suppliers") << Member::Suppliers << "Не введена строка поиска";
    }
    void emptyTextChangesNothing() {
        QFETCH(Member, member);
        QFETCH(QString, error);
        Scene scene(member);
        scene.type(QStringLiteral("е"));
        scene.find();
        QCOMPARE(scene.windows.status, QStringLiteral("Найдено"));
        // The text is emptied directly and not through type(), which would restart the search and
        // so change the caption and the flag that must stay as they are.
        scene.windows.text.clear();
        const QString before = scene.current();
        const QString status = scene.windows.status;
        scene.find();
        // The whole log is compared, not just the errors, so an additional notice or beep entry
        // would fail the test too.
        QCOMPARE(scene.dialogs.log(), QStringList{QStringLiteral("error: ") + error});
        QVERIFY(scene.windows.calls.isEmpty());
        QCOMPARE(scene.windows.status, status);
        QCOMPARE(scene.windows.caption, QStringLiteral("Найти далее"));
        QCOMPARE(scene.searchFromStart, false);
        QCOMPARE(scene.current(), before);
        QCOMPARE(scene.dialogs.beeps(), 0);
    }

    void noFieldSelected_data() {
        QTest::addColumn<Member>("member");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("items") << Member::Items
                               << QStringList{QStringLiteral("error: Не выбран реквизит поиска!")}
                               << QStringList{};
        // The progress is shown first and closed before the plain box.
        QTest::newRow("groups") << Member::Groups
                                << QStringList{QStringLiteral("notice: Не выбран реквизит поиска!")}
                                << QStringList{QStringLiteral("start Идет поиск... stop"),
                                               QStringLiteral("end boxes 0")};
        QTest::newRow("suppliers")
            << Member::Suppliers << QStringList{QStringLiteral("error: Не выбран реквизит поиска")}
            << QStringList{};
    }
    void noFieldSelected() {
        QFETCH(Member, member);
        QFETCH(QStringList, log);
        QFETCH(QStringList, calls);
        Scene scene(member);
        // Entry -1 stands for an empty field choice. The text is not empty, so the refusal can
        // come from the field alone.
        scene.type(QStringLiteral("а"), -1);
        scene.find();
        QCOMPARE(scene.dialogs.log(), log);
        QCOMPARE(scene.windows.calls, calls);
        // A refusal does not count as a first walk: caption and flag stay as restart() left them,
        // and the next click still begins at the first record.
        QCOMPARE(scene.windows.caption, QStringLiteral("Найти"));
        QCOMPARE(scene.searchFromStart, true);
        QVERIFY(!scene.table->controlsDisabled());
    }

    void emptyTable_data() {
        QTest::addColumn<Member>("member");
        QTest::addColumn<QStringList>("notices");
        QTest::newRow("items") << Member::Items << QStringList{QStringLiteral("Поиск завершен")};
        QTest::newRow("groups") << Member::Groups << QStringList{};
        QTest::newRow("suppliers")
            << Member::Suppliers << QStringList{QStringLiteral("Поиск завершен")};
    }
    void emptyTable() {
        QFETCH(Member, member);
        QFETCH(QStringList, notices);
        // An empty list of statements replaces the default catalogue, so the tables exist but hold
        // no rows.
        Scene scene(member, {});
        QVERIFY(scene.table->isEmpty());
        scene.type(QStringLiteral("а"));
        scene.find();
        QCOMPARE(scene.dialogs.texts(QStringLiteral("notice")), notices);
        QCOMPARE(scene.windows.status, QStringLiteral("Не найдено"));
        QCOMPARE(scene.dialogs.beeps(), 1);
        // No record is examined, so no percentage is shown, yet the outcome is the same miss with
        // one beep as at the end of a filled table.
        QVERIFY(scene.windows.progressTexts.isEmpty());
        QVERIFY(!scene.windows.progressShown);
    }

    // ------------------------------------------------------------ the stop
    void stopKeepsExaminedRecord_data() {
        QTest::addColumn<Member>("member");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("examined");  // the second record, where the stop is seen
        QTest::addColumn<QString>("next");      // found by the next click
        QTest::addColumn<int>("texts");         // progress texts set before the stop
        QTest::newRow("items") << Member::Items << "Прервано"
                               << "Диод Д18"
                               << "Реле РЭС-10" << 2;
        // Input is processed once before the walk: the stop is seen at the first group.
        QTest::newRow("groups") << Member::Groups << "Прервано"
                                << "Реле"
                                << "Большой код" << 1;
        QTest::newRow("suppliers") << Member::Suppliers << "Поиск прерван"
                                   << "Завод"
                                   << "Светлана" << 2;
    }
    void stopKeepsExaminedRecord() {
        QFETCH(Member, member);
        QFETCH(QString, status);
        QFETCH(QString, examined);
        QFETCH(QString, next);
        QFETCH(int, texts);
        // The sought texts below match neither of the first two records of their table, so the
        // walk is still going when the stop arrives.
        Scene scene(member);
        // The second processing of input sees the press of the stop button.
        int processed = 0;
        PendingInputScope press([&] {
            // The comparison is for equality, so the handler fires once. The count runs on through
            // the second click, which is therefore not stopped again.
            if (++processed == 2) {
                scene.dm.StopRequested = true;
            }
        });
        const QString text = member == Member::Items    ? QStringLiteral("рэс-1")
                             : member == Member::Groups ? QStringLiteral("бол")
                                                        : QStringLiteral("свет");
        scene.type(text);
        scene.find();
        QCOMPARE(scene.windows.status, status);
        QCOMPARE(scene.current(), examined);
        QCOMPARE(scene.dialogs.beeps(), 1);
        QVERIFY(scene.dialogs.texts(QStringLiteral("notice")).isEmpty());
        // For items and suppliers the two processings belong to the first two records, so two
        // texts are set. For groups the first comes before the walk and the second at the first
        // group, which leaves one text.
        QCOMPARE(scene.windows.progressTexts.size(), texts);
        QVERIFY(!scene.windows.progressShown);
        QVERIFY(!scene.table->controlsDisabled());
        QCOMPARE(scene.windows.caption, QStringLiteral("Найти далее"));
        // Find-next goes on after the examined record: from "Диод Д18" to "Реле РЭС-10", for
        // instance, and not from the first item again.
        scene.find();
        QCOMPARE(scene.current(), next);
        QCOMPARE(scene.windows.status, QStringLiteral("Найдено"));
    }

    // ------------------------------------------------------------ a long view
    void longViewFindsInViewOrder() {
        Scene scene(Member::Items, kLongCatalogue);
        // 4000 generated items and the two golden ones; the silver one belongs to the unselected
        // group and is not counted.
        QCOMPARE(scene.table->recordCount(), 4002);
        // Guards the purpose of the test: if the constant grew past the size of the catalogue, the
        // view would be read in view order throughout and the table scan would go untested.
        QVERIFY(scene.table->recordCount() > RecordSearch::kViewOrderRows);
        scene.type(QStringLiteral("золот"));
        QStringList found;
        for (int click = 0; click < 2; ++click) {
            scene.find();
            found << scene.current();
            QCOMPARE(scene.windows.status, QStringLiteral("Найдено"));
        }
        // The later item is stored first, so a search that took the first hit in storage order
        // would return 02700 before 02500.
        QCOMPARE(found, (QStringList{QStringLiteral("Изделие 02500 золотое"),
                                     QStringLiteral("Изделие 02700 ЗОЛОТОЕ")}));
        scene.find();
        QCOMPARE(scene.windows.status, QStringLiteral("Не найдено"));
        QCOMPARE(scene.dialogs.texts(QStringLiteral("notice")),
                 QStringList{QStringLiteral("Поиск завершен")});
        QCOMPARE(scene.current(), QStringLiteral("Изделие 04000"));
        // The supplier's name, shown through its code.
        scene.type(QStringLiteral("светл"), 2);
        scene.find();
        // The generated row with i = 101 has supplier 12, and its name carries 4001 - 101 = 3900.
        QCOMPARE(scene.current(), QStringLiteral("Изделие 03900"));
        // A number as text, a search from the middle that finds nothing after it.
        scene.type(QStringLiteral("0290"));
        scene.find();
        QCOMPARE(scene.current(), QStringLiteral("Изделие 00290"));
        // Find-next starts from the table's current record, not from the last hit. The other names
        // with "0290" are 02900 to 02909, all before record 3950, so nothing is left to find.
        scene.table->setRecNo(3950);
        scene.find();
        QCOMPARE(scene.windows.status, QStringLiteral("Не найдено"));
        QCOMPARE(scene.current(), QStringLiteral("Изделие 04000"));
    }

    // The table scan matches names with letters outside the quick case table as well, and a
    // sought text with such letters.
    void longViewScanMatchesAnyLetters() {
        Scene scene(Member::Items,
                    kLongCatalogue + QStringList{QStringLiteral(
                                         "INSERT INTO main (nizd, kgr, year, kpost) VALUES "
                                         "('Изделие 03500 «ТРАНЗИСТОР»', 7, 1990, 3), "
                                         "('Изделие 03600 ZÄHLER', 7, 1990, 3)")});
        const QList<std::pair<QString, QString>> cases{
            {QStringLiteral("транзистор"), QStringLiteral("Изделие 03500 «ТРАНЗИСТОР»")},
            {QStringLiteral("«транз"), QStringLiteral("Изделие 03500 «ТРАНЗИСТОР»")},
            {QStringLiteral("ZÄH"), QStringLiteral("Изделие 03600 ZÄHLER")},
        };
        // type() restarts the search for each case, so the second text finds the same item as the
        // first. Both added names sort beyond the part read in view order, which leaves them to
        // the scan.
        for (const auto& [text, name] : cases) {
            scene.type(text);
            scene.find();
            QCOMPARE(scene.windows.status, QStringLiteral("Найдено"));
            QCOMPARE(scene.current(), name);
        }
    }

    void longViewSkipsRowsOutsideIt() {
        Scene scene(Member::Items, kLongCatalogue);
        scene.type(QStringLiteral("серебр"));
        scene.find();
        QCOMPARE(scene.windows.status, QStringLiteral("Не найдено"));
        QCOMPARE(scene.current(), QStringLiteral("Изделие 04000"));
        QCOMPARE(scene.dialogs.beeps(), 1);
        // A lower bound and not an exact count, since the scan may also pass rows that are in the
        // table but outside the view, such as the silver item.
        QVERIFY(scene.windows.progressTexts.size() >= scene.table->recordCount());
        QCOMPARE(scene.windows.progressTexts.last(), QStringLiteral("Обработано 100%"));
        QVERIFY(!scene.windows.progressShown);
        QVERIFY(!scene.table->controlsDisabled());
    }

    // A stop while the table is scanned keeps the last record examined in view order; the next
    // click goes on from the record after it.
    void longViewStopKeepsViewOrderRecord() {
        Scene scene(Member::Items, kLongCatalogue);
        int processed = 0;
        PendingInputScope press([&] {
            // The stop comes 300 processings after the part read in view order, when the scan is
            // under way and has not yet given a result.
            if (++processed == RecordSearch::kViewOrderRows + 300) {
                scene.dm.StopRequested = true;
            }
        });
        scene.type(QStringLiteral("золот"));
        scene.find();
        QCOMPARE(scene.windows.status, QStringLiteral("Прервано"));
        // Rows are not scanned in view order, so the scan's own place says nothing about which
        // records of the view are done. The table stays at the end of the ordered part: record
        // 2000, counted from one, which is "Изделие 02000". Keeping a scanned row instead could
        // make the next click skip the golden items.
        QCOMPARE(scene.table->recNo(), RecordSearch::kViewOrderRows);
        QCOMPARE(scene.current(), QStringLiteral("Изделие 02000"));
        QVERIFY(!scene.windows.progressShown);
        scene.find();
        QCOMPARE(scene.current(), QStringLiteral("Изделие 02500 золотое"));
    }

    // A click that reaches the search while it runs (input processed at a progress text) does
    // not start a second walk inside the first.
    void secondSearchRefusedWhileRunning() {
        Scene scene(Member::Items);
        int processed = 0;
        PendingInputScope click([&] {
            ++processed;
            // A failing QVERIFY returns from the handler alone and not from the test, but the
            // failure is still recorded.
            QVERIFY(scene.search->isRunning());
            scene.search->run();
        });
        scene.type(QStringLiteral("нет такого"));
        scene.find();
        // Without this check the test would pass even if the handler had not been called at all.
        QVERIFY(processed > 0);
        // One start and one text per record show that the inner run() returned without touching
        // the progress or the table's position.
        QCOMPARE(scene.windows.calls.filter(QStringLiteral("start")).size(), 1);
        QCOMPARE(scene.windows.progressTexts.size(), scene.table->recordCount());
        QCOMPARE(scene.dialogs.texts(QStringLiteral("notice")),
                 QStringList{QStringLiteral("Поиск завершен")});
        QVERIFY(!scene.search->isRunning());
    }

    // ------------------------------------------------------------ the main window's bar
    void mainWindowSearchPanel() {
        ScriptedDialogs dialogs;
        FixtureFolder folder;
        folder.exec(kCatalogue);
        // The process number in the name keeps program instances of test runs going on at the same
        // time apart.
        Application program(
            folder.root(),
            QStringLiteral("TFormMain-search-%1").arg(QCoreApplication::applicationPid()));
        QVERIFY(program.start());
        TFormMain* window = program.formMain();
        window->show();
        QPushButton* btnFindDo = child<QPushButton>(*window, "btnFindDo");
        QCOMPARE(btnFindDo->text(), QStringLiteral("Найти"));
        QVERIFY(!btnFindDo->icon().isNull());
        // An empty text: the error box and nothing else.
        QTest::mouseClick(btnFindDo, Qt::LeftButton);
        QCOMPARE(dialogs.texts(QStringLiteral("error")),
                 QStringList{QStringLiteral("Не введена строка поиска!")});
        QLabel* paneSearch = child<QLabel>(*window, "paneSearch");
        QVERIFY(paneSearch->text().isEmpty());
        // "рэс-9" occurs in the last item alone, so the first click finds it and the next one
        // reaches the end of the table.
        child<QLineEdit>(*window, "edFindText")->setText(QStringLiteral("рэс-9"));
        QTest::mouseClick(btnFindDo, Qt::LeftButton);
        QCOMPARE(paneSearch->text(), QStringLiteral("Найдено"));
        QCOMPARE(btnFindDo->text(), QStringLiteral("Найти далее"));
        QCOMPARE(program.dm()->tM.displayText(QStringLiteral("NIZD")),
                 QStringLiteral("Реле РЭС-9"));
        QTest::mouseClick(btnFindDo, Qt::LeftButton);
        QCOMPARE(paneSearch->text(), QStringLiteral("Не найдено"));
        // Nothing clears the dialogs in this test, so the lists and the beep count cover all
        // clicks so far. One notice and one beep mean that the earlier clicks gave none.
        QCOMPARE(dialogs.texts(QStringLiteral("notice")),
                 QStringList{QStringLiteral("Поиск завершен")});
        QCOMPARE(dialogs.beeps(), 1);
        // A keystroke brings back "Найти".
        QTest::keyClick(child<QLineEdit>(*window, "edFindText"), Qt::Key_Backspace);
        QCOMPARE(btnFindDo->text(), QStringLiteral("Найти"));
        QCOMPARE(window->SearchFromStart(), true);
    }

    // ------------------------------------------------------------ failure
    void failureEndsProgressAndResumesViews_data() {
        QTest::addColumn<Member>("member");
        QTest::newRow("items") << Member::Items;
        QTest::newRow("groups") << Member::Groups;
        QTest::newRow("suppliers") << Member::Suppliers;
    }
    void failureEndsProgressAndResumesViews() {
        QFETCH(Member, member);
        Scene scene(member);
        // The smallest of the three tables has three records, so a second progress text comes up
        // in each and the failure happens in mid-walk with the views suspended.
        scene.windows.failAtText = 2;
        scene.type(QStringLiteral("нет такого"));
        scene.find();
        // run() does not let the exception out: it becomes an error box with the exception's own
        // text.
        QCOMPARE(scene.dialogs.log(), QStringList{QStringLiteral("error: Ошибка чтения")});
        QVERIFY(!scene.windows.progressShown);
        QVERIFY(scene.windows.calls.last().startsWith(QStringLiteral("end")));
        // No box had been shown when the progress ended, so the error box follows the closing and
        // does not appear over an open progress window.
        QVERIFY(scene.windows.calls.last().endsWith(QStringLiteral("boxes 0")));
        QVERIFY(!scene.table->controlsDisabled());
        QVERIFY(!scene.search->isRunning());
        // The next search runs as usual.
        scene.windows.failAtText = 0;
        // "е" occurs in the first record of each table ("Блок РЕЛЕ БР-1", "Реле", "Без изделий"),
        // so a hit shows that the search is usable again after the failure.
        scene.type(QStringLiteral("е"));
        scene.find();
        QCOMPARE(scene.windows.status, QStringLiteral("Найдено"));
    }
};

// Defines main() and runs the private slots, with one run per row where a slot has a _data
// partner. The generated file included below is needed because the Q_OBJECT class is declared in
// this source and not in a header.
QTEST_MAIN(TestSearch)
#include "tst_search.moc"
