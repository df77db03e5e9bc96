// The import from another data folder: the merge rules on small folders, the steps with their
// captions, the completion message, the import window, and the failures that must leave the
// local catalogue as it was with the progress window closed and the data folder open.

#include <sqlite3.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QMenuBar>
#include <QTimer>
#include <QtTest>

#include "app/Application.h"
#include "app/QtDialogs.h"
#include "app/TFormMain.h"
#include "app/TProgress.h"
#include "catalogue/DataFolderLock.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "demo/DemoCatalogue.h"
#include "import/ImportCommand.h"
#include "import/ImportMerge.h"
#include "import/TFormImport.h"
#include "import/VisibleText.h"
#include "seams/Settings.h"
#include "support/CatalogueRows.h"
#include "support/Find.h"
#include "support/FixtureFolder.h"
#include "support/RecordingProgress.h"
#include "support/ScriptedDialogs.h"
#include "support/StubClient.h"

namespace {

// Each started program gets a key of its own, so neither a second case in this process nor another
// test process running beside it shares one.
QString uniqueKey() {
    static int counter = 0;
    return QStringLiteral("TFormMain-import-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

// The completion notice starts with this text. Paragraphs about rows left out, or about a rebuild
// that failed, are appended after an empty line.
const QString kDone = QStringLiteral("Импорт данных завершен");

// Every file of a folder with its bytes, but the lock file that a running program holds.
QMap<QString, QByteArray> filesOf(const QString& folder) {
    QMap<QString, QByteArray> files;
    // Subfolders are not entered, and a folder that does not exist gives an empty map. Without
    // QDir::System a FIFO is not listed either, which matters because opening one for reading
    // would wait for a writer.
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        QFile file(it.next());
        if (it.fileName() == catalogue::DataFolderLock::kFileName) {
            continue;
        }
        if (file.open(QIODevice::ReadOnly)) {
            files.insert(it.fileName(), file.readAll());
        }
    }
    return files;
}

QString scalar(const QString& dataFolder, const QString& sql) {
    db::Connection connection;
    // This is a connection of its own beside the one the program may hold. It sees committed rows
    // only, so a merge left in an open transaction would not show up here.
    catalogue::openDataFolder(connection, dataFolder, db::Access::ReadOnly);
    return connection.scalar(sql).toString();
}

// The program started over a local folder, with a second folder to import from.
class Started {
public:
    // The constructor does not start the program, so that a case can first fill or damage the two
    // folders and take its snapshots.
    Started() = default;
    void start() {
        program = std::make_unique<Application>(local.root(), uniqueKey());
        // When the start fails the function returns here, and window, dm and progress stay null.
        QVERIFY(program->start());
        window = program->formImport();
        dm = program->dm();
        progress = program->progress();
        program->formMain()->show();
        window->show();
    }
    // Chooses `path` with the "..." button and presses "Старт".
    void importFrom(const QString& path) {
        // The answer is queued before the click, because the folder chooser asks for it while
        // click() is still running.
        dialogs.answer(path);
        child<QPushButton>(*window, "btnDir")->click();
        child<QPushButton>(*window, "btnStart")->click();
    }
    // The program is declared after the folders and dialogs and so is destroyed before them. The
    // three raw pointers below it point into the program and must not be used once it is gone.
    ScriptedDialogs dialogs;
    FixtureFolder local;
    FixtureFolder source;
    std::unique_ptr<Application> program;
    TFormImport* window = nullptr;
    TDM* dm = nullptr;
    TProgress* progress = nullptr;
};

// Stands in for the windows when the data module runs alone: records the progress texts.
class RecordingClient : public StubClient {
public:
    void SetProgressText(const QString& text) override {
        queryTexts << text;
        // Calling an empty std::function throws, so the hook is tested first and a case may leave
        // it unset.
        if (onText) {
            onText(text);
        }
    }
    QStringList queryTexts;
    std::function<void(const QString&)> onText;
};

}  // namespace

// Qt Test calls init() before each case and again before each data row, so settings written by one
// row do not reach the next.
class TestImport : public QObject {
    Q_OBJECT
private slots:
    // Each case starts with the settings of a first start.
    void init() { Settings::clear(); }
    void mergeRules_data();
    void mergeRules();
    void ownFolderAddsNothing();
    void secondImportAddsNothing();
    void leftOutRowsAreListed();
    void leftOutListIsCutAndCanBeSaved();
    void invisibleCharactersAreShown_data();
    void invisibleCharactersAreShown();
    void stopChangesNothing();
    void foreignSchemaCannotCallProgramFunctions();
    void stepsRunInOrderWithTheirCaptions();
    void folderNamesCannotAlterStatements_data();
    void folderNamesCannotAlterStatements();
    void failureLeavesCatalogueUnchanged_data();
    void failureLeavesCatalogueUnchanged();
    void failureDuringRebuildReopensTheFolder();
    void rebuildLeavesUnchangedFilesAlone();
    void closedFolderOpensBeforeTheMerge();
    void rebuildKeepsRowsAndCallsBack();
    void windowLayoutAndMenuEntry();
    void folderChooserKeepsItsFolder();
    void startWithoutFolderKeepsWindowOpen();
    void cancelClosesWithoutChange();
    void qtFolderChooserLeavesCurrentFolder();
};

void TestImport::mergeRules_data() {
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("source");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("expected");

    // The ordered inner SELECT gives group_concat its order, which it does not promise by itself.
    // Here a unit appears as code:name, so the row kept or added can be read off the text.
    const QString units =
        "SELECT group_concat(kei || ':' || nkei, ' ') FROM "
        "(SELECT * FROM edizm ORDER BY kei)";
    QTest::newRow("unit code keeps its local name")
        << QStringList{"INSERT INTO edizm VALUES (1, 'шт', 'штука')"}
        << QStringList{"INSERT INTO edizm VALUES (1, 'кг', 'килограмм'), (2, 'м', 'метр')"} << units
        << "1:шт 2:м";
    // 'ШТ' under code 5 collides with the local 'шт' under code 1 although the codes differ,
    // because letter case is ignored. Unit 6 of the same source still arrives, so one refused row
    // does not stop the rest.
    QTest::newRow("unit whose short name is taken is left out")
        << QStringList{"INSERT INTO edizm VALUES (1, 'шт', 'штука')"}
        << QStringList{"INSERT INTO edizm VALUES (5, 'ШТ', 'штуки'), (6, 'м', 'метр')"} << units
        << "1:шт 6:м";
    QTest::newRow("supplier code keeps its local name")
        << QStringList{"INSERT INTO post VALUES (1, 'Завод')"}
        << QStringList{"INSERT INTO post VALUES (1, 'Другой'), (2, 'Оптрон')"}
        << "SELECT group_concat(kpost || ':' || npost, ' ') FROM (SELECT * FROM post ORDER BY "
           "kpost)"
        << "1:Завод 2:Оптрон";
    QTest::newRow("source code keeps its local name")
        << QStringList{"INSERT INTO sources VALUES (1, 'Справочник')"}
        << QStringList{"INSERT INTO sources VALUES (1, 'Другой'), (3, 'Паспорт')"}
        << "SELECT group_concat(kist || ':' || nist, ' ') FROM (SELECT * FROM sources ORDER BY "
           "kist)"
        << "1:Справочник 3:Паспорт";
    const QString groups =
        "SELECT group_concat(kgr || ':' || ngr || ':' || sel, ' ') FROM "
        "(SELECT * FROM groups ORDER BY kgr)";
    // Group 9 is selected in the source with sel 1 and must arrive with 0, while the local group 7
    // keeps both its name and its 1.
    QTest::newRow("group code keeps its name, a new group arrives unselected")
        << QStringList{"INSERT INTO groups VALUES (7, 'Реле', 1)"}
        << QStringList{"INSERT INTO groups VALUES (7, 'Другое', 0), (9, 'Новые', 1)"} << groups
        << "7:Реле:1 9:Новые:0";
    const QString items =
        "SELECT group_concat(kgr || '/' || nizd || '/' || year, ' ') FROM "
        "(SELECT * FROM main ORDER BY kgr, nizd, year)";
    QTest::newRow("a new group arrives with its items")
        << QStringList{"INSERT INTO groups VALUES (7, 'Реле', 1)",
                       "INSERT INTO main (nizd, kgr, year, kpost) VALUES ('Реле РЭС-9', 7, 1985, "
                       "1)"}
        << QStringList{"INSERT INTO groups VALUES (9, 'Диоды', 1)",
                       "INSERT INTO main (nizd, kgr, year, kpost) VALUES ('Диод Д9', 9, 1970, 2)"}
        << items << "7/Реле РЭС-9/1985 9/Диод Д9/1970";
    // 'РЕЛЕ рэс-9' is the same name as the local one apart from letter case, so it stays out
    // despite another year and supplier. In the expected text РЭС-10 comes before РЭС-9, since
    // names sort character by character.
    QTest::newRow("a name of the same group is not added, whatever year and supplier")
        << QStringList{"INSERT INTO groups VALUES (7, 'Реле', 1)",
                       "INSERT INTO main (nizd, kgr, year, kpost) VALUES ('Реле РЭС-9', 7, 1985, "
                       "1)"}
        << QStringList{"INSERT INTO groups VALUES (7, 'Реле', 1)",
                       "INSERT INTO main (nizd, kgr, year, kpost) VALUES ('РЕЛЕ рэс-9', 7, 1990, "
                       "2), ('Реле РЭС-10', 7, 1985, 1)"}
        << items << "7/Реле РЭС-10/1985 7/Реле РЭС-9/1985";
    // Group 8 exists only locally and the source brings no group row for it. That is enough for
    // its item to be accepted.
    QTest::newRow("a name used only in another group is added")
        << QStringList{"INSERT INTO groups VALUES (7, 'Реле', 1), (8, 'Разное', 1)",
                       "INSERT INTO main (nizd, kgr, year, kpost) VALUES ('Реле', 7, 1985, 1)"}
        << QStringList{"INSERT INTO main (nizd, kgr, year, kpost) VALUES ('Реле', 8, 1990, 1)"}
        << items << "7/Реле/1985 8/Реле/1990";
    // Group 9999 arrives from the source, so 'А' has a group to go to, and 7 is local. 5000 is in
    // neither folder and NULL names no group, so 'Б' and 'В' are dropped.
    QTest::newRow("items of a group in neither folder are not added")
        << QStringList{"INSERT INTO groups VALUES (7, 'Реле', 1)"}
        << QStringList{"INSERT INTO groups VALUES (9999, 'Прочее', 0)",
                       "INSERT INTO main (nizd, kgr, year) VALUES ('А', 9999, 1), ('Б', 5000, 1), "
                       "('В', NULL, 1), ('Г', 7, 1)"}
        << items << "7/Г/1 9999/А/1";
    QTest::newRow("items of a local group 9999 are added")
        << QStringList{"INSERT INTO groups VALUES (9999, 'Прочее', 1)"}
        << QStringList{"INSERT INTO main (nizd, kgr, year) VALUES ('А', 9999, 1)"} << items
        << "9999/А/1";
    // Two values change on the way: otmet goes from 1 to 0 and kol from 5 to 0. kold stays 3, and
    // the unit code 2 and source code 4 are copied although neither folder has rows for them.
    QTest::newRow("a marked item arrives unmarked with quantity 0, its data copied")
        << QStringList{"INSERT INTO groups VALUES (7, 'Реле', 1)"}
        << QStringList{"INSERT INTO main (nizd, kgr, year, kpost, kei, kist, qty_zl, qty_ir, nv, "
                       "otmet, kol, kold, tu, tipk, ser, kop, date_enter) VALUES ('Плата', 7, "
                       "1991, 3, 2, 4, 0.125, 0.5, 80, 1, 5, 3, 'ТУ 1', 'DIP', 'К155', 12, "
                       "'2001-02-03')"}
        << "SELECT kei || '/' || kist || '/' || qty_zl || '/' || qty_ir || '/' || nv || '/' || "
           "otmet || '/' || kol || '/' || kold || '/' || tu || '/' || tipk || '/' || ser || '/' "
           "|| kop || '/' || date_enter FROM main"
        << "2/4/0.125/0.5/80/0/0/3/ТУ 1/DIP/К155/12/2001-02-03";
    // A NULL anywhere in a || chain makes the whole text NULL, and group_concat skips it. This
    // query therefore suits only kits whose key is filled in; the case with empty keys selects the
    // component names alone.
    const QString kits =
        "SELECT group_concat(nsb || '/' || yearsb || '/' || kpostsb || '/' || nizd, ' ') "
        "FROM (SELECT * FROM mainsub ORDER BY nsb, yearsb, kpostsb, nizd)";
    // The kit is taken as a whole: 'БЛОК', 1990, 1 is already there apart from letter case, so its
    // extra 'Конденсатор' is not merged into the local list.
    QTest::newRow("a kit present locally contributes no components")
        << QStringList{"INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd) VALUES ('Блок', 1990, 1, "
                       "'Резистор')"}
        << QStringList{"INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd) VALUES ('Блок', 1990, 1, "
                       "'Резистор'), ('БЛОК', 1990, 1, 'Конденсатор')"}
        << kits << "Блок/1990/1/Резистор";
    QTest::newRow("a kit is matched by its whole key and keeps it")
        << QStringList{"INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd) VALUES ('Блок', 1990, 1, "
                       "'Резистор')"}
        << QStringList{"INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd) VALUES ('Блок', 1991, 1, "
                       "'Диод'), ('Блок', 1990, 2, 'Транзистор')"}
        << kits << "Блок/1990/1/Резистор Блок/1990/2/Транзистор Блок/1991/1/Диод";
    // NULL, '' and 0 count as the same empty value, so 'Гайка' and 'Болт' belong to kits already
    // present. 'Узел' is new and must arrive: in SQL a NULL among the local keys can make a NOT IN
    // test unknown for each row, which would lose it.
    QTest::newRow("empty kit values compare equal and do not hide other kits")
        << QStringList{"INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd) VALUES (NULL, NULL, "
                       "NULL, 'Винт'), ('Плата', NULL, NULL, 'Шайба')"}
        << QStringList{"INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd) VALUES ('', 0, 0, "
                       "'Гайка'), ('Плата', 0, 0, 'Болт'), ('Узел', NULL, NULL, 'Штифт')"}
        << "SELECT group_concat(nizd, ' ') FROM (SELECT * FROM mainsub ORDER BY nizd)"
        << "Винт Шайба Штифт";
}

void TestImport::mergeRules() {
    QFETCH(QStringList, local);
    QFETCH(QStringList, source);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    Started s;
    // Both folders are filled before start(), while the program does not yet have the local one
    // open.
    s.local.exec(local);
    s.source.exec(source);
    s.start();
    s.importFrom(s.source.data());
    // The errors are compared first, so that a refused import shows its message instead of a
    // difference in rows further down.
    QCOMPARE(s.dialogs.texts("error"), QStringList());
    QCOMPARE(scalar(s.local.data(), check), expected);
    QVERIFY(!s.window->isVisible());
}

void TestImport::ownFolderAddsNothing() {
    Started s;
    demo::DemoOptions options;
    options.items = 400;
    demo::fillDemoCatalogue(s.local.data(), options);
    const QStringList before = catalogueRows(s.local.data());
    s.start();
    // Taken from the open table before the import and compared afterwards, since the import closes
    // and reopens the folder and the view must come back the same.
    const int shown = s.dm->tM.recordCount();
    s.importFrom(s.local.data());
    QCOMPARE(s.dialogs.texts("error"), QStringList());
    QCOMPARE(s.dialogs.texts("notice"), QStringList{kDone});
    QCOMPARE(catalogueRows(s.local.data()), before);
    // The rebuild and the reopening ran: the folder is open with the same view.
    QVERIFY(s.dm->tM.isOpen());
    QCOMPARE(s.dm->tM.recordCount(), shown);
    QVERIFY(!s.progress->isRunning());
    QCOMPARE(s.window->result(), int(QDialog::Accepted));
}

void TestImport::secondImportAddsNothing() {
    // Two sites sharing part of their catalogue: the import keeps every local row, and a second
    // import of the same folder finds nothing new.
    Started s;
    demo::DemoOptions options;
    options.items = 600;
    demo::fillDemoCatalogue(s.local.data(), options);
    // A changed seed makes the second catalogue differ from the first, and the size check further
    // down makes sure that something new really arrived.
    options.seed = 2;
    demo::fillDemoCatalogue(s.source.data(), options);
    const QStringList before = catalogueRows(s.local.data());
    s.start();
    s.importFrom(s.source.data());
    QCOMPARE(s.dialogs.texts("error"), QStringList());
    const QStringList after = catalogueRows(s.local.data());
    QVERIFY(after.size() > before.size());
    for (const QString& row : before) {
        QVERIFY2(after.contains(row), qPrintable(row));
    }
    // A successful import closes its window, so it is shown again before the second run.
    s.window->show();
    s.importFrom(s.source.data());
    QCOMPARE(catalogueRows(s.local.data()), after);
    QCOMPARE(s.dialogs.texts("notice").size(), 2);
}

void TestImport::leftOutRowsAreListed() {
    Started s;
    s.local.exec({"INSERT INTO groups VALUES (7, 'Реле', 1), (8, 'Разное', 1)",
                  "INSERT INTO edizm VALUES (1, 'шт', 'штука')",
                  "INSERT INTO main (nizd, kgr, year, kpost) VALUES ('Реле РЭС-9', 7, 1985, 1)"});
    // An item is identified by name, year and supplier without regard to its group. 'реле рэс-9',
    // 1985, 1 is thus taken by the local item of group 7, while the year 1986 and the empty year
    // make the other two new.
    s.source.exec({"INSERT INTO edizm VALUES (4, 'Шт', 'штуки')",
                   "INSERT INTO main (nizd, kgr, year, kpost) VALUES ('реле рэс-9', 8, 1985, 1), "
                   "('Реле РЭС-9', 8, 1986, 1), ('Диод', 8, NULL, NULL)"});
    // The report work tables are not needed in the source.
    QVERIFY(QFile::remove(s.source.file("Report1.DAT")));
    QVERIFY(QFile::remove(s.source.file("Report2.DAT")));
    s.start();
    s.importFrom(s.source.data());
    QCOMPARE(s.dialogs.texts("error"), QStringList());
    QCOMPARE(
        s.dialogs.texts("notice"),
        QStringList{kDone + "\n\nНе добавлено единиц измерения: 1 (такое краткое наименование уже "
                            "есть у другой единицы):\nШт (код 4)"
                            "\n\nНе добавлено изделий: 1 (изделие с тем же наименованием, годом и "
                            "поставщиком уже есть в другой группе):\n"
                            "реле рэс-9, 1985 г., поставщик 1, группа 8 (уже есть в группе 7)"});
    // ifnull replaces an empty year by a dash. Without it the text of 'Диод' would be NULL and the
    // row would vanish from the result instead of being checked.
    QCOMPARE(scalar(s.local.data(),
                    "SELECT group_concat(kgr || '/' || nizd || '/' || ifnull(year, '-'), ' ') "
                    "FROM (SELECT * FROM main ORDER BY kgr, nizd, year)"),
             QStringLiteral("7/Реле РЭС-9/1985 8/Диод/- 8/Реле РЭС-9/1986"));
}

void TestImport::leftOutListIsCutAndCanBeSaved() {
    // 60 items whose key is taken in another group, each name padded with soft hyphens: the
    // box lists 50 of them, each cut short; the saved list holds them all whole.
    Started s;
    // The recursive query numbers the names from 01 to 60, and replace turns a blob of 1000 zero
    // bytes into 1000 soft hyphens. The rows are in group 7, so the same keys offered in group 8
    // are all refused.
    s.local.exec({"INSERT INTO groups VALUES (7, 'Реле', 1), (8, 'Разное', 1)",
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                  "INSERT INTO main (nizd, kgr, year) SELECT printf('Реле %02d', i) || "
                  "replace(zeroblob(1000), x'00', char(173)), 7, 1 FROM n"});
    const QString padding(1000, QChar(0xAD));
    db::Connection loose;
    catalogue::openDataFolder(loose, s.source.data());
    for (int i = 1; i <= 60; ++i) {
        // The name is bound as a value here, which passes the soft hyphens through as they are.
        db::Statement insert = loose.prepare("INSERT INTO main (nizd, kgr, year) VALUES (?, 8, 1)");
        insert.bind(1, QStringLiteral("Реле %1").arg(i, 2, 10, QLatin1Char('0')) + padding);
        insert.run();
    }
    loose.close();
    // The list is saved in the fixture's root and not in its data folder, which the import has to
    // leave alone.
    const QString saved = QDir(s.source.root()).filePath("список.txt");
    s.start();
    // Answers are used up in the order the boxes appear: the folder chooser, the offer to save the
    // list, then the file name. A box added in between would take the wrong one.
    s.dialogs.answer(s.source.data());
    s.dialogs.answer(true);   // "Сохранить список…"
    s.dialogs.answer(saved);  // the file chosen
    child<QPushButton>(*s.window, "btnDir")->click();
    child<QPushButton>(*s.window, "btnStart")->click();
    QCOMPARE(s.dialogs.texts("error"), QStringList());
    QCOMPARE(s.dialogs.texts("choice"), QStringList{"Сохранить список…"});
    const QString notice = s.dialogs.texts("notice").value(0);
    const QStringList lines = notice.split('\n');
    // Uncut, the 73 hyphens left in each of 60 names would take six characters apiece once
    // escaped, 26280 in all, far above this limit.
    QVERIFY2(notice.size() < 10000, qPrintable(QString::number(notice.size())));
    // 60 rows are left out and 50 are listed, which leaves 10.
    QVERIFY(lines.contains("… и ещё 10"));
    const QString first = lines.at(3);
    QVERIFY2(first.startsWith("Реле 01\\u00AD\\u00AD") && first.contains("…, 1 г."),
             qPrintable(first));
    // Cut before 100 characters, never inside an escape.
    QVERIFY(first.indexOf("…") > 94 && first.indexOf("…") <= 100);
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString whole = QString::fromUtf8(file.readAll());
    // The file starts with the heading, without the completion text that opens the box.
    QVERIFY(whole.startsWith("Не добавлено изделий: 60"));
    // Each name whole, as the source holds it: cut to its 80 characters when it was written.
    QCOMPARE(whole.count(QString(73, QChar(0xAD)) + ", 1 г."), 60);
    QCOMPARE(s.dialogs.texts("save file"),
             QStringList{"Сохранить список||Текстовые файлы (*.txt)"});
}

void TestImport::invisibleCharactersAreShown_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "Реле РЭС-9"
                           << "Реле РЭС-9";
    QTest::newRow("soft hyphen") << "Ре\u00ADле"
                                 << "Ре\\u00ADле";
    // A tab is escaped too, although it is ordinary white space, because in a message it cannot be
    // told from blanks.
    QTest::newRow("control and tab") << "a\u0007b\tc"
                                     << "a\\u0007b\\u0009c";
    QTest::newRow("zero width and bidi") << "x\u200By\u202Ez"
                                         << "x\\u200By\\u202Ez";
    QTest::newRow("line separator") << "a\u2028b"
                                    << "a\\u2028b";
    QTest::newRow("no-break space") << "a\u00A0b"
                                    << "a\\u00A0b";
    QTest::newRow("plane 14 tag") << QString::fromUcs4(U"a\U000E0041") << "a\\U000E0041";
    QTest::newRow("emoji stays") << QString::fromUcs4(U"a\U0001F600")
                                 << QString::fromUcs4(U"a\U0001F600");
    QTest::newRow("cut") << QString(150, 'x') << QString(100, 'x') + "…";
    // The text has only 99 characters, but the limit applies to what is shown: 98 plus 6 for the
    // escape is 104, so the escape is dropped whole and the ellipsis marks the cut.
    QTest::newRow("escape not split") << QString(98, 'x') + "\u00AD" << QString(98, 'x') + "…";
}

