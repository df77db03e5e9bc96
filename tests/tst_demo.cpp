// Tests of the demo catalogue generator and of the tarvix-data tool.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "catalogue/Schema.h"
#include "db/Connection.h"
#include "demo/DemoCatalogue.h"
#include "support/FixtureFolder.h"

using demo::DemoOptions;

namespace {

// Zero groups or suppliers means no fixed number: folderIsSoundAndSized holds the generator to the
// given counts only when they are above zero. Fields not set here, such as selectedItemShare, keep
// the defaults of DemoOptions.
DemoOptions options(int items, quint32 seed, int groups = 0, int suppliers = 0) {
    DemoOptions o;
    o.items = items;
    o.seed = seed;
    o.groups = groups;
    o.suppliers = suppliers;
    return o;
}

// A fixture folder filled with a demo catalogue.
struct DemoFolder {
    // The fixture member is constructed before this body runs, so the folder is there when the
    // generator writes into it.
    explicit DemoFolder(const DemoOptions& o) { demo::fillDemoCatalogue(fixture.data(), o); }
    QString data() const { return fixture.data(); }
    FixtureFolder fixture;
};

// Opens a data folder read-only for the checks, so that looking at the rows cannot change them.
// Keep it alive for as long as statements prepared on its connection are in use.
struct Reader {
    explicit Reader(const QString& data) {
        catalogue::openDataFolder(connection, data, db::Access::ReadOnly);
    }
    qint64 count(const QString& sql) { return connection.scalar(sql).toLongLong(); }
    // A set drops repeats and order, which lets otherSeedDiffersButOverlaps measure how far the
    // names of two catalogues overlap.
    QSet<QString> texts(const QString& sql) {
        QSet<QString> values;
        db::Statement statement = connection.prepare(sql);
        while (statement.step()) {
            values.insert(statement.text(0));
        }
        return values;
    }
    db::Connection connection;
};

// Digest of every row of the eight tables, in storage order, with the type of each value.
QByteArray digest(const QString& data) {
    Reader reader(data);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const db::TableDef& table : catalogue::allTables()) {
        // The table is reached through a schema of its own name, so arg puts the same name in both
        // places. The order by rowid makes the digest depend on where rows lie: equal rows stored
        // in another order give another digest, as orderOnlyChangesWhereRowsLie expects.
        db::Statement rows = reader.connection.prepare(
            QStringLiteral("SELECT * FROM \"%1\".\"%1\" ORDER BY rowid").arg(table.tableName));
        while (rows.step()) {
            for (int c = 0; c < rows.columnCount(); ++c) {
                const QVariant v = rows.value(c);
                // The type goes in first, since the integer 1 and the text "1" give the same
                // string and would otherwise hash alike.
                hash.addData(QByteArray::number(v.typeId()));
                // Seventeen significant digits tell any two unequal doubles apart, so a change in
                // the last bit of a mass still shows.
                hash.addData(v.typeId() == QMetaType::Double
                                 ? QByteArray::number(v.toDouble(), 'g', 17)
                                 : v.toString().toUtf8());
                // Without a separator the end of one value would run into the type number of the
                // next, and different rows could feed the same bytes to the hash.
                hash.addData("|");
            }
        }
        // The name closes the table's share of the hash, so an empty table still counts and a row
        // cannot pass from one table to the next unnoticed.
        hash.addData(table.tableName.toUtf8());
    }
    return hash.result();
}

// Every row of the item and component tables as text, sorted: the rows whatever their order.
QStringList rowSet(const QString& data) {
    Reader reader(data);
    QStringList rows;
    for (const char* table : {"main", "mainsub"}) {
        db::Statement statement =
            reader.connection.prepare(QStringLiteral("SELECT * FROM %1").arg(table));
        while (statement.step()) {
            // The table name leads the line, which keeps an item and a component with equal fields
            // apart in the joint list.
            QStringList fields{QString::fromLatin1(table)};
            for (int c = 0; c < statement.columnCount(); ++c) {
                fields << statement.value(c).toString();
            }
            rows << fields.join(QLatin1Char('|'));
        }
    }
    // Sorting removes the storage order that digest keeps, so two folders with the same rows in
    // different places compare equal here.
    rows.sort();
    return rows;
}

