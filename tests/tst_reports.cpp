// Tests of the two report builders on fixture folders: the rows written (group, item and kit
// component rows, numbering, masses as text, cuts, totals), the questions, the stop, the
// failure path and the state that every way out leaves behind.

#include <QtTest/QTest>
#include <cmath>
#include <functional>

#include <QMenuBar>
#include <QToolButton>

#include "app/Application.h"
#include "app/TFormMain.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/Error.h"
#include "db/PendingInput.h"
#include "print/PrintFailure.h"
#include "reports/BuildState.h"
#include "reports/CharPreviewWindow.h"
#include "reports/Report1Builder.h"
#include "reports/Report2Builder.h"
#include "reports/TFormParams.h"
#include "reports/TFormReport1.h"
#include "reports/TFormReport1v.h"
#include "reports/TFormReport2p.h"
#include "reports/TFormReport2v.h"
#include "seams/ProgressDisplay.h"
#include "seams/Settings.h"
#include "support/Find.h"
#include "support/FixtureFolder.h"
#include "support/PendingInputScope.h"
#include "support/ScriptedDialogs.h"
#include "support/StubClient.h"

using reports::BuildState;
using reports::Report1Builder;
using reports::Report1Options;
using reports::Report2Builder;

namespace {

const QString kQuestion =
    QStringLiteral("confirm: Сформировать новый отчет?\n(Предыдущий отчет будет удален)");
const QString kStopQuestion = QStringLiteral("confirm: Прервать формирование отчета?");

// The main window, the parameters window and the progress window as the builders see them.
class FakeWindows : public StubClient, public reports::Report1Host, public ProgressDisplay {
public:
    FakeWindows() { keys = QStringLiteral("0003,0007"); }
    TDM* dm = nullptr;
    Report1Options options;
    bool mainEnabled = true;
    bool gridAttached = true;
    bool progressShown = false;
    int stopAtText = 0;     // the progress text at which the stop button is pressed, 0 for none
    int failAtText = 0;     // the progress text that fails, 0 for none
    QString attachFailure;  // the failure of attaching the item grid again, empty for none
    QStringList calls;
    QStringList texts;
    std::function<void()> onText;  // input processed at a progress text

    // Report1Host
    void setMainWindowEnabled(bool enabled) override {
        mainEnabled = enabled;
        calls << (enabled ? QStringLiteral("enable") : QStringLiteral("disable"));
    }
    Report1Options askReport1Options() override {
        calls << QStringLiteral("parameters");
        return options;
    }
    void setItemGridAttached(bool attached) override {
        if (attached && !attachFailure.isEmpty()) {
            throw db::AppError(attachFailure);
        }
        gridAttached = attached;
        calls << (attached ? QStringLiteral("attach") : QStringLiteral("detach"));
    }

    // ProgressDisplay, clearing the flag as the progress window does
    void StartProgress(const QString& text, bool stopEnabled) override {
        dm->StopRequested = false;
        progressShown = true;
        calls << QStringLiteral("start %1 %2").arg(text, stopEnabled ? "stop" : "no stop");
    }
    void SetProgressText(const QString& text) override {
        texts << text;
        if (failAtText == texts.size()) {
            throw db::AppError(QStringLiteral("Ошибка записи"));
        }
        if (stopAtText == texts.size()) {
            dm->StopRequested = true;
        }
        if (onText) {
            onText();
        }
    }
    void EndProgress() override {
        dm->StopRequested = false;
        progressShown = false;
        calls << QStringLiteral("end");
    }
};

// Groups 3 "Диоды" and 7 "Реле" selected, 9 unselected. Items by name: Блок БР-1, Диод Д18,
// Диод Д9, Реле РЭС-10 (not marked), Реле РЭС-9 (a kit of three components, one of them
// linked by a name in other letter case; written out of name order, one in lower case, so
// that only the kit index's order and collation list them by name); Лампа 6Н1П is marked in
// the unselected group.
const QStringList kCatalogue{
    QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (3, 'Диоды', 1), (7, 'Реле', 1), "
                   "(9, 'Лампы', 0)"),
    QStringLiteral("INSERT INTO post (kpost, npost) VALUES (1, 'Завод'), (2, 'Светлана')"),
    QStringLiteral("INSERT INTO sources (kist, nist) VALUES (1, 'Справочник')"),
    QStringLiteral(
        "INSERT INTO main (nizd, kgr, year, kpost, kist, qty_zl, qty_sr, qty_pl, qty_pd, qty_ro, "
        "qty_ry, qty_ir, nv, otmet, kol, kold) VALUES "
        "('Реле РЭС-9', 7, 1990, 1, 1, 0.1, 0.02, NULL, 0.1, 0.02, NULL, NULL, 95, 1, 10, 3),"
        "('Реле РЭС-10', 7, 1991, 1, 1, 1, NULL, NULL, NULL, NULL, NULL, NULL, 50, 0, 5, NULL),"
        "('Диод Д9', 3, 0, NULL, NULL, 123.12345678, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1, "
        "NULL, NULL),"
        "('Диод Д18', 3, 1985, 2, NULL, NULL, 0.5, NULL, NULL, NULL, 0.25, 0.25, 80, 1, 0, NULL),"
        "('Лампа 6Н1П', 9, 1970, 1, NULL, 1, NULL, NULL, NULL, NULL, NULL, NULL, 100, 1, 1, NULL),"
        "('Блок БР-1', 7, 2001, 2, NULL, 1e-7, NULL, 5, NULL, NULL, NULL, NULL, 100, 1, "
        "2147483647, "
        "NULL)"),
    QStringLiteral(
        "INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd, year, kpost, qty_sr, qty_pd, nv, kold) "
        "VALUES ('реле рэс-9', 1990, 1, 'Якорь', 1989, 1, NULL, 0.01, NULL, 2),"
        "('Реле РЭС-9', 1991, 1, 'Чужой', 1991, 1, 1, NULL, NULL, 1),"
        "('Реле РЭС-9', 1990, 1, 'пружина', NULL, NULL, NULL, NULL, NULL, NULL),"
        "('Реле РЭС-9', 1990, 1, 'Контакт', 1990, 2, 0.5, NULL, 90, 4)"),
    QStringLiteral("INSERT INTO report1 (id, nizd) VALUES (1, 'прежний отчет')"),
    QStringLiteral("INSERT INTO report2 (id, nizd) VALUES (7, 'прежняя опись')"),
};

