// The import from table files (CSV, XLSX): the round trip of the catalogue export, the merge of
// new keys, the fault list, rows left out, a stop and a failure that change nothing, and the
// window.

#include <sqlite3.h>

#include <QDirIterator>
#include <QMenuBar>
#include <QTableWidget>
#include <QtTest>

#include "app/Application.h"
#include "app/TFormMain.h"
#include "catalogue/DataFolderLock.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "demo/DemoCatalogue.h"
#include "exchange/CatalogueExport.h"
#include "exchange/TableSource.h"
#include "import/ImportCommand.h"
#include "import/ImportMerge.h"
#include "import/SheetImport.h"
#include "import/TFormSheetImport.h"
#include "seams/Settings.h"
#include "support/CatalogueRows.h"
#include "support/FaultVfs.h"
#include "support/Find.h"
#include "support/FixtureFolder.h"
#include "support/RecordingProgress.h"
#include "support/ScriptedDialogs.h"
#include "support/StubClient.h"

using importing::SheetImport;
using importing::SheetMode;
using importing::SheetPlan;

namespace {

// Opens a read-only connection of its own, so it reads what is in the files rather than the state
// of the data module. The value comes back as text, and an SQL NULL turns into an empty string.
QString scalar(const QString& dataFolder, const QString& sql) {
    db::Connection connection;
    catalogue::openDataFolder(connection, dataFolder, db::Access::ReadOnly);
    return connection.scalar(sql).toString();
}

// Every file of a data folder with its bytes, but the lock file of a running program.
QMap<QString, QByteArray> filesOf(const QString& folder) {
    // The map is sorted by file name, so two snapshots compare equal whatever order the directory
    // was walked in. Names are the keys, so a file that appears, vanishes or changes by a single
    // byte makes the comparison fail.
    QMap<QString, QByteArray> files;
    // Subfolders are not entered. Hidden files are taken in, so a leftover of that kind would show
    // as a difference.
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        QFile file(it.next());
        if (it.fileName() != catalogue::DataFolderLock::kFileName &&
            file.open(QIODevice::ReadOnly)) {
            files.insert(it.fileName(), file.readAll());
        }
    }
    return files;
}

// A failed QVERIFY returns from this helper only: the test is marked as failed, but its body runs
// on. The bytes are flushed when `file` is destroyed on return, so the import can read them
// straight after the call.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The data module over a fixture folder, and the import command over it.
struct Local {
    // Members are built in declaration order and destroyed in reverse: the command goes first,
    // then the data module, and the folder with its files last. Keep `client`, `progress` and
    // `folder` above `dm` and `command`, which use them.
    Local() : dm(client) {
        dm.OpenDataFolder(folder.root());
        // The callback opens the same folder again. The tests check `tM` after a run to see that
        // the data module is usable once more.
        command = std::make_unique<SheetImport>(dm, progress,
                                                [this] { dm.OpenDataFolder(folder.root()); });
    }
    ScriptedDialogs dialogs;
    FixtureFolder folder;
    StubClient client;
    RecordingProgress progress;
    TDM dm;
    std::unique_ptr<SheetImport> command;
};

// Builds a plan from table name to file path. The second part of each file entry stays at its
// default, and `skip` chooses between refusing the whole import on a faulty row and leaving such
// rows out.
SheetPlan planOf(const QHash<QString, QString>& files, SheetMode mode, bool skip = false) {
    SheetPlan plan;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        plan.files.insert(it.key(), {it.value(), {}});
    }
    plan.mode = mode;
    plan.skipFaulty = skip;
    return plan;
}

