// Tests of catalogue maintenance: the checks before writing (one table per kind of row), the
// key clashes naming the row that holds the key, the removal rules, undo and redo across kinds
// of change, the journal's lines, a failure in the middle of a save, and the views following.

#include <QtTest>
#include <cmath>
#include <limits>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "app/Application.h"
#include "app/TFormMain.h"
#include "browse/MarkCommands.h"
#include "catalogue/Journal.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/Error.h"
#include "import/ImportMerge.h"
#include "maintain/MaintainCommands.h"
#include "support/Find.h"
#include "support/FixtureFolder.h"
#include "support/ScriptedDialogs.h"
#include "support/SilentWindows.h"
#include "support/StubClient.h"

using maintain::MaintainCommands;

namespace {

// Groups 7 and 12 (both selected), supplier 3, unit 1, source 5; a kit "Блок БП-1" of two
// components, one of which ("Реле РЭС-9") is also an item of its own.
const QStringList kCatalogue{
    QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (7, 'Реле', 1), (12, 'Блоки', 1), "
                   "(20, 'Пустая', 0)"),
    QStringLiteral("INSERT INTO post (kpost, npost) VALUES (3, 'Завод'), (4, 'Фабрика')"),
    QStringLiteral("INSERT INTO edizm (kei, nkei, nei) VALUES (1, 'шт', 'штука'), "
                   "(2, 'компл', 'комплект')"),
    QStringLiteral("INSERT INTO sources (kist, nist) VALUES (5, 'Паспорт'), (6, 'Справочник')"),
    QStringLiteral("INSERT INTO main (nizd, kgr, year, kpost, kei, kist, qty_zl, nv) VALUES "
                   "('Реле РЭС-9', 7, 1990, 3, 1, 5, 0.01, 0), "
                   "('Реле РЭС-10', 7, 1991, 3, 1, 5, 0.02, 0), "
                   "('Блок БП-1', 12, 2000, 3, 2, 5, 0, 0)"),
    QStringLiteral("INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd, year, kpost, kei, kold) "
                   "VALUES ('Блок БП-1', 2000, 3, 'Реле РЭС-9', 1990, 3, 1, 2), "
                   "('Блок БП-1', 2000, 3, 'Диод Д9', 1980, 4, 1, 4)"),
};

// The three fields together are the key of an item, and the component tests reuse the same map as
// the start of a component row. Numbers go in as qint64, which is also how the tests read codes
// back.
QVariantMap itemKey(const QString& name, int year, int supplier) {
    return {{QStringLiteral("NIZD"), name},
            {QStringLiteral("YEAR"), qint64(year)},
            {QStringLiteral("KPOST"), qint64(supplier)}};
}

// A sound new item: group 7, supplier 3, unit 1, source 5.
QVariantMap soundItem() {
    // The name, year and supplier here clash with no row of kCatalogue, and the codes 7, 3, 1 and
    // 5 exist there, so a test that replaces one field can put a refusal down to that field alone.
    QVariantMap item = itemKey(QStringLiteral("Реле РЭС-22"), 1995, 3);
    item.insert(QStringLiteral("KGR"), qint64(7));
    item.insert(QStringLiteral("KEI"), qint64(1));
    item.insert(QStringLiteral("KIST"), qint64(5));
    item.insert(QStringLiteral("QTY_ZL"), 0.125);
    item.insert(QStringLiteral("NV"), qint64(80));
    item.insert(QStringLiteral("DATE_ENTER"), QStringLiteral("2024-03-01"));
    return item;
}