void TestImport::invisibleCharactersAreShown() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(importing::visibleText(text, 100), shown);
}

void TestImport::stopChangesNothing() {
    // A stop pressed at any step of the import leaves the catalogue and its files as they were.
    for (const QString& at :
         {importing::ImportMerge::kReadCaption, importing::ImportMerge::kGroupsCaption,
          importing::ImportMerge::kItemsCaption}) {
        // Folders, data module and progress are new for each caption, so one stop cannot influence
        // the next.
        ScriptedDialogs dialogs;
        FixtureFolder local;
        FixtureFolder source;
        // The source offers a group, a supplier and 3000 items, so the merge has something to
        // write and a stop that came too late would show in the files.
        source.exec({"INSERT INTO groups VALUES (7, 'Реле', 0)",
                     "INSERT INTO post VALUES (3, 'Оптрон')",
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                     "3000) INSERT INTO main (nizd, kgr) SELECT 'Реле ' || i, 7 FROM n"});
        RecordingClient client;
        RecordingProgress progress;
        // The client is passed by reference and is declared first, so it outlives the data module.
        TDM dm(client);
        dm.OpenDataFolder(local.root());
        // The snapshot is taken after the folder was opened, so a change made by opening is not
        // blamed on the import.
        const QMap<QString, QByteArray> before = filesOf(local.data());
        // startsWith is needed because the texts sent to the client have a percentage after the
        // caption.
        client.onText = [&](const QString& text) {
            if (text.startsWith(at)) {
                dm.StopRequested = true;
            }
        };
        // Captions reach the progress object and percentages the client, so both get the same hook
        // and the stop is set by whichever text comes first.
        progress.onText = client.onText;
        importing::ImportCommand command(dm, progress, [&] { dm.OpenDataFolder(local.root()); });
        // Start returns false for a stopped import, yet the progress must still end and the folder
        // be open. A stop is the user's wish, so no box is shown at all.
        QVERIFY(!command.Start(source.data()));
        QVERIFY2(progress.log.first() == "start: Импорт данных 1", qPrintable(at));
        QCOMPARE(progress.log.last(), QStringLiteral("end"));
        QCOMPARE(dialogs.log(), QStringList());
        QVERIFY(dm.tM.isOpen());
        QCOMPARE(filesOf(local.data()), before);
    }
}