// The share of items whose next item in storage order lies in the same group.
double sameGroupNeighbours(const QString& data) {
    Reader reader(data);
    const qint64 items = reader.count(QStringLiteral("SELECT count(*) FROM main"));
    // lead gives a row the group of its successor, and the last row gets NULL, which never equals
    // anything. Groups 1, 1, 2, 2 have the successors 1, 2, 2, NULL, so two of the four rows match
    // and the share is 0.5.
    const qint64 same = reader.count(QStringLiteral(
        "SELECT count(*) FROM (SELECT kgr, lead(kgr) OVER (ORDER BY rowid) AS next FROM main) "
        "WHERE kgr = next"));
    return double(same) / double(items);
}

// The path of the tool is compiled in through the macro, which has to be a string literal for
// QStringLiteral to accept it.
QString dataTool() {
    return QStringLiteral(TARVIX_DATA_TOOL);
}

struct ToolRun {
    // Stays at -1 when the tool did not start or finish, so a test that expects 0 or 1 fails on
    // it.
    int exitCode = -1;
    QString output;  // standard output and standard error
};

ToolRun runTool(const QStringList& arguments) {
    QProcess tool;
    tool.start(dataTool(), arguments);
    // waitForFinished returns false on a failed start as well as after 60 seconds. The QProcess
    // destructor then kills a tool that is still running.
    if (!tool.waitForFinished(60000)) {
        return {};
    }
    // The streams are read one after the other, so the text does not show the order in which the
    // tool wrote to them; the tests just search it for a phrase.
    return {tool.exitCode(),
            QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError())};
}

// Every file of a folder with a digest of its bytes.
QMap<QString, QByteArray> fileDigests(const QString& folder) {
    QMap<QString, QByteArray> files;
    // Hidden files are listed too, and the names are the keys of the map. A file that was added,
    // removed or changed therefore makes two such maps unequal.
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile content(file.filePath());
        files.insert(file.fileName(),
                     content.open(QIODevice::ReadOnly)
                         ? QCryptographicHash::hash(content.readAll(), QCryptographicHash::Sha256)
                         : QByteArray("<unreadable>"));
    }
    return files;
}

// Both the item and the component table have these seven columns; massesAreRealGrams puts the
// names straight into its SQL.
const char* const kMassColumns[] = {"qty_zl", "qty_sr", "qty_pl", "qty_pd",
                                    "qty_ry", "qty_ro", "qty_ir"};

}  // namespace

// Qt Test runs the private slots in the order of declaration and feeds a test from the slot of the
// same name ending in _data. The tests build their own folders, so none relies on what another
// left behind.
class TestDemo : public QObject {
    Q_OBJECT

private slots:
    void sameSeedGivesSameRows();
    void sameRowsFromTheTool();
    void otherSeedDiffersButOverlaps();
    void orderOnlyChangesWhereRowsLie();
    void folderIsSoundAndSized_data();
    void folderIsSoundAndSized();
    void kitComponentsFollowTheirKit();
    void massesAreRealGrams();
    void fieldsStayInTheirRanges_data();
    void fieldsStayInTheirRanges();
    void selectedGroupsHoldTheShare_data();
    void selectedGroupsHoldTheShare();
    void toolCommands_data();
    void toolCommands();
    void demoFillsAFolderMadeByCreate();
    void demoRefusesAFolderWithData_data();
    void demoRefusesAFolderWithData();
};

void TestDemo::sameSeedGivesSameRows() {
    // Both folders come from one process and share its hash seeds; sameRowsFromTheTool repeats the
    // comparison across two processes.
    const DemoFolder first(options(3000, 7));
    const DemoFolder second(options(3000, 7));
    QCOMPARE(digest(second.data()), digest(first.data()));
}