// The process id separates test runs going on at the same time, and the counter separates the
// programs started within one run. The first call in process 4321 gives
// "TFormMain-maintain-4321-1", the second ends in "-2".
QString uniqueKey() {
    static int counter = 0;
    return QStringLiteral("TFormMain-maintain-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

// The program started on the catalogue, its main window shown.
struct Program {
    // Members are destroyed in reverse order, so the folder and the scripted dialogs outlive the
    // Application that works with them. Keep them declared above it.
    FixtureFolder folder;
    ScriptedDialogs dialogs;
    std::unique_ptr<Application> program;
    // Borrowed from the Application, which stays the owner. Both pointers remain null when start()
    // returns false, which is why the tests begin with QVERIFY(p.window).
    TFormMain* window = nullptr;
    TDM* dm = nullptr;

    // The rows are written before the Application is built on the folder, so its opening already
    // finds the catalogue filled.
    Program() {
        folder.exec(kCatalogue);
        program = std::make_unique<Application>(folder.root(), uniqueKey());
        if (program->start()) {
            window = program->formMain();
            dm = program->dm();
            window->show();
            // The item commands are shortcuts of the window: it must be the active one.
            window->activateWindow();
            // Key presses sent to the grid reach the window's shortcuts only while the window is
            // active. The result of the wait is dropped: a platform that activates slowly does not
            // fail the test here, but at the first shortcut that has no effect.
            QApplication::setActiveWindow(window);
            (void)QTest::qWaitForWindowActive(window);
        }
    }
    // Dereferences the window, so it may be called only after the test has checked that the
    // program started.
    QWidget* grid() { return child<QWidget>(*window, "gridMain"); }
    QAction* entry(const char* name) { return child<QAction>(*window, name); }
};

// The main window's side of the data module as far as the counts go: the status bar's text of
// the item count and the marked count.
struct CountingClient : StubClient {
    QString recordCountText;
    // No count can be -1, so a value left at -1 shows that the data module has not reported a
    // marked count, which is different from a reported zero.
    int marked = -1;
    void setRecordCountText(const QString& text) override { recordCountText = text; }
    void setMarkedCount(int count) override { marked = count; }
};

// The data module and the commands on a fixture folder, with no main window. The declaration order
// matters: dm keeps to the client given to its constructor and commands to dm, so each is built
// after, and destroyed before, what it uses.
struct Scene {
    FixtureFolder folder;
    ScriptedDialogs dialogs;
    CountingClient client;
    TDM dm{client};
    MaintainCommands commands{dm};

    Scene() {
        // The order counts: the rows and the client's group keys are in place before the folder is
        // opened. The keys 0007 and 0012 match the two groups that kCatalogue stores with sel = 1.
        folder.exec(kCatalogue);
        client.keys = QStringLiteral("0007,0012");
        dm.OpenDataFolder(folder.root());
    }
    // Every row of the six catalogue tables and the journal's line count: the whole state.
    QString stored() {
        // Builds one text line per table, so that two states can be compared with a single
        // QCOMPARE. The columns come from the table definitions, so a field added to the schema is
        // covered without a change here.
        QStringList parts;
        for (const db::TableDef& table : catalogue::catalogueTables()) {
            QStringList columns;
            for (const db::FieldDef& f : table.fields) {
                // quote() writes a value as an SQL literal, so NULL, an empty text, the number 1
                // and the text '1' all read differently. A bare concatenation would turn the whole
                // row into NULL as soon as one column was NULL.
                columns << QStringLiteral("quote(%1)").arg(f.column());
            }
            // The rows are sorted by their own text, so a row deleted and inserted again compares
            // equal wherever it ends up in the table. Every table is read from an attached
            // database of the same name. With no rows group_concat gives NULL, which becomes an
            // empty line.
            parts << dm.db1
                         .scalar(
                             QStringLiteral("SELECT group_concat(r, ' | ') FROM (SELECT %1 AS "
                                            "r FROM \"%2\".\"%2\" ORDER BY r)")
                                 .arg(columns.join(QStringLiteral(" || ',' || ")), table.tableName))
                         .toString();
        }
        return parts.join(QStringLiteral("\n"));
    }
    // Counted apart from stored(), because an undo brings the catalogue tables back but adds lines
    // to the journal.
    int journalLines() {
        return dm.db1.scalar(QStringLiteral("SELECT count(*) FROM journal.journal")).toInt();
    }
    QStringList journal() {
        QStringList lines;
        // Lines are read in the order they were written. The time column is left out, since it
        // differs from run to run; journalLines() checks its format separately.
        db::Statement s = dm.db1.prepare(QStringLiteral(
            "SELECT table_name, row_key, action, changes FROM journal.journal ORDER BY rowid"));
        while (s.step()) {
            // A line reads, for example, "edizm [KEI=3] добавление: KEI: 3; NKEI: «кг»": the
            // table, the key of the row, the action and the changed values.
            lines
                << QStringLiteral("%1 [%2] %3: %4").arg(s.text(0), s.text(1), s.text(2), s.text(3));
        }
        return lines;
    }
    // What the views show against what the tables hold, as the mismatches found: the item
    // table's rows in their order, the status bar's count, the marked count and the group
    // window's count of each group. Empty when every view is true.
    QStringList countsAgainstTables() {
        QStringList wrong;
        // The shared tail of two queries below. It reads the selected groups from the tables
        // themselves, so the expected values do not depend on what the views believe to be
        // selected.
        const QString selected =
            QStringLiteral("FROM main WHERE kgr IN (SELECT kgr FROM groups WHERE sel = 1)");
        // The expected rows are sorted by the expressions of the main table's primary index, with
        // the rowid settling ties, so that the order is fully determined and can be compared
        // position by position.
        QVector<qint64> expected;
        db::Statement ordered = dm.db1.prepare(
            QStringLiteral("SELECT rowid %1 ORDER BY %2, rowid")
                .arg(selected, db::orderExpressions(catalogue::mainTable(),
                                                    catalogue::mainTable().primaryIndex())
                                   .join(QStringLiteral(", "))));
        while (ordered.step()) {
            expected << ordered.int64(0);
        }
        // Rows are read by position through rowIdAt() instead of by moving through tM, so the
        // check leaves the current item alone. The tests that follow the current item rely on
        // that.
        QVector<qint64> shown;
        for (int row = 0; row < dm.tM.recordCount(); ++row) {
            shown << dm.tM.rowIdAt(row);
        }
        // Compares the sequence as well as the set: an item shown in the wrong place counts as a
        // mismatch just as a missing one does.
        if (shown != expected) {
            wrong << QStringLiteral("rows of tM");
        }
        // Made from the size of the query's result and not from tM.recordCount(), so a view and a
        // status bar that are wrong in the same way are still both reported.
        const QString total = QStringLiteral("Всего:  %1").arg(expected.size());
        if (client.recordCountText != total) {
            wrong << client.recordCountText + QStringLiteral(" instead of ") + total;
        }
        // Counts marks within the selected groups only. An item whose otmet is NULL or 0 is not
        // counted, and neither is a marked item of an unselected group.
        const int marked =
            dm.db1.scalar(QStringLiteral("SELECT count(*) %1 AND otmet = 1").arg(selected)).toInt();
        if (client.marked != marked) {
            wrong << QStringLiteral("marked %1 instead of %2").arg(client.marked).arg(marked);
        }
        // This walk does move the cursor of tGr and leaves it past the last group. The group table
        // has to be open by then, so the calling test opens it first.
        for (dm.tGr.first(); !dm.tGr.eof(); dm.tGr.next()) {
            const QVariant kgr = dm.tGr.value(QStringLiteral("KGR"));
            const qint64 count =
                dm.db1.scalar(QStringLiteral("SELECT count(*) FROM main WHERE kgr = ?"), {kgr})
                    .toLongLong();
            // The group window's figure is compared with the count of all items of the group,
            // whether the group is selected or not. That way a move between groups is checked on
            // both sides.
            const qint64 shownCount = dm.tGr.value(QStringLiteral("QTY_REC")).toLongLong();
            if (shownCount != count) {
                wrong << QStringLiteral("group %1: %2 instead of %3")
                             .arg(kgr.toString())
                             .arg(shownCount)
                             .arg(count);
            }
        }
        return wrong;
    }
    // Turns a refusal into a text that can be compared: the message of the db::AppError, or an
    // empty string when the command went through. Exceptions of other types pass on and fail the
    // test.
    QString failureOf(const std::function<void()>& command) {
        try {
            command();
        } catch (const db::AppError& error) {
            return error.message();
        }
        return QString();
    }
};

}  // namespace

// Qt Test calls the private slots in the order of their declaration and feeds a slot from the one
// with the same name and "_data". Each test builds its own folder and data module, so none relies
// on changes left by another.
class TestMaintain : public QObject {
    Q_OBJECT
private slots:
    void itemChecks_data();
    void itemChecks();
    void smallTableChecks_data();
    void smallTableChecks();
    void componentChecks();
    void changeKeepsOwnKey();
    void keyChangeCarriesComponents();
    void referencedRowsStay_data();
    void referencedRowsStay();
    void groupItemsMoveFirst();
    void kitRemovedWithComponents();
    void bulkUndoReachesARestoredItem();
    void componentOfKitsNamesThem();
    void undoRedoAcrossKinds();
    void undoKeepsTwentySteps();
    void journalLines();
    void failureInTheMiddleChangesNothing();
    void failedUndoStaysInHistory();
    void viewsFollow();
    void countsFollowEveryKindOfChange();
    void readOnlyFolderRefuses();
    void journalCreatedWhenMissing();
    void importLogsOneLine();
    void itemFormFromTheMainWindow();
    void escapeAsksWhenChanged();
    void menusOfMaintenance();
    void smallTableEditsInPlace();
};

void TestMaintain::itemChecks_data() {
    // Each row names one field of soundItem(), the value to put there and the refusal expected.
    // The plain literals are stored as QString, read as UTF-8. An empty message is not a success
    // here: it marks the row whose message itemChecks() fills in.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    const QVariant none;
    QTest::newRow("name missing") << "NIZD" << none
                                  << "Поле «Наименование изделия»: не заполнено обязательное поле.";
    QTest::newRow("name of spaces") << "NIZD" << QVariant(QStringLiteral("   "))
                                    << "Поле «Наименование изделия»: не заполнено обязательное "
                                       "поле.";
    // The limit is in characters, not bytes: 81 Cyrillic letters take 162 bytes in UTF-8, yet the
    // message has to say 81.
    QTest::newRow("name too long")
        << "NIZD" << QVariant(QString(81, QChar(u'Ж')))
        << "Поле «Наименование изделия»: текст из 81 знаков длиннее допустимых 80.";
    QTest::newRow("package too long") << "TIPK" << QVariant(QString(51, QLatin1Char('x')))
                                      << "Поле «Тип корпуса»: текст из 51 знаков длиннее "
                                         "допустимых 50.";
    QTest::newRow("group missing")
        << "KGR" << none << "Поле «Код группы»: не заполнено обязательное поле.";
    // No group 70000 exists either, so the expected text also fixes the order of the checks: the
    // range of the field comes before the search for the referenced row.
    QTest::newRow("group out of range")
        << "KGR" << QVariant(qint64(70000))
        << "Поле «Код группы»: значение 70000 вне допустимого диапазона (от 0 до 65535).";
    // 99 fits the range of the field, which leaves the missing group as the reason for the
    // refusal.
    QTest::newRow("group unknown")
        << "KGR" << QVariant(qint64(99)) << "Поле «Код группы»: нет группы с кодом 99.";
    QTest::newRow("supplier unknown")
        << "KPOST" << QVariant(qint64(77)) << "Поле «Код поставщика»: нет поставщика с кодом 77.";
    QTest::newRow("unit unknown") << "KEI" << QVariant(qint64(9))
                                  << "Поле «Код ед. изм.»: нет единицы измерения с кодом 9.";
    QTest::newRow("source unknown")
        << "KIST" << QVariant(qint64(8)) << "Поле «Код источника»: нет источника с кодом 8.";
    // Zero is accepted as "no year"; other years must lie from 1900 to 2100, so 1800 is refused
    // although it is a valid number for the field.
    QTest::newRow("year too early") << "YEAR" << QVariant(qint64(1800))
                                    << "Поле «Год»: год 1800 вне пределов (0, если года нет, или "
                                       "от 1900 до 2100).";
    QTest::newRow("norm above 100") << "NV" << QVariant(qint64(101))
                                    << "Поле «Норма возврата»: норма 101 вне пределов (от 0 до "
                                       "100 процентов).";
    QTest::newRow("negative mass") << "QTY_ZL" << QVariant(-0.5)
                                   << "Поле «Золото»: масса -0.5 г вне допустимых пределов (от 0 "
                                      "до 1000000 г).";
    // The upper bound itself is outside: exactly 1000000 g is refused. The message shows the value
    // in the short number format, as 1e+06.
    QTest::newRow("mass of a million") << "QTY_IR" << QVariant(1e6)
                                       << "Поле «Иридий»: масса 1e+06 г вне допустимых пределов "
                                          "(от 0 до 1000000 г).";
    // Infinity is a double like the others to the type system, so it has to be caught by the check
    // of the bounds.
    QTest::newRow("infinite mass")
        << "QTY_PL" << QVariant(std::numeric_limits<double>::infinity())
        << "Поле «Платина»: масса inf г вне допустимых пределов (от 0 до 1000000 г).";
    // The text has the right form but names a day that February does not have, so checking the
    // pattern alone would let it through.
    QTest::newRow("no such date") << "DATE_ENTER" << QVariant(QStringLiteral("2023-02-30"))
                                  << "Поле «Дата ввода»: нет такой даты: 2023-02-30.";
    QTest::newRow("negative count")
        << "KOL" << QVariant(qint64(-1))
        << "Поле «Кол-во (для описи)»: значение -1 вне допустимого диапазона (от 0 до "
           "2147483647).";
    QTest::newRow("key held in another letter case")
        << "NIZD" << QVariant(QStringLiteral("реле рэс-9")) << "";
}

void TestMaintain::itemChecks() {
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    Scene scene;
    QVariantMap item = soundItem();
    item.insert(field, value);
    // With the supplier 3 from soundItem() and the year set here, the lower-case name from the
    // data row completes the key of an existing item. The stored spelling, not the typed one, is
    // expected in the message.
    if (message.isEmpty()) {
        // The key of "Реле РЭС-9", 1990, supplier 3, in other letters: the holder is named.
        item.insert(QStringLiteral("YEAR"), qint64(1990));
        message = QStringLiteral(
            "Изделие с таким наименованием, годом (1990) и поставщиком (3) "
            "уже есть в каталоге: «Реле РЭС-9».");
    }
    // A refusal must leave no trace in any of the three places: the tables, the journal and the
    // undo history.
    const QString before = scene.stored();
    QCOMPARE(scene.failureOf([&] { scene.commands.addItem(item); }), message);
    QCOMPARE(scene.stored(), before);
    QCOMPARE(scene.journalLines(), 0);
    QVERIFY(!scene.dm.history.canUndo());

    // The same check holds for a change of an existing item.
    QCOMPARE(scene.failureOf([&] {
        // Here the row being changed is "Реле РЭС-10", so the clash row asks it to take over the
        // key of "Реле РЭС-9". The refusal is the same as for a new item, because the key belongs
        // to another row.
        scene.commands.changeItem(itemKey(QStringLiteral("Реле РЭС-10"), 1991, 3), item);
    }),
             message);
    QCOMPARE(scene.stored(), before);
}

void TestMaintain::smallTableChecks_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<QString>("message");
    // Builds the row from name and value pairs. QVariantMap keys are case-sensitive, so the names
    // must be spelled as in the calls below: KGR and KPOST in capitals, but kist and nist in small
    // letters.
    const auto row = [](std::initializer_list<std::pair<QString, QVariant>> values) {
        QVariantMap map;
        for (const auto& [k, v] : values) {
            map.insert(k, v);
        }
        return map;
    };
    QTest::newRow("group code held") << "groups" << row({{"KGR", qint64(7)}, {"NGR", "Другие"}})
                                     << "Группа с кодом 7 уже есть: «Реле».";
    // Code 8 is free, so the missing name is the one thing left to refuse. The same holds for the
    // next row with its name of 151 letters.
    QTest::newRow("group without a name")
        << "groups" << row({{"KGR", qint64(8)}})
        << "Поле «Наименование группы»: не заполнено обязательное поле.";
    QTest::newRow("group name too long")
        << "groups" << row({{"KGR", qint64(8)}, {"NGR", QString(151, QLatin1Char('a'))}})
        << "Поле «Наименование группы»: текст из 151 знаков длиннее допустимых 150.";
    QTest::newRow("supplier code held") << "post" << row({{"KPOST", qint64(4)}, {"NPOST", "Новый"}})
                                        << "Поставщик с кодом 4 уже есть: «Фабрика».";
    QTest::newRow("supplier name too long")
        << "post" << row({{"KPOST", qint64(9)}, {"NPOST", QString(51, QLatin1Char('a'))}})
        << "Поле «Наименование поставщика»: текст из 51 знаков длиннее допустимых 50.";
    // Units have a second unique field besides the code. Code 3 is free, but "ШТ" equals the
    // stored "шт" when letter case is ignored, Cyrillic included, and the message then gives the
    // code of the holder.
    QTest::newRow("unit short name held in other letters")
        << "edizm" << row({{"KEI", qint64(3)}, {"NKEI", "ШТ"}, {"NEI", "штуки"}})
        << "Единица измерения с кратким наименованием «шт» уже есть: код 1.";
    // The opposite case of the row before: the short name "м" is free and the code is held, so the
    // message names the holder by its short name.
    QTest::newRow("unit code held") << "edizm" << row({{"KEI", qint64(2)}, {"NKEI", "м"}})
                                    << "Единица измерения с кодом 2 уже есть: «компл».";
    // The code of a unit may be negative, down to -32768, unlike the group code, whose range
    // starts at 0.
    QTest::newRow("unit code negative beyond its type")
        << "edizm" << row({{"KEI", qint64(-40000)}, {"NKEI", "м"}})
        << "Поле «Код»: значение -40000 вне допустимого диапазона (от -32768 до 32767).";
    // "метров" has six letters, exactly the limit, so this row must be accepted. The empty message
    // tells smallTableChecks() to expect a written row. The next row adds one letter and is
    // refused.
    QTest::newRow("unit short name too long")
        << "edizm" << row({{"KEI", qint64(3)}, {"NKEI", "метров"}, {"NEI", "м"}}) << "";
    QTest::newRow("unit short name of seven")
        << "edizm" << row({{"KEI", qint64(3)}, {"NKEI", "метрами"}})
        << "Поле «Краткое наименование»: текст из 7 знаков длиннее допустимых 6.";
    QTest::newRow("source without a name")
        << "sources" << row({{"kist", qint64(9)}})
        << "Поле «Наименование источника»: не заполнено обязательное поле.";
    QTest::newRow("source code held")
        << "sources" << row({{"kist", qint64(6)}, {"nist", "Каталог"}})
        << "Источник с кодом 6 уже есть: «Справочник».";
}