void TestImport::foreignSchemaCannotCallProgramFunctions() {
    // A source file whose trigger and view call the program's own functions: the import reads
    // its rows and nothing of its schema runs; opened directly, the view is refused.
    Started s;
    s.local.exec("INSERT INTO groups VALUES (7, 'Реле', 1)");
    s.source.exec("INSERT INTO main (nizd, kgr) VALUES ('Реле', 7)");
    {
        db::Connection foreign;
        // The block closes this connection before the source files are compared and imported, so
        // that no lock or unfinished write is left on them.
        foreign.openPrimary(s.source.file("Main.dat"));
        foreign.exec(
            "CREATE VIEW shout AS SELECT upper(nizd) AS n FROM main;"
            "CREATE TRIGGER on_read AFTER UPDATE ON main BEGIN SELECT lower(new.nizd); END;");
        // upper in the view and lower in the trigger are the names at stake. Creating the view and
        // trigger succeeds; it is running them that must be refused.
        QVERIFY_THROWS_EXCEPTION(db::DbError, foreign.scalar("SELECT n FROM shout"));
        QVERIFY_THROWS_EXCEPTION(db::DbError, foreign.exec("UPDATE main SET kgr = 7"));
        // The schema cannot be written around the program's checks either.
        QVERIFY_THROWS_EXCEPTION(db::DbError,
                                 foreign.exec("PRAGMA writable_schema = ON;"
                                              "UPDATE sqlite_schema SET sql = '' WHERE 0"));
    }
    // Taken with the view and the trigger in place, so the later comparison also shows that the
    // import did not strip them from the source.
    const QMap<QString, QByteArray> sourceFiles = filesOf(s.source.data());
    s.start();
    s.importFrom(s.source.data());
    QCOMPARE(s.dialogs.texts("error"), QStringList());
    QCOMPARE(scalar(s.local.data(), "SELECT group_concat(nizd) FROM main"), QStringLiteral("Реле"));
    QCOMPARE(filesOf(s.source.data()), sourceFiles);
}