// A small catalogue of every table for the files below: groups 7 and 8, supplier 3, unit 1,
// source 4.
void fillKnown(const FixtureFolder& folder) {
    // The one item uses group 7, supplier 3 and unit 1, and carries a mark and a quantity (`otmet`
    // 1, `kol` 5). Group 7 is selected. These values let a test tell an untouched row from an
    // overwritten one. The row counts appear in the question text that the round trip expects.
    folder.exec({"INSERT INTO groups VALUES (7, 'Реле', 1), (8, 'Диоды', 0)",
                 "INSERT INTO post VALUES (3, 'Оптрон')",
                 "INSERT INTO edizm VALUES (1, 'шт', 'штука')",
                 "INSERT INTO sources VALUES (4, 'Паспорт')",
                 "INSERT INTO main (nizd, kgr, year, kpost, kei, otmet, kol) VALUES "
                 "('РЭС-9', 7, 1985, 3, 1, 1, 5)"});
}

// Eight columns, so each line of the mixed fixture needs seven semicolons; one too few or too many
// would move a value under another heading.
const QByteArray kMainHeading = "NIZD;KGR;YEAR;KPOST;KEI;KIST;QTY_ZL;DATE_ENTER\n";

}  // namespace

// Each test builds its own folder and drives the import through `Local`, except the last, which
// goes through the program's window. The tests that expect a refusal compare the bytes of the data
// files before and after, not just the outcome flags.
class TestSheetImport : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first database is opened, so that the later disk failure test can make
    // writes fail.
    void initTestCase() { faultvfs::install(); }
    // Qt Test calls this before each test function and each data row, so settings left by one run
    // do not reach the next.
    void init() { Settings::clear(); }
    void roundTripReproducesTheCatalogue_data();
    void roundTripReproducesTheCatalogue();
    void addTakesOnlyNewKeys();
    void faultListNamesEveryBadRow();
    void leavingBadRowsOutWritesTheGoodOnes();
    void referencesMustStayWhole();
    void stopChangesNothing_data();
    void stopChangesNothing();
    void diskFailureChangesNothing_data();
    void diskFailureChangesNothing();
    void windowChecksAndLoads();
};

void TestSheetImport::roundTripReproducesTheCatalogue_data() {
    // The enum travels as an int, which needs no metatype registration, and is cast back in the
    // test.
    QTest::addColumn<int>("format");
    QTest::newRow("CSV") << int(exchange::SheetFormat::Csv);
    QTest::newRow("XLSX") << int(exchange::SheetFormat::Xlsx);
}

void TestSheetImport::roundTripReproducesTheCatalogue() {
    // The six tables exported, then loaded with "Заменить каталог" into a catalogue holding
    // other rows: the same catalogue, row for row.
    QFETCH(int, format);
    FixtureFolder original;
    demo::DemoOptions options;
    options.items = 400;
    // The fixed seed makes the demo rows the same in each run.
    options.seed = 5;
    options.groups = 12;
    options.suppliers = 15;
    options.selectedItemShare = 0.5;
    demo::fillDemoCatalogue(original.data(), options);
    // Every seventh row gets a mark and a quantity, which a replacement has to bring over although
    // "Добавить" resets them. Every eleventh gets a text with quotes, semicolons and a line break,
    // so the export must quote the field and the reader must not split it into two fields or two
    // rows.
    original.exec({"UPDATE main SET otmet = 1, kol = 3 WHERE rowid % 7 = 0",
                   "UPDATE main SET tu = 'ТУ «с кавычками»; и ;' || char(10) || 'вторая строка' "
                   "WHERE rowid % 11 = 0"});
    QTemporaryDir out;
    const auto sheetFormat = exchange::SheetFormat(format);
    // A CSV export takes a folder and writes one file per table; an XLSX export takes the path of
    // a single workbook.
    const QString target = sheetFormat == exchange::SheetFormat::Csv
                               ? out.path()
                               : QDir(out.path()).filePath(QStringLiteral("каталог.xlsx"));
    {
        // The inner scope closes this connection before the import begins.
        db::Connection connection;
        catalogue::openDataFolder(connection, original.data(), db::Access::ReadOnly);
        QVERIFY(exchange::exportCatalogue(connection, target, sheetFormat, {}));
    }
    QHash<QString, QString> files;
    if (sheetFormat == exchange::SheetFormat::Csv) {
        files = exchange::tableFilesIn(out.path());
    } else {
        // All tables point to the same workbook, so the importer has to find the right sheet for
        // each of them.
        for (const db::TableDef& table : catalogue::catalogueTables()) {
            files.insert(table.tableName, target);
        }
    }
    QCOMPARE(files.size(), 6);

    Local local;
    fillKnown(local.folder);
    local.dialogs.answer(true);  // the question before the replacement
    const SheetImport::Outcome outcome = local.command->Start(planOf(files, SheetMode::Replace));
    QVERIFY2(outcome.faults.isEmpty(), qPrintable(outcome.faults.text()));
    QVERIFY(outcome.written);
    // The question counts the rows about to be lost, which are those of `fillKnown`, not the rows
    // of the files.
    const QStringList questions = local.dialogs.texts("confirm");
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.first().contains(QStringLiteral("единиц измерения 1, поставщиков 1, "
                                                       "источников 1, групп 2, изделий 1, "
                                                       "комплектующих 0")),
             qPrintable(questions.first()));
    QCOMPARE(local.dialogs.texts("error"), QStringList());
    QVERIFY(local.dm.tM.isOpen());
    // The data module lets go of the folder before other connections read it.
    local.dm.CloseAll();
    const QStringList expected = catalogueRows(original.data());
    // Without this check two empty catalogues would compare equal and the test would pass. The 400
    // items plus groups and suppliers must give more than 400 rows.
    QVERIFY(expected.size() > 400);
    QCOMPARE(catalogueRows(local.folder.data()), expected);
    QCOMPARE(scalar(local.folder.data(),
                    "SELECT count(*) FROM journal WHERE action = "
                    "'импорт из таблиц'"),
             QStringLiteral("1"));
}