void TestMaintain::smallTableChecks() {
    QFETCH(QString, table);
    QFETCH(QVariantMap, row);
    QFETCH(QString, message);
    Scene scene;
    const db::TableDef* def = nullptr;
    for (const db::TableDef& t : catalogue::allTables()) {
        if (t.tableName == table) {
            def = &t;
        }
    }
    // Stops a data row with a misspelled table name here, before def is dereferenced below.
    QVERIFY(def);
    const QString before = scene.stored();
    const QString failure = scene.failureOf([&] { scene.commands.addRow(*def, row); });
    QCOMPARE(failure, message);
    if (message.isEmpty()) {
        // A row at the very size of its fields is written whole.
        QVERIFY(scene.stored() != before);
        // The row as given serves as the key for reading it back, and the maps must be equal: the
        // same fields with the same values, nothing cut off or added.
        QCOMPARE(scene.commands.row(*def, row).value(), row);
    } else {
        QCOMPARE(scene.stored(), before);
    }
}

void TestMaintain::componentChecks() {
    Scene scene;
    const QVariantMap kit = itemKey(QStringLiteral("Блок БП-1"), 2000, 3);
    // The stored component is "Диод Д9", 1980, supplier 4. The capitals show that component keys
    // ignore letter case too, and the refusal quotes the stored spelling.
    QVariantMap part = itemKey(QStringLiteral("ДИОД Д9"), 1980, 4);
    part.insert(QStringLiteral("KOLD"), qint64(1));
    QCOMPARE(scene.failureOf([&] { scene.commands.addComponent(kit, part); }),
             QStringLiteral("Комплектующее с таким наименованием, годом (1980) и поставщиком (4) "
                            "уже есть в комплекте: «Диод Д9»."));
    // The same map goes through the checks again with one thing wrong at a time. Each fault is put
    // right before the next is tried, so every message has a single possible cause.
    part.insert(QStringLiteral("NIZD"), QVariant());
    QCOMPARE(scene.failureOf([&] { scene.commands.addComponent(kit, part); }),
             QStringLiteral("Поле «Наименование комплектующего изделия»: не заполнено "
                            "обязательное поле."));
    part.insert(QStringLiteral("NIZD"), QStringLiteral("Резистор"));
    part.insert(QStringLiteral("QTY_SR"), -1.0);
    QCOMPARE(scene.failureOf([&] { scene.commands.addComponent(kit, part); }),
             QStringLiteral("Поле «Серебро»: масса -1 г вне допустимых пределов (от 0 до 1000000 "
                            "г)."));
    part.insert(QStringLiteral("QTY_SR"), 0.5);
    scene.commands.addComponent(kit, part);
    // Two components from the fixture and one added: the three refused attempts left no rows
    // behind.
    QCOMPARE(scene.commands.components(kit).size(), 3);
    // The part itself has supplier 4, while KPOSTSB holds 3, the supplier of the kit.
    // addComponent() fills in the kit's half of the row from the key passed as its first argument.
    QCOMPARE(scene.commands.components(kit).last().value("KPOSTSB").toLongLong(), 3);
    // The same component in another kit is no clash.
    scene.commands.addComponent(itemKey(QStringLiteral("Реле РЭС-10"), 1991, 3), part);
    QCOMPARE(scene.commands.components(itemKey(QStringLiteral("Реле РЭС-10"), 1991, 3)).size(), 1);
}