void TestDemo::sameRowsFromTheTool() {
    // Another process, with its own hash seeds and addresses, writes the same rows.
    const DemoFolder here(options(3000, 11));
    QTemporaryDir dir;
    // Neither level of new/data exists yet, so the run succeeds only if the tool makes the whole
    // path itself.
    const QString data = QDir(dir.path()).filePath(QStringLiteral("new/data"));
    QProcess tool;
    // Groups and suppliers are not passed, so the digests agree only if the tool's defaults match
    // the zeros that options() sets.
    tool.start(dataTool(),
               {QStringLiteral("demo"), data, QStringLiteral("--items"), QStringLiteral("3000"),
                QStringLiteral("--seed"), QStringLiteral("11")});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(digest(data), digest(here.data()));
}

void TestDemo::otherSeedDiffersButOverlaps() {
    // Fixed counts of 60 groups and 50 suppliers give both seeds catalogues of one size, with
    // supplier codes up to 40 for the comparison of names at the end.
    const DemoFolder first(options(3000, 1, 60, 50));
    const DemoFolder second(options(3000, 2, 60, 50));
    QVERIFY(digest(first.data()) != digest(second.data()));
    Reader a(first.data());
    Reader b(second.data());
    const struct {
        const char* sql;
    } sets[] = {{"SELECT ngr FROM groups"}, {"SELECT npost FROM post"}, {"SELECT nizd FROM main"}};
    for (const auto& set : sets) {
        const QSet<QString> left = a.texts(QString::fromLatin1(set.sql));
        const QSet<QString> right = b.texts(QString::fromLatin1(set.sql));
        // intersect changes the set it is called on, so it works on a copy and left keeps its size
        // for the checks below.
        const QSet<QString> common = QSet<QString>(left).intersect(right);
        // The tenth is an integer division: with 60 distinct group names at least 6 must be
        // shared.
        QVERIFY2(common.size() >= left.size() / 10, set.sql);
        // Each side must also hold names that the other lacks, so neither set may lie wholly
        // inside the other.
        QVERIFY2(common.size() < left.size() && common.size() < right.size(), set.sql);
    }
    // Shared codes carry shared names, as at two sites of one catalogue.
    QCOMPARE(a.texts(QStringLiteral("SELECT npost FROM post WHERE kpost <= 40")),
             b.texts(QStringLiteral("SELECT npost FROM post WHERE kpost <= 40")));
}

void TestDemo::orderOnlyChangesWhereRowsLie() {
    // The tool's --ordered writes the items in key order, so a group's items lie together; by
    // default they are spread as after years of edits. The rows are the same.
    const DemoFolder shuffled(options(3000, 5));
    QTemporaryDir dir;
    const QString ordered = QDir(dir.path()).filePath(QStringLiteral("ordered/data"));
    QProcess tool;
    tool.start(dataTool(),
               {QStringLiteral("demo"), ordered, QStringLiteral("--items"), QStringLiteral("3000"),
                QStringLiteral("--ordered"), QStringLiteral("--seed"), QStringLiteral("5")});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(rowSet(shuffled.data()), rowSet(ordered));
    // The sorted rows were equal just above, so differing digests can come only from the order of
    // storage.
    QVERIFY(digest(shuffled.data()) != digest(ordered));
    const double orderedShare = sameGroupNeighbours(ordered);
    const double shuffledShare = sameGroupNeighbours(shuffled.data());
    // A group of 20 items lying together gives 19 matching neighbours, a share of 0.95, while
    // spread items seldom meet their own group. The wide gap between 0.5 and 0.2 leaves room for
    // chance in the shuffling.
    QVERIFY2(orderedShare > 0.5 && shuffledShare < 0.2,
             qPrintable(QStringLiteral("%1 %2").arg(orderedShare).arg(shuffledShare)));
}

void TestDemo::folderIsSoundAndSized_data() {
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("groups");
    QTest::addColumn<int>("suppliers");
    // A catalogue without items is still a valid folder: it must pass checkDataFolder and hold the
    // numbers of groups and suppliers the generator announces.
    QTest::newRow("empty") << 0 << 0 << 0;
    QTest::newRow("one item") << 1 << 0 << 0;
    QTest::newRow("default shape") << 4000 << 0 << 0;
    QTest::newRow("few groups and suppliers") << 2000 << 3 << 2;
    // With 500 suppliers for 2000 items a supplier has 4 items on average, which tests the
    // references when codes are many and items few.
    QTest::newRow("many groups") << 2000 << 300 << 500;
}

