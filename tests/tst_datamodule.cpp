// Tests of the data module: the opening sequence, the item filter, the counts and status texts
// it writes into the windows, the display rules, the work query's progress and the text routines.

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QtTest/QTest>

#include "catalogue/DataModuleClient.h"
#include "catalogue/TDM.h"
#include "catalogue/TextRoutines.h"
#include "db/Error.h"
#include "db/PendingInput.h"
#include "support/FixtureFolder.h"
#include "support/PendingInputScope.h"

using db::AppError;
using db::DbError;

namespace {

// The windows' side of the data module: holds the values it reads and records what it writes.
class FakeClient : public DataModuleClient {
public:
    // Comma-separated group codes, each padded to four digits, such as "0007,0012". The item
    // filter reads them here and the data module writes them back, so a test can see the result or
    // plant its own.
    QString keys;
    bool supplierOn = false;
    int supplierCode = 0;
    // Both counts start at -1, which no real count can equal, so a test can tell "written as 0"
    // from "never written".
    int markedCount = -1;
    int groupCount = -1;
    QString positionText;
    QString recordCountText;
    QStringList progressTexts;
    QStringList calls;  // every call but the position and progress texts, in order

    QString SelectedGroupKeys() const override { return keys; }
    void setSelectedGroupKeys(const QString& value) override {
        // The name goes into the log before the value is stored. Tests of the call order look only
        // at the names, and tests of the values look at the fields.
        calls << QStringLiteral("setSelectedGroupKeys");
        keys = value;
    }
    void setSelectedGroupCount(int count) override {
        calls << QStringLiteral("setSelectedGroupCount");
        groupCount = count;
    }
    void ShowSelectedGroupCount() override { calls << QStringLiteral("ShowSelectedGroupCount"); }
    void setGroupPositionText(const QString& text) override { positionText = text; }
    bool SupplierFilterOn() const override { return supplierOn; }
    int FilterSupplierCode() const override { return supplierCode; }
    void setMarkedCount(int count) override {
        calls << QStringLiteral("setMarkedCount");
        markedCount = count;
    }
    void ShowMarkedCount() override { calls << QStringLiteral("ShowMarkedCount"); }
    void setRecordCountText(const QString& text) override {
        calls << QStringLiteral("setRecordCountText");
        recordCountText = text;
    }
    void SelectStartSearchField() override { calls << QStringLiteral("SelectStartSearchField"); }
    void RefreshItemCursor() override { calls << QStringLiteral("RefreshItemCursor"); }
    // Appends rather than overwrites, because the progress tests check the first text, the last
    // one and the shape of those between.
    void SetProgressText(const QString& text) override { progressTexts << text; }
};

// A small catalogue: groups with codes of one to five digits, items in and out of them, a kit.
void fillCatalogue(const FixtureFolder& folder) {
    // The rows are chosen for their edge cases. Диод Д9 has no year or supplier, Диод Д18 names a
    // unit and a source with no row, one item has no group and one names group 77, which is
    // absent. With groups 7, 12, 345, 9999 and 10000 selected, six items are shown and five are
    // marked. The fifth mark belongs to group 10000, whose item is never shown.
    folder.exec(QStringList{
        QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (7, 'Реле', 1), "
                       "(12, 'Диоды', 1), (345, 'Конденсаторы', 1), (9999, 'Прочее', 1), "
                       "(10000, 'Большой код', 1), (50, 'Пустая', 0), (60, 'Невыбранная', NULL)"),
        QStringLiteral(
            "INSERT INTO main (nizd, kgr, year, kpost, kei, kist, nv, otmet, kol) VALUES "
            "('Реле РЭС-9', 7, 1990, 12, 1, 2, 5, 1, 3),"
            "('Реле РЭС-10', 7, 1991, 3, 1, 2, 0, 1, NULL),"
            "('Диод Д9', 12, NULL, NULL, 2, 1, NULL, 0, NULL),"
            "('Диод Д18', 12, 1980, 12, 99, 99, 10, 1, NULL),"
            "('Конденсатор К50', 345, 1995, 12, 1, 1, 0, NULL, NULL),"
            "('Прочее изделие', 9999, 2000, 12, 1, 1, 0, 1, NULL),"
            "('Большое изделие', 10000, 2000, 12, 1, 1, 0, 1, NULL),"
            "('Без группы', NULL, 2000, 12, 1, 1, 0, 1, NULL),"
            "('Невыбранное', 60, 2000, 12, 1, 1, 0, 1, NULL),"
            "('Чужой код', 77, 2000, 99, 99, 99, 0, 0, NULL)"),
        QStringLiteral("INSERT INTO post (kpost, npost) VALUES (3, 'Завод'), (12, 'Светлана')"),
        QStringLiteral("INSERT INTO edizm (kei, nkei, nei) VALUES (1, 'шт', 'штука'), "
                       "(2, 'кг', 'килограмм')"),
        QStringLiteral("INSERT INTO sources (kist, nist) VALUES (1, 'ГОСТ'), (2, 'ТУ')"),
        QStringLiteral(
            "INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd, year, kpost, kei, nv, kold) VALUES "
            "('реле рэс-9', 1990, 12, 'Контакт', 0, 12, 1, 0, 4),"
            "('РЕЛЕ РЭС-9', 1990, 12, 'Катушка', 0, 3, 2, 5, 1),"
            "('Реле РЭС-9', 1991, 12, 'Чужая деталь', 0, 12, 1, 0, 1),"
            "('диод д9', 0, 0, 'Кристалл', 0, 99, 99, NULL, 1)"),
    });
}

// Walks the whole dataset from its first row and leaves it past the last one, so a caller that
// needs a current row afterwards has to locate it again. With display set it collects the text a
// grid would show, otherwise the stored value, where NULL becomes an empty string.
QStringList column(db::Dataset& ds, const QString& field, bool display = false) {
    QStringList values;
    for (ds.first(); !ds.eof(); ds.next()) {
        values << (display ? ds.displayText(field) : ds.value(field).toString());
    }
    return values;
}