// The whole program started on the fixture catalogue and `extra`.
struct Program {
    ScriptedDialogs dialogs;
    FixtureFolder folder;
    Application app;
    explicit Program(const QStringList& extra = {})
        : app(folder.root(),
              QStringLiteral("TFormMain-reports-%1").arg(QCoreApplication::applicationPid())) {
        folder.exec(kCatalogue + extra);
        if (!app.start()) {
            qFatal("the program did not start on the fixture");
        }
    }
};

struct Scene {
    FixtureFolder folder;
    ScriptedDialogs dialogs;
    FakeWindows windows;
    TDM dm{windows};
    Report1Builder report1{dm, windows, windows};
    Report2Builder report2{dm, windows, windows};

    explicit Scene(const QStringList& sql = kCatalogue) {
        windows.dm = &dm;
        folder.exec(sql);
        dm.OpenDataFolder(folder.root());
    }

    // Rows of a work table in id order, each as "field=value|..." over `fields`.
    QStringList rows(const QString& table, const QStringList& fields) {
        db::Statement statement = dm.db1.prepare(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(fields.join(','), table));
        QStringList result;
        while (statement.step()) {
            QStringList values;
            for (int i = 0; i < fields.size(); ++i) {
                values << (statement.isNull(i) ? QStringLiteral("∅") : statement.text(i));
            }
            result << values.join('|');
        }
        return result;
    }
    QStringList report1Rows() {
        return rows(QStringLiteral("report1"), {"id", "is_group", "num", "nizd", "zl", "sr", "pl",
                                                "pl_group", "year", "nv", "npost", "nist", "kol"});
    }
    QStringList items() {
        QStringList names;
        for (int row = 0; row < dm.tM.recordCount(); ++row) {
            names << dm.tM.displayTextAt(row, dm.tM.fieldIndex(QStringLiteral("NIZD")));
        }
        return names;
    }
    // What every way out of a build leaves behind, whatever the catalogue.
    void verifyBuildEnded() {
        QVERIFY(dm.tM.filterExpression().isEmpty());
        QVERIFY(dm.tM.isFiltered());
        for (db::Dataset* table : {&dm.tM, &dm.tMS, &dm.tReport1, &dm.tReport2}) {
            QVERIFY(!table->controlsDisabled());
        }
        QVERIFY(windows.mainEnabled);
        QVERIFY(!windows.progressShown);
        QVERIFY(!dm.db1.inTransaction());
    }
    // The same on the fixture catalogue, with its items in their usual order.
    void verifyRestored() {
        verifyBuildEnded();
        QCOMPARE(dm.tM.indexFieldNames(), QStringLiteral("NIZD;YEAR;KPOST"));
        QVERIFY(dm.tM.filterExpression().isEmpty());
        QVERIFY(dm.tM.isFiltered());
        QCOMPARE(items(),
                 (QStringList{"Блок БР-1", "Диод Д18", "Диод Д9", "Реле РЭС-10", "Реле РЭС-9"}));
        for (db::Dataset* table : {&dm.tM, &dm.tMS, &dm.tReport1, &dm.tReport2}) {
            QVERIFY(!table->controlsDisabled());
        }
        QVERIFY(dm.tReport1.isOpen() && dm.tReport2.isOpen());
        QVERIFY(windows.mainEnabled);
        QVERIFY(windows.gridAttached);
        QVERIFY(!windows.progressShown);
        QVERIFY(!dm.db1.inTransaction());
        QVERIFY(!report1.isRunning() && !report2.isRunning());
    }
};

}  // namespace