void TestSheetImport::addTakesOnlyNewKeys() {
    // "Добавить": a row is added when its key is not in the local table, by the folder import's
    // rules; what is added comes unmarked and unselected.
    Local local;
    fillKnown(local.folder);
    QTemporaryDir dir;
    // Group 7 is known, so its other name and its SEL 0 are ignored. Group 9 is new and asks for
    // SEL 1, but is stored with 0.
    writeFile(dir.filePath("groups.csv"), "KGR;NGR;SEL\n7;Другое имя;0\n9;Новая;1\n");
    // Supplier 5 is new here and already used by items in main.csv, so references are resolved
    // against the catalogue and the files together.
    writeFile(dir.filePath("post.csv"), "KPOST;NPOST\n3;Другое\n5;Завод\n");
    writeFile(dir.filePath("main.csv"),
              "NIZD;KGR;YEAR;KPOST;KEI;OTMET;KOL\n"
              "РЭС-9;7;1985;3;1;1;5\n"   // known: same key
              "рэс-9;7;1990;5;1;0;0\n"   // known: the name is in its group, whatever the year
              "РЭС-9;9;1991;5;1;1;2\n"   // new: the name only in another group, another key
              "КТ315;8;1970;5;;1;4\n");  // new
    // The item Винт is neither in the catalogue nor in main.csv, yet the component is added: its
    // item name is not treated as a reference that must exist.
    writeFile(dir.filePath("mainsub.csv"),
              "NSB;YEARSB;KPOSTSB;NIZD;YEAR;KPOST;KEI\nБлок;1990;3;Винт;;3;1\n");
    const SheetImport::Outcome outcome =
        local.command->Start(planOf(exchange::tableFilesIn(dir.path()), SheetMode::Add));
    QVERIFY2(outcome.faults.isEmpty(), qPrintable(outcome.faults.text()));
    QVERIFY(outcome.written);
    QCOMPARE(local.dialogs.texts("notice"),
             QStringList{"Импорт из таблиц завершен\n\nДобавлено: единиц измерения 0, "
                         "поставщиков 1, источников 0, групп 1, изделий 2, комплектующих 1"});
    local.dm.CloseAll();
    const QString data = local.folder.data();
    // The inner SELECT sorts the rows so that group_concat joins them in a fixed order.
    QCOMPARE(scalar(data,
                    "SELECT group_concat(kgr || ':' || ngr || ':' || sel, ' ') FROM "
                    "(SELECT * FROM groups ORDER BY kgr)"),
             QStringLiteral("7:Реле:1 8:Диоды:0 9:Новая:0"));
    QCOMPARE(scalar(data,
                    "SELECT group_concat(npost, ' ') FROM (SELECT * FROM post ORDER BY "
                    "kpost)"),
             QStringLiteral("Оптрон Завод"));
    // The known item keeps 1:5. The new ones came with 1:4 and 1:2 in the file and are stored as
    // 0:0.
    QCOMPARE(scalar(data,
                    "SELECT group_concat(nizd || ':' || kgr || ':' || year || ':' || otmet "
                    "|| ':' || kol, ' ') FROM (SELECT * FROM main ORDER BY kgr, year)"),
             QStringLiteral("РЭС-9:7:1985:1:5 КТ315:8:1970:0:0 РЭС-9:9:1991:0:0"));
    QCOMPARE(scalar(data, "SELECT nsb || yearsb || kpostsb || nizd FROM mainsub"),
             QStringLiteral("Блок19903Винт"));
    // Loading the same files again adds nothing.
    local.dm.OpenDataFolder(local.folder.root());
    // Drops the notice of the first run, so that `first()` below is the notice of the second.
    local.dialogs.clear();
    // A run that adds no row still counts as written.
    QVERIFY(
        local.command->Start(planOf(exchange::tableFilesIn(dir.path()), SheetMode::Add)).written);
    QVERIFY(local.dialogs.texts("notice").first().endsWith(
        QStringLiteral("поставщиков 0, источников 0, групп 0, изделий 0, комплектующих 0")));
}