void TestImport::stepsRunInOrderWithTheirCaptions() {
    ScriptedDialogs dialogs;
    FixtureFolder local;
    FixtureFolder source;
    source.exec({"INSERT INTO groups VALUES (7, 'Реле', 0)",
                 "INSERT INTO main (nizd, kgr) VALUES ('Реле', 7)"});
    RecordingClient client;
    RecordingProgress progress;
    TDM dm(client);
    dm.OpenDataFolder(local.root());
    // The callback writes "open" into the same log as the captions. That places the reopening
    // after the rebuild and before the end of the progress.
    importing::ImportCommand command(dm, progress, [&] {
        progress.log << QStringLiteral("open");
        dm.OpenDataFolder(local.root());
    });
    QVERIFY(command.Start(source.data()));
    // The whole log is compared, so a caption added, renamed or moved must be changed here as
    // well.
    QCOMPARE(progress.log,
             QStringList(
                 {"start: Импорт данных 1", "Чтение импортируемых данных ",
                  "Копирование справочника единиц измерения ",
                  "Копирование справочника предприятий ", "Копирование справочника источников ",
                  "Копирование справочника групп ", "Копирование справочника изделий ",
                  "Копирование справочника комплектующих ", "Оптимизация таблиц", "open", "end"}));
    // Each statement reports its percentage after its own caption.
    for (const QString& caption :
         {importing::ImportMerge::kUnitsCaption, importing::ImportMerge::kItemsCaption,
          importing::ImportMerge::kComponentsCaption}) {
        // The captions end in a blank, so the percentage is appended directly.
        QVERIFY2(client.queryTexts.contains(caption + "100%"), qPrintable(caption));
    }
    QCOMPARE(dialogs.texts("notice"), QStringList{kDone});
    QCOMPARE(scalar(local.data(), "SELECT count(*) FROM main"), QStringLiteral("1"));
}