class TestReports : public QObject {
    Q_OBJECT

private slots:
    // Each case starts with the settings of a first start.
    void init() { Settings::clear(); }
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // ------------------------------------------------------------ report 1
    void report1Rows_data() {
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<bool>("components");
        QTest::addColumn<QStringList>("rows");
        const QString block = "|0|%1|Блок БР-1|0,0000001|∅|5|∅|2001|100|Светлана|∅|0";
        const QString d18 = "|0|%1|Диод Д18|∅|0,5|∅|0,5|1985|80|Светлана|∅|0";
        const QString d9 = "|0|%1|Диод Д9|123,1234567|∅|∅|∅|∅|∅|∅|∅|0";
        const QString relay = "|0|%1|Реле РЭС-9|0,1|0,02|∅|0,12|1990|95|Завод|Справочник|3";
        const QStringList kit{"|0|∅| - Контакт|∅|0,5|∅|∅|1990|90|Светлана|∅|4",
                              "|0|∅| - пружина|∅|∅|∅|∅|∅|∅|∅|∅|0",
                              "|0|∅| - Якорь|∅|∅|∅|0,01|1989|∅|Завод|∅|2"};
        const auto numbered = [](QStringList lines) {
            for (int i = 0; i < lines.size(); ++i) {
                lines[i] = QString::number(i + 1) + lines[i];
            }
            return lines;
        };
        QTest::newRow("plain") << false << false
                               << numbered({block.arg(1), d18.arg(2), d9.arg(3), relay.arg(4)});
        QTest::newRow("grouped") << true << false
                                 << numbered({"|1|∅|Диоды|∅|∅|∅|∅|∅|∅|∅|∅|∅", d18.arg(1), d9.arg(2),
                                              "|1|∅|Реле|∅|∅|∅|∅|∅|∅|∅|∅|∅", block.arg(3),
                                              relay.arg(4)});
        QTest::newRow("components")
            << false << true
            << numbered(QStringList{block.arg(1), d18.arg(2), d9.arg(3), relay.arg(4)} + kit);
        QTest::newRow("grouped with components")
            << true << true
            << numbered(QStringList{"|1|∅|Диоды|∅|∅|∅|∅|∅|∅|∅|∅|∅", d18.arg(1), d9.arg(2),
                                    "|1|∅|Реле|∅|∅|∅|∅|∅|∅|∅|∅|∅", block.arg(3), relay.arg(4)} +
                        kit);
    }
    void report1Rows() {
        QFETCH(bool, grouped);
        QFETCH(bool, components);
        QFETCH(QStringList, rows);
        Scene scene;
        scene.windows.options = {grouped, components};
        scene.dialogs.answer(true);
        const QString cacheSize = QStringLiteral("PRAGMA report1.cache_size");
        const QVariant usualCache = scene.dm.db1.scalar(cacheSize);
        scene.report1.build();
        QCOMPARE(scene.dialogs.log(), QStringList{kQuestion});
        QCOMPARE(scene.report1Rows(), rows);
        QCOMPARE(scene.dm.db1.scalar(cacheSize), usualCache);  // larger only while writing
        QStringList calls{"disable", "parameters", "start Идет очистка таблицы... stop"};
        if (components) {
            calls << "detach"
                  << "attach";
        }
        calls << "enable"
              << "end";
        QCOMPARE(scene.windows.calls, calls);
        // One text per visited item, after the preparation text.
        QCOMPARE(scene.windows.texts,
                 (QStringList{"Идет подготовка данных...", "Обработано 25%", "Обработано 50%",
                              "Обработано 75%", "Обработано 100%"}));
        scene.verifyRestored();
        QCOMPARE(scene.dm.tReport1.recordCount(), rows.size());
    }

    void report1NothingMarked() {
        Scene scene;
        scene.dm.db1.exec(QStringLiteral("UPDATE main SET otmet = 0 WHERE kgr <> 9"));
        scene.windows.options = {true, true};
        scene.dialogs.answer(true);
        scene.report1.build();
        QVERIFY(scene.report1Rows().isEmpty());
        QCOMPARE(scene.dialogs.log(), QStringList{kQuestion});
        scene.verifyRestored();
    }

    void report1OfTheFilterSupplier() {
        Scene scene;
        scene.windows.filterOn = true;
        scene.windows.filterCode = 2;
        scene.dm.tM.close();
        scene.dm.tM.open();
        scene.dialogs.answer(true);
        scene.report1.build();
        QCOMPARE(scene.rows("report1", {"num", "nizd"}),
                 (QStringList{"1|Блок БР-1", "2|Диод Д18"}));
        QCOMPARE(scene.items(), (QStringList{"Блок БР-1", "Диод Д18"}));
    }

    // ------------------------------------------------------------ report 2
    void report2Rows() {
        Scene scene;
        scene.dialogs.answer(true);
        scene.report2.build();
        QCOMPARE(
            scene.rows("report2",
                       {"id", "nizd", "nv", "kold", "qty_zl", "qty_sr", "qty_pl", "qty_pd"}),
            (QStringList{
                "1|Блок БР-1|100|2147483647|1.0e-07|0.0|5.0|0.0", "2|Диод Д18|80|0|0.0|0.5|0.0|0.0",
                "3|Диод Д9|0|0|123.12345678|0.0|0.0|0.0", "4|Реле РЭС-9|95|10|0.1|0.02|0.0|0.1"}));
        QCOMPARE(scene.windows.calls,
                 (QStringList{"disable", "start Идет очистка таблицы... stop", "enable", "end"}));
        scene.verifyRestored();
        QCOMPARE(scene.dm.tReport2.recordCount(), 4);
    }

    // The totals NV x (KOL x mass) / 100, held in extended precision and stored unrounded.
    void report2Totals() {
        Scene scene;
        scene.dialogs.answer(true);
        scene.report2.build();
        db::Statement sums = scene.dm.db1.prepare(
            QStringLiteral("SELECT nizd, sum_zl, sum_sr, sum_pl, sum_pd FROM report2 ORDER BY id"));
        QMap<QString, QList<double>> totals;
        while (sums.step()) {
            totals[sums.text(0)] = {sums.real(1), sums.real(2), sums.real(3), sums.real(4)};
        }
        // 95 x (10 x 0.02) / 100 is 0.19 to double precision.
        QVERIFY(totals["Реле РЭС-9"][1] == 0.19);
        // Gold and palladium: 95 x (10 x 0.1) / 100 with 0.1 as stored is a little above 0.95;
        // double steps would round it to 0.95 on the way.
        QCOMPARE(totals["Реле РЭС-9"][0], totals["Реле РЭС-9"][3]);
        QVERIFY(totals["Реле РЭС-9"][0] == std::nextafter(0.95, 1.0));
        // The largest quantity times the smallest mass keeps every digit a double holds.
        QVERIFY(std::abs(totals["Блок БР-1"][0] - 214.7483647) < 1e-12);
        QVERIFY(totals["Блок БР-1"][2] == 10737418235.0);
        // No quantity or no norm: zero totals.
        QCOMPARE(totals["Диод Д18"], (QList<double>{0, 0, 0, 0}));
        QCOMPARE(totals["Диод Д9"], (QList<double>{0, 0, 0, 0}));
    }