void TestDemo::folderIsSoundAndSized() {
    QFETCH(int, items);
    QFETCH(int, groups);
    QFETCH(int, suppliers);
    const DemoOptions o = options(items, 5, groups, suppliers);
    const DemoFolder folder(o);
    // checkDataFolder returns its complaints as a list, so comparing with an empty list prints
    // them when the test fails.
    QCOMPARE(catalogue::checkDataFolder(folder.data()), QStringList());
    Reader reader(folder.data());
    QCOMPARE(reader.count(QStringLiteral("SELECT count(*) FROM main")), qint64(items));
    QCOMPARE(reader.count(QStringLiteral("SELECT count(*) FROM groups")),
             qint64(demo::demoGroupCount(o)));
    QCOMPARE(reader.count(QStringLiteral("SELECT count(*) FROM post")),
             qint64(demo::demoSupplierCount(o)));
    // The comparisons above measure the folder against the generator's own count functions. Where
    // the caller gave numbers, those functions must hand them back unchanged.
    if (groups > 0) {
        QCOMPARE(demo::demoGroupCount(o), groups);
        QCOMPARE(demo::demoSupplierCount(o), suppliers);
    }
    // Every item points at a group, a supplier, a unit and (when set) a source of the folder.
    QCOMPARE(reader.count(QStringLiteral(
                 "SELECT count(*) FROM main WHERE kgr NOT IN (SELECT kgr FROM groups) OR kpost NOT "
                 "IN (SELECT kpost FROM post) OR kei NOT IN (SELECT kei FROM edizm) OR "
                 "(kist IS NOT NULL AND kist NOT IN (SELECT kist FROM sources))")),
             qint64(0));
    QCOMPARE(reader.count(QStringLiteral("SELECT max(kgr) FROM groups")) <= 9999, true);
}

void TestDemo::kitComponentsFollowTheirKit() {
    const DemoFolder folder(options(5000, 3));
    Reader reader(folder.data());
    const qint64 kits = reader.count(QStringLiteral("SELECT count(*) FROM main WHERE kold > 0"));
    // The bounds are 1% and 3.5% of the 5000 items, around an expected 100 kits.
    QVERIFY2(kits >= 50 && kits <= 175, qPrintable(QString::number(kits)));  // about 2%
    // Each kit reaches exactly KOLD components through its key, as the kit grid links them.
    QCOMPARE(reader.count(QStringLiteral(
                 "SELECT count(*) FROM main m WHERE kold > 0 AND kold <> (SELECT count(*) FROM "
                 "mainsub s WHERE s.nsb = m.nizd AND ifnull(s.yearsb, 0) = ifnull(m.year, 0) AND "
                 "ifnull(s.kpostsb, 0) = ifnull(m.kpost, 0))")),
             qint64(0));
    // And no component is left without its kit.
    QCOMPARE(reader.count(QStringLiteral("SELECT count(*) FROM mainsub")),
             reader.count(QStringLiteral("SELECT sum(kold) FROM main WHERE kold > 0")));
    // In main kold is the number of component rows of a kit; in mainsub it belongs to the single
    // component, where it may be neither empty nor below 1.
    QCOMPARE(reader.count(QStringLiteral("SELECT count(*) FROM mainsub WHERE kold IS NULL OR kold "
                                         "< 1")),
             qint64(0));
}

void TestDemo::massesAreRealGrams() {
    const DemoFolder folder(options(4000, 9));
    Reader reader(folder.data());
    for (const char* table : {"main", "mainsub"}) {
        // The counters add up over the seven columns, so one column with such a value is enough
        // for the table to pass.
        qint64 tiny = 0;
        qint64 empty = 0;
        qint64 zero = 0;
        for (const char* column : kMassColumns) {
            const QString c = QString::fromLatin1(column);
            const QString t = QString::fromLatin1(table);
            QCOMPARE(reader.count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 < 0").arg(t, c)),
                     qint64(0));
            tiny += reader.count(
                QStringLiteral("SELECT count(*) FROM %1 WHERE %2 > 0 AND %2 < 1e-6").arg(t, c));
            empty +=
                reader.count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IS NULL").arg(t, c));
            zero += reader.count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = 0").arg(t, c));
        }
        QVERIFY2(tiny > 0, table);
        // Empty and zero are counted by separate queries because NULL = 0 is not true in SQL; the
        // catalogue must contain both.
        QVERIFY2(empty > 0 && zero > 0, table);
    }
    // Most items hold gold or silver.
    const qint64 goldOrSilver =
        reader.count(QStringLiteral("SELECT count(*) FROM main WHERE qty_zl > 0 OR qty_sr > 0"));
    QVERIFY(goldOrSilver > 4000 / 2);
}