void TestMaintain::changeKeepsOwnKey() {
    Scene scene;
    // Renaming an item in other letters keeps its own key: no clash with itself.
    QVariantMap item =
        scene.commands.row(catalogue::mainTable(), itemKey(QStringLiteral("Реле РЭС-9"), 1990, 3))
            .value();
    // Only the letter case of the name changes. The uniqueness check finds a row with this key,
    // but it is the row being changed, so it must not count as a clash.
    item.insert(QStringLiteral("NIZD"), QStringLiteral("РЕЛЕ РЭС-9"));
    item.insert(QStringLiteral("QTY_ZL"), 0.015);
    scene.commands.changeItem(itemKey(QStringLiteral("Реле РЭС-9"), 1990, 3), item);
    // The lookup uses yet another spelling, all in small letters, and still finds the row. The
    // name it returns shows that the new capitals were really stored.
    const QVariantMap stored =
        scene.commands.row(catalogue::mainTable(), itemKey(QStringLiteral("реле рэс-9"), 1990, 3))
            .value();
    QCOMPARE(stored.value("NIZD").toString(), QStringLiteral("РЕЛЕ РЭС-9"));
    QCOMPARE(stored.value("QTY_ZL").toDouble(), 0.015);
    // The caption names the item as it was before the change, «Реле РЭС-9», and not by the new
    // spelling.
    QCOMPARE(scene.dm.history.undoCaption(),
             QStringLiteral("Отменить: изменение изделия «Реле РЭС-9»"));
}

// Component rows refer to their kit by its name, year and supplier, not by a number of its own. A
// change of the kit's key must therefore rewrite nsb, yearsb and kpostsb in those rows, or the kit
// would lose its components.
void TestMaintain::keyChangeCarriesComponents() {
    Scene scene;
    const QVariantMap kit = itemKey(QStringLiteral("Блок БП-1"), 2000, 3);
    QVariantMap item = scene.commands.row(catalogue::mainTable(), kit).value();
    item.insert(QStringLiteral("NIZD"), QStringLiteral("Блок БП-2"));
    // Two of the three key fields change at once, so the components have to be found under the old
    // key and written under the new one.
    item.insert(QStringLiteral("KPOST"), qint64(4));
    scene.commands.changeItem(kit, item);
    QCOMPARE(scene.commands.components(kit).size(), 0);
    QCOMPARE(scene.commands.components(itemKey(QStringLiteral("Блок БП-2"), 2000, 4)).size(), 2);
    // A single undo takes back both the item and its component rows, so the two belong to one step
    // of the history.
    scene.dm.history.undo();
    QCOMPARE(scene.commands.components(kit).size(), 2);
}

void TestMaintain::referencedRowsStay_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    // Five is three items plus two component rows. Both component rows have 3 as the supplier of
    // the kit, and the first has it as its own supplier as well, but a row counts once, otherwise
    // the number would be 6.
    QTest::newRow("supplier of items and components")
        << "post"
        << "KPOST" << qint64(3)
        << "Нельзя удалить поставщика «Завод»: в каталоге есть ссылки на эту запись: 5.";
    // No item has supplier 4. The reference is the row of "Диод Д9" inside the kit, which is
    // enough to block the removal.
    QTest::newRow("supplier of a component only")
        << "post"
        << "KPOST" << qint64(4)
        << "Нельзя удалить поставщика «Фабрика»: в каталоге есть ссылки на эту запись: 1.";
    // Unit 1 is used by the two relays and by both component rows, 2 + 2 = 4. The kit itself is
    // counted in unit 2.
    QTest::newRow("unit") << "edizm"
                          << "KEI" << qint64(1)
                          << "Нельзя удалить единицу измерения «шт»: в каталоге есть ссылки на эту "
                             "запись: 4.";
    // The three items refer to source 5; the component rows of the fixture add nothing to this
    // count.
    QTest::newRow("source") << "sources"
                            << "kist" << qint64(5)
                            << "Нельзя удалить источник «Паспорт»: в каталоге есть ссылки на эту "
                               "запись: 3.";
}

void TestMaintain::referencedRowsStay() {
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    Scene scene;
    const db::TableDef* def = nullptr;
    for (const db::TableDef& t : catalogue::allTables()) {
        if (t.tableName == table) {
            def = &t;
        }
    }
    const QString before = scene.stored();
    QCOMPARE(scene.failureOf([&] { scene.commands.removeRow(*def, {{field, code}}); }), message);
    QCOMPARE(scene.stored(), before);
    // A code of a referenced row cannot change either; its name can.
    QVariantMap row = scene.commands.row(*def, {{field, code}}).value();
    // Any different code will do; 3 becomes 103, for instance. Accepting it would leave the
    // referring rows pointing at a code that is gone.
    row.insert(field, code + 100);
    // Only the beginning of the message is fixed here, so its remaining text may change freely.
    // That a name may change under an unchanged code is shown in viewsFollow().
    QVERIFY(scene.failureOf([&] {
                     scene.commands.changeRow(*def, {{field, code}}, row);
                 })
                .startsWith(QStringLiteral("Код нельзя изменить")));
    QCOMPARE(scene.stored(), before);
}

void TestMaintain::groupItemsMoveFirst() {
    Scene scene;
    const db::TableDef& groups = catalogue::groupsTable();
    // Declined: nothing happens, and the question gives the count.
    scene.dialogs.answer(false);
    // removeRow() returns false when the question is declined, which is not an error: no exception
    // is thrown.
    QVERIFY(!scene.commands.removeRow(groups, {{"KGR", qint64(7)}}));
    QCOMPARE(scene.dialogs.texts("confirm"),
             QStringList{QStringLiteral("Группу 7 «Реле» нельзя удалить: в ней изделий: 2. "
                                        "Перенести их в другую группу и удалить группу?")});
    // A move into the group itself or an unknown one is refused.
    QVERIFY(!scene.failureOf([&] { scene.commands.removeGroupMovingItems(7, 7); }).isEmpty());
    QCOMPARE(scene.failureOf([&] { scene.commands.removeGroupMovingItems(7, 99); }),
             QStringLiteral("Нет группы с кодом 99"));
    // Taken after the declined and the refused attempts and just before the first removal that
    // succeeds, as the state the two undos at the end must reach.
    const QString before = scene.stored();
    // Two answers are queued, used in this order: yes to the question, then 12 as the group that
    // takes the items.
    scene.dialogs.answer(true);
    scene.dialogs.answer(QStringLiteral("12"));
    QVERIFY(scene.commands.removeRow(groups, {{"KGR", qint64(7)}}));
    QVERIFY(!scene.commands.row(groups, {{"KGR", qint64(7)}}));
    // The two relays join the kit that was in group 12 already, which makes 3.
    QCOMPARE(scene.dm.db1.scalar("SELECT count(*) FROM main WHERE kgr = 12").toInt(), 3);
    // The move is logged as one line for both items, with an empty row key, because it does not
    // concern a single row. The count at the end says how many items it touched.
    QCOMPARE(scene.journal().last(), QStringLiteral("main [] изменение: KGR: 7 → 12 у изделий: 2"));
    // An empty group goes after a plain question.
    scene.dialogs.answer(true);
    QVERIFY(scene.commands.removeRow(groups, {{"KGR", qint64(20)}}));
    // The first undo brings back the empty group 20, the second group 7 together with the old
    // group code of its two items. Moving and removing thus form one step.
    scene.dm.history.undo();
    scene.dm.history.undo();
    QCOMPARE(scene.stored(), before);
}