// Sets the default locale for the life of the object. The destructor puts the old one back even
// when a failed QCOMPARE returns from the test early, so later tests don't inherit a foreign
// decimal separator.
class LocaleScope {
public:
    // saved_ is initialised before the body runs, so it captures the previous default. Reading it
    // after setDefault would save the new locale instead.
    explicit LocaleScope(const QLocale& locale) : saved_(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

// A statement that needs no table and whose running time grows with %1: it generates the numbers
// from 1 to %1 and counts them. The progress tests use 300000 for a run that finishes and
// 100000000 for one that has to be interrupted.
const QString kLongCount = QStringLiteral(
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
    "SELECT count(*) FROM c");

struct OpenState {
    QString name;
    bool open;
};

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Tests that need files build their own folder, client and module, so none depends on
// what another left behind. The module is declared after the client and the folder and is
// therefore destroyed before them.
class TestDataModule : public QObject {
    Q_OBJECT

private slots:
    // ------------------------------------------------------------ text routines
    void padGroupCode_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("padded");
        // An empty code stays empty and isn't padded to "0000", which would be the key of group 0.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("one digit") << "7"
                                   << "0007";
        QTest::newRow("two digits") << "12"
                                    << "0012";
        QTest::newRow("three digits") << "345"
                                      << "0345";
        QTest::newRow("four digits") << "9999"
                                     << "9999";
        // A key has exactly four places, so a longer code yields an empty string rather than a cut
        // one. Cutting 10000 to "1000" would select a different group.
        QTest::newRow("five digits") << "10000"
                                     << "";
        QTest::newRow("five letters") << "abcde"
                                      << "";
    }
    void padGroupCode() {
        QFETCH(QString, code);
        QFETCH(QString, padded);
        QCOMPARE(PadGroupCode(code), padded);
    }

    void massToText_data() {
        QTest::addColumn<double>("mass");
        QTest::addColumn<QString>("text");
        // Exactly zero gives an empty text, while a tiny non-zero mass that rounds to zero gives
        // "0", as the row for 0.000000004 shows. The zero check therefore concerns the value
        // passed in, not the rounded one.
        QTest::newRow("zero") << 0.0 << "";
        QTest::newRow("whole") << 10.0 << "10";
        // Guards the removal of trailing zeros: it may only touch digits after the separator, or
        // 100 would shrink to 1.
        QTest::newRow("hundred") << 100.0 << "100";
        QTest::newRow("half") << 0.5 << "0,5";
        QTest::newRow("three decimals") << 2.125 << "2,125";
        QTest::newRow("whole and decimals") << 100.25 << "100,25";
        QTest::newRow("below the eighth decimal") << 0.000000004 << "0";
        // A small mass has to come out in plain decimal notation, not with an exponent such as
        // 1e-07.
        QTest::newRow("seventh decimal") << 0.0000001 << "0,0000001";
        // At most eight decimals are kept: the ninth digit, 9, rounds the eighth from 8 up to 9,
        // which gives 0,12345679.
        QTest::newRow("ninth decimal rounded") << 0.123456789 << "0,12345679";
        QTest::newRow("negative") << -0.5 << "-0,5";
    }
    void massToText() {
        QFETCH(double, mass);
        QFETCH(QString, text);
        // The separator comes from the default locale, so the expected commas hold only while this
        // scope lives.
        LocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
        QCOMPARE(MassToText(mass), text);
    }

    // Locales whose separator is neither a comma nor a point still lose the trailing zeros.
    void massToTextOtherSeparators_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<double>("mass");
        QTest::addColumn<QString>("text");
        const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
        const QLocale persian(QLocale::Persian, QLocale::Iran);
        // The separator is asked of the locale, since it is not a plain ASCII sign, while the
        // digits are expected as 0 to 9. Only the separator follows the locale in the result.
        QTest::newRow("arabic fraction") << arabic << 1.5 << "1" + arabic.decimalPoint() + "5";
        QTest::newRow("arabic whole") << arabic << 12.0 << "12";
        QTest::newRow("persian fraction")
            << persian << 0.125 << "0" + persian.decimalPoint() + "125";
    }
    void massToTextOtherSeparators() {
        QFETCH(QLocale, locale);
        QFETCH(double, mass);
        QFETCH(QString, text);
        // Checks the premise of the test: if the locale data gave a comma or a point, the rows
        // would only repeat the cases tested elsewhere.
        QVERIFY(locale.decimalPoint() != QStringLiteral(",") &&
                locale.decimalPoint() != QStringLiteral("."));
        LocaleScope scope(locale);
        QCOMPARE(MassToText(mass), text);
    }