namespace {

// One bad row of the mixed fixture: the line written, and the column and reason its fault names.
struct BadRow {
    QByteArray line;
    // An empty column marks a good row, which the fault checks pass over.
    QString column;
    // Matched as a part of the reported reason. An empty string is contained in any text, so for
    // those rows only the column is checked.
    QString reason;
};

// The item file of the mixed fixture: good rows and one bad row of each kind, in that order.
QList<BadRow> mixedRows() {
    return {
        {"Текст;7;1985;3;1;4;abc;", "QTY_ZL", "не число"},
        {"Длинное " + QByteArray(80, 'x') + ";7;;;;;;", "NIZD", "длиннее"},
        {"Без года;7;70000;;;;;", "YEAR", ""},
        {";7;1990;;;;;", "NIZD", ""},
        {"Дата;7;;;;;;31.02.2020", "DATE_ENTER", ""},
        {"Масса;7;;;;;-1;", "QTY_ZL", ""},
        {"Дубль;7;2000;3;;;;", "", ""},  // good: its key first seen here
        {"дубль;8;2000;3;;;;", "ключ", "уже есть в строке"},
        {"Группа;99;;;;;;", "KGR", "группы с таким кодом нет"},
        {"Поставщик;7;;42;;;;", "KPOST", "поставщика с таким кодом нет"},
        {"Единица;7;;;42;;;", "KEI", "единицы измерения с таким кодом нет"},
        {"Источник;7;;;;42;;", "KIST", "источника с таким кодом нет"},
        {"Без группы;;;;;;;", "KGR", "не указана группа"},
        {"РЭС-9;8;1985;3;;;;", "NIZD", "уже есть в группе 7"},
    };
}

// Writes the mixed fixture into `dir`: main.csv with the rows above among good ones. Returns the
// lines of the bad rows.
QList<qint64> writeMixed(const QString& dir) {
    QByteArray bytes = kMainHeading;
    QList<qint64> bad;
    qint64 line = 1;
    for (const BadRow& row : mixedRows()) {
        // The decimal comma and the dotted date are valid input, so these rows must not be listed.
        bytes += "Хорошее " + QByteArray::number(line) + ";8;;;;;0,5;01.02.2003\n";
        ++line;
        bytes += row.line + "\n";
        ++line;
        if (!row.column.isEmpty()) {
            bad << line;
        }
    }
    writeFile(QDir(dir).filePath("main.csv"), bytes);
    return bad;
}

}  // namespace