void TestDemo::fieldsStayInTheirRanges_data() {
    QTest::addColumn<QString>("wrong");    // rows that must not occur
    QTest::addColumn<QString>("present");  // rows that must occur
    // A year may be missing in two ways, as NULL or as 0, and neither counts as wrong. NULL fails
    // both comparisons of the first condition, while 0 needs the explicit exception.
    QTest::newRow("year") << "year NOT BETWEEN 1965 AND 2024 AND year <> 0"
                          << "year IS NULL OR year = 0";
    QTest::newRow("return norm")
        << "nv NOT BETWEEN 90 AND 100 AND nv NOT IN (0, 50, 70, 75, 80, 85)"
        << "nv BETWEEN 90 AND 100";
    // The microcircuits are taken to be the group with the lowest code, whatever number the
    // generator gave it.
    QTest::newRow("series only on microcircuits")
        << "ser IS NOT NULL AND kgr <> (SELECT min(kgr) FROM groups)"
        << "ser IS NOT NULL";
    // Dates are stored as ISO text, year first, so comparing the strings gives the order of the
    // dates.
    QTest::newRow("entry date") << "date_enter < '1996-01-01' OR date_enter > '2024-12-31'"
                                << "date_enter IS NOT NULL";
    QTest::newRow("marks") << "otmet = 1 AND kol < 1"
                           << "otmet = 1 AND kol > 0";
    QTest::newRow("cyrillic names") << "nizd = ''"
                                    << "nizd GLOB '*[А-Яа-я]*'";
}

void TestDemo::fieldsStayInTheirRanges() {
    QFETCH(QString, wrong);
    QFETCH(QString, present);
    const DemoFolder folder(options(4000, 4));
    Reader reader(folder.data());
    // Both fragments are appended right after WHERE, so a new data row must hold a complete SQL
    // condition on main.
    QCOMPARE(reader.count(QStringLiteral("SELECT count(*) FROM main WHERE ") + wrong), qint64(0));
    QVERIFY(reader.count(QStringLiteral("SELECT count(*) FROM main WHERE ") + present) > 0);
}

void TestDemo::selectedGroupsHoldTheShare_data() {
    QTest::addColumn<double>("share");
    QTest::newRow("a tenth") << 0.1;
    QTest::newRow("a third") << 0.33;
    QTest::newRow("none") << 0.0;
}

void TestDemo::selectedGroupsHoldTheShare() {
    QFETCH(double, share);
    DemoOptions o = options(6000, 21, 80, 60);
    o.selectedItemShare = share;
    const DemoFolder folder(o);
    Reader reader(folder.data());
    const qint64 selected = reader.count(QStringLiteral(
        "SELECT count(*) FROM main WHERE kgr IN (SELECT kgr FROM groups WHERE sel = 1)"));
    // Selection goes by whole groups, so the share can only be approached. For a tenth of 6000
    // items the target is 600, and 3% of all items allows 180 either way.
    QVERIFY2(qAbs(selected - share * o.items) <= 0.03 * o.items,
             qPrintable(QString::number(selected)));
    const qint64 groups = reader.count(QStringLiteral("SELECT count(*) FROM groups WHERE sel = 1"));
    // Checks both directions: no group is selected at share zero, and at least one is selected at
    // any other share.
    QCOMPARE(groups == 0, share == 0.0);
}