void TestImport::folderNamesCannotAlterStatements_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("quotes") << "папка \"A\" и 'B'";
    // If the path were pasted between double quotes in a statement, its quote would end the name
    // and the rest would be read as SQL.
    QTest::newRow("statement text") << "x\" ; DROP TABLE main; --";
    QTest::newRow("spaces and Cyrillic") << "  Данные завода  ";
    QTest::newRow("newline") << "строка\nвторая";
    // In an SQLite URI a % starts an escape, # and ? end the path, and mode=rwc would be taken as
    // an option. The folder must still be found under its literal name.
    QTest::newRow("URI characters") << "50% #1 ?mode=rwc";
    // On Unix the backslash is an ordinary character in a file name and must not be turned into a
    // separator.
    QTest::newRow("backslash") << "a\\data";
}

void TestImport::folderNamesCannotAlterStatements() {
    QFETCH(QString, name);
    Started s;
    s.local.exec("INSERT INTO groups VALUES (7, 'Реле', 1)");
    const QString folder = QDir(s.source.root()).filePath(name);
    catalogue::createDataFolder(folder);
    db::Connection connection;
    catalogue::openDataFolder(connection, folder);
    connection.exec("INSERT INTO main (nizd, kgr, year) VALUES ('Реле', 7, 1985)");
    // Closed before the snapshot, so that the file contents are settled when they are read.
    connection.close();
    const QMap<QString, QByteArray> sourceFiles = filesOf(folder);
    s.start();
    s.importFrom(folder);
    QCOMPARE(s.dialogs.texts("error"), QStringList());
    // The label has to show the name with its quotes, blanks and line break unchanged.
    QCOMPARE(child<QLabel>(*s.window, "labDir")->text(), QDir::toNativeSeparators(folder));
    QCOMPARE(scalar(s.local.data(), "SELECT group_concat(nizd) FROM main"), QStringLiteral("Реле"));
    QCOMPARE(filesOf(folder), sourceFiles);
}

void TestImport::failureLeavesCatalogueUnchanged_data() {
    // The damage is a keyword that the test turns into a broken source. The message is a part that
    // the single error must contain, and an empty third column means that the fault is in the
    // folder and not in one file.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("named");  // the source file the message names
    QTest::newRow("missing folder") << "missing folder"
                                    << "Не найдена папка"
                                    << "";
    QTest::newRow("no tables") << "no tables"
                               << "не является папкой данных"
                               << "";
    QTest::newRow("missing table") << "missing table"
                                   << "нет таблиц каталога: Post.dat"
                                   << "";
    QTest::newRow("missing column") << "missing column"
                                    << "нет поля NPOST"
                                    << "Post.dat";
    QTest::newRow("foreign file") << "foreign file"
                                  << "нет таблицы main"
                                  << "Main.dat";
    QTest::newRow("not a table file") << "garbage"
                                      << "повреждён"
                                      << "Main.dat";
    QTest::newRow("empty file") << "empty file"
                                << "файл таблицы пуст"
                                << "Main.dat";
    QTest::newRow("truncated file") << "truncated"
                                    << "повреждён"
                                    << "Main.dat";
    // The message has to lead the user to the row: file, the key fields with their values, the
    // field at fault, its value and the permitted range. An empty key field is shown as "пусто".
    QTest::newRow("value out of range, named with its row and field")
        << "refused value"
        << "Main.dat: запись NIZD «Диод вне», YEAR 70000, KPOST пусто: поле YEAR: значение "
           "70000 вне допустимого диапазона (от 0 до 65535)"
        << "Main.dat";
    QTest::newRow("infinite mass") << "infinite mass"
                                   << "Main.dat: запись NIZD «Диод 7», YEAR 1990, KPOST пусто: "
                                      "поле QTY_ZL: масса inf г вне допустимых пределов (от 0 до "
                                      "1000000 г)"
                                   << "Main.dat";
    QTest::newRow("huge mass of a component")
        << "huge mass"
        << "MainSub.dat: запись NSB «Блок», YEARSB пусто, KPOSTSB пусто, NIZD "
           "«Винт», YEAR пусто, KPOST пусто: поле QTY_PD: масса 1e+308 г вне "
           "допустимых пределов (от 0 до 1000000 г)"
        << "MainSub.dat";
    QTest::newRow("negative mass") << "negative mass"
                                   << "поле QTY_IR: масса -0.5 г вне допустимых пределов"
                                   << "Main.dat";
    QTest::newRow("text in a mass") << "text mass"
                                    << "поле QTY_SR: значение неверного типа"
                                    << "Main.dat";
    QTest::newRow("key twice in the source")
        << "duplicate key"
        << "Post.dat: запись KPOST 3: ключ KPOST повторяется в таблице"
        << "Post.dat";
    // Keys equal only under the index's rules: letter case, an empty value against 0 or ''.
    QTest::newRow("item key twice, letter case aside")
        << "duplicate item key"
        << ": ключ NIZD, YEAR, KPOST повторяется в таблице"
        << "Main.dat";
    QTest::newRow("kit row twice, empty values aside")
        << "duplicate kit row"
        << ": ключ NSB, YEARSB, KPOSTSB, NIZD, YEAR, KPOST повторяется в таблице"
        << "MainSub.dat";
    QTest::newRow("FIFO in place of a table file") << "fifo"
                                                   << "Post.dat не является файлом таблицы"
                                                   << "Post.dat";
}