void TestSheetImport::faultListNamesEveryBadRow() {
    // Every bad row is listed with its line, column, value and reason; nothing is written.
    Local local;
    fillKnown(local.folder);
    QTemporaryDir dir;
    const QList<qint64> bad = writeMixed(dir.path());
    const QMap<QString, QByteArray> before = filesOf(local.folder.data());
    const SheetPlan plan = planOf(exchange::tableFilesIn(dir.path()), SheetMode::Add);
    // The same plan is first only checked and then loaded, and both runs must give the same list.
    for (const bool loading : {false, true}) {
        local.dialogs.clear();
        const SheetImport::Outcome outcome =
            loading ? local.command->Start(plan) : local.command->Check(plan);
        QVERIFY(outcome.ran);
        QVERIFY(!outcome.written);
        QList<qint64> listed;
        for (const exchange::RowFault& fault : outcome.faults.listed()) {
            QCOMPARE(fault.file, QStringLiteral("main.csv"));
            listed << fault.line;
        }
        // Comparing the line numbers first also fixes the length of the list, so the `at(next++)`
        // below stays in range.
        QCOMPARE(listed, bad);
        // Counts faults, not fixture rows: it stands still at the good "Дубль" row, where the two
        // numberings part.
        qsizetype next = 0;
        for (const BadRow& row : mixedRows()) {
            if (row.column.isEmpty()) {
                continue;
            }
            const exchange::RowFault& fault = outcome.faults.listed().at(next++);
            QVERIFY2(fault.column.contains(row.column), qPrintable(fault.text()));
            QVERIFY2(fault.reason.contains(row.reason), qPrintable(fault.text()));
        }
        // A check leaves its findings to the caller and shows no message; a load that is refused
        // shows exactly one.
        QCOMPARE(local.dialogs.texts("error").size(), loading ? 1 : 0);
        if (loading) {
            QVERIFY(local.dialogs.texts("error").first().startsWith(
                QStringLiteral("В файлах найдено ошибок: %1. Каталог не изменён.")
                    .arg(bad.size())));
        }
        QCOMPARE(local.dialogs.texts("notice"), QStringList());
    }
    local.dm.CloseAll();
    QCOMPARE(filesOf(local.folder.data()), before);
}

void TestSheetImport::leavingBadRowsOutWritesTheGoodOnes() {
    Local local;
    fillKnown(local.folder);
    QTemporaryDir dir;
    const QList<qint64> bad = writeMixed(dir.path());
    // Scripted answers are used up in order: first the yes to saving the list, then the file name.
    local.dialogs.answer(true);  // save the list
    const QString list = dir.filePath("пропущено.txt");
    local.dialogs.answer(list);
    const SheetImport::Outcome outcome =
        local.command->Start(planOf(exchange::tableFilesIn(dir.path()), SheetMode::Add, true));
    QVERIFY(outcome.written);
    QCOMPARE(outcome.leftOut.size(), bad.size());
    const QStringList notices = local.dialogs.texts("notice");
    QCOMPARE(notices.size(), 1);
    for (const qint64 line : bad) {
        // The leading line break ties the match to the start of a line of the notice.
        QVERIFY2(notices.first().contains(QStringLiteral("\nmain.csv, строка %1").arg(line)),
                 qPrintable(notices.first()));
    }
    QFile saved(list);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    QVERIFY(text.contains(QStringLiteral("main.csv, строка %1").arg(bad.last())));
    local.dm.CloseAll();
    // The good rows (one per bad row, and the first of the doubled key), and the one known item.
    QCOMPARE(scalar(local.folder.data(), "SELECT count(*) FROM main"),
             QString::number(mixedRows().size() + 1 + 1));
    // Of the two rows with the doubled key the first one wins; the later one is left out.
    QCOMPARE(scalar(local.folder.data(), "SELECT count(*) FROM main WHERE nizd = 'Дубль'"),
             QStringLiteral("1"));
}