void TestMaintain::kitRemovedWithComponents() {
    Scene scene;
    const QString before = scene.stored();
    const QVariantMap kit = itemKey(QStringLiteral("Блок БП-1"), 2000, 3);
    scene.dialogs.answer(false);
    QVERIFY(!scene.commands.removeItem(kit));
    QCOMPARE(scene.dialogs.texts("confirm"),
             QStringList{QStringLiteral("Изделие «Блок БП-1» — комплект из 2 комплектующих. "
                                        "Удалить его вместе с комплектующими?")});
    QCOMPARE(scene.stored(), before);
    // The answers differ between the two attempts, so the same question is shown to stop the
    // removal once and to allow it once.
    scene.dialogs.answer(true);
    QVERIFY(scene.commands.removeItem(kit));
    QVERIFY(!scene.commands.row(catalogue::mainTable(), kit));
    // The component rows of the fixture both belong to this kit, so the table ends up empty.
    QCOMPARE(scene.dm.db1.scalar("SELECT count(*) FROM mainsub").toInt(), 0);
    scene.dm.history.undo();
    QCOMPARE(scene.stored(), before);
}

// An item removed after "Отметить все" and brought back by an undo is still the row that the
// bulk step recorded, so undoing the marks unmarks it too.
void TestMaintain::bulkUndoReachesARestoredItem() {
    Scene scene;
    SilentWindows windows;
    windows.dm = &scene.dm;
    browse::MarkCommands marks(scene.dm, windows, windows);
    // Lists name and mark of every item in a fixed order. NULL is written as "-", so an item that
    // had no mark value before is told apart from one that was set to 0.
    const QString marksSql = QStringLiteral(
        "SELECT group_concat(nizd || ':' || ifnull(otmet, '-'), ' ') FROM (SELECT "
        "nizd, otmet FROM main ORDER BY nizd, year, kpost)");
    const QString unmarked = scene.dm.db1.scalar(marksSql).toString();
    marks.ASetAllOtmet();
    const QVariantMap item = itemKey(QStringLiteral("Реле РЭС-9"), 1990, 3);
    QCOMPARE(scene.commands.row(catalogue::mainTable(), item)->value("OTMET").toInt(), 1);
    scene.dialogs.answer(true);
    QVERIFY(scene.commands.removeItem(item));
    scene.dm.history.undo();
    QVERIFY(scene.commands.row(catalogue::mainTable(), item));
    // After the first undo the bulk marking must be the next step on the history, so the second
    // undo is known to take back the marks and not something else.
    QVERIFY(scene.dm.history.undoCaption().startsWith(QStringLiteral("Отменить: Отметить все")));
    scene.dm.history.undo();
    QCOMPARE(scene.dm.db1.scalar(marksSql).toString(), unmarked);
    // Besides the stored marks, the count last reported to the windows must agree with the tables,
    // within the selected groups.
    QCOMPARE(windows.marked,
             scene.dm.db1
                 .scalar("SELECT count(*) FROM main WHERE otmet = 1 AND kgr IN (SELECT kgr FROM "
                         "groups WHERE sel = 1)")
                 .toInt());
}

void TestMaintain::componentOfKitsNamesThem() {
    Scene scene;
    scene.dialogs.answer(true);
    QVERIFY(scene.commands.removeItem(itemKey(QStringLiteral("Реле РЭС-9"), 1990, 3)));
    // An item that is also a component can be removed, unlike a referenced supplier or unit. The
    // question names the kits concerned so that the user can decide.
    QCOMPARE(scene.dialogs.texts("confirm"),
             QStringList{QStringLiteral("Удалить изделие «Реле РЭС-9»? Оно входит в комплекты: "
                                        "«Блок БП-1»; их строки комплектующих останутся.")});
    // The kit keeps its own copy of the component.
    QCOMPARE(scene.dm.db1.scalar("SELECT count(*) FROM mainsub").toInt(), 2);
}

void TestMaintain::undoRedoAcrossKinds() {
    Scene scene;
    // Six changes of different kinds follow: items, small tables and a component. Undoing them one
    // after another must give this text back, and redoing them the text taken in end.
    const QString start = scene.stored();
    scene.commands.addItem(soundItem());
    QVariantMap changed = soundItem();
    changed.insert(QStringLiteral("QTY_PD"), 0.3);
    scene.commands.changeItem(itemKey(QStringLiteral("Реле РЭС-22"), 1995, 3), changed);
    scene.commands.addRow(catalogue::groupsTable(), {{"KGR", qint64(30)}, {"NGR", "Новая"}});
    scene.commands.changeRow(catalogue::postTable(), {{"KPOST", qint64(4)}},
                             {{"KPOST", qint64(4)}, {"NPOST", "Фабрика № 2"}});
    scene.dialogs.answer(true);
    // The items use source 5, so source 6 has no references and the removal needs nothing but a
    // yes.
    scene.commands.removeRow(catalogue::sourcesTable(), {{"kist", qint64(6)}});
    // Only the key is given, with the year 0 for "no year". The other fields stay unset, and the
    // component is still accepted.
    QVariantMap part = itemKey(QStringLiteral("Резистор"), 0, 4);
    scene.commands.addComponent(itemKey(QStringLiteral("Блок БП-1"), 2000, 3), part);
    const QString end = scene.stored();
    QCOMPARE(scene.dm.history.count(), 6);

    // Newest first, the order in which undo() meets the steps. A change is named by the old name,
    // hence «Фабрика» and not «Фабрика № 2».
    const QStringList captions{
        "Отменить: добавление комплектующего «Резистор» в «Блок БП-1»",
        "Отменить: удаление источника «Справочник»",
        "Отменить: изменение поставщика «Фабрика»",
        "Отменить: добавление группы «Новая»",
        "Отменить: изменение изделия «Реле РЭС-22»",
        "Отменить: добавление изделия «Реле РЭС-22»",
    };
    for (const QString& caption : captions) {
        QCOMPARE(scene.dm.history.undoCaption(), caption);
        scene.dm.history.undo();
    }
    QCOMPARE(scene.stored(), start);
    // With nothing left to undo the caption is the bare word, while the redo caption names the
    // step undone last, which is the oldest change.
    QCOMPARE(scene.dm.history.undoCaption(), QStringLiteral("Отменить"));
    QCOMPARE(scene.dm.history.redoCaption(),
             QStringLiteral("Повторить: добавление изделия «Реле РЭС-22»"));
    while (scene.dm.history.canRedo()) {
        scene.dm.history.redo();
    }
    QCOMPARE(scene.stored(), end);
    // A new change after an undo drops the steps that were undone.
    scene.dm.history.undo();
    // Two codes are used, 30 for the group added earlier and 31 for this one, so the addition
    // cannot fail on a key clash.
    scene.commands.addRow(catalogue::groupsTable(), {{"KGR", qint64(31)}, {"NGR", "Ещё"}});
    QVERIFY(!scene.dm.history.canRedo());
}

void TestMaintain::undoKeepsTwentySteps() {
    Scene scene;
    const QString start = scene.stored();
    // The codes run from 100 to 124, clear of the fixture's 7, 12 and 20. All 25 additions must be
    // undoable, so the history has to hold at least that many steps.
    for (int i = 0; i < 25; ++i) {
        scene.commands.addRow(catalogue::groupsTable(),
                              {{"KGR", qint64(100 + i)}, {"NGR", QStringLiteral("Г%1").arg(i)}});
    }
    for (int i = 0; i < 25; ++i) {
        QVERIFY(scene.dm.history.canUndo());
        scene.dm.history.undo();
    }
    QCOMPARE(scene.stored(), start);
}