    void report2PutsBackTheFormerFilter() {
        Scene scene;
        scene.dm.tM.setFilterExpression(QStringLiteral("kpost = ?"), {1});
        QCOMPARE(scene.items(), (QStringList{"Реле РЭС-10", "Реле РЭС-9"}));
        scene.dialogs.answer(true);
        scene.report2.build();
        // The build's own filter takes the place of the former expression while it runs.
        QCOMPARE(scene.rows("report2", {"nizd"}),
                 (QStringList{"Блок БР-1", "Диод Д18", "Диод Д9", "Реле РЭС-9"}));
        QCOMPARE(scene.dm.tM.filterExpression(), QStringLiteral("kpost = ?"));
        QCOMPARE(scene.items(), (QStringList{"Реле РЭС-10", "Реле РЭС-9"}));
    }

    // More rows than one statement writes: every row in order, a stop keeping exactly the rows
    // of the items visited before it.
    void manyRows_data() {
        QTest::addColumn<int>("stopAtItem");  // 0 for no stop
        QTest::addColumn<int>("rows");
        QTest::newRow("whole") << 0 << 130;
        QTest::newRow("stopped") << 76 << 75;
    }
    void manyRows() {
        QFETCH(int, stopAtItem);
        QFETCH(int, rows);
        Scene scene(
            {QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (3, 'Диоды', 1)"),
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                            "WHERE i < 130) INSERT INTO main (nizd, kgr, otmet, kol, "
                            "qty_zl, nv) SELECT printf('Диод %03d', 131 - i), 3, 1, i, "
                            "0.5, 100 FROM n")});
        scene.windows.keys = QStringLiteral("0003");
        scene.dm.tM.close();
        scene.dm.tM.open();
        scene.windows.stopAtText = stopAtItem;  // pressed at the text of the item before it
        scene.dialogs.answer(true);
        if (stopAtItem != 0) {
            scene.dialogs.answer(true);
        }
        scene.report2.build();
        const QStringList written = scene.rows("report2", {"id", "nizd", "kold", "sum_zl"});
        QCOMPARE(written.size(), rows);
        for (int i = 0; i < rows; ++i) {
            const int kol = 130 - i;  // names run upwards as the quantities run down
            QCOMPARE(written.at(i), QStringLiteral("%1|Диод %2|%3|%4")
                                        .arg(i + 1)
                                        .arg(i + 1, 3, 10, QLatin1Char('0'))
                                        .arg(kol)
                                        .arg(QString::number(kol * 0.5, 'f', 1)));
        }
        scene.verifyBuildEnded();
    }

    // ------------------------------------------------------------ both builders
    void cancelKeepsThePreviousReport_data() {
        QTest::addColumn<int>("report");
        QTest::newRow("report 1") << 1;
        QTest::newRow("report 2") << 2;
    }
    void cancelKeepsThePreviousReport() {
        QFETCH(int, report);
        Scene scene;
        scene.dialogs.answer(false);
        report == 1 ? scene.report1.build() : scene.report2.build();
        QCOMPARE(scene.dialogs.log(), QStringList{kQuestion});
        QVERIFY(scene.windows.calls.isEmpty());
        QCOMPARE(scene.rows("report1", {"id", "nizd"}), QStringList{"1|прежний отчет"});
        QCOMPARE(scene.rows("report2", {"id", "nizd"}), QStringList{"7|прежняя опись"});
    }

    // A stop confirmed before the third item keeps the rows of the first two; a stop answered
    // with Cancel is not asked again.
    void stop_data() {
        QTest::addColumn<int>("report");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QStringList>("names");
        const QStringList firstTwo{"Блок БР-1", "Диод Д18"};
        const QStringList all{"Блок БР-1", "Диод Д18", "Диод Д9", "Реле РЭС-9"};
        QTest::newRow("report 1, OK") << 1 << true << firstTwo;
        QTest::newRow("report 1, Cancel") << 1 << false << all;
        QTest::newRow("report 2, OK") << 2 << true << firstTwo;
        QTest::newRow("report 2, Cancel") << 2 << false << all;
    }
    void stop() {
        QFETCH(int, report);
        QFETCH(bool, confirmed);
        QFETCH(QStringList, names);
        Scene scene;
        scene.windows.stopAtText = 3;  // the preparation text, then the first two items
        scene.dialogs.answer(true);
        scene.dialogs.answer(confirmed);
        report == 1 ? scene.report1.build() : scene.report2.build();
        QCOMPARE(scene.dialogs.log(), (QStringList{kQuestion, kStopQuestion}));
        QCOMPARE(scene.rows(report == 1 ? "report1" : "report2", {"nizd"}), names);
        scene.verifyRestored();
    }

    void failureKeepsRowsAndRestores_data() {
        QTest::addColumn<int>("report");
        QTest::addColumn<bool>("grouped");
        QTest::newRow("report 1") << 1 << false;
        QTest::newRow("report 1, grouped with components") << 1 << true;
        QTest::newRow("report 2") << 2 << false;
    }
    void failureKeepsRowsAndRestores() {
        QFETCH(int, report);
        QFETCH(bool, grouped);
        Scene scene;
        scene.windows.options = {grouped, grouped};
        scene.windows.failAtText = 4;  // before the third item
        scene.dialogs.answer(true);
        report == 1 ? scene.report1.build() : scene.report2.build();
        QCOMPARE(scene.dialogs.log(),
                 (QStringList{kQuestion, QStringLiteral("error: Произошла ошибка. Возможно не "
                                                        "хватает памяти. \nОшибка записи")}));
        const QStringList names = scene.rows(report == 1 ? "report1" : "report2", {"nizd"});
        const QStringList expected = grouped ? QStringList{"Диоды", "Диод Д18", "Диод Д9"}
                                             : QStringList{"Блок БР-1", "Диод Д18"};
        QCOMPARE(names, expected);
        scene.verifyRestored();
    }

    // A step that puts things back after a build and fails too (on a full disk, for the same
    // cause) adds its cause to the build's one failure box, once; alone, it is the default
    // handling's box.
    void restoreFailureInTheOneBox_data() {
        QTest::addColumn<bool>("buildFails");
        QTest::addColumn<QString>("attachFailure");
        QTest::addColumn<QString>("box");
        const QString build =
            QStringLiteral("error: Произошла ошибка. Возможно не хватает памяти. \n");
        QTest::newRow("another cause")
            << true << "Сетка не подключена" << build + "Ошибка записи\nСетка не подключена";
        QTest::newRow("the same cause") << true << "Ошибка записи" << build + "Ошибка записи";
        QTest::newRow("the restore alone") << false << "Сетка не подключена"
                                           << "error: Сетка не подключена";
    }
    void restoreFailureInTheOneBox() {
        QFETCH(bool, buildFails);
        QFETCH(QString, attachFailure);
        QFETCH(QString, box);
        Scene scene;
        scene.windows.options = {false, true};  // components: the item grid is detached
        scene.windows.failAtText = buildFails ? 4 : 0;
        scene.windows.attachFailure = attachFailure;
        scene.dialogs.answer(true);
        scene.report1.build();
        QCOMPARE(scene.dialogs.log(), (QStringList{kQuestion, box}));
        QVERIFY(!scene.windows.progressShown);
        QVERIFY(scene.windows.mainEnabled);
    }

    // A click on "Сформировать" that reaches the builder while it runs (input is processed at
    // every progress text) starts nothing inside the running build.
    void secondBuildRefused_data() {
        QTest::addColumn<int>("report");
        QTest::newRow("report 1") << 1;
        QTest::newRow("report 2") << 2;
    }
    void secondBuildRefused() {
        QFETCH(int, report);
        Scene scene;
        int clicks = 0;
        scene.windows.onText = [&] {
            ++clicks;
            report == 1 ? scene.report1.build() : scene.report2.build();
        };
        scene.dialogs.answer(true);
        report == 1 ? scene.report1.build() : scene.report2.build();
        QCOMPARE(clicks, 5);
        QCOMPARE(scene.dialogs.log(), QStringList{kQuestion});
        QCOMPARE(scene.windows.calls.filter(QStringLiteral("start")).size(), 1);
        QCOMPARE(scene.rows(report == 1 ? "report1" : "report2", {"nizd"}),
                 (QStringList{"Блок БР-1", "Диод Д18", "Диод Д9", "Реле РЭС-9"}));
        scene.verifyRestored();
    }

    // ------------------------------------------------------------ whether a build finished
    // Only a build that ran to the last item marks its table finished; a stop, a failure or
    // the first question answered with Cancel leave it unfinished or as it was.
    void buildState_data() {
        QTest::addColumn<int>("report");
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("finished");
        const QList<std::pair<const char*, bool>> ways{{"whole", true},
                                                       {"nothing marked", true},
                                                       {"stop confirmed", false},
                                                       {"stop cancelled", true},
                                                       {"stop after the first item", false},
                                                       {"failure", false},
                                                       {"cancel after a stopped build", false}};
        for (const int report : {1, 2}) {
            for (const auto& [way, finished] : ways) {
                QTest::addRow("report %d, %s", report, way)
                    << report << QString::fromLatin1(way) << finished;
            }
        }
    }
    void buildState() {
        QFETCH(int, report);
        QFETCH(QString, way);
        QFETCH(bool, finished);
        Scene scene;
        db::Dataset& table = report == 1 ? scene.dm.tReport1 : scene.dm.tReport2;
        const auto build = [&] { report == 1 ? scene.report1.build() : scene.report2.build(); };
        QVERIFY(BuildState::isFinished(table));  // a folder made before there was a mark
        scene.dialogs.answer(true);
        if (way == "nothing marked") {
            scene.dm.db1.exec(QStringLiteral("UPDATE main SET otmet = 0"));
        } else if (way.startsWith("stop") || way.startsWith("cancel")) {
            scene.windows.stopAtText = way == "stop after the first item" ? 2 : 3;
            scene.dialogs.answer(way != "stop cancelled");
        } else if (way == "failure") {
            scene.windows.failAtText = 4;
        }
        build();
        if (way == "cancel after a stopped build") {
            const QStringList rows = scene.rows(report == 1 ? "report1" : "report2", {"nizd"});
            scene.dialogs.answer(false);
            build();
            QCOMPARE(scene.rows(report == 1 ? "report1" : "report2", {"nizd"}), rows);
        }
        QCOMPARE(BuildState::isFinished(table), finished);
        scene.verifyBuildEnded();
        // Whichever way the build ended, the work table has all its indexes, each whole.
        QCOMPARE(catalogue::checkDataFolder(scene.folder.data()), QStringList());
        // Another build run whole marks the table finished again.
        scene.windows.stopAtText = scene.windows.failAtText = 0;
        scene.windows.texts.clear();
        scene.dialogs.answer(true);
        build();
        QVERIFY(BuildState::isFinished(table));
        QVERIFY(BuildState::isFinished(report == 1 ? scene.dm.tReport2 : scene.dm.tReport1));
    }

    // A mark that counted other rows than the table holds (the table rebuilt by a program that
    // keeps no mark) no longer vouches for the report.
    void markCountsTheRows() {
        Scene scene;
        scene.dialogs.answer(true);
        scene.report2.build();
        QVERIFY(BuildState::isFinished(scene.dm.tReport2));
        scene.dm.db1.exec(QStringLiteral("DELETE FROM report2 WHERE id = 4"));
        QVERIFY(!BuildState::isFinished(scene.dm.tReport2));
        // The work table keeps its layout: the mark lives in a table of its own.
        db::Statement columns = scene.dm.db1.prepare(
            QStringLiteral("SELECT count(*) FROM pragma_table_info('report2', 'report2')"));
        QVERIFY(columns.step());
        QCOMPARE(columns.int64(0), 12);
    }

    // ------------------------------------------------------------ the windows
    void windowsFromThePrintMenu() {
        Program program;
        TFormMain* main = program.app.formMain();
        QMenu* print = nullptr;
        for (QAction* entry : main->menuBar()->actions()) {
            if (entry->text() == QStringLiteral("Печать")) {
                print = entry->menu();
            }
        }
        QVERIFY(print);
        QCOMPARE(print->actions(),
                 (QList<QAction*>{child<QAction>(*main, "ARep1"), child<QAction>(*main, "ARep2")}));
        QCOMPARE(child<QAction>(*main, "ARep1")->text(),
                 QStringLiteral("Перечень изделий, содержащих драгоценные металлы"));
        QCOMPARE(child<QAction>(*main, "ARep2")->text(),
                 QStringLiteral("Опись лома и отходов драгоценных металлов"));
        program.dialogs.answer(int(QDialog::Accepted));
        child<QAction>(*main, "ARep1")->trigger();
        QCOMPARE(program.dialogs.lastModal(), program.app.formReport1v());
        program.dialogs.answer(int(QDialog::Accepted));
        child<QAction>(*main, "ARep2")->trigger();
        QCOMPARE(program.dialogs.lastModal(), program.app.formReport2v());
    }

    // Each window: its caption, the build and return buttons with their tool tips, and the grid
    // over its work table showing the report built last.
    void reportWindowsShowTheLastReport_data() {
        QTest::addColumn<int>("report");
        QTest::newRow("report 1") << 1;
        QTest::newRow("report 2") << 2;
    }
    void reportWindowsShowTheLastReport() {
        QFETCH(int, report);
        Program program;
        ReportWindow* window = report == 1 ? static_cast<ReportWindow*>(program.app.formReport1v())
                                           : program.app.formReport2v();
        QCOMPARE(window->windowTitle(),
                 report == 1 ? TFormReport1v::kCaption : TFormReport2v::kCaption);
        QStringList buttons;
        for (QAction* action : child<QToolBar>(*window, "toolBar")->actions()) {
            buttons << action->text() + QLatin1Char('|') + action->toolTip();
        }
        const QString print = report == 1 ? "Печатать (стр/лаз)|" + TFormReport1v::kPagePrintHint
                                          : "Печатать|" + TFormReport2v::kPrintHint;
        QStringList expected{"Сформировать|" + ReportWindow::kBuildHint,
                             "Экспорт в Excel (XLSX)|Сохранить отчет как книгу Excel",
                             "Экспорт в CSV|Сохранить отчет как таблицу CSV", print,
                             "Вернуться|" + ReportWindow::kReturnHint};
        if (report == 1) {
            expected.insert(4,
                            "Печатать (матр)|Предварительный просмотр и печать отчета для "
                            "матричного принтера");
        }
        QCOMPARE(buttons, expected);
        QCOMPARE(child<dbui::DatasetGrid>(*window, "grid")->model()->rowCount(), 1);
        QCOMPARE(child<dbui::DatasetGrid>(*window, "grid")->model()->index(0, 1).data().toString(),
                 report == 1 ? QStringLiteral("прежний отчет") : QStringLiteral("прежняя опись"));
        // A build from the window's button; the grid shows the new rows.
        program.dialogs.answer(true);
        if (report == 1) {
            program.dialogs.answer(int(QDialog::Accepted));  // the parameters window
        }
        child<QAction>(*window, "ABuild")->trigger();
        QCOMPARE(child<dbui::DatasetGrid>(*window, "grid")->model()->rowCount(),
                 report == 1 ? 6 : 4);
        QVERIFY(program.app.formMain()->isEnabled());
        QVERIFY(program.dialogs.texts(QStringLiteral("error")).isEmpty());
    }

    // The print button prepares the layout over the work table, opening it when closed, and
    // shows it in its preview with the table's views suspended; printing twice gives the same
    // pages. A failure shows the print failure box and the views are resumed.
    void printShowsTheWorkTableInItsPreview_data() {
        QTest::addColumn<int>("report");
        QTest::addColumn<bool>("failing");
        QTest::newRow("report 1") << 1 << false;
        QTest::newRow("report 2") << 2 << false;
        QTest::newRow("report 1, table gone") << 1 << true;
        QTest::newRow("report 2, table gone") << 2 << true;
    }
    void printShowsTheWorkTableInItsPreview() {
        QFETCH(int, report);
        QFETCH(bool, failing);
        Program program;
        TDM& dm = *program.app.dm();
        db::Dataset& table = report == 1 ? dm.tReport1 : dm.tReport2;
        QAction* print = report == 1 ? child<QAction>(*program.app.formReport1v(), "BtnPrint")
                                     : child<QAction>(*program.app.formReport2v(), "APrint");
        PreviewWindow* preview = report == 1
                                     ? static_cast<PreviewWindow*>(program.app.formReport1())
                                     : program.app.formReport2p();
        table.close();
        if (failing) {
            dm.db1.exec(report == 1 ? QStringLiteral("DROP TABLE report1")
                                    : QStringLiteral("DROP TABLE report2"));
        }
        QStringList shown;
        for (int run = 0; run < (failing ? 1 : 2); ++run) {
            program.dialogs.whileModal([&](QWidget* window) {
                QCOMPARE(window, preview);
                QVERIFY(table.controlsDisabled());
                child<print::PreviewPane>(*preview, "pane")->finishPreparation();
                QString texts;
                for (int page = 0; page < child<print::PreviewPane>(*preview, "pane")->pageCount();
                     ++page) {
                    for (const print::PreparedText& text :
                         child<print::PreviewPane>(*preview, "pane")->report().page(page).texts) {
                        texts += text.text + QLatin1Char('|');
                    }
                }
                shown << texts;
            });
            program.dialogs.answer(int(QDialog::Accepted));
            print->trigger();
            QVERIFY(!table.controlsDisabled());
        }
        if (failing) {
            QVERIFY(shown.isEmpty());
            const QStringList errors = program.dialogs.texts(QStringLiteral("error"));
            QCOMPARE(errors.size(), 1);
            QVERIFY(errors.first().startsWith(print::kPrintFailure));
            QVERIFY(errors.first().size() > print::kPrintFailure.size());
            return;
        }
        QVERIFY(table.isOpen());
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0), shown.at(1));
        QVERIFY(shown.at(0).contains(report == 1 ? QStringLiteral("|прежний отчет|")
                                                 : QStringLiteral("|прежняя опись|")));
        QVERIFY(shown.at(0).contains(
            report == 1 ? QStringLiteral("Перечень изделий, содержащих драгоценные металлы")
                        : QStringLiteral("ОПИСЬ № _________")));
        QVERIFY(program.dialogs.texts(QStringLiteral("error")).isEmpty());
    }

    // A stopped build opens with the notice in its window and the line on every page of its
    // preview (and of the dot-matrix list), until a build runs whole.
    void unfinishedReportSaysSo_data() {
        QTest::addColumn<int>("report");
        QTest::newRow("report 1") << 1;
        QTest::newRow("report 2") << 2;
    }
    void unfinishedReportSaysSo() {
        QFETCH(int, report);
        Program program({QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
            "INSERT INTO main (nizd, kgr, otmet, kol, qty_zl, nv) SELECT printf('Диод %03d', "
            "i), 3, 1, i, 0.5, 100 FROM n")});
        TDM& dm = *program.app.dm();
        ReportWindow* window = report == 1 ? static_cast<ReportWindow*>(program.app.formReport1v())
                                           : program.app.formReport2v();
        // Stopped at the progress text of item 100 and confirmed: the program's own builder,
        // with a progress display that presses stop there.
        const auto buildStopped = [&] {
            FakeWindows windows;
            windows.dm = &dm;
            windows.stopAtText = 101;
            program.dialogs.answer(true);
            program.dialogs.answer(true);  // "Прервать формирование отчета?"
            if (report == 1) {
                Report1Builder(dm, windows, windows).build();
            } else {
                Report2Builder(dm, windows, windows).build();
            }
        };
        const auto buildWhole = [&] {
            program.dialogs.answer(true);
            if (report == 1) {
                program.dialogs.answer(int(QDialog::Accepted));  // the parameters window
            }
            child<QAction>(*window, "ABuild")->trigger();
        };
        // The lines "Отчёт сформирован не полностью" on each page of the page preview.
        const auto pageLines = [&] {
            QList<int> lines;
            PreviewWindow* preview = report == 1
                                         ? static_cast<PreviewWindow*>(program.app.formReport1())
                                         : program.app.formReport2p();
            program.dialogs.whileModal([&](QWidget*) {
                child<print::PreviewPane>(*preview, "pane")->finishPreparation();
                for (int page = 0; page < child<print::PreviewPane>(*preview, "pane")->pageCount();
                     ++page) {
                    int count = 0;
                    for (const print::PreparedText& text :
                         child<print::PreviewPane>(*preview, "pane")->report().page(page).texts) {
                        count += text.text == BuildState::kPageLine ? 1 : 0;
                    }
                    lines << count;
                }
            });
            program.dialogs.answer(int(QDialog::Accepted));
            (report == 1 ? child<QAction>(*program.app.formReport1v(), "BtnPrint")
                         : child<QAction>(*program.app.formReport2v(), "APrint"))
                ->trigger();
            return lines;
        };
        // The pages of the dot-matrix list that carry the line.
        const auto dotMatrixLines = [&] {
            QList<int> lines;
            program.dialogs.whileModal([&](QWidget*) {
                program.dialogs.whileModal([&](QWidget* shown) {
                    auto* preview = qobject_cast<CharPreviewWindow*>(shown);
                    QVERIFY(preview);
                    for (const print::CharPage& page :
                         child<print::CharPreviewPane>(*preview, "pane")->report().pages) {
                        lines << int(page.lines.filter(BuildState::kPageLine).size());
                    }
                });
                program.dialogs.answer(0);
            });
            program.dialogs.answer(int(QDialog::Accepted));
            child<QAction>(*program.app.formReport1v(), "APrintMatrix")->trigger();
            return lines;
        };
        const auto noticeShown = [&] {
            bool shown = false;
            program.dialogs.whileModal(
                [&](QWidget*) { shown = child<QLabel>(*window, "lblUnfinished")->isVisible(); });
            program.dialogs.answer(int(QDialog::Accepted));
            window->showReport();
            return shown;
        };
        QVERIFY(!noticeShown());
        QVERIFY(!pageLines().contains(1));

        buildStopped();
        QVERIFY(program.dialogs.texts(QStringLiteral("error")).isEmpty());
        QCOMPARE(dm.db1
                     .scalar(report == 1 ? QStringLiteral("SELECT count(*) FROM report1")
                                         : QStringLiteral("SELECT count(*) FROM report2"))
                     .toInt(),
                 100);  // the items before the stop
        QVERIFY(noticeShown());
        QCOMPARE(child<QLabel>(*window, "lblUnfinished")->text(),
                 QStringLiteral("Отчёт сформирован не полностью — сформируйте его заново"));
        const QList<int> pages = pageLines();
        QVERIFY2(pages.size() > 2, qPrintable(QString::number(pages.size())));
        QCOMPARE(pages, QList<int>(pages.size(), 1));
        if (report == 1) {
            const QList<int> sheets = dotMatrixLines();
            QVERIFY(sheets.size() > 2);
            QCOMPARE(sheets, QList<int>(sheets.size(), 1));
        }
        // The next run of the program opens the same report as unfinished.
        program.app.dm()->CloseAll();
        program.app.dm()->OpenDataFolder(program.folder.root());
        QVERIFY(noticeShown());

        window->showBuildState();
        QVERIFY(!child<QLabel>(*window, "lblUnfinished")->isHidden());
        buildWhole();
        QCOMPARE(child<dbui::DatasetGrid>(*window, "grid")->model()->rowCount(),
                 report == 1 ? 156 : 154);
        QVERIFY(child<QLabel>(*window, "lblUnfinished")->isHidden());  // at once after the build
        QVERIFY(!noticeShown());
        QCOMPARE(pageLines(), QList<int>(pageLines().size(), 0));
        if (report == 1) {
            QCOMPARE(dotMatrixLines(), QList<int>(dotMatrixLines().size(), 0));
        }
    }

    // The parameters start each run with group rows on and components off; what the user
    // leaves in the window is what the next build reads, however the window was closed.
    void parametersKeepTheirStateForTheRun() {
        Program program;
        TFormParams* params = program.app.formParams();
        QCOMPARE(params->windowTitle(), QStringLiteral("Параметры"));
        QCOMPARE(child<QCheckBox>(*params, "chbR1Grouped")->text(),
                 QStringLiteral("Включать названия групп объектов учета"));
        QCOMPARE(child<QCheckBox>(*params, "chbR1Compl")->text(),
                 QStringLiteral("Включать комплектацию"));
        QCOMPARE(child<QTabWidget>(*params, "pageControl")->tabText(0),
                 QStringLiteral("Формирование перечня изделий"));
        QVERIFY(child<QPushButton>(*params, "btnNext")->isDefault());
        QVERIFY(child<QCheckBox>(*params, "chbR1Grouped")->isChecked());
        QVERIFY(!child<QCheckBox>(*params, "chbR1Compl")->isChecked());
        child<QCheckBox>(*params, "chbR1Grouped")->setChecked(false);
        child<QCheckBox>(*params, "chbR1Compl")->setChecked(true);
        TFormReport1v* window = program.app.formReport1v();
        for (int build = 0; build < 2; ++build) {
            program.dialogs.answer(true);
            program.dialogs.answer(int(QDialog::Rejected));  // closed by the close box
            child<QAction>(*window, "ABuild")->trigger();
            QCOMPARE(program.dialogs.lastModal(), params);
            QCOMPARE(child<dbui::DatasetGrid>(*window, "grid")->model()->rowCount(),
                     7);  // four items, three components
        }
        QVERIFY(!child<QCheckBox>(*params, "chbR1Grouped")->isChecked());
        QVERIFY(child<QCheckBox>(*params, "chbR1Compl")->isChecked());
        // "Далее" closes the window with OK.
        params->show();
        child<QPushButton>(*params, "btnNext")->click();
        QVERIFY(params->isHidden());
        QCOMPARE(params->result(), int(QDialog::Accepted));
        // A new run starts with the states kept in the settings.
        TFormParams next;
        QVERIFY(!child<QCheckBox>(next, "chbR1Grouped")->isChecked());
        QVERIFY(child<QCheckBox>(next, "chbR1Compl")->isChecked());
        // A reset of the settings brings back the initial states, in the window shown too.
        Settings::clear();
        for (TFormParams* window : {&next, params}) {
            QVERIFY(child<QCheckBox>(*window, "chbR1Grouped")->isChecked());
            QVERIFY(!child<QCheckBox>(*window, "chbR1Compl")->isChecked());
        }
    }
};

QTEST_MAIN(TestReports)
#include "tst_reports.moc"