void TestSheetImport::referencesMustStayWhole() {
    // Replacing the groups alone: the items that stay keep their groups, or nothing is written,
    // even with the bad rows left out.
    Local local;
    fillKnown(local.folder);
    QTemporaryDir dir;
    // Group 7 is missing here, while the item РЭС-9 still uses it and main has no file in the
    // plan.
    writeFile(dir.filePath("groups.csv"), "KGR;NGR\n8;Диоды\n");
    const QMap<QString, QByteArray> before = filesOf(local.folder.data());
    local.dialogs.answer(true);
    const SheetImport::Outcome outcome =
        local.command->Start(planOf(exchange::tableFilesIn(dir.path()), SheetMode::Replace, true));
    QVERIFY(!outcome.written);
    // Such a fault belongs to no row that could be left out, so `skipFaulty` does not clear it and
    // it is counted in `standing`.
    QCOMPARE(outcome.standing, 1);
    // The number in brackets is how many rows of main still need the code, here the one known
    // item.
    QCOMPARE(outcome.faults.listed().first().text(),
             QStringLiteral("groups.csv, столбец KGR: «7» — в файле нет кода, который остаётся у "
                            "строк таблицы main (1); дайте файл и для неё или оставьте код"));
    local.dm.CloseAll();
    QCOMPARE(filesOf(local.folder.data()), before);
}

void TestSheetImport::stopChangesNothing_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("at");
    // These texts must equal a progress caption exactly. The file has 5000 rows, so reading does
    // pass row 2000.
    QTest::newRow("reading") << int(SheetMode::Add) << "Чтение main.csv: строка 2000";
    QTest::newRow("checking") << int(SheetMode::Add) << "Проверка строк по каталогу";
    QTest::newRow("merging items") << int(SheetMode::Add) << importing::ImportMerge::kItemsCaption;
    QTest::newRow("replacing items")
        << int(SheetMode::Replace) << SheetImport::kReplaceCaption + "изделий ";
}

void TestSheetImport::stopChangesNothing() {
    QFETCH(int, mode);
    QFETCH(QString, at);
    Local local;
    fillKnown(local.folder);
    QTemporaryDir dir;
    QByteArray bytes = "NIZD;KGR\n";
    for (int i = 0; i < 5000; ++i) {
        bytes += "Реле " + QByteArray::number(i) + ";7\n";
    }
    writeFile(dir.filePath("main.csv"), bytes);
    const QMap<QString, QByteArray> before = filesOf(local.folder.data());
    // Guards against an empty success: if a caption were reworded, no stop would be requested, and
    // this flag shows it.
    bool reached = false;
    local.progress.onText = [&](const QString& text) {
        if (text == at) {
            reached = true;
            // Set from inside the progress callback, so the request arrives in the middle of the
            // step and not before the run.
            local.dm.StopRequested = true;
        }
    };
    // Needed by the replacing row, which asks before it starts.
    local.dialogs.answer(true);
    const SheetImport::Outcome outcome =
        local.command->Start(planOf(exchange::tableFilesIn(dir.path()), SheetMode(mode)));
    QVERIFY2(reached, qPrintable(local.progress.log.join('\n')));
    QVERIFY(!outcome.written);
    // The progress display has to be closed on the stopped path as well.
    QCOMPARE(local.progress.log.last(), QStringLiteral("end"));
    // A stop is the user's own wish, so it ends with neither an error nor a notice.
    QCOMPARE(local.dialogs.texts("error"), QStringList());
    QCOMPARE(local.dialogs.texts("notice"), QStringList());
    QVERIFY(local.dm.tM.isOpen());
    local.dm.CloseAll();
    QCOMPARE(filesOf(local.folder.data()), before);
}