void TestMaintain::journalLines() {
    Scene scene;
    QVariantMap item =
        scene.commands.row(catalogue::mainTable(), itemKey(QStringLiteral("Реле РЭС-10"), 1991, 3))
            .value();
    // Two fields of the row differ from what is stored; the others are passed back unchanged and
    // must not turn up in the journal.
    item.insert(QStringLiteral("QTY_ZL"), 0.5);
    item.insert(QStringLiteral("TU"), QStringLiteral("ТУ 16-523"));
    scene.commands.changeItem(itemKey(QStringLiteral("Реле РЭС-10"), 1991, 3), item);
    scene.commands.addRow(catalogue::edIzmTable(), {{"KEI", qint64(3)}, {"NKEI", "кг"}});
    scene.dm.history.undo();
    const QString key = QStringLiteral("NIZD=«Реле РЭС-10»; YEAR=1991; KPOST=3");
    // The expected lines fix the format: fields that changed, numbers with a decimal comma, texts
    // in «», NULL as "пусто". An undo does not erase a line but adds one, marked "Отмена" and
    // naming the opposite action: undoing an addition logs a removal.
    QCOMPARE(scene.journal(),
             (QStringList{
                 QStringLiteral("main [%1] изменение: QTY_ZL: 0,02 → 0,5; TU: пусто → «ТУ "
                                "16-523»")
                     .arg(key),
                 QStringLiteral("edizm [KEI=3] добавление: KEI: 3; NKEI: «кг»"),
                 QStringLiteral("edizm [KEI=3] Отмена: удаление: KEI: 3; NKEI: «кг»"),
             }));
    // The times are texts with the year first and leading zeros, so max() on the text gives the
    // latest one. fromString() returns an invalid value if the format differs.
    const QString when =
        scene.dm.db1.scalar(QStringLiteral("SELECT max(when_done) FROM journal.journal"))
            .toString();
    QVERIFY2(QDateTime::fromString(when, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid(),
             qPrintable(when));
}

void TestMaintain::failureInTheMiddleChangesNothing() {
    Scene scene;
    const QString before = scene.stored();
    // The second component's removal is refused: the first one and the journal go back too.
    scene.dm.db1.exec(QStringLiteral(
        "CREATE TEMP TRIGGER refuse BEFORE DELETE ON mainsub.mainsub WHEN old.nizd = 'Диод Д9' "
        "BEGIN SELECT RAISE(ABORT, 'отказ записи'); END"));
    // The question about the kit is answered with yes, so the command gets as far as writing and
    // fails there, not before.
    scene.dialogs.answer(true);
    const QString failure = scene.failureOf(
        [&] { scene.commands.removeItem(itemKey(QStringLiteral("Блок БП-1"), 2000, 3)); });
    // The database error may carry more text around the trigger's message, so only its presence is
    // checked.
    QVERIFY2(failure.contains(QStringLiteral("отказ записи")), qPrintable(failure));
    QCOMPARE(scene.stored(), before);
    QCOMPARE(scene.journalLines(), 0);
    QVERIFY(!scene.dm.history.canUndo());
    // The failed save must also close its transaction. One left open would keep the earlier
    // deletions pending and get in the way of the next save on this connection.
    QVERIFY(!scene.dm.db1.inTransaction());
}

void TestMaintain::failedUndoStaysInHistory() {
    Scene scene;
    scene.commands.addRow(catalogue::groupsTable(), {{"KGR", qint64(30)}, {"NGR", "Новая"}});
    const QString after = scene.stored();
    // Undoing an addition means deleting the row, and this temporary trigger refuses every
    // deletion from groups. It belongs to the connection and is not written to the folder.
    scene.dm.db1.exec(
        QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE DELETE ON groups.groups "
                       "BEGIN SELECT RAISE(ABORT, 'отказ записи'); END"));
    QVERIFY(scene.failureOf([&] { scene.dm.history.undo(); }).contains("отказ записи"));
    QCOMPARE(scene.stored(), after);
    // The step is still the next to undo, under the same caption. Had it been taken off before the
    // write succeeded, the group could no longer be removed by an undo.
    QCOMPARE(scene.dm.history.undoCaption(), QStringLiteral("Отменить: добавление группы «Новая»"));
    // With the obstacle gone, the same step is tried again and goes through, which shows that the
    // failed attempt did not damage it.
    scene.dm.db1.exec(QStringLiteral("DROP TRIGGER temp.refuse"));
    scene.dm.history.undo();
    QVERIFY(!scene.commands.row(catalogue::groupsTable(), {{"KGR", qint64(30)}}));
}

void TestMaintain::viewsFollow() {
    Scene scene;
    db::Dataset& items = scene.dm.tM;
    // Both groups that hold items are selected, so the view starts with all three.
    QCOMPARE(items.recordCount(), 3);
    scene.commands.addItem(soundItem());
    QCOMPARE(items.recordCount(), 4);
    // After an addition the cursor stands on the new item, not on the one that was current before.
    QCOMPARE(items.value("NIZD").toString(), QStringLiteral("Реле РЭС-22"));
    QCOMPARE(items.displayText("POST_NAME"), QStringLiteral("Завод"));
    // A renamed supplier is seen through the item's lookup at once.
    scene.commands.changeRow(catalogue::postTable(), {{"KPOST", qint64(3)}},
                             {{"KPOST", qint64(3)}, {"NPOST", "Завод им. Ленина"}});
    // The change of a supplier refreshes the lookup without moving the cursor of the item table.
    QCOMPARE(items.value("NIZD").toString(), QStringLiteral("Реле РЭС-22"));
    QCOMPARE(items.displayText("POST_NAME"), QStringLiteral("Завод им. Ленина"));
    // A changed name moves the item in the order; it stays current.
    QVariantMap item = soundItem();
    item.insert(QStringLiteral("NIZD"), QStringLiteral("Автомат АП-50"));
    scene.commands.changeItem(itemKey(QStringLiteral("Реле РЭС-22"), 1995, 3), item);
    // "Автомат" sorts before "Блок" and "Реле", so the item goes to the first place; recNo()
    // counts from 1.
    QCOMPARE(items.recNo(), 1);
    QCOMPARE(items.value("NIZD").toString(), QStringLiteral("Автомат АП-50"));
    scene.dm.history.undo();
    QCOMPARE(items.value("NIZD").toString(), QStringLiteral("Реле РЭС-22"));
    // The kit's components follow the kit.
    QVERIFY(items.locate({"NIZD"}, {QStringLiteral("Блок БП-1")}));
    QCOMPARE(scene.dm.tMS.recordCount(), 2);
    scene.commands.addComponent(itemKey(QStringLiteral("Блок БП-1"), 2000, 3),
                                itemKey(QStringLiteral("Резистор"), 0, 4));
    // Adding a component must leave the kit current, or the component table, which follows the
    // current item, would show another item's rows.
    QCOMPARE(items.value("NIZD").toString(), QStringLiteral("Блок БП-1"));
    QCOMPARE(scene.dm.tMS.recordCount(), 3);
}

void TestMaintain::countsFollowEveryKindOfChange() {
    Scene scene;
    // Thirty unselected items in group 20: a move of many items goes the way of a new opening.
    QStringList many;
    // i % 2 marks every second one, 15 of the 30, so moving them into a selected group changes the
    // marked count as well as the item count.
    for (int i = 0; i < 30; ++i) {
        many << QStringLiteral("('Конденсатор К%1', 20, 1980, 4, 1, 5, %2)").arg(i).arg(i % 2);
    }
    // These rows are written straight to the database, past the commands, so no view hears of
    // them. Opening the folder again below brings the views in line before the first comparison.
    scene.dm.db1.exec(
        QStringLiteral("INSERT INTO main (nizd, kgr, year, kpost, kei, kist, otmet) VALUES ") +
        many.join(QLatin1Char(',')));
    scene.dm.db1.exec(QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (21, 'Запас', 0)"));
    scene.dm.OpenDataFolder(scene.folder.root());
    scene.dm.tGr.open();  // the group window
    QCOMPARE(scene.countsAgainstTables(), QStringList());
    QVariantMap item = soundItem();
    item.insert(QStringLiteral("OTMET"), qint64(1));
    const QVariantMap key = itemKey(QStringLiteral("Реле РЭС-22"), 1995, 3);
    // The two variants lead the same item out of the selected groups and back in: elsewhere keeps
    // the name and goes to group 20, renamed changes the name and goes to group 12.
    QVariantMap renamed = item;
    renamed.insert(QStringLiteral("NIZD"), QStringLiteral("Автомат АП-50"));
    renamed.insert(QStringLiteral("KGR"), qint64(12));
    QVariantMap elsewhere = item;
    elsewhere.insert(QStringLiteral("KGR"), qint64(20));
    // changeItem() takes the full row, so the stored one is read and a single field is replaced.
    QVariantMap heavier = *scene.commands.row(catalogue::mainTable(),
                                              itemKey(QStringLiteral("Реле РЭС-10"), 1991, 3));
    heavier.insert(QStringLiteral("QTY_ZL"), 0.75);
    catalogue::ChangeHistory& history = scene.dm.history;
    // The steps build on each other and must keep their order: each starts from the state and the
    // history left by the one before. A step inserted in the middle shifts what the later undos
    // take back.
    const QList<std::pair<const char*, std::function<void()>>> steps{
        {"a marked item added", [&] { scene.commands.addItem(item); }},
        {"moved to an unselected group", [&] { scene.commands.changeItem(key, elsewhere); }},
        {"renamed into a selected group", [&] { scene.commands.changeItem(key, renamed); }},
        {"a mass changed",
         [&] {
             scene.commands.changeItem(itemKey(QStringLiteral("Реле РЭС-10"), 1991, 3), heavier);
         }},
        {"removed",
         [&] {
             // Queued inside the step, so that the answer is there for this removal and cannot be
             // used up by an earlier one.
             scene.dialogs.answer(true);
             scene.commands.removeItem(itemKey(QStringLiteral("Автомат АП-50"), 1995, 3));
         }},
        {"removal undone", [&] { history.undo(); }},
        {"removal redone", [&] { history.redo(); }},
        {"two items moved with their group removed",
         [&] { scene.commands.removeGroupMovingItems(7, 12); }},
        {"group removal undone", [&] { history.undo(); }},
        {"thirty items moved into a selected group",
         [&] { scene.commands.removeGroupMovingItems(20, 12); }},
        {"thirty-one items moved between selected groups",
         [&] { scene.commands.removeGroupMovingItems(12, 7); }},
        {"thirty-one items moved into an unselected group",
         [&] { scene.commands.removeGroupMovingItems(7, 21); }},
        {"the move into an unselected group undone", [&] { history.undo(); }},
        {"the move between selected groups undone", [&] { history.undo(); }},
        {"the move into a selected group undone", [&] { history.undo(); }},
        {"the removal and the mass change undone",
         [&] {
             // The three group moves are undone by now, so the next two steps on the history are
             // the removal of "Автомат АП-50" and the change of mass before it.
             history.undo();
             history.undo();
         }},
    };
    for (const auto& [name, step] : steps) {
        // The views are compared after every step and not just at the end, since a count that goes
        // wrong and is later put right by a fresh opening would otherwise pass. The name of the
        // step goes into the failure text.
        step();
        QCOMPARE(scene.dialogs.texts("error"), QStringList());
        const QStringList wrong = scene.countsAgainstTables();
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(name),
                                                         wrong.join(QStringLiteral("; ")))));
    }
    // The item current when the mass changed is current again, the mass read as it was.
    QCOMPARE(scene.dm.tM.value("NIZD").toString(), QStringLiteral("Автомат АП-50"));
    QVERIFY(scene.dm.tM.locate({"NIZD"}, {QStringLiteral("Реле РЭС-10")}));
    QCOMPARE(scene.dm.tM.value("QTY_ZL").toDouble(), 0.02);
}