void TestImport::failureLeavesCatalogueUnchanged() {
    QFETCH(QString, damage);
    QFETCH(QString, message);
    QFETCH(QString, named);
    Started s;
    s.local.exec({"INSERT INTO groups VALUES (7, 'Реле', 1)",
                  "INSERT INTO edizm VALUES (1, 'шт', 'штука')",
                  "INSERT INTO main (nizd, kgr, year, kpost) VALUES ('Реле РЭС-9', 7, 1985, 1)"});
    // A source whose every table would add rows, and whose item table spans many pages.
    s.source.exec(
        {"INSERT INTO groups VALUES (8, 'Диоды', 0)", "INSERT INTO edizm VALUES (2, 'м', 'метр')",
         "INSERT INTO post VALUES (3, 'Оптрон')", "INSERT INTO sources VALUES (4, 'Паспорт')",
         "INSERT INTO mainsub (nsb, nizd) VALUES ('Блок', 'Винт')",
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
         "INSERT INTO main (nizd, kgr, year, tu) SELECT 'Диод ' || i, 8, 1990, "
         "printf('%.40d', i) FROM n"});
    QString path = s.source.data();
    const QString mainFile = s.source.file("Main.dat");
    if (damage == "missing folder") {
        path = QDir(s.source.root()).filePath("нет такой");
    } else if (damage == "no tables") {
        // The root is the folder above the data folder: it exists, but holds no table files
        // itself.
        path = s.source.root();
    } else if (damage == "missing table") {
        QVERIFY(QFile::remove(s.source.file("Post.dat")));
    } else if (damage == "missing column" || damage == "foreign file") {
        const QString file = s.source.file(damage == "foreign file" ? "Main.dat" : "Post.dat");
        QVERIFY(QFile::remove(file));
        // An empty file is put in place of the removed one. SQLite takes a file of length zero for
        // an empty database, so the foreign table can be created in it.
        QFile(file).open(QIODevice::WriteOnly);
        db::Connection foreign;
        foreign.openPrimary(file);
        foreign.exec(damage == "foreign file" ? "CREATE TABLE other (a INTEGER)"
                                              : "CREATE TABLE post (kpost INTEGER)");
    } else if (damage == "garbage") {
        QFile file(mainFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 8192 bytes without the SQLite header, so the file is long enough but is no database.
        file.write(QByteArray(8192, 'x'));
    } else if (damage == "empty file") {
        // SQLite would open this as a valid database without tables, so the import has to
        // recognise the length itself to give its own message.
        QVERIFY(QFile(mainFile).resize(0));
    } else if (damage == "truncated") {
        // The first two fifths remain, so the header is intact and the loss shows only when pages
        // further on are needed.
        QVERIFY(QFile(mainFile).resize(QFileInfo(mainFile).size() * 2 / 5));
    } else if (damage == "refused value") {
        s.source.exec({"PRAGMA ignore_check_constraints = 1",
                       "INSERT INTO main (nizd, kgr, year) VALUES ('Диод вне', 8, 70000)"});
    } else if (damage == "infinite mass") {
        // 1e999 is too large for a double, and SQLite stores it as infinity.
        s.source.exec({"PRAGMA ignore_check_constraints = 1",
                       "UPDATE main SET qty_zl = 1e999 WHERE nizd = 'Диод 7'"});
    } else if (damage == "huge mass") {
        s.source.exec({"PRAGMA ignore_check_constraints = 1", "UPDATE mainsub SET qty_pd = 1e308"});
    } else if (damage == "negative mass") {
        // The row is near the end of 3000, so the check cannot pass by looking at the first rows
        // alone.
        s.source.exec({"PRAGMA ignore_check_constraints = 1",
                       "UPDATE main SET qty_ir = -0.5 WHERE nizd = 'Диод 2999'"});
    } else if (damage == "text mass") {
        // A file written without the program's types: the column takes any value.
        db::Connection loose;
        loose.openPrimary(mainFile);
        // Defensive mode forbids changing sqlite_schema even with writable_schema on, so it is
        // switched off for this connection first.
        sqlite3_db_config(loose.handle(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
        loose.exec("PRAGMA writable_schema = ON");
        // Without STRICT the column's declared type no longer refuses text, and 'много' can be
        // stored in a mass field.
        loose.exec(
            "UPDATE sqlite_schema SET sql = replace(sql, ') STRICT', ')') WHERE name = "
            "'main'");
        // The changed definition counts once the file is opened anew, so the connection is closed
        // before the next statements.
        loose.close();
        s.source.exec({"PRAGMA ignore_check_constraints = 1",
                       "UPDATE main SET qty_sr = 'много' WHERE nizd = 'Диод 5'"});
    } else if (damage == "duplicate key") {
        db::Connection loose;
        loose.openPrimary(s.source.file("Post.dat"));
        // The indexes would refuse a second supplier 3. They are dropped for the insert and put
        // back under the same names without UNIQUE, so the file looks complete and only the rows
        // are wrong.
        loose.exec("DROP INDEX post_pk; DROP INDEX post_code_post; DROP INDEX post_primarykey");
        loose.exec("INSERT INTO post VALUES (3, 'Оптрон-2')");
        loose.exec(
            "CREATE INDEX post_pk ON post (kpost); CREATE INDEX post_code_post ON post "
            "(kpost); CREATE INDEX post_primarykey ON post (kpost)");
    } else if (damage == "duplicate item key") {
        db::Connection loose;
        loose.openPrimary(mainFile);
        loose.exec("DROP INDEX main_pk");
        // Differs from 'Диод 1500' of 1990 in letter case alone. The plain index created next
        // accepts both rows, so the import has to find the clash itself.
        loose.exec("INSERT INTO main (nizd, kgr, year) VALUES ('ДИОД 1500', 8, 1990)");
        loose.exec("CREATE INDEX main_pk ON main (nizd)");
    } else if (damage == "duplicate kit row") {
        db::Connection loose;
        loose.openPrimary(s.source.file("MainSub.dat"));
        loose.exec("DROP INDEX mainsub_pk");
        // The row already there is 'Блок', 'Винт' with its other key fields NULL. This one has 0
        // in three of them and other letter case, and must count as the same key.
        loose.exec(
            "INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd, year) VALUES ('блок', 0, 0, "
            "'ВИНТ', 0)");
        loose.exec("CREATE INDEX mainsub_pk ON mainsub (nsb)");
    } else if (damage == "fifo") {
        QVERIFY(QFile::remove(s.source.file("Post.dat")));
        // Opening a FIFO for reading waits until someone writes to it, so the import must look at
        // the kind of file before opening it; otherwise this case would hang.
        QCOMPARE(mkfifo(QFile::encodeName(s.source.file("Post.dat")).constData(), 0600), 0);
    }
    // Both snapshots are taken after the damage and before the start. For the missing folder the
    // source map is empty before and after.
    const QMap<QString, QByteArray> localFiles = filesOf(s.local.data());
    const QMap<QString, QByteArray> sourceFiles = filesOf(path);
    s.start();
    const int shown = s.dm->tM.recordCount();
    s.importFrom(path);
    const QStringList errors = s.dialogs.texts("error");
    // One failure must give one box, without a second error from the clean-up after it.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(importing::ImportCommand::kNotImportedText) &&
                 errors.first().contains(message),
             qPrintable(errors.first()));
    if (!named.isEmpty()) {
        const QString file = QDir::toNativeSeparators(s.source.file(named));
        QVERIFY2(errors.first().contains(file), qPrintable(errors.first()));
    }
    QCOMPARE(s.dialogs.texts("notice"), QStringList());
    QVERIFY(!s.progress->isRunning());
    // The window stays open after a failure, unlike after a success, so that another folder can be
    // chosen at once.
    QVERIFY(s.window->isVisible());
    // The folder must be open again with the earlier number of rows, and the files below must
    // match byte for byte.
    QVERIFY(s.dm->db1.isOpen() && s.dm->tM.isOpen());
    QCOMPARE(s.dm->tM.recordCount(), shown);
    QCOMPARE(filesOf(s.local.data()), localFiles);
    QCOMPARE(filesOf(path), sourceFiles);
    // Nothing of the refused source stays open or attached: a sound folder imports next.
    FixtureFolder sound;
    sound.exec({"INSERT INTO groups VALUES (7, 'Реле', 1)",
                "INSERT INTO main (nizd, kgr) VALUES ('Реле РЭС-10', 7)"});
    // The same window and program are used again. The counts that follow cover both imports, so
    // one error and one notice mean that the second went through.
    s.importFrom(sound.data());
    QCOMPARE(s.dialogs.texts("error").size(), 1);
    QCOMPARE(s.dialogs.texts("notice").size(), 1);
    QCOMPARE(scalar(s.local.data(), "SELECT count(*) FROM main WHERE nizd = 'Реле РЭС-10'"),
             QStringLiteral("1"));
}

void TestImport::failureDuringRebuildReopensTheFolder() {
    // The merge has been committed when a file cannot be rebuilt: the folder opens again and
    // the failure is shown after the progress display has ended.
    ScriptedDialogs dialogs;
    FixtureFolder local;
    FixtureFolder source;
    // Each statement puts a new row into a different table, so three files are written and have to
    // be rebuilt.
    source.exec({"INSERT INTO post VALUES (3, 'Оптрон')",
                 "INSERT INTO edizm VALUES (2, 'м', 'метр')",
                 "INSERT INTO groups VALUES (8, 'Диоды', 0)"});
    RecordingClient client;
    RecordingProgress progress;
    progress.failAt = importing::ImportCommand::kOptimizeText;
    // Failing on the last of the three files means that two have been rebuilt already when the
    // error comes.
    progress.failAfter = 3;  // on the third of the three files written
    TDM dm(client);
    dm.OpenDataFolder(local.root());
    int reopened = 0;
    importing::ImportCommand command(dm, progress, [&] {
        ++reopened;
        dm.OpenDataFolder(local.root());
    });
    // The rows are in: the completion is shown, and says that only the rebuild failed.
    QVERIFY(command.Start(source.data()));
    // The folder is opened once: the failure must neither skip the reopening nor cause a second
    // one.
    QCOMPARE(reopened, 1);
    QVERIFY(dm.db1.isOpen() && dm.tM.isOpen() && dm.tPost.isOpen());
    QCOMPARE(progress.log.last(), QStringLiteral("end"));
    QCOMPARE(dialogs.texts("error"), QStringList());
    // The reason given by the failed rebuild is the last line of the completion notice, and no
    // separate error box is shown.
    QCOMPARE(dialogs.texts("notice"),
             QStringList{kDone + "\n\n" + importing::ImportCommand::kNotCompactedText +
                         "Сбой для проверки"});
    QCOMPARE(dm.tPost.recordCount(), 1);
}

void TestImport::rebuildLeavesUnchangedFilesAlone() {
    // Only the files the merge wrote are rebuilt; the others keep every byte.
    ScriptedDialogs dialogs;
    FixtureFolder local;
    FixtureFolder source;
    local.exec({"INSERT INTO groups VALUES (7, 'Реле', 1)",
                "INSERT INTO main (nizd, kgr) VALUES ('Реле', 7)"});
    // Group 7 and 'Реле' are already present, and the differing sel of the group is not taken
    // over. 'Диод' is the one new row, so Main.dat is the one file written.
    source.exec({"INSERT INTO groups VALUES (7, 'Реле', 0)",
                 "INSERT INTO main (nizd, kgr) VALUES ('Реле', 7), ('Диод', 7)"});
    RecordingClient client;
    RecordingProgress progress;
    TDM dm(client);
    dm.OpenDataFolder(local.root());
    const QMap<QString, QByteArray> before = filesOf(local.data());
    importing::ImportCommand command(dm, progress, [&] { dm.OpenDataFolder(local.root()); });
    QVERIFY(command.Start(source.data()));
    QCOMPARE(dialogs.texts("error"), QStringList());
    const QMap<QString, QByteArray> after = filesOf(local.data());
    // The names are compared with their letter case exactly as the files are called. A misspelt
    // one would be missing from both maps and compare equal.
    for (const char* file : {"GROUPS.DAT", "Post.dat", "Edizm.dat", "sources.DAT", "MainSub.dat"}) {
        QVERIFY2(after.value(file) == before.value(file), qPrintable(file));
    }
    // The opposite check: without it the loop above would also pass if nothing had been imported.
    QVERIFY(after.value("Main.dat") != before.value("Main.dat"));
    QCOMPARE(scalar(local.data(),
                    "SELECT group_concat(nizd, ' ') FROM (SELECT nizd FROM main "
                    "ORDER BY nizd)"),
             QStringLiteral("Диод Реле"));
}

void TestImport::closedFolderOpensBeforeTheMerge() {
    // A failed reopening leaves the data folder closed; the next import opens it first.
    ScriptedDialogs dialogs;
    FixtureFolder local;
    FixtureFolder source;
    source.exec("INSERT INTO post VALUES (3, 'Оптрон')");
    RecordingClient client;
    RecordingProgress progress;
    TDM dm(client);
    dm.OpenDataFolder(local.root());
    // CloseAll puts the data module in the state that a failed reopening would leave behind.
    dm.CloseAll();
    importing::ImportCommand command(dm, progress, [&] { dm.OpenDataFolder(local.root()); });
    // Start has to open the folder through the callback before it can merge, and the callback
    // serves again for the reopening at the end.
    QVERIFY(command.Start(source.data()));
    QCOMPARE(dialogs.texts("error"), QStringList());
    QVERIFY(dm.tPost.isOpen());
    QCOMPARE(dm.tPost.recordCount(), 1);
}

void TestImport::rebuildKeepsRowsAndCallsBack() {
    // The rebuild of a file is one long statement: it calls back so that the progress window
    // can repaint, and the file keeps its rows in a smaller size.
    FixtureFolder folder;
    // The pattern 'Диод 1%' matches 1, 10 to 19, 100 to 199 and 1000 to 1999, so 1111 of 3000 rows
    // are deleted. The space they took stays in the file until it is rebuilt.
    folder.exec(
        {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
         "INSERT INTO main (nizd, kgr, year) SELECT 'Диод ' || i, 8, 1990 FROM n",
         "DELETE FROM main WHERE year = 1990 AND nizd LIKE 'Диод 1%'"});
    const QStringList rows = catalogueRows(folder.data());
    // QFileInfo keeps the size it has read, so a new object is built for the comparison after the
    // rebuild.
    const qint64 sizeBefore = QFileInfo(folder.file("Main.dat")).size();
    db::TableFile file;
    file.setFileName(folder.file("Main.dat"));
    int calls = 0;
    file.optimize([&calls] { ++calls; });
    // The number of calls depends on how much work the statement does, so the test asks only that
    // there was one.
    QVERIFY(calls > 0);
    QVERIFY(QFileInfo(folder.file("Main.dat")).size() < sizeBefore);
    QCOMPARE(catalogueRows(folder.data()), rows);
}

void TestImport::windowLayoutAndMenuEntry() {
    Started s;
    s.start();
    TFormImport& w = *s.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Импорт данных"));
    QLabel* labDir = child<QLabel>(w, "labDir");
    QCOMPARE(labDir->text(), QStringLiteral("Выберите путь к импортируемым данным"));
    QVERIFY(labDir->wordWrap());
    QCOMPARE(labDir->alignment(), Qt::AlignCenter);
    QVERIFY(labDir->frameShape() != QFrame::NoFrame);
    QCOMPARE(child<QPushButton>(w, "btnDir")->text(), QStringLiteral("..."));
    // The layout is checked by relations, the button right of the label and the button bar below
    // it, so that fonts and styles may change the sizes.
    QVERIFY(child<QPushButton>(w, "btnDir")->geometry().left() > labDir->geometry().right());
    QCOMPARE(child<QPushButton>(w, "btnStart")->text(), QStringLiteral("Старт"));
    QCOMPARE(child<QPushButton>(w, "btnCancel")->text(), QStringLiteral("Отмена"));
    QVERIFY(!child<QPushButton>(w, "btnHelp")->isEnabled());
    QVERIFY(child<QDialogButtonBox>(w, "buttonBar")->geometry().top() >
            labDir->geometry().bottom());

    // "Файл": "Панели", separator, "Импорт данных", "Импорт из таблиц (CSV, XLSX)…",
    // "Экспорт каталога…", separator, "Сбросить настройки", separator, "Выход".
    TFormMain& main = *s.program->formMain();
    const QList<QAction*> file = main.menuBar()->actions().at(0)->menu()->actions();
    // The count includes the three separators. Together with the fixed positions below it fails
    // when an entry is added or moved.
    QCOMPARE(file.size(), 9);
    QVERIFY(file.at(1)->isSeparator() && file.at(5)->isSeparator() && file.at(7)->isSeparator());
    QCOMPARE(file.at(3), child<QAction>(main, "ASheetImport"));
    QCOMPARE(file.at(3)->text(), QStringLiteral("Импорт из таблиц (CSV, XLSX)…"));
    QCOMPARE(file.at(4), child<QAction>(main, "AExportCatalogue"));
    QCOMPARE(file.at(6), child<QAction>(main, "menuResetSettings"));
    QCOMPARE(file.at(6)->text(), QStringLiteral("Сбросить настройки"));
    QAction* AImport = child<QAction>(main, "AImport");
    QCOMPARE(file.at(2), AImport);
    QCOMPARE(AImport->text(), QStringLiteral("Импорт данных"));
    QVERIFY(!AImport->icon().isNull());
    QCOMPARE(file.at(8), child<QAction>(main, "AClose"));
    // The menu entry opens the window modally, so its result is queued before trigger(); the log
    // then shows that one modal window was opened and no box besides.
    s.dialogs.answer(int(QDialog::Rejected));
    AImport->trigger();
    QCOMPARE(s.dialogs.log(), QStringList{"modal"});
}

void TestImport::folderChooserKeepsItsFolder() {
    Started s;
    s.start();
    TFormImport& w = *s.window;
    // An empty answer is what a cancelled chooser returns. Here nothing was chosen before, so the
    // label must keep its prompt.
    s.dialogs.answer(QString());  // cancelled
    child<QPushButton>(w, "btnDir")->click();
    QLabel* labDir = child<QLabel>(w, "labDir");
    QCOMPARE(labDir->text(), TFormImport::kNoPathText);
    s.dialogs.answer(s.source.data());
    child<QPushButton>(w, "btnDir")->click();
    QCOMPARE(labDir->text(), QDir::toNativeSeparators(s.source.data()));
    // Cancelled once more, now with a folder already chosen: that choice must survive.
    s.dialogs.answer(QString());
    child<QPushButton>(w, "btnDir")->click();
    QCOMPARE(w.chosenFolder(), s.source.data());
    QCOMPARE(labDir->text(), QDir::toNativeSeparators(s.source.data()));
    // The part after the bar is the folder the chooser opens at. It is empty for the first two
    // calls, as the first was cancelled, and the third starts from the folder chosen in the
    // second.
    QCOMPARE(s.dialogs.texts("folder"), QStringList({"Выберите папку|", "Выберите папку|",
                                                     "Выберите папку|" + s.source.data()}));
}

void TestImport::startWithoutFolderKeepsWindowOpen() {
    Started s;
    s.start();
    const QMap<QString, QByteArray> localFiles = filesOf(s.local.data());
    child<QPushButton>(*s.window, "btnStart")->click();
    // The whole log is compared, so the missing folder is reported once and neither a chooser nor
    // a completion notice appears.
    QCOMPARE(s.dialogs.log(), QStringList{"error: Не выбран путь к импортируемым данным"});
    QVERIFY(s.window->isVisible());
    QVERIFY(!s.progress->isRunning());
    QCOMPARE(filesOf(s.local.data()), localFiles);
}

void TestImport::cancelClosesWithoutChange() {
    Started s;
    s.source.exec("INSERT INTO post VALUES (3, 'Оптрон')");
    s.start();
    s.dialogs.answer(s.source.data());
    child<QPushButton>(*s.window, "btnDir")->click();
    child<QPushButton>(*s.window, "btnCancel")->click();
    QVERIFY(!s.window->isVisible());
    QCOMPARE(s.window->result(), int(QDialog::Rejected));
    // The source has one supplier ready to be imported, so a 0 here shows that choosing a folder
    // alone starts nothing.
    QCOMPARE(scalar(s.local.data(), "SELECT count(*) FROM post"), QStringLiteral("0"));
    QCOMPARE(s.dialogs.texts("notice"), QStringList());
}

void TestImport::qtFolderChooserLeavesCurrentFolder() {
    FixtureFolder folder;
    const QString before = QDir::currentPath();
    QtDialogs dialogs;
    QStringList labels;
    // chooseFolder blocks in its own event loop, so the steps are queued beforehand. A timer of 0
    // fires once that loop runs and the chooser is the active modal window.
    QTimer::singleShot(0, [&] {
        // The cast gives null for a window that is not Qt's own file dialog.
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(chooser);
        labels << chooser->windowTitle() << chooser->labelText(QFileDialog::FileName)
               << chooser->labelText(QFileDialog::LookIn) << chooser->labelText(QFileDialog::Accept)
               << chooser->labelText(QFileDialog::Reject);
        chooser->setDirectory(folder.root());
        chooser->selectFile(folder.data());
        // accept is protected in QFileDialog and cannot be called from here, but as a slot it can
        // be invoked by name.
        QMetaObject::invokeMethod(chooser, "accept");
    });
    const QString chosen = dialogs.chooseFolder(FolderChooser::kTitle, folder.root());
    // The labels are compared after the chooser has closed, since a failed check inside the lambda
    // would leave only the lambda.
    QCOMPARE(labels, QStringList({"Выберите папку", "Имя папки:", "Папка:", "ОК", "Отмена"}));
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which would give two spellings of one place.
    QCOMPARE(QFileInfo(chosen).canonicalFilePath(), QFileInfo(folder.data()).canonicalFilePath());
    QCOMPARE(QDir::currentPath(), before);
}

QTEST_MAIN(TestImport)
#include "tst_import.moc"