void TestSheetImport::diskFailureChangesNothing_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("at");
    QTest::newRow("merging items") << int(SheetMode::Add) << importing::ImportMerge::kItemsCaption;
    QTest::newRow("replacing items")
        << int(SheetMode::Replace) << SheetImport::kReplaceCaption + "изделий ";
}

void TestSheetImport::diskFailureChangesNothing() {
    // The disk refuses every write that grows a file from the item step on: the message says
    // nothing was imported, and the files are as they were.
    QFETCH(int, mode);
    QFETCH(QString, at);
    Local local;
    fillKnown(local.folder);
    QTemporaryDir dir;
    QByteArray bytes = "NIZD;KGR;TU\n";
    // The TU texts alone come to 3000 × 40 = 120,000 bytes, enough to make the database files grow
    // and so run into the refused writes.
    for (int i = 0; i < 3000; ++i) {
        bytes += "Реле " + QByteArray::number(i) + ";7;" + QByteArray(40, 'a' + i % 26) + "\n";
    }
    writeFile(dir.filePath("main.csv"), bytes);
    const QMap<QString, QByteArray> before = filesOf(local.folder.data());
    local.progress.onText = [&](const QString& text) {
        if (text == at) {
            // Armed only when the item step is announced, so reading and checking go through and
            // the failure hits a merge or replacement already under way. From the first such write
            // on, SQLite gets SQLITE_FULL.
            faultvfs::failWritesFrom(1, SQLITE_FULL);
            faultvfs::startCounting();
        }
    };
    local.dialogs.answer(true);
    const SheetImport::Outcome outcome =
        local.command->Start(planOf(exchange::tableFilesIn(dir.path()), SheetMode(mode)));
    // The count is read before the fault is switched off. Switching off comes before the checks,
    // because a failing QVERIFY returns at once and would leave writes failing in the tests that
    // follow.
    const int failed = faultvfs::failedWrites();
    faultvfs::failWritesFrom(0, 0);
    faultvfs::stopCounting();
    // Shows that a write was really refused; otherwise the rest would prove nothing about a full
    // disk.
    QVERIFY(failed > 0);
    QVERIFY(!outcome.written);
    const QStringList errors = local.dialogs.texts("error");
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(importing::ImportCommand::kNotImportedText),
             qPrintable(errors.first()));
    QCOMPARE(local.dialogs.texts("notice"), QStringList());
    QCOMPARE(local.progress.log.last(), QStringLiteral("end"));
    local.dm.CloseAll();
    QCOMPARE(filesOf(local.folder.data()), before);
}