void TestMaintain::readOnlyFolderRefuses() {
    Scene scene;
    // The setting is made before the folder is opened again, because the fixture had opened it for
    // writing.
    scene.dm.setReadOnly(true);
    scene.dm.OpenDataFolder(scene.folder.root());
    const QString before = scene.stored();
    // The same text is expected from an addition and from a removal, so the refusal belongs to the
    // data module's state and not to one command.
    QCOMPARE(scene.failureOf([&] { scene.commands.addItem(soundItem()); }), TDM::kReadOnlyText);
    QCOMPARE(scene.failureOf([&] {
        scene.commands.removeRow(catalogue::groupsTable(), {{"KGR", qint64(20)}});
    }),
             TDM::kReadOnlyText);
    QCOMPARE(scene.stored(), before);
}

void TestMaintain::journalCreatedWhenMissing() {
    FixtureFolder folder;
    const QString journal = folder.file(catalogue::journalTable().fileName);
    // The fixture comes with a journal file, so it is deleted while no data module has the folder
    // open.
    QFile::remove(journal);
    // A read-only opening goes without the journal and makes no file.
    {
        // The inner block ends the life of the read-only data module before the second one opens
        // the same folder.
        StubClient client;
        TDM dm(client);
        dm.setReadOnly(true);
        dm.OpenDataFolder(folder.root());
        QVERIFY(!catalogue::journalOpen(dm.db1));
        QVERIFY(!QFileInfo::exists(journal));
    }
    StubClient client;
    TDM dm(client);
    dm.OpenDataFolder(folder.root());
    QVERIFY(catalogue::journalOpen(dm.db1));
    QVERIFY(QFileInfo::exists(journal));
    // The new file must also pass the check of the data folder: an empty list means nothing to
    // complain about.
    QCOMPARE(catalogue::checkDataFolder(folder.data()), QStringList());
}

void TestMaintain::importLogsOneLine() {
    Scene scene;
    FixtureFolder source;
    // Group 7 exists in the catalogue already and group 50 does not, so of the two groups one is
    // counted as added. Both items are new.
    source.exec({QStringLiteral("INSERT INTO groups (kgr, ngr) VALUES (7, 'Реле'), (50, 'Новая')"),
                 QStringLiteral("INSERT INTO main (nizd, kgr, year) VALUES ('Диод КД522', 50, "
                                "1985), ('Диод КД521', 50, 1985)")});
    // The callbacks are stubs: the first drops the text it is given, the second returns false each
    // time.
    importing::ImportMerge merge(
        scene.dm.db1, scene.dm.qryTemp, [](const QString&) {}, [] { return false; });
    merge.readSource(source.data());
    merge.merge();
    // However many rows are merged, the journal gets a single line, with the source folder as its
    // key and the counts by kind of row.
    QCOMPARE(scene.journal(),
             QStringList{QStringLiteral("import [%1] импорт: добавлено: единиц измерения 0, "
                                        "поставщиков 0, источников 0, групп 1, изделий 2, "
                                        "комплектующих 0")
                             .arg(QDir::toNativeSeparators(source.data()))});
}