void TestDemo::toolCommands_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("removedFile");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    // The exit codes follow one scheme: 0 for success, 1 for a folder that is faulty or refused, 2
    // for a wrong command line.
    QTest::newRow("sound folder") << "check"
                                  << "" << 0 << "Папка данных в порядке";
    QTest::newRow("no supplier table") << "check"
                                       << "Post.dat" << 1 << "Post.dat";
    QTest::newRow("no item table") << "check"
                                   << "Main.dat" << 1 << "Main.dat";
    QTest::newRow("demo over data") << "demo"
                                    << "" << 1 << "уже есть данные";
    QTest::newRow("demo on a folder without a table") << "demo"
                                                      << "Post.dat" << 1 << "Post.dat";
    QTest::newRow("unknown command") << "fill"
                                     << "" << 2 << "Использование";
}

void TestDemo::toolCommands() {
    QFETCH(QString, command);
    QFETCH(QString, removedFile);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    const DemoFolder folder(options(200, 1));
    if (!removedFile.isEmpty()) {
        // The file goes before the tool starts, so the tool meets a folder with one table absent
        // and must name that file.
        QVERIFY(QFile::remove(folder.fixture.file(removedFile)));
    }
    QProcess tool;
    tool.start(dataTool(), {command, folder.data()});
    QVERIFY(tool.waitForFinished(60000));
    const QString text =
        QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    QCOMPARE(tool.exitCode(), exitCode);
    QVERIFY2(text.contains(output), qPrintable(text));
}

// The two steps the README gives: "create" makes the folder, "demo" fills it.
void TestDemo::demoFillsAFolderMadeByCreate() {
    QTemporaryDir dir;
    const QString data = QDir(dir.path()).filePath(QStringLiteral("data"));
    const ToolRun created = runTool({QStringLiteral("create"), data});
    QCOMPARE(created.exitCode, 0);
    const ToolRun filled =
        runTool({QStringLiteral("demo"), data, QStringLiteral("--items"), QStringLiteral("300"),
                 QStringLiteral("--seed"), QStringLiteral("11")});
    QVERIFY2(filled.exitCode == 0, qPrintable(filled.output));
    QVERIFY2(filled.output.contains(QStringLiteral("изделий 300")), qPrintable(filled.output));
    QCOMPARE(catalogue::checkDataFolder(data), QStringList());
    const DemoFolder here(options(300, 11));
    // A folder made by create and one made by the fixture must end up with the same rows once
    // filled with equal options.
    QCOMPARE(digest(data), digest(here.data()));
}

void TestDemo::demoRefusesAFolderWithData_data() {
    QTest::addColumn<int>("items");       // of a demo catalogue in the folder, if any
    QTest::addColumn<QString>("insert");  // a row written into the folder's tables
    QTest::addColumn<QString>("table");   // the table the message names
    QTest::newRow("a catalogue") << 200 << ""
                                 << "Main.dat";
    QTest::newRow("a supplier only") << 0 << "INSERT INTO post (kpost, npost) VALUES (1, 'Завод')"
                                     << "Post.dat";
    QTest::newRow("a report only")
        << 0 << "INSERT INTO report1 (id, nizd) VALUES (1, 'прежний отчет')"
        << "Report1.DAT";
}

// Rows of any table make "demo" refuse the folder, which it leaves as it was.
void TestDemo::demoRefusesAFolderWithData() {
    QFETCH(int, items);
    QFETCH(QString, insert);
    QFETCH(QString, table);
    const FixtureFolder folder;
    if (items > 0) {
        demo::fillDemoCatalogue(folder.data(), options(items, 3));
    }
    if (!insert.isEmpty()) {
        folder.exec(insert);
    }
    // Taken after the preparation and before the tool runs, so a difference found later is the
    // tool's doing.
    const QMap<QString, QByteArray> before = fileDigests(folder.data());
    const ToolRun run = runTool(
        {QStringLiteral("demo"), folder.data(), QStringLiteral("--items"), QStringLiteral("50")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(
        run.output.contains(QStringLiteral("уже есть данные (таблица %1 не пуста)").arg(table)),
        qPrintable(run.output));
    // The bytes of the files are compared, not the rows, so a rewritten header or a leftover
    // journal file in the folder would fail the test too.
    QCOMPARE(fileDigests(folder.data()), before);
}

// A main without GUI gives the tests a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestDemo)
#include "tst_demo.moc"