void TestSheetImport::windowChecksAndLoads() {
    ScriptedDialogs dialogs;
    FixtureFolder root;
    fillKnown(root);
    // The process number makes the name differ between test runs going on at the same time.
    Application program(
        root.root(),
        QStringLiteral("TFormMain-sheetimport-%1").arg(QCoreApplication::applicationPid()));
    QVERIFY(program.start());
    TFormMain& main = *program.formMain();
    main.show();
    TFormSheetImport& window = *program.formSheetImport();
    // The menu entry shows the window modally.
    dialogs.answer(int(QDialog::Rejected));
    child<QAction>(main, "ASheetImport")->trigger();
    QCOMPARE(dialogs.lastModal(), &window);
    QCOMPARE(window.windowTitle(), QStringLiteral("Импорт из таблиц (CSV, XLSX)"));
    // Shown again without a modal loop, so that the test can press its buttons itself.
    window.show();

    QTemporaryDir dir;
    // The upper-case file name and the long headings check that files and columns are recognised
    // by more than their plain table and field names.
    writeFile(dir.filePath("Groups.CSV"), "Код группы;Наименование группы\n9;Новая\n");
    writeFile(dir.filePath("main.csv"),
              "Наименование изделия;KGR;Примечание;Золото\nКТ315;9;что-то;0,25\nКТ361;9;;x\n");
    dialogs.answer(dir.path());
    child<QPushButton>(window, "btnFolder")->click();
    QCOMPARE(child<QLineEdit>(window, "edFile_groups")->text(),
             QDir::toNativeSeparators(dir.filePath("Groups.CSV")));
    QCOMPARE(child<QLineEdit>(window, "edFile_post")->text(), QString());
    // The preview of the items: the mapping, the rows as read, the unknown column.
    child<QLineEdit>(window, "edFile_main")->setFocus();
    dialogs.answer(dir.filePath("main.csv"));
    child<QPushButton>(window, "btnFile_main")->click();
    auto* preview = child<QTableWidget>(window, "gridPreview");
    // Three of the four columns are mapped; "Примечание" has no field and is named in a label
    // instead.
    QCOMPARE(preview->columnCount(), 3);
    QCOMPARE(preview->horizontalHeaderItem(0)->text(),
             QStringLiteral("NIZD\n← A «Наименование изделия»"));
    QCOMPARE(preview->rowCount(), 2);
    // The preview shows the value as it stands in the file, with its decimal comma.
    QCOMPARE(preview->item(0, 2)->text(), QStringLiteral("0,25"));
    QVERIFY(child<QLabel>(window, "labRead")->text().contains(QStringLiteral("UTF-8")));
    QCOMPARE(child<QLabel>(window, "labUnknown")->text(),
             QStringLiteral("Столбцы, которые не загружаются: C «Примечание»"));
    QVERIFY(child<QComboBox>(window, "cbEncoding")->isEnabled());

    // "Проверить": the one bad row in the grid, and its list saved.
    child<QPushButton>(window, "btnCheck")->click();
    auto* faults = child<QTableWidget>(window, "gridFaults");
    QCOMPARE(faults->rowCount(), 1);
    QCOMPARE(faults->item(0, 0)->text(), QStringLiteral("main.csv"));
    QCOMPARE(faults->item(0, 1)->text(), QStringLiteral("3"));
    QCOMPARE(faults->item(0, 3)->text(), QStringLiteral("x"));
    QCOMPARE(child<QLabel>(window, "labFaults")->text(), QStringLiteral("Ошибок: 1"));
    const QString list = dir.filePath("ошибки.txt");
    dialogs.answer(list);
    child<QPushButton>(window, "btnSaveFaults")->click();
    QFile saved(list);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The saved line is put together from the cells of the grid: file, line, column, value and
    // reason. This keeps the file and the grid in step without repeating the wording of the reason
    // here.
    QCOMPARE(QString::fromUtf8(saved.readAll()).trimmed(),
             faults->item(0, 0)->text() + QStringLiteral(", строка 3, ") +
                 faults->item(0, 2)->text() + QStringLiteral(": «x» — ") +
                 faults->item(0, 4)->text());

    // "Загрузить" with the bad row left out: the notice, the window closed, the rows in.
    child<QCheckBox>(window, "chbSkipFaulty")->setChecked(true);
    dialogs.answer(false);  // the notice's list not saved
    child<QPushButton>(window, "btnLoad")->click();
    QCOMPARE(dialogs.texts("error"), QStringList());
    QVERIFY(dialogs.texts("notice").last().startsWith(SheetImport::kDoneText));
    QVERIFY(dialogs.texts("notice").last().contains(QStringLiteral("main.csv, строка 3")));
    QCOMPARE(window.result(), int(QDialog::Accepted));
    // Only the good item has arrived, in the group that came with the same import. The query uses
    // the program's own connection, so it also shows that the database is open again after the
    // load.
    QCOMPARE(program.dm()->db1.scalar("SELECT group_concat(nizd) FROM main WHERE kgr = 9"),
             QVariant(QStringLiteral("КТ315")));
}

// The test class is declared in this source file, so the moc output has to be included here, or
// its meta-object code would not be linked.
QTEST_MAIN(TestSheetImport)
#include "tst_sheetimport.moc"