    void massToTextWithPoint() {
        // This test sets no locale and relies on the default one using a point. Checking that
        // first makes a run in another environment fail here, with a clear cause, rather than in
        // the comparisons below.
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral("."));
        QCOMPARE(MassToText(0.5), QStringLiteral("0.5"));
        QCOMPARE(MassToText(2.125), QStringLiteral("2.125"));
        QCOMPARE(MassToText(10.0), QStringLiteral("10"));
        QCOMPARE(MassToText(0.0), QString());
    }

    // ------------------------------------------------------------ counts of items
    void itemCountText_data() {
        // The rows cover the three Russian plural forms. A last digit of 1 takes "изделие", 2 to 4
        // take "изделия" and the rest "изделий", except that numbers ending in 11 to 14 take
        // "изделий" as well.
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "0 изделий";
        QTest::newRow("one") << qint64(1) << "1 изделие";
        QTest::newRow("two") << qint64(2) << "2 изделия";
        QTest::newRow("four") << qint64(4) << "4 изделия";
        QTest::newRow("five") << qint64(5) << "5 изделий";
        QTest::newRow("eleven") << qint64(11) << "11 изделий";
        QTest::newRow("twelve") << qint64(12) << "12 изделий";
        QTest::newRow("fourteen") << qint64(14) << "14 изделий";
        QTest::newRow("twenty-one") << qint64(21) << "21 изделие";
        QTest::newRow("twenty-three") << qint64(23) << "23 изделия";
        // The exception depends on the last two digits, not on the whole number: 111 ends in 11
        // and takes "изделий", while 122 ends in 22 and takes "изделия".
        QTest::newRow("one hundred eleven") << qint64(111) << "111 изделий";
        QTest::newRow("one hundred twelve") << qint64(112) << "112 изделий";
        QTest::newRow("one hundred twenty-two") << qint64(122) << "122 изделия";
        // From a thousand up the digits are split in threes from the right. The word still follows
        // the ungrouped number: 1001 ends in 01, so it takes the singular.
        QTest::newRow("grouped") << qint64(1001) << "1 001 изделие";
        QTest::newRow("five digits") << qint64(64525) << "64 525 изделий";
        QTest::newRow("six digits") << qint64(218000) << "218 000 изделий";
        QTest::newRow("seven digits") << qint64(3000002) << "3 000 002 изделия";
    }
    void itemCountText() {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(ItemCountText(count), text);
    }

    // ------------------------------------------------------------ group keys
    void buildSelectedGroupKeys_data() {
        // The codes are pasted into the IN list of an UPDATE. For the row "none" the list is
        // empty, which SQLite accepts and which matches no group.
        QTest::addColumn<QString>("selected");  // codes whose SEL is true
        QTest::addColumn<QString>("keys");
        QTest::newRow("three groups") << "7, 12, 345"
                                      << "0007,0012,0345";
        QTest::newRow("none") << ""
                              << "";
        // The unpaddable code is skipped as a whole: neither an empty entry nor a stray comma is
        // left behind "0007".
        QTest::newRow("five-digit code adds nothing") << "7, 10000"
                                                      << "0007";
        // Code 0 is an ordinary group with the key "0000", distinct from the empty string that
        // stands for no selection.
        QTest::newRow("zero and four digits") << "0, 9999"
                                              << "0000,9999";
    }
    void buildSelectedGroupKeys() {
        QFETCH(QString, selected);
        QFETCH(QString, keys);
        FixtureFolder folder;
        // The groups are inserted out of order, 345 before 7 and 0, while the keys are expected by
        // ascending code. Group 12 starts with a NULL flag, which has to count as not selected
        // unless the UPDATE sets it.
        folder.exec(QStringList{
            QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (345, 'в', 0), (7, 'а', 0), "
                           "(0, 'ноль', 0), (12, 'б', NULL), (9999, 'г', 0), (10000, 'д', 0)"),
            QStringLiteral("UPDATE groups SET sel = 1 WHERE kgr IN (%1)").arg(selected)});
        FakeClient client;
        TDM dm(client);
        dm.OpenDataFolder(folder.root());
        // Opening the folder builds the keys by itself; nothing else has been called so far.
        QCOMPARE(client.keys, keys);
        // Called again by the group window on the open group table.
        client.keys = QStringLiteral("0001");
        // The opening leaves tGr closed, so it is opened here before the method walks it. The
        // stale "0001" planted above must be replaced entirely, even when no group is selected and
        // the result is empty.
        dm.tGr.open();
        dm.BuildSelectedGroupKeys();
        QCOMPARE(client.keys, keys);
        // The method leaves the cursor past the last group and the table's controls disabled. A
        // caller that goes on showing tGr has to put the cursor back and enable the controls
        // itself.
        QVERIFY(dm.tGr.eof());
        QVERIFY(dm.tGr.controlsDisabled());
    }

    // ------------------------------------------------------------ item filter
    void itemFilter_data() {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("supplierOn");
        QTest::addColumn<int>("supplier");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("marked");
        const QString all = QStringLiteral("7, 12, 345, 9999, 10000");
        // Names are in text order, so Д18 comes before Д9 and РЭС-10 before РЭС-9. The marks
        // exceed what the list shows: four of the six items are marked, and the fifth mark is on
        // the item of group 10000, which has no key.
        QTest::newRow("selected groups")
            << all << false << 0 << QStringList{"Диод Д18",       "Диод Д9",     "Конденсатор К50",
                                                "Прочее изделие", "Реле РЭС-10", "Реле РЭС-9"}
            << 5;
        QTest::newRow("no group selected") << "" << false << 0 << QStringList() << 0;
        // The supplier narrows the list but not the marked count. РЭС-10 (supplier 3) and Д9 (no
        // supplier) drop out, and the marks of all selected groups still make 5.
        QTest::newRow("supplier 12")
            << all << true << 12
            << QStringList{"Диод Д18", "Конденсатор К50", "Прочее изделие", "Реле РЭС-9"} << 5;
        QTest::newRow("supplier 3") << all << true << 3 << QStringList{"Реле РЭС-10"} << 5;
        // A NULL supplier is compared as 0, so filtering by 0 finds the items without a supplier,
        // here Д9.
        QTest::newRow("empty supplier counts as 0")
            << all << true << 0 << QStringList{"Диод Д9"} << 5;
        // Group 10000 is selected but has no key: its item is missing from the list, yet its mark
        // is counted, hence one name and two marks.
        QTest::newRow("codes 9999 and 10000")
            << "9999, 10000" << false << 0 << QStringList{"Прочее изделие"} << 2;
        // The only item of group 345 comes from supplier 12, so nothing is listed. Its mark is
        // NULL, which doesn't count as marked.
        QTest::newRow("supplier filter on a group without them")
            << "345" << true << 3 << QStringList() << 0;
    }
    void itemFilter() {
        QFETCH(QString, selected);
        QFETCH(bool, supplierOn);
        QFETCH(int, supplier);
        QFETCH(QStringList, names);
        QFETCH(int, marked);
        FixtureFolder folder;
        fillCatalogue(folder);
        // The catalogue arrives with its own selection, which is cleared first so that only the
        // row's codes remain. For an empty list the second statement uses IN (NULL), which matches
        // no group.
        folder.exec(QStringList{QStringLiteral("UPDATE groups SET sel = 0"),
                                QStringLiteral("UPDATE groups SET sel = 1 WHERE kgr IN (%1)")
                                    .arg(selected.isEmpty() ? QStringLiteral("NULL") : selected)});
        FakeClient client;
        // The supplier values have to be in place before the folder is opened, because the opening
        // of tM is what applies them.
        client.supplierOn = supplierOn;
        client.supplierCode = supplier;
        TDM dm(client);
        dm.OpenDataFolder(folder.root());
        QCOMPARE(column(dm.tM, QStringLiteral("NIZD")), names);
        QCOMPARE(client.markedCount, marked);
        // The record count text gives the number of rows that pass the filter, not the size of the
        // table.
        QCOMPARE(client.recordCountText, QStringLiteral("Всего:  %1").arg(names.size()));
    }

    void itemFilterFollowsReopen() {
        FixtureFolder folder;
        fillCatalogue(folder);
        FakeClient client;
        TDM dm(client);
        dm.OpenDataFolder(folder.root());
        QCOMPARE(dm.tM.recordCount(), 6);
        // The filter reads the window's values before each pass over the rows; a reopen
        // applies them.
        client.keys = QStringLiteral("0060");
        // Changing the key on the window's side doesn't disturb the open table: it still counts
        // six rows until it is closed and opened.
        QCOMPARE(dm.tM.recordCount(), 6);
        dm.tM.close();
        dm.tM.open();
        // Group 60 has no SEL flag, yet its item appears: the filter goes by the window's keys,
        // while the marked count goes by the flags in the table.
        QCOMPARE(column(dm.tM, QStringLiteral("NIZD")), QStringList{"Невыбранное"});
        QCOMPARE(client.recordCountText, QStringLiteral("Всего:  1"));
        QCOMPARE(client.markedCount, 5);  // marks of the groups whose SEL is set
        client.supplierOn = true;
        client.supplierCode = 3;
        dm.tM.close();
        dm.tM.open();
        // The one item of group 60 comes from supplier 12, so adding supplier 3 leaves no row. An
        // empty result must still write its text and not keep the previous "1".
        QCOMPARE(client.recordCountText, QStringLiteral("Всего:  0"));
    }

    // ------------------------------------------------------------ display rules
    void returnNormDisplay() {
        FixtureFolder folder;
        fillCatalogue(folder);
        FakeClient client;
        TDM dm(client);
        // The display handler works on the value alone and can be called before any folder is
        // open. NULL and 0 both show as nothing; other values show as plain numbers.
        QCOMPARE(dm.tMNVGetText(QVariant()), QString());
        QCOMPARE(dm.tMNVGetText(0), QString());
        QCOMPARE(dm.tMNVGetText(5), QStringLiteral("5"));
        dm.OpenDataFolder(folder.root());
        // Диод Д18 10, Диод Д9 empty, Конденсатор 0, Прочее 0, Реле РЭС-10 0, Реле РЭС-9 5.
        QCOMPARE(column(dm.tM, QStringLiteral("NV"), true),
                 QStringList({"10", "", "", "", "", "5"}));
        // Reading the column left tM past its last row, so an item has to be located before the
        // kit table has a master row to follow.
        QVERIFY(dm.tM.locate({QStringLiteral("NIZD")}, {QStringLiteral("Реле РЭС-9")}));
        // The kit grid shows the stored value: 0 as "0" (Катушка 5, Контакт 0).
        QCOMPARE(column(dm.tMS, QStringLiteral("NV"), true), QStringList({"5", "0"}));
        QVERIFY(dm.tM.locate({QStringLiteral("NIZD")}, {QStringLiteral("Диод Д9")}));
        // In the kit an empty norm still shows as empty; only a stored 0 is treated differently
        // from the item grid.
        QCOMPARE(column(dm.tMS, QStringLiteral("NV"), true), QStringList{""});
    }

    void massDisplay() {
        LocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
        FixtureFolder folder;
        folder.exec(QStringList{
            QStringLiteral("INSERT INTO groups (kgr, sel) VALUES (7, 1)"),
            QStringLiteral("INSERT INTO main (nizd, kgr, qty_zl, qty_sr, qty_pl, qty_pd) VALUES "
                           "('Реле', 7, 0, 0.5, 0.123456789, NULL)")});
        FakeClient client;
        TDM dm(client);
        dm.OpenDataFolder(folder.root());
        // A stored 0 shows as "0" in the grid, whereas MassToText turns 0 into an empty text, so
        // the column doesn't simply display that routine's result. NULL, by contrast, shows as
        // empty.
        QCOMPARE(dm.tM.displayText(QStringLiteral("QTY_ZL")), QStringLiteral("0"));
        QCOMPARE(dm.tM.displayText(QStringLiteral("QTY_SR")), QStringLiteral("0,5"));
        QCOMPARE(dm.tM.displayText(QStringLiteral("QTY_PL")), QStringLiteral("0,12345679"));
        QCOMPARE(dm.tM.displayText(QStringLiteral("QTY_PD")), QString());
    }

    // ------------------------------------------------------------ group table handlers
    void groupCounts() {
        FixtureFolder folder;
        fillCatalogue(folder);
        FakeClient client;
        TDM dm(client);
        dm.OpenDataFolder(folder.root());
        // The opening reads the group table but leaves it closed; it is opened when the group
        // window needs it.
        QVERIFY(!dm.tGr.isOpen());
        dm.tGr.open();
        QStringList counts;
        for (dm.tGr.first(); !dm.tGr.eof(); dm.tGr.next()) {
            // Code and count are joined in one string so that a mismatch names the group. A group
            // without items has to give "0", as 50 does, not an empty value.
            counts << dm.tGr.value(QStringLiteral("KGR")).toString() + QLatin1Char(':') +
                          dm.tGr.value(QStringLiteral("QTY_REC")).toString();
        }
        // Items of unselected groups and of code 10000 are counted though never shown.
        QCOMPARE(counts,
                 QStringList({"7:2", "12:2", "50:0", "60:1", "345:1", "9999:1", "10000:1"}));
    }

    void groupWindowTexts() {
        FixtureFolder folder;
        folder.exec(
            QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (12, 'б', 1), "
                           "(7, 'а', 1), (50, 'в', 0)"));
        FakeClient client;
        TDM dm(client);
        dm.OpenDataFolder(folder.root());
        // The opening has already sent its own group count to the client. Both records are reset
        // so that what follows comes from opening tGr alone.
        client.calls.clear();
        client.groupCount = -1;
        dm.tGr.open();
        QCOMPARE(client.groupCount, 2);
        // The count has to be set before it is shown, otherwise the window would display the
        // previous number.
        QCOMPARE(client.calls, QStringList({"setSelectedGroupCount", "ShowSelectedGroupCount"}));
        QCOMPARE(client.positionText, QStringLiteral("Запись: 1 из 3"));
        dm.tGr.next();
        // Each move of the cursor rewrites the position text, with the row number counted from 1.
        QCOMPARE(client.positionText, QStringLiteral("Запись: 2 из 3"));
        dm.tGr.last();
        QCOMPARE(client.positionText, QStringLiteral("Запись: 3 из 3"));
        // qryTemp is shared with the long statements, so opening the group table must not leave it
        // open.
        QVERIFY(!dm.qryTemp.isOpen());
        // The count follows the table as it is when tGr opens.
        dm.tGr.close();
        dm.db1.exec(QStringLiteral("UPDATE groups SET sel = 0"));
        // Clearing the text first proves that the reopening writes it again: without this, the old
        // text could pass for the new one.
        client.positionText.clear();
        dm.tGr.open();
        QCOMPARE(client.groupCount, 0);
        QCOMPARE(client.positionText, QStringLiteral("Запись: 1 из 3"));
        // An empty table: a count of 0 and no position text.
        dm.tGr.close();
        dm.db1.exec(QStringLiteral("DELETE FROM groups"));
        client.positionText.clear();
        // With -1 planted, a result of 0 shows that the count is written for an empty table too
        // and isn't skipped with the position text.
        client.groupCount = -1;
        dm.tGr.open();
        QCOMPARE(client.groupCount, 0);
        QCOMPARE(client.positionText, QString());
    }

    // ------------------------------------------------------------ work query progress
    void queryProgressText() {
        FakeClient client;
        TDM dm(client);
        int processed = 0;
        // While the scope lives, this function stands in for the processing of pending input, so
        // the test can count how often the progress handler lets input through.
        PendingInputScope input([&] { ++processed; });
        QVERIFY(!dm.StopRequested);
        dm.QueryProgressCaption = QStringLiteral("Пометка изделий: ");
        // The handler's result tells the running statement whether to stop: false lets it go on,
        // true breaks it off. It can be called here without an open folder because it uses only
        // the caption, the flag and the client.
        QVERIFY(!dm.qryTempQueryProgress(42));
        QCOMPARE(client.progressTexts, QStringList{"Пометка изделий: 42%"});
        QCOMPARE(processed, 1);
        dm.StopRequested = true;
        QVERIFY(dm.qryTempQueryProgress(43));
        // Once a stop is requested the closing text replaces the caption and the percentage, so 43
        // appears nowhere.
        QCOMPARE(client.progressTexts.last(), QStringLiteral("Завершение операции..."));
    }

    void queryProgressDuringStatement() {
        FixtureFolder folder;
        FakeClient client;
        TDM dm(client);
        dm.OpenDataFolder(folder.root());
        PendingInputScope input([] {});
        dm.QueryProgressCaption = QStringLiteral("Снятие отметок: ");
        // 300000 rows keep the statement busy long enough for more than one progress report, which
        // the size check below requires.
        dm.qryTemp.setSql(kLongCount.arg(300000));
        dm.qryTemp.execSql();
        QVERIFY(client.progressTexts.size() > 1);
        const QRegularExpression shape(QStringLiteral("^Снятие отметок: (\\d+)%$"));
        for (const QString& text : client.progressTexts) {
            const auto match = shape.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            // Progress is only an estimate while the statement runs, so the test demands the shape
            // and the upper bound, not particular steps. Only the final 100% is fixed.
            QVERIFY(match.captured(1).toInt() <= 100);
        }
        QCOMPARE(client.progressTexts.last(), QStringLiteral("Снятие отметок: 100%"));
    }

    void stopAbortsStatement_data() {
        QTest::addColumn<bool>("stopBefore");
        QTest::newRow("stop requested before") << true;
        QTest::newRow("stop pressed while it runs") << false;
    }
    void stopAbortsStatement() {
        QFETCH(bool, stopBefore);
        FixtureFolder folder;
        FakeClient client;
        TDM dm(client);
        dm.OpenDataFolder(folder.root());
        int processed = 0;
        // Processing pending input is where the stop button's press arrives.
        PendingInputScope input([&] {
            // The stop arrives at the third processing of input. The earlier calls have by then
            // written texts with the caption, which the check of the first text depends on.
            if (++processed == 3) {
                dm.StopRequested = true;
            }
        });
        dm.StopRequested = stopBefore;
        dm.QueryProgressCaption = QStringLiteral("Пометка: ");
        // The count is large enough that the statement can't plausibly finish before the stop
        // takes effect. If it did, QFAIL would report it.
        dm.qryTemp.setSql(kLongCount.arg(100000000));
        try {
            dm.qryTemp.execSql();
            QFAIL("the statement ran to its end");
        } catch (const DbError& error) {
            // A stop surfaces as an exception from execSql, and isInterrupt tells it from a real
            // database error, which must not pass for a stop.
            QVERIFY(error.isInterrupt());
        }
        QVERIFY(!client.progressTexts.isEmpty());
        QCOMPARE(client.progressTexts.last(), QStringLiteral("Завершение операции..."));
        // When the stop was requested beforehand, the caption need not appear at all, so the first
        // text is checked only in the other case.
        if (!stopBefore) {
            QVERIFY(client.progressTexts.first().startsWith(QStringLiteral("Пометка: ")));
        }
        QVERIFY(!dm.db1.isBusy());
        // The connection serves the tables again.
        dm.tM.close();
        // StopRequested is still true at this point, and the table opens all the same: the flag
        // ends the work query only. The count is 0 because this folder was never filled.
        dm.tM.open();
        QCOMPARE(client.recordCountText, QStringLiteral("Всего:  0"));
    }

    // ------------------------------------------------------------ opening and closing
    void openingSequence() {
        FixtureFolder folder;
        fillCatalogue(folder);
        FakeClient client;
        TDM dm(client);
        // Lists the open datasets and then the open queries in the fixed order of these two lists,
        // so the result says what is open, not in which order it was opened.
        auto states = [&] {
            QStringList open;
            for (db::Dataset* ds : {&dm.tGr, &dm.tGroups, &dm.tM, &dm.tMS, &dm.tPost, &dm.tSources,
                                    &dm.tEdIzm, &dm.tReport1, &dm.tReport2}) {
                if (ds->isOpen()) {
                    open << ds->name();
                }
            }
            for (db::Query* q : {&dm.qryCountIzdOnGr, &dm.qryCountOtmet, &dm.qryTemp}) {
                if (q->isOpen()) {
                    open << q->name();
                }
            }
            return open;
        };
        // tGr, qryCountOtmet and qryTemp are absent on purpose: the opening uses them for a while
        // at most and has to leave them closed. qryCountIzdOnGr stays open.
        const QStringList expected{"tGroups", "tM",       "tMS",      "tPost",          "tSources",
                                   "tEdIzm",  "tReport1", "tReport2", "qryCountIzdOnGr"};
        // Opens and closes tGr itself, so calling it between the checks doesn't change what
        // states() reports.
        auto groupCounts = [&] {
            dm.tGr.open();
            QStringList counts;
            for (dm.tGr.first(); !dm.tGr.eof(); dm.tGr.next()) {
                counts << dm.tGr.value(QStringLiteral("QTY_REC")).toString();
            }
            dm.tGr.close();
            return counts;
        };

        dm.OpenDataFolder(folder.root());
        QCOMPARE(dm.dataFolder(), folder.data());
        QCOMPARE(states(), expected);
        // The order carries a dependency: the group keys must reach the window before the record
        // count is written, because the item filter that decides this count reads them. The search
        // field and the item cursor come last, when the tables are ready.
        QCOMPARE(client.calls, QStringList({"setSelectedGroupCount", "ShowSelectedGroupCount",
                                            "setSelectedGroupKeys", "setMarkedCount",
                                            "ShowMarkedCount", "setRecordCountText",
                                            "SelectStartSearchField", "RefreshItemCursor"}));
        QCOMPARE(groupCounts(), QStringList({"2", "2", "0", "1", "1", "1", "1"}));

        // Another program adds items; the second opening (as after an import) sees them.
        folder.exec(
            QStringLiteral("INSERT INTO main (nizd, kgr) VALUES ('Реле РЭС-22', 7), "
                           "('Реле РЭС-47', 7), ('Пустышка', 50)"));
        // Reopening tGr alone isn't enough to see the new items: the counts stay as they were at
        // the last opening of the folder.
        QCOMPARE(groupCounts(), QStringList({"2", "2", "0", "1", "1", "1", "1"}));
        client.calls.clear();
        dm.OpenDataFolder(folder.root());
        QCOMPARE(states(), expected);
        // Only the end of the log is compared, since this opening starts from tables that are
        // already open and may make other calls on the way.
        QCOMPARE(client.calls.mid(client.calls.size() - 2),
                 QStringList({"SelectStartSearchField", "RefreshItemCursor"}));
        // Group 7 grows from 2 to 4 and group 50 from 0 to 1. The record count below rises only
        // from 6 to 8, because group 50 isn't selected.
        QCOMPARE(groupCounts(), QStringList({"4", "2", "1", "1", "1", "1", "1"}));
        QCOMPARE(client.recordCountText, QStringLiteral("Всего:  8"));

        dm.CloseAll();
        QCOMPARE(states(), QStringList());
        QVERIFY(!dm.db1.isOpen());
        // Closing must also release the prepared statement, not just its result, so that nothing
        // still refers to the closed connection.
        QVERIFY(!dm.qryCountIzdOnGr.isPrepared());
        QVERIFY(!dm.sessionActive);
    }

    void missingTableFile_data() {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("items") << "Main.dat";
        QTest::newRow("groups") << "GROUPS.DAT";
        QTest::newRow("report 2") << "Report2.DAT";
    }
    void missingTableFile() {
        QFETCH(QString, fileName);
        FixtureFolder folder;
        fillCatalogue(folder);
        FakeClient client;
        TDM dm(client);
        dm.OpenDataFolder(folder.root());
        // The file goes missing after a successful opening, so the second opening has to check the
        // folder afresh instead of relying on the first.
        QVERIFY(QFile::remove(folder.file(fileName)));
        try {
            dm.OpenDataFolder(folder.root());
            QFAIL("a folder without a table file was opened");
        } catch (const AppError& error) {
            // The message has to carry the full path in the platform's own notation, so that the
            // user can tell which file is missing.
            QVERIFY2(error.message().contains(QDir::toNativeSeparators(folder.file(fileName))),
                     qPrintable(error.message()));
        }
        // SQLite by default creates a database file that doesn't exist. The failed opening must
        // not do so, or the next attempt would find an empty table file in place of the missing
        // one.
        QVERIFY(!QFileInfo::exists(folder.file(fileName)));
        QVERIFY(!dm.tM.isOpen());
        // A failed opening leaves the module fully closed: the tables and the connection of the
        // earlier, successful opening don't survive it.
        QVERIFY(!dm.db1.isOpen());
    }

    // The opening reads the group of every item from the table's own rows: a damaged leaf of
    // the table, which no index walk reads, refuses the folder at the start, naming the file.
    void openingRefusesDamagedItemPage() {
        FixtureFolder folder;
        // 3000 items with long descriptions spread the table over many leaf pages, so one in the
        // middle can be damaged while the start of the file stays readable.
        folder.exec(QStringList{
            QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (7, 'Реле', 1)"),
            QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                           "WHERE x < 3000) INSERT INTO main (nizd, kgr, tu) SELECT 'Реле ' || x, "
                           "7, 'ТУ длинное описание изделия ' || x FROM c")});
        qint64 leaf = 0;
        {
            // The block closes this connection before the file is overwritten, so the damage isn't
            // written under an open database.
            db::Connection connection;
            connection.openPrimary(folder.file(QStringLiteral("Main.dat")));
            // dbstat lists the pages of a database with their kind. The offset of 10 skips the
            // first ten leaves and takes the eleventh in page order.
            leaf = connection
                       .scalar(QStringLiteral(
                           "SELECT pageno FROM dbstat WHERE name = 'main' AND pagetype = 'leaf' "
                           "ORDER BY pageno LIMIT 1 OFFSET 10"))
                       .toLongLong();
        }
        // Fails if no such leaf was found (a page number of 0) or if it were page 1, which holds
        // the database header. Damage there would test a different failure.
        QVERIFY(leaf > 1);
        QFile file(folder.file(QStringLiteral("Main.dat")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // SQLite numbers pages from 1, so page n starts at (n - 1) * 4096: page 12, for example,
        // at byte 45056. This relies on the table file having 4096-byte pages.
        QVERIFY(file.seek((leaf - 1) * 4096));
        QCOMPARE(file.write(QByteArray(4096, '\x5a')), qint64(4096));
        // QFile buffers its writes, so the file has to be closed before the module opens it, or
        // the damage might not be on disk yet.
        file.close();
        FakeClient client;
        TDM dm(client);
        try {
            dm.OpenDataFolder(folder.root());
            QFAIL("a folder with a damaged item page was opened");
        } catch (const DbError& error) {
            // Checks the start of the message, not just its content: the path of the damaged file
            // comes first, followed by the reason. The file exists here, so the failure is a
            // DbError and not the AppError of a missing file.
            QVERIFY2(error.message().startsWith(
                         QDir::toNativeSeparators(folder.file(QStringLiteral("Main.dat"))) +
                         QStringLiteral(": файл повреждён")),
                     qPrintable(error.message()));
        }
        QVERIFY(!dm.tM.isOpen());
    }

    void missingDataFolder() {
        FixtureFolder folder;
        // Only the data folder is removed; the root passed to OpenDataFolder may remain.
        QVERIFY(QDir(folder.data()).removeRecursively());
        FakeClient client;
        TDM dm(client);
        try {
            dm.OpenDataFolder(folder.root());
            QFAIL("a missing data folder was opened");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(QDir::toNativeSeparators(folder.data())),
                     qPrintable(error.message()));
        }
        // The refusal must not create the folder either, which would turn a wrong path into an
        // empty catalogue.
        QVERIFY(!QFileInfo::exists(folder.data()));
    }

    // ------------------------------------------------------------ item fields
    void lookupFields() {
        FixtureFolder folder;
        fillCatalogue(folder);
        FakeClient client;
        TDM dm(client);
        dm.OpenDataFolder(folder.root());
        const QStringList names{"POST_NAME", "EI_NAME", "GR_NAME", "IST_NAME"};
        // Reads the four names of the current item in the order of the list: supplier, unit,
        // group, source. They are lookup fields, filled from the other tables by the item's codes.
        auto lookups = [&] {
            QStringList values;
            for (const QString& name : names) {
                values << dm.tM.displayText(name);
            }
            return values;
        };
        // The name is given in lower case on purpose: locate has to ignore case for Cyrillic
        // letters too, which SQLite's built-in comparison doesn't do.
        QVERIFY(dm.tM.locate({QStringLiteral("NIZD")}, {QStringLiteral("реле рэс-9")}));
        QCOMPARE(lookups(), QStringList({"Светлана", "шт", "Реле", "ТУ"}));
        QVERIFY(dm.tM.locate({QStringLiteral("NIZD")}, {QStringLiteral("Диод Д18")}));
        // Unit 99 and source 99 have no row, so these two names are empty while the supplier and
        // the group of the same item are still found.
        QCOMPARE(lookups(), QStringList({"Светлана", "", "Диоды", ""}));
        QVERIFY(dm.tM.locate({QStringLiteral("NIZD")}, {QStringLiteral("Диод Д9")}));
        QCOMPARE(lookups(), QStringList({"", "кг", "Диоды", "ГОСТ"}));
        // An item whose codes all lack a row: every name empty, nothing fails.
        client.keys = QStringLiteral("0077");
        dm.tM.close();
        dm.tM.open();
        // Group 77 isn't in the group table at all, but a key for it is enough to show the item,
        // which is the only row and therefore current after opening.
        QCOMPARE(dm.tM.value(QStringLiteral("NIZD")).toString(), QStringLiteral("Чужой код"));
        QCOMPARE(lookups(), QStringList({"", "", "", ""}));
    }

    void kitFollowsItem() {
        FixtureFolder folder;
        fillCatalogue(folder);
        FakeClient client;
        TDM dm(client);
        dm.OpenDataFolder(folder.root());
        QVERIFY(dm.tMS.isReadOnly());
        // A kit belongs to an item by name regardless of case, year and supplier together. The
        // rows written as "реле рэс-9" and "РЕЛЕ РЭС-9" match, while "Чужая деталь" stays out
        // because its year is 1991.
        QVERIFY(dm.tM.locate({QStringLiteral("NIZD")}, {QStringLiteral("Реле РЭС-9")}));
        // Written Контакт first; listed by the kit index, that is by component name.
        QCOMPARE(column(dm.tMS, QStringLiteral("NIZD")), QStringList({"Катушка", "Контакт"}));
        // The lookup names come from the component's own codes, not the item's: Катушка has
        // supplier 3 although its relay comes from 12.
        QCOMPARE(column(dm.tMS, QStringLiteral("POST_NAME")), QStringList({"Завод", "Светлана"}));
        QCOMPARE(column(dm.tMS, QStringLiteral("EI_NAME")), QStringList({"кг", "шт"}));
        QCOMPARE(column(dm.tMS, QStringLiteral("KOLD")), QStringList({"1", "4"}));
        dm.tM.next();  // Реле РЭС-9 is the last item
        // Moving past the last item leaves that item current, so its two components must stay
        // listed.
        QCOMPARE(dm.tMS.recordCount(), 2);
        dm.tM.first();  // Диод Д18: no kit
        QCOMPARE(dm.tMS.recordCount(), 0);
        dm.tM.next();  // Диод Д9: empty year and supplier match 0
        // The kit row stores 0 for year and supplier while the item has NULL in both, so the link
        // has to treat NULL as 0. A plain SQL comparison with NULL would match nothing.
        QCOMPARE(column(dm.tMS, QStringLiteral("NIZD")), QStringList{"Кристалл"});
        QCOMPARE(column(dm.tMS, QStringLiteral("POST_NAME")), QStringList{""});
        dm.tM.next();
        QCOMPARE(dm.tMS.recordCount(), 0);
        QVERIFY_THROWS_EXCEPTION(AppError, dm.tMS.edit());
    }

    void kitInIndexOrder() {
        // Components written in no order: the kit lists them by the rest of its key, names by
        // the Russian collation without regard to case (ё after е), then year, then supplier.
        FixtureFolder folder;
        folder.exec(QStringList{
            QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (1, 'Блоки', 1)"),
            QStringLiteral("INSERT INTO main (nizd, kgr, year, kpost) VALUES ('Блок БП-1', 1, "
                           "2001, 5)"),
            QStringLiteral(
                "INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd, year, kpost, kold) VALUES "
                "('Блок БП-1', 2001, 5, 'Резистор', 1990, 1, 1),"
                "('БЛОК бп-1', 2001, 5, 'ёмкость', 1990, 1, 2),"
                "('Блок БП-1', 2001, 5, 'Диод', 1990, 7, 3),"
                "('Блок БП-1', 2001, 5, 'арматура', NULL, NULL, 4),"
                "('Блок БП-1', 2001, 5, 'диод', 1985, 9, 5),"
                "('Блок БП-1', 2001, 5, 'Диод', 1990, 2, 6),"
                "('Блок БП-1', 2001, 5, 'Емкость', 1990, 1, 7),"
                "('Блок БП-1', 2001, 5, 'Конденсатор', 1990, 1, 8)"),
        });
        FakeClient client;
        client.keys = QStringLiteral("0001");
        TDM dm(client);
        dm.OpenDataFolder(folder.root());
        QCOMPARE(dm.tM.recordCount(), 1);
        // KOLD numbers the rows as written, which tells equal names apart. The three diodes come
        // as 5 (year 1985), 6 (1990, supplier 2) and 3 (1990, supplier 7); year decides before
        // supplier, though row 5 has the highest supplier.
        QCOMPARE(column(dm.tMS, QStringLiteral("KOLD")),
                 QStringList({"4", "5", "6", "3", "7", "2", "8", "1"}));
        QCOMPARE(column(dm.tMS, QStringLiteral("NIZD")),
                 QStringList({"арматура", "диод", "Диод", "Диод", "Емкость", "ёмкость",
                              "Конденсатор", "Резистор"}));
    }

    void readOnlyRule() {
        FixtureFolder folder;
        fillCatalogue(folder);
        FakeClient client;
        TDM dm(client);
        dm.OpenDataFolder(folder.root());
        // What the main window does when it is first activated.
        dm.tM.setAllFieldsReadOnly(true);
        // The order matters: the blanket rule comes first and the two exceptions after it, since
        // setting all fields last would lock these two again.
        dm.tM.setFieldReadOnly(QStringLiteral("OTMET"), false);
        dm.tM.setFieldReadOnly(QStringLiteral("KOL"), false);
        QVERIFY(dm.tM.locate({QStringLiteral("NIZD")}, {QStringLiteral("Реле РЭС-10")}));
        dm.tM.edit();
        // A refused assignment throws at once but leaves the record in edit mode, so the permitted
        // changes below can still be made and posted. The rule covers ordinary, mass and lookup
        // fields alike.
        QVERIFY_THROWS_EXCEPTION(AppError, dm.tM.setValue(QStringLiteral("NIZD"), "Реле"));
        QVERIFY_THROWS_EXCEPTION(AppError, dm.tM.setValue(QStringLiteral("QTY_ZL"), 1.0));
        QVERIFY_THROWS_EXCEPTION(AppError, dm.tM.setValue(QStringLiteral("POST_NAME"), "x"));
        dm.tM.setValue(QStringLiteral("OTMET"), false);
        dm.tM.setValue(QStringLiteral("KOL"), 7);
        dm.tM.post();
        // Reads the row straight from the database rather than through tM, to prove that post
        // wrote it. A false mark is stored as 0, hence "/0/7" after the unchanged name.
        QCOMPARE(dm.db1
                     .scalar(QStringLiteral("SELECT nizd || '/' || otmet || '/' || kol FROM main "
                                            "WHERE nizd = 'Реле РЭС-10'"))
                     .toString(),
                 QStringLiteral("Реле РЭС-10/0/7"));
        // After the post tM still stands on the same item and shows the new quantity without being
        // reopened.
        QCOMPARE(dm.tM.value(QStringLiteral("KOL")).toInt(), 7);
        QCOMPARE(dm.tM.value(QStringLiteral("NIZD")).toString(), QStringLiteral("Реле РЭС-10"));
    }
};

// Starts the tests with a core application and no windows, which is enough because the client is a
// fake. The moc output is included below since the class with Q_OBJECT is defined in this source
// and not in a header.
QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_datamodule.moc"