void TestMaintain::itemFormFromTheMainWindow() {
    Program p;
    QVERIFY(p.window);
    p.grid()->setFocus();
    // Insert: the new item's form, with today's date and the current item's group.
    QStringList seen;
    // The handler and the answer are set up before the key press, because the form is opened and
    // dealt with during keyClick(), and the results are checked straight after it.
    p.dialogs.whileModal([&](QWidget* form) {
        // "Блок БП-1" comes first in the order and is current after the start, so its group 12 is
        // expected as the preset of the new item.
        seen << child<QComboBox>(*form, "edKGR")->currentText()
             << QString::number(child<QSpinBox>(*form, "edNV")->maximum());
        child<QLineEdit>(*form, "edNIZD")->setText(QStringLiteral("Реле РЭС-55"));
        QComboBox* supplier = child<QComboBox>(*form, "edKPOST");
        // Selects by the supplier's code kept as item data, so the test does not depend on the
        // order of the list.
        supplier->setCurrentIndex(supplier->findData(4));
        child<QLineEdit>(*form, "edQTY_ZL")->setText(QStringLiteral("0,0125"));
        child<QSpinBox>(*form, "edYEAR")->setValue(1999);
        child<QPushButton>(*form, "btnSave")->click();
    });
    p.dialogs.answer(1);
    QTest::keyClick(p.grid(), Qt::Key_Insert);
    QCOMPARE(p.dialogs.texts("error"), QStringList());
    QCOMPARE(seen, QStringList({QStringLiteral("Блоки — 12"), QStringLiteral("100")}));
    QCOMPARE(p.dm->tM.value("NIZD").toString(), QStringLiteral("Реле РЭС-55"));
    QCOMPARE(p.dm->tM.value("QTY_ZL").toDouble(), 0.0125);
    QCOMPARE(p.dm->tM.value("DATE_ENTER").toString(), QDate::currentDate().toString(Qt::ISODate));
    // Three items of the fixture and the new one. The label is read in the real window, which
    // shows that the count travels from the data module to the status bar.
    QCOMPARE(child<QLabel>(*p.window, "paneRecordCount")->text(), QStringLiteral("Всего:  4"));
    QCOMPARE(p.entry("AUndo")->text(),
             QStringLiteral("Отменить: добавление изделия «Реле РЭС-55»"));

    // F4: the item's form shows its masses with the decimal comma; a refused value keeps it
    // open with the message, and the item stays as it was.
    p.dialogs.whileModal([&](QWidget* form) {
        seen = {child<QLineEdit>(*form, "edQTY_ZL")->text()};
        child<QLineEdit>(*form, "edQTY_ZL")->setText(QStringLiteral("много"));
        child<QPushButton>(*form, "btnSave")->click();
        // A failed check inside this function leaves only the handler, not the test. The test is
        // still reported as failed.
        QVERIFY(form->isVisible());
        child<QLineEdit>(*form, "edQTY_ZL")->setText(QStringLiteral("0,5"));
        child<QPushButton>(*form, "btnSave")->click();
    });
    p.dialogs.answer(1);
    QTest::keyClick(p.grid(), Qt::Key_F4);
    QCOMPARE(seen, QStringList{QStringLiteral("0,0125")});
    QCOMPARE(p.dialogs.texts("error"),
             QStringList{QStringLiteral("Поле «Золото»: «много» не является числом.")});
    QCOMPARE(p.dm->tM.value("QTY_ZL").toDouble(), 0.5);
    QCOMPARE(p.entry("AUndo")->text(), QStringLiteral("Отменить: изменение изделия «Реле РЭС-55»"));

    // Ctrl+Z twice takes both back; Ctrl+Y makes the first again.
    QTest::keyClick(p.grid(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(p.dm->tM.value("QTY_ZL").toDouble(), 0.0125);
    QTest::keyClick(p.grid(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(child<QLabel>(*p.window, "paneRecordCount")->text(), QStringLiteral("Всего:  3"));
    // The program has made two changes and both are undone, so the action is disabled and not
    // merely without effect.
    QVERIFY(!p.entry("AUndo")->isEnabled());
    QTest::keyClick(p.grid(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(p.dm->tM.value("NIZD").toString(), QStringLiteral("Реле РЭС-55"));

    // Delete asks, naming the item.
    p.dialogs.clear();
    p.dialogs.answer(true);
    QTest::keyClick(p.grid(), Qt::Key_Delete);
    // The new relay is part of no kit, so the question is the short one, without the list of kits.
    QCOMPARE(p.dialogs.texts("confirm"),
             QStringList{QStringLiteral("Удалить изделие «Реле РЭС-55»?")});
    QCOMPARE(child<QLabel>(*p.window, "paneRecordCount")->text(), QStringLiteral("Всего:  3"));
}

void TestMaintain::escapeAsksWhenChanged() {
    Program p;
    QVERIFY(p.window);
    const double before = p.dm->tM.value("QTY_ZL").toDouble();
    // Unchanged: Escape closes at once. Changed: it asks, and a refusal keeps the form.
    bool stillOpen = false;
    p.dialogs.whileModal([&](QWidget* form) {
        QTest::keyClick(form, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        // The form is shown again within the same handler, so the unchanged and the changed case
        // are tried on one form and one opening.
        form->show();
        child<QLineEdit>(*form, "edQTY_ZL")->setText(QStringLiteral("7"));
        QTest::keyClick(form, Qt::Key_Escape);
        // Kept in a variable and checked after the form is done, because the second Escape closes
        // it right away.
        stillOpen = form->isVisible();
        QTest::keyClick(form, Qt::Key_Escape);
    });
    // The 0 goes with the form itself, the false with the first question and the true with the
    // second, in the order they come up.
    p.dialogs.answer(0);
    p.dialogs.answer(false);
    p.dialogs.answer(true);
    p.entry("AEditItem")->trigger();
    QVERIFY(stillOpen);
    // Three presses of Escape and two questions: the press on the unchanged form asked nothing.
    QCOMPARE(p.dialogs.texts("confirm"),
             QStringList(2, QStringLiteral("Изменения не сохранены. Закрыть форму без "
                                           "сохранения?")));
    QCOMPARE(p.dm->tM.value("QTY_ZL").toDouble(), before);
}

void TestMaintain::menusOfMaintenance() {
    Program p;
    QVERIFY(p.window);
    QStringList menus;
    for (QAction* menu : p.window->menuBar()->actions()) {
        menus << menu->text();
    }
    QCOMPARE(menus, QStringList({"Файл", "Действия", "Правка", "Справочник", "Печать", "?"}));
    QMenu* book = child<QMenu>(*p.window, "menuCatalogue");
    QStringList entries;
    for (QAction* a : book->actions()) {
        // A separator is an action too and would add an empty entry to the list.
        if (!a->isSeparator()) {
            entries << a->text();
        }
    }
    QCOMPARE(entries,
             QStringList({"Изделия…", "Комплектующие…", "Группы…", "Поставщики…",
                          "Единицы измерения…", "Источники информации…", "Журнал изменений"}));
    QCOMPARE(p.entry("AAddItem")->shortcut(), QKeySequence(Qt::Key_Insert));
    QCOMPARE(p.entry("AEditItem")->shortcut(), QKeySequence(Qt::Key_F4));
    QCOMPARE(p.entry("ADeleteItem")->shortcut(), QKeySequence(Qt::Key_Delete));
    QCOMPARE(p.entry("AUndo")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(p.entry("ARedo")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));

    // The kit window of the current kit lists its components.
    QVERIFY(p.dm->tM.locate({"NIZD"}, {QStringLiteral("Блок БП-1")}));
    // Stays at -1 if the kit window never opens, which the comparison with 2 then shows.
    int components = -1;
    p.dialogs.whileModal([&](QWidget* kit) {
        components = child<QTableWidget>(*kit, "gridComponents")->rowCount();
    });
    p.dialogs.answer(0);
    child<QAction>(*book, "menuKit")->trigger();
    QCOMPARE(components, 2);

    // The journal shows the newest line first and searches in any letter case.
    MaintainCommands commands(*p.dm);
    commands.addRow(catalogue::groupsTable(), {{"KGR", qint64(40)}, {"NGR", "Резисторы"}});
    commands.addRow(catalogue::groupsTable(), {{"KGR", qint64(41)}, {"NGR", "Дроссели"}});
    QStringList rows;
    p.dialogs.whileModal([&](QWidget* journal) {
        // The first row is read twice. Unfiltered it is the line of group 41, added last; after
        // the search for "резист" one line remains, that of group 40, whose name «Резисторы»
        // starts with a capital.
        auto* grid = child<QTableWidget>(*journal, "gridJournal");
        rows << QString::number(grid->rowCount()) << grid->item(0, 2)->text();
        child<QLineEdit>(*journal, "edSearch")->setText(QStringLiteral("резист"));
        rows << QString::number(grid->rowCount()) << grid->item(0, 2)->text();
    });
    p.dialogs.answer(0);
    child<QAction>(*book, "menuJournal")->trigger();
    QCOMPARE(rows, QStringList({"2", "KGR=41", "1", "KGR=40"}));
}

void TestMaintain::smallTableEditsInPlace() {
    Program p;
    QVERIFY(p.window);
    p.dialogs.whileModal([&](QWidget* window) {
        auto* grid = child<QTableWidget>(*window, "gridRows");
        QCOMPARE(grid->rowCount(), 2);
        // A changed name is saved at once.
        grid->item(1, 1)->setText(QStringLiteral("Фабрика № 2"));
        // Lets work that the edit may have queued finish before the next cell is touched.
        QCoreApplication::processEvents();
        // A new row is written once its code and name are filled.
        child<QPushButton>(*window, "btnAdd")->click();
        // The new row stands below the two stored ones, at index 2. With the code alone it is
        // incomplete, and the count in the table must still be 2.
        grid->item(2, 0)->setText(QStringLiteral("9"));
        QCOMPARE(p.dm->db1.scalar("SELECT count(*) FROM post").toInt(), 2);
        grid->item(2, 1)->setText(QStringLiteral("Комбинат"));
        QCoreApplication::processEvents();
        // A code held by another row is refused, and the row shows what is stored.
        grid->item(2, 0)->setText(QStringLiteral("3"));
        QCoreApplication::processEvents();
        // The refused 3 is replaced by the stored 9, so the grid does not keep showing a value
        // that was not saved.
        QCOMPARE(grid->item(2, 0)->text(), QStringLiteral("9"));
    });
    p.dialogs.answer(0);
    child<QAction>(*p.window, "menuPostTable")->trigger();
    QCOMPARE(p.dm->db1.scalar("SELECT npost FROM post WHERE kpost = 4").toString(),
             QStringLiteral("Фабрика № 2"));
    QCOMPARE(p.dm->db1.scalar("SELECT npost FROM post WHERE kpost = 9").toString(),
             QStringLiteral("Комбинат"));
    // Exactly one error in the whole session: filling the new row in two moves raised none while
    // its name was still empty.
    QCOMPARE(p.dialogs.texts("error"),
             QStringList{QStringLiteral("Поставщик с кодом 3 уже есть: «Завод».")});
    // The supplier names of the items follow.
    QVERIFY(p.dm->tM.locate({"NIZD"}, {QStringLiteral("Блок БП-1")}));
    QCOMPARE(p.dm->tM.displayText("POST_NAME"), QStringLiteral("Завод"));
}

// Creates the QApplication that the widgets need and runs the test slots. The moc file is included
// below because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestMaintain)
#include "tst_maintain.moc"
