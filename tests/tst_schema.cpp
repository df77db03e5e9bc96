// Tests of the catalogue schema: the eight table files, their fields, sizes, ranges and keys,
// and the opening and checking of a data folder, sound or broken.

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QtTest/QTest>
#include <limits>

#include "catalogue/Schema.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/RussianCollation.h"
#include "db/TableDef.h"
#include "support/FixtureFolder.h"

using db::Access;
using db::AppError;
using db::Connection;
using db::DbError;

namespace {

// Spellings matter here: tableOfFile() compares them exactly, and createsTheEightFiles() compares
// them with the real directory listing, so "main.dat" would not stand for "Main.dat".
const QStringList kFileNames{"GROUPS.DAT", "Main.dat",    "MainSub.dat", "Post.dat",
                             "Edizm.dat",  "sources.DAT", "Report1.DAT", "Report2.DAT"};

// Every entry of a folder with its bytes, to see that nothing was created or written.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    // A QMap is ordered by key, so two snapshots compare equal whatever order the directory was
    // listed in.
    QMap<QString, QByteArray> entries;
    const QDir dir(folder);
    // Hidden entries are listed too, so a stray file left beside the tables shows up as a
    // difference between two snapshots.
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // A directory is recorded by its name and a fixed marker, without descending into it; a
        // file that cannot be opened gets the same marker.
        QFile file(info.filePath());
        entries.insert(info.fileName(), info.isFile() && file.open(QIODevice::ReadOnly)
                                            ? file.readAll()
                                            : QByteArray("<not a file>"));
    }
    return entries;
}

// Finds a table definition by its exact file name. An unknown name throws rather than returning
// some default, so a misspelt data row cannot quietly test another table.
const db::TableDef& tableOfFile(const QString& fileName) {
    for (const db::TableDef& table : catalogue::allTables()) {
        if (table.fileName == fileName) {
            return table;
        }
    }
    throw AppError(QStringLiteral("no table ") + fileName);
}

// Values for the required fields of a table, so that a row can be written at all.
QMap<QString, QString> requiredValues(const QString& table) {
    // Keyed by table name, not file name. The values are SQL literals pasted into the statement as
    // they stand, so text carries its own quotes. A new required field has to be added here too,
    // or insertRow() will be refused for that table whatever column is being tested.
    static const QMap<QString, QMap<QString, QString>> values{
        {"groups", {{"kgr", "1"}}},
        {"main", {{"nizd", "'изделие'"}}},
        {"post", {{"kpost", "1"}}},
        {"edizm", {{"kei", "1"}}},
        {"sources", {{"kist", "1"}, {"nist", "'источник'"}}},
        {"report2", {{"id", "1"}}},
    };
    // A table without an entry, such as mainsub or report1, has no required fields and gets an
    // empty map.
    return values.value(table);
}

// Inserts one row: the required fields plus `column` = `literal`.
void insertRow(Connection& c, const QString& table, const QString& column, const QString& literal) {
    QMap<QString, QString> values = requiredValues(table);
    // Replaces the default when the tested column is itself required, so no column is named twice.
    // For sources, nist and NULL the statement becomes INSERT INTO sources (kist, nist) VALUES (1,
    // NULL).
    values.insert(column, literal);
    // keys() and values() of one map come in the same order, which keeps each value under its
    // column. The three texts go through a single arg() call, so a percent sign inside a literal
    // is not taken for a placeholder.
    c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
               .arg(table, values.keys().join(QStringLiteral(", ")),
                    values.values().join(QStringLiteral(", "))));
}

// Replaces the whole content of a file. By default a failed QVERIFY or QCOMPARE in a helper like
// this marks the test as failed but returns only from the helper, so the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A table file made with plain SQLite from the given statements.
void writeDatabase(const QString& path, const QStringList& statements) {
    // An existing file is removed first; otherwise the statements would run against the old
    // database and a CREATE TABLE could meet a table that is already there.
    QFile::remove(path);
    sqlite3* handle = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &handle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
             SQLITE_OK);
    // SQLite keeps collations and functions per connection, so this handle needs its own
    // registration, and before the first statement that relies on it.
    db::registerRussianText(handle);
    for (const QString& sql : statements) {
        QCOMPARE(sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, nullptr),
                 SQLITE_OK);
    }
    sqlite3_close(handle);
}

// Ways to break one table file of a sound folder.
void breakFile(FixtureFolder& folder, const QString& kind, const QString& fileName) {
    // Damages exactly one file and leaves the other seven alone, so that the tests can demand an
    // error naming this file. The file must exist when this is called, since some kinds start from
    // its present content.
    const QString path = folder.file(fileName);
    const db::TableDef& table = tableOfFile(fileName);
    if (kind == QLatin1String("missing")) {
        QVERIFY(QFile::remove(path));
    } else if (kind == QLatin1String("empty")) {
        // SQLite accepts a zero-length file as a valid empty database, so opening alone does not
        // reveal this damage; the missing table has to be noticed.
        writeFile(path, QByteArray());
    } else if (kind == QLatin1String("text")) {
        // One repeat is 43 bytes in UTF-8, so the file is 12900 bytes long: not empty and not
        // tiny, but without the header of an SQLite database.
        writeFile(path, QByteArray("Наименование;Код\nРеле;7\n").repeated(300));
    } else if (kind == QLatin1String("other table")) {
        // A perfectly valid database that lacks the expected table, so only a look at its schema
        // can tell that it is wrong.
        writeDatabase(path, {QStringLiteral("CREATE TABLE other (a INTEGER)")});
    } else if (kind == QLatin1String("missing column")) {
        // Works on a copy of the definition, so the shared one stays whole. Only the last field is
        // dropped: Main.dat loses date_enter and keeps everything before it, including its key
        // columns.
        db::TableDef shorter = table;
        shorter.fields.removeLast();
        writeDatabase(path, db::createStatements(shorter));
    } else if (kind == QLatin1String("truncated")) {
        // The table is first filled so that the cut removes pages in use. The first field gets a
        // different value in every row, because the table's key would refuse repeated ones:
        // 'изделие 1', 'изделие 2' and so on for text, or plain 1, 2, 3 for a number.
        const db::FieldDef& key = table.fields.first();
        QStringList columns{key.column()};
        QString values = key.type == db::FieldType::Text ? QStringLiteral("'изделие ' || i")
                                                         : QStringLiteral("i");
        // The first field is already in the list, so the loop starts from the second. Other
        // required fields need some value or the insert fails; optional ones stay empty. Column
        // names and values are appended together to keep the two lists in step.
        for (const db::FieldDef& f : table.fields.mid(1)) {
            if (f.required) {
                columns << f.column();
                values +=
                    f.type == db::FieldType::Text ? QStringLiteral(", 'x'") : QStringLiteral(", i");
            }
        }
        // The recursion adds i + 1 while i is below 10000, which gives the numbers 1 to 10000. For
        // GROUPS.DAT the rest reads INSERT INTO groups (kgr) SELECT i FROM n, and these codes stay
        // inside the 0 to 65535 range of kgr.
        folder.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                                   "n WHERE i < 10000) INSERT INTO %1 (%2) SELECT %3 FROM n")
                        .arg(table.tableName, columns.join(QStringLiteral(", ")), values));
        QFile file(path);
        // Makes sure that the rows really reached the file and that it is large enough for half of
        // it to be a real loss.
        QVERIFY(file.size() > 8 * 4096);
        // Halves the size and rounds it down to a multiple of 4096: 100000 bytes would become
        // 50000 and then 12 * 4096 = 49152. The beginning of the file, with the SQLite header,
        // survives, so it still looks like a database at first sight.
        QVERIFY(file.resize(file.size() / 2 / 4096 * 4096));
    } else {
        // A misspelt kind fails here instead of leaving the folder sound and confusing the test
        // that expects an error.
        QFAIL(qPrintable(QStringLiteral("unknown breakage ") + kind));
    }
}

// Shared by openBrokenFolder and checkBrokenFolder, so both face the same 18 cases: each of the
// eight files missing, and five other kinds of damage on two files each.
void addBrokenFolders() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fileName");
    for (const QString& fileName : kFileNames) {
        QTest::newRow(qPrintable(QStringLiteral("missing ") + fileName)) << "missing" << fileName;
    }
    const QList<QPair<const char*, const char*>> cases{
        {"empty", "Main.dat"},          {"empty", "Post.dat"},
        {"text", "Main.dat"},           {"text", "Edizm.dat"},
        {"other table", "Main.dat"},    {"other table", "sources.DAT"},
        {"missing column", "Main.dat"}, {"missing column", "MainSub.dat"},
        {"truncated", "Main.dat"},      {"truncated", "GROUPS.DAT"},
    };
    // The row name joins kind and file, as in "truncated Main.dat", which keeps the names unique.
    // The plain C strings are stored as QString because the columns were declared so.
    for (const auto& [kind, fileName] : cases) {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(kind, fileName))) << kind << fileName;
    }
}

// Builds one line such as "kgr INTEGER NOT NULL" or "ngr TEXT RUSSIAN_CI". The order of type, NOT
// NULL and collation has to match the expected lists in fieldsAndTypes_data(). The declared type
// comes from the caller, the other two parts from SQLite's column metadata.
QString columnDescription(sqlite3* handle, const QString& schema, const QString& table,
                          const QString& column, const QString& declaredType) {
    const char* collation = nullptr;
    int notNull = 0;
    // The null pointers stand for details not asked for: declared type, primary key and
    // autoincrement. The collation name belongs to SQLite, so it is only read here and copied into
    // the result.
    sqlite3_table_column_metadata(handle, schema.toUtf8().constData(), table.toUtf8().constData(),
                                  column.toUtf8().constData(), nullptr, &collation, &notNull,
                                  nullptr, nullptr);
    QString text = column + QLatin1Char(' ') + declaredType;
    if (notNull) {
        text += QStringLiteral(" NOT NULL");
    }
    // BINARY is SQLite's default collation, so leaving it out keeps the expected lists down to the
    // columns that differ from it.
    if (collation && QByteArray(collation) != "BINARY") {
        text += QLatin1Char(' ') + QString::fromUtf8(collation);
    }
    return text;
}

}  // namespace

// QtTest runs the private slots in the order of declaration, and a slot ending in _data supplies
// the rows for the slot of the same name, which then runs once per row. Each test run builds its
// own FixtureFolder, so rows written or files broken in one run do not reach the next.
class TestSchema : public QObject {
    Q_OBJECT

private slots:
    // Masses have to lie from zero up to, but not including, 1000000, while report sums only have
    // to be finite. The rows probe both sides of these limits.
    void massesAndSumsRefuseNonFiniteValues_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("refused");
        QTest::newRow("mass 0.5") << "INSERT INTO main (nizd, qty_zl) VALUES ('a', 0.5)" << false;
        QTest::newRow("mass just below the limit")
            << "INSERT INTO main (nizd, qty_zl) VALUES ('a', 999999.99)" << false;
        // 1e999 is beyond the range of a double, so SQLite reads the literal as infinity.
        QTest::newRow("mass infinite")
            << "INSERT INTO main (nizd, qty_zl) VALUES ('a', 1e999)" << true;
        // 1e308 still fits in a double, so this row is refused for its size and not for being
        // infinite.
        QTest::newRow("mass 1e308")
            << "INSERT INTO main (nizd, qty_ir) VALUES ('a', 1e308)" << true;
        QTest::newRow("mass negative")
            << "INSERT INTO main (nizd, qty_pd) VALUES ('a', -1)" << true;
        // The limit itself is already refused, while 999999.99 above is accepted.
        QTest::newRow("component mass at the limit")
            << "INSERT INTO mainsub (nsb, qty_sr) VALUES ('a', 1000000)" << true;
        // The same number that is refused as a mass is accepted as a sum, because sums have no
        // upper limit short of infinity.
        QTest::newRow("report sum 1e308")
            << "INSERT INTO report2 (id, sum_zl) VALUES (1, 1e308)" << false;
        QTest::newRow("report sum infinite")
            << "INSERT INTO report2 (id, sum_pd) VALUES (1, -1e999)" << true;
    }

    void massesAndSumsRefuseNonFiniteValues() {
        QFETCH(QString, sql);
        QFETCH(bool, refused);
        FixtureFolder folder;
        db::Connection connection;
        catalogue::openDataFolder(connection, folder.data());
        bool failed = false;
        try {
            connection.exec(sql);
        } catch (const db::DbError& failure) {
            failed = true;
            // The wording is checked as well, so that a mistake in the statement or some other
            // refusal does not pass for the range check.
            QVERIFY2(failure.message().contains("значение вне допустимого диапазона"),
                     qPrintable(failure.message()));
        }
        QCOMPARE(failed, refused);
    }

    void folderMadeBeforeTheFloatChecksOpens() {
        // Files without the checks may hold infinite masses: they open and pass the checks of
        // the data tool; only new values are refused, by the program's own writers.
        FixtureFolder folder;
        // The checks have to go before the insert below, since they would refuse the infinite
        // mass.
        dropFloatChecks(folder.file("Main.dat"));
        folder.exec("INSERT INTO main (nizd, qty_zl, qty_pl) VALUES ('Плата', 1e999, 1e308)");
        db::Connection connection;
        catalogue::openDataFolder(connection, folder.data());
        // The infinite value has to come back as it was stored, neither cleared nor clipped by
        // opening the folder.
        QCOMPARE(connection.scalar("SELECT qty_zl FROM main").toDouble(),
                 std::numeric_limits<double>::infinity());
        // An empty list means that no problem was found.
        QCOMPARE(catalogue::checkDataFolder(folder.data()), QStringList());
    }

    void createsTheEightFiles() {
        FixtureFolder folder;
        QStringList expected = kFileNames;
        // The listing below is sorted by name with case taken into account, so the expected names
        // are put in the same order, with "sources.DAT" last.
        expected.sort();
        // The whole listing is compared, so any extra file fails the test. The journal that
        // openSoundFolder() expects does not appear here, as the folder has not been opened yet.
        QCOMPARE(QDir(folder.data())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 expected);
        // A folder that already holds the files is refused and left as it is.
        const auto before = snapshot(folder.data());
        QVERIFY_THROWS_EXCEPTION(AppError, catalogue::createDataFolder(folder.data()));
        QCOMPARE(snapshot(folder.data()), before);
    }

    // Each expected list gives the columns in their declared order, and the comparison is
    // sensitive to that order as well as to type, NOT NULL and collation.
    void fieldsAndTypes_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("columns");
        // Main.dat and MainSub.dat have the same seven mass columns in the same order, so they are
        // written once and spliced into both lists.
        const QString masses[] = {"qty_zl", "qty_sr", "qty_pl", "qty_pd",
                                  "qty_ry", "qty_ro", "qty_ir"};
        QStringList massColumns;
        for (const QString& m : masses) {
            massColumns << m + QStringLiteral(" REAL");
        }
        QTest::newRow("groups") << "GROUPS.DAT"
                                << QStringList{"kgr INTEGER NOT NULL", "ngr TEXT RUSSIAN_CI",
                                               "sel INTEGER"};
        QTest::newRow("items") << "Main.dat"
                               << (QStringList{"nizd TEXT NOT NULL RUSSIAN_CI", "kgr INTEGER",
                                               "year INTEGER", "kpost INTEGER", "kei INTEGER",
                                               "kist INTEGER"} +
                                   massColumns +
                                   QStringList{"nv INTEGER", "otmet INTEGER", "kol INTEGER",
                                               "kold INTEGER", "tu TEXT", "tipk TEXT", "ser TEXT",
                                               "kop INTEGER", "date_enter TEXT"});
        QTest::newRow("kit components")
            << "MainSub.dat"
            << (QStringList{"nsb TEXT RUSSIAN_CI", "yearsb INTEGER", "kpostsb INTEGER",
                            "nizd TEXT RUSSIAN_CI", "year INTEGER", "kpost INTEGER",
                            "kei INTEGER"} +
                massColumns +
                QStringList{"nv INTEGER", "kold INTEGER", "tu TEXT", "tipk TEXT", "ser TEXT",
                            "kop INTEGER", "date_enter TEXT"});
        QTest::newRow("suppliers")
            << "Post.dat" << QStringList{"kpost INTEGER NOT NULL", "npost TEXT RUSSIAN_CI"};
        QTest::newRow("units") << "Edizm.dat"
                               << QStringList{"kei INTEGER NOT NULL", "nkei TEXT RUSSIAN_CI",
                                              "nei TEXT"};
        QTest::newRow("sources") << "sources.DAT"
                                 << QStringList{"kist INTEGER NOT NULL",
                                                "nist TEXT NOT NULL RUSSIAN_CI"};
        // The id has no NOT NULL here, unlike in report 2; an empty one is allowed and counts as 0
        // in the key, as primaryKeys_data() shows.
        QTest::newRow("report 1") << "Report1.DAT"
                                  << QStringList{"id INTEGER",  "nizd TEXT RUSSIAN_CI",
                                                 "zl TEXT",     "sr TEXT",
                                                 "pl TEXT",     "pl_group TEXT",
                                                 "nv TEXT",     "npost TEXT",
                                                 "year TEXT",   "nist TEXT",
                                                 "num INTEGER", "is_group INTEGER",
                                                 "kol INTEGER"};
        // The name column has no RUSSIAN_CI here, unlike nizd in the other tables.
        QTest::newRow("report 2") << "Report2.DAT"
                                  << QStringList{
                                         "id INTEGER NOT NULL", "nizd TEXT",   "kold INTEGER",
                                         "nv INTEGER",          "qty_zl REAL", "qty_sr REAL",
                                         "qty_pl REAL",         "qty_pd REAL", "sum_zl REAL",
                                         "sum_sr REAL",         "sum_pl REAL", "sum_pd REAL"};
    }
    void fieldsAndTypes() {
        QFETCH(QString, fileName);
        QFETCH(QStringList, columns);
        FixtureFolder folder;
        Connection c;
        // One file is opened by itself, and the primary database of an SQLite connection is named
        // main. That is why the schema passed to columnDescription() is main for every file,
        // whatever its table is called.
        c.openPrimary(folder.file(fileName), Access::ReadOnly);
        const QString table = tableOfFile(fileName).tableName;
        // The value 1 means that the table is declared STRICT, so SQLite enforces the column types
        // instead of treating them as hints.
        QCOMPARE(
            c.scalar(QStringLiteral("SELECT strict FROM pragma_table_list WHERE name = ?"), {table})
                .toInt(),
            1);
        auto info = c.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
        info.bind(1, table);
        QStringList found;
        while (info.step()) {
            found << columnDescription(c.handle(), QStringLiteral("main"), table, info.text(0),
                                       info.text(1));
        }
        QCOMPARE(found, columns);
    }

    // Each row tests either a text length or an integer range, and a size of 0 selects the integer
    // branch. The bounds are 64-bit, so the values one step outside a 32-bit range can still be
    // written down.
    void sizesAndRanges_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("size");  // text: characters kept; 0 for an integer
        QTest::addColumn<qint64>("low");
        QTest::addColumn<qint64>("high");
        const qint64 i32 = 2147483647LL;
        // Text rows leave both bounds at 0; the test returns before it reads them.
        auto text = [](const char* file, const char* column, int size) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(file, column)))
                << file << column << size << qint64(0) << qint64(0);
        };
        auto integer = [](const char* file, const char* column, qint64 low, qint64 high) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(file, column)))
                << file << column << 0 << low << high;
        };
        integer("GROUPS.DAT", "kgr", 0, 65535);
        text("GROUPS.DAT", "ngr", 150);
        integer("GROUPS.DAT", "sel", 0, 1);
        text("Main.dat", "nizd", 80);
        integer("Main.dat", "kgr", 0, 65535);
        integer("Main.dat", "year", 0, 65535);
        // -i32 - 1 is -2147483648, the lowest 32-bit value.
        integer("Main.dat", "kpost", -i32 - 1, i32);
        integer("Main.dat", "kei", 0, 65535);
        integer("Main.dat", "nv", 0, 65535);
        integer("Main.dat", "otmet", 0, 1);
        integer("Main.dat", "kol", 0, i32);  // a print quantity is never negative
        text("Main.dat", "tu", 50);
        text("Main.dat", "tipk", 50);
        text("Main.dat", "ser", 50);
        text("MainSub.dat", "nsb", 80);
        integer("MainSub.dat", "yearsb", 0, 65535);
        integer("MainSub.dat", "kpostsb", -i32 - 1, i32);
        text("MainSub.dat", "nizd", 80);
        integer("MainSub.dat", "kold", -i32 - 1, i32);
        integer("Post.dat", "kpost", -i32 - 1, i32);
        text("Post.dat", "npost", 50);
        // The unit's own code is a signed 16-bit range, while the kei column of Main.dat takes 0
        // to 65535, so the two columns differ although they share a name.
        integer("Edizm.dat", "kei", -32768, 32767);
        text("Edizm.dat", "nkei", 6);
        text("Edizm.dat", "nei", 20);
        integer("sources.DAT", "kist", -i32 - 1, i32);
        text("sources.DAT", "nist", 50);
        integer("Report1.DAT", "id", -i32 - 1, i32);
        text("Report1.DAT", "nizd", 155);
        text("Report1.DAT", "zl", 11);
        text("Report1.DAT", "pl_group", 11);
        text("Report1.DAT", "nv", 3);
        text("Report1.DAT", "year", 4);
        text("Report1.DAT", "npost", 50);
        integer("Report1.DAT", "is_group", 0, 65535);
        integer("Report2.DAT", "id", -i32 - 1, i32);
        text("Report2.DAT", "nizd", 80);
        integer("Report2.DAT", "nv", 0, 65535);
    }
    void sizesAndRanges() {
        QFETCH(QString, fileName);
        QFETCH(QString, column);
        QFETCH(int, size);
        QFETCH(qint64, low);
        QFETCH(qint64, high);
        FixtureFolder folder;
        Connection c;
        catalogue::openDataFolder(c, folder.data());
        const QString table = tableOfFile(fileName).tableName;
        // The table is emptied before each integer insert. For a column outside the key, such as
        // kgr of main, a second row with the same default name would be refused as a duplicate and
        // hide the range check.
        const QString wipe = QStringLiteral("DELETE FROM %1").arg(table);
        if (size > 0) {
            // Text that is too long is cut, not refused. Three letters more than allowed are
            // written, and the letter takes two bytes in UTF-8, so a limit counted in bytes would
            // show: for size 6, nine letters go in and six, or 12 bytes, must remain.
            insertRow(c, table, column,
                      QLatin1Char('\'') + QString(size + 3, QChar(0x0416)) + QLatin1Char('\''));
            const QString stored =
                c.scalar(QStringLiteral("SELECT %1 FROM %2").arg(column, table)).toString();
            QCOMPARE(stored, QString(size, QChar(0x0416)));
            return;
        }
        // Both ends of the range belong to it and have to be read back unchanged.
        for (const qint64 accepted : {low, high}) {
            c.exec(wipe);
            insertRow(c, table, column, QString::number(accepted));
            QCOMPARE(c.scalar(QStringLiteral("SELECT %1 FROM %2").arg(column, table)).toLongLong(),
                     accepted);
        }
        // One step outside either end has to fail; for sel, with its range 0 to 1, these are -1
        // and 2.
        for (const qint64 refused : {low - 1, high + 1}) {
            c.exec(wipe);
            try {
                insertRow(c, table, column, QString::number(refused));
                QFAIL(qPrintable(QStringLiteral("%1 accepted").arg(refused)));
            } catch (const DbError& error) {
                // The extended code tells a failed CHECK from a duplicate key or an empty required
                // field, so a refusal for the wrong reason does not pass.
                QCOMPARE(error.code(), SQLITE_CONSTRAINT_CHECK);
                // The message has to name the table file by its full path in the platform's own
                // separators, so that the user can find it.
                QVERIFY2(error.message().contains(QDir::toNativeSeparators(folder.file(fileName))),
                         qPrintable(error.message()));
            }
        }
    }

    // The first and second columns are ready lists of SQL values for the named columns. The first
    // row is always meant to be stored, and refused tells whether the second one counts as the
    // same key.
    void primaryKeys_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("refused");
        const char* item = "nizd, year, kpost";
        QTest::newRow("item: same key") << "Main.dat" << item << "'Реле', 1990, 12"
                                        << "'Реле', 1990, 12" << true;
        // The key compares names without regard to case, Cyrillic letters included.
        QTest::newRow("item: name in other case") << "Main.dat" << item << "'Реле РЭС-9', 1990, 12"
                                                  << "'РЕЛЕ рэс-9', 1990, 12" << true;
        QTest::newRow("item: other year") << "Main.dat" << item << "'Реле', 1990, 12"
                                          << "'Реле', 1991, 12" << false;
        QTest::newRow("item: other supplier") << "Main.dat" << item << "'Реле', 1990, 12"
                                              << "'Реле', 1990, 13" << false;
        // An empty number counts as 0 in the key, so NULL and 0 collide. A plain SQLite unique
        // index treats every NULL as different from the others and would let such rows through.
        QTest::newRow("item: empty year is 0") << "Main.dat" << item << "'Реле', NULL, 12"
                                               << "'реле', 0, 12" << true;
        QTest::newRow("item: empty supplier twice") << "Main.dat" << item << "'Реле', NULL, NULL"
                                                    << "'Реле', NULL, NULL" << true;
        const char* kit = "nsb, yearsb, kpostsb, nizd, year, kpost";
        QTest::newRow("kit: same key in other case")
            << "MainSub.dat" << kit << "'Блок', 1, 2, 'Диод', 3, 4"
            << "'БЛОК', 1, 2, 'ДИОД', 3, 4" << true;
        QTest::newRow("kit: other component year")
            << "MainSub.dat" << kit << "'Блок', 1, 2, 'Диод', 3, 4"
            << "'Блок', 1, 2, 'Диод', 5, 4" << false;
        QTest::newRow("kit: other kit supplier")
            << "MainSub.dat" << kit << "'Блок', 1, 2, 'Диод', 3, 4"
            << "'Блок', 1, 9, 'Диод', 3, 4" << false;
        // A kit row follows the same rule in all of its number columns; the next case extends it
        // to text, where NULL equals ''.
        QTest::newRow("kit: empty values are 0 and ''")
            << "MainSub.dat" << kit << "'Блок', NULL, NULL, 'Диод', NULL, NULL"
            << "'блок', 0, 0, 'диод', 0, 0" << true;
        QTest::newRow("kit: all empty twice")
            << "MainSub.dat" << kit << "NULL, NULL, NULL, NULL, NULL, NULL"
            << "'', 0, 0, '', 0, 0" << true;
        QTest::newRow("groups: same code") << "GROUPS.DAT"
                                           << "kgr, ngr"
                                           << "7, 'Реле'"
                                           << "7, 'Диоды'" << true;
        QTest::newRow("suppliers: same code") << "Post.dat"
                                              << "kpost, npost"
                                              << "12, 'Завод'"
                                              << "12, 'Фабрика'" << true;
        // Only the code identifies a supplier, so two of them may share a name.
        QTest::newRow("suppliers: same name") << "Post.dat"
                                              << "kpost, npost"
                                              << "12, 'Завод'"
                                              << "13, 'Завод'" << false;
        QTest::newRow("units: same code") << "Edizm.dat"
                                          << "kei, nkei"
                                          << "1, 'шт'"
                                          << "1, 'кг'" << true;
        // Units have two unique values: the code, and the short name compared without regard to
        // case.
        QTest::newRow("units: short name in other case") << "Edizm.dat"
                                                         << "kei, nkei"
                                                         << "1, 'шт'"
                                                         << "2, 'ШТ'" << true;
        // A missing short name counts as a value here, so only one unit may go without it.
        QTest::newRow("units: two without short name") << "Edizm.dat"
                                                       << "kei, nkei"
                                                       << "1, NULL"
                                                       << "2, NULL" << true;
        QTest::newRow("sources: same code") << "sources.DAT"
                                            << "kist, nist"
                                            << "1, 'ГОСТ'"
                                            << "1, 'ТУ'" << true;
        QTest::newRow("report 1: same line") << "Report1.DAT"
                                             << "id, nizd"
                                             << "1, 'а'"
                                             << "1, 'б'" << true;
        QTest::newRow("report 1: empty line is 0") << "Report1.DAT"
                                                   << "id, nizd"
                                                   << "NULL, 'а'"
                                                   << "0, 'б'" << true;
        QTest::newRow("report 2: same line") << "Report2.DAT"
                                             << "id, nizd"
                                             << "1, 'а'"
                                             << "1, 'б'" << true;
    }
    void primaryKeys() {
        QFETCH(QString, fileName);
        QFETCH(QString, columns);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, refused);
        FixtureFolder folder;
        Connection c;
        catalogue::openDataFolder(c, folder.data());
        const QString table = tableOfFile(fileName).tableName;
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)");
        // The first insert stays outside the try block, so its failure is not mistaken for the
        // refusal expected of the second.
        c.exec(insert.arg(table, columns, first));
        try {
            c.exec(insert.arg(table, columns, second));
            QVERIFY2(!refused, "the second row was accepted");
        } catch (const DbError& error) {
            QVERIFY2(refused, qPrintable(error.message()));
            // SQLite reports a breach of a declared PRIMARY KEY under a different extended code,
            // so this line also fixes that the keys are enforced as unique constraints or indexes.
            QCOMPARE(error.code(), SQLITE_CONSTRAINT_UNIQUE);
            QVERIFY2(error.message().contains(QDir::toNativeSeparators(folder.file(fileName))),
                     qPrintable(error.message()));
        }
        // The count confirms that a refused row left nothing behind and that an accepted one was
        // added beside the first.
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(),
                 refused ? 1 : 2);
    }

    // These seven fields are the ones marked NOT NULL in fieldsAndTypes_data(), and the same ones
    // that requiredValues() fills.
    void requiredFields_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("column");
        QTest::newRow("group code") << "GROUPS.DAT"
                                    << "kgr";
        QTest::newRow("item name") << "Main.dat"
                                   << "nizd";
        QTest::newRow("supplier code") << "Post.dat"
                                       << "kpost";
        QTest::newRow("unit code") << "Edizm.dat"
                                   << "kei";
        QTest::newRow("source code") << "sources.DAT"
                                     << "kist";
        QTest::newRow("source name") << "sources.DAT"
                                     << "nist";
        QTest::newRow("report 2 line") << "Report2.DAT"
                                       << "id";
    }
    void requiredFields() {
        QFETCH(QString, fileName);
        QFETCH(QString, column);
        FixtureFolder folder;
        Connection c;
        catalogue::openDataFolder(c, folder.data());
        const QString table = tableOfFile(fileName).tableName;
        try {
            // NULL takes the place of the default for this field alone, so any other required
            // field of the table stays filled and cannot cause the refusal.
            insertRow(c, table, column, QStringLiteral("NULL"));
            QFAIL("an empty required field was accepted");
        } catch (const DbError& error) {
            QCOMPARE(error.code(), SQLITE_CONSTRAINT_NOTNULL);
            QVERIFY2(error.message().contains(QStringLiteral("не заполнено обязательное поле")),
                     qPrintable(error.message()));
            QVERIFY2(error.message().contains(QDir::toNativeSeparators(folder.file(fileName))),
                     qPrintable(error.message()));
        }
    }

    // A date has to be a real calendar day written as year-month-day with nothing after it. Empty
    // text is refused for the two names below but allowed for an optional field.
    void datesAndEmptyNames_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("leap day") << "Main.dat"
                                  << "date_enter"
                                  << "'2024-02-29'" << true;
        // 2023 is not a leap year, so the text has the right shape but names no existing day.
        QTest::newRow("no leap day") << "Main.dat"
                                     << "date_enter"
                                     << "'2023-02-29'" << false;
        // The digits fit the pattern, but there is no month 19, so a check of the shape alone
        // would miss it.
        QTest::newRow("month 19") << "MainSub.dat"
                                  << "date_enter"
                                  << "'2024-19-09'" << false;
        QTest::newRow("with a time") << "Main.dat"
                                     << "date_enter"
                                     << "'2024-01-05 10:00'" << false;
        QTest::newRow("not a date") << "Main.dat"
                                    << "date_enter"
                                    << "'вчера'" << false;
        QTest::newRow("empty item name") << "Main.dat"
                                         << "nizd"
                                         << "''" << false;
        QTest::newRow("empty source name") << "sources.DAT"
                                           << "nist"
                                           << "''" << false;
        QTest::newRow("empty optional text") << "Main.dat"
                                             << "tu"
                                             << "''" << true;
    }
    void datesAndEmptyNames() {
        QFETCH(QString, fileName);
        QFETCH(QString, column);
        QFETCH(QString, literal);
        QFETCH(bool, accepted);
        FixtureFolder folder;
        Connection c;
        catalogue::openDataFolder(c, folder.data());
        const QString table = tableOfFile(fileName).tableName;
        try {
            insertRow(c, table, column, literal);
            QVERIFY2(accepted, "the value was stored");
        } catch (const DbError& error) {
            QVERIFY2(!accepted, qPrintable(error.message()));
            // An empty string is not NULL, so an empty name fails as a CHECK and not as a missing
            // required field.
            QCOMPARE(error.code(), SQLITE_CONSTRAINT_CHECK);
        }
    }

    void openSoundFolder() {
        FixtureFolder folder;
        // The item refers to group 7, which is never created; the insert succeeds all the same, so
        // the group code is not enforced as a reference.
        folder.exec(QStringLiteral("INSERT INTO main (nizd, kgr) VALUES ('Реле', 7)"));
        Connection c;
        // The order of this list is the order in which the databases are attached, with Main.dat
        // as the primary one.
        catalogue::openDataFolder(c, folder.data());
        // The eight tables and, after them, the change journal (made when missing).
        QCOMPARE(c.schemas(), QStringList({"main", "groups", "mainsub", "post", "edizm", "sources",
                                           "report1", "report2", "journal"}));
        QCOMPARE(c.fileOf(QStringLiteral("main")), folder.file(QStringLiteral("Main.dat")));
        QCOMPARE(c.fileOf(QStringLiteral("sources")), folder.file(QStringLiteral("sources.DAT")));
        // Statements name the tables by their bare names.
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM main, groups")).toInt(), 0);
        QCOMPARE(c.scalar(QStringLiteral("SELECT nizd FROM main")).toString(),
                 QStringLiteral("Реле"));
        // In this mode SQLite uses a rollback journal that it deletes after each transaction, so
        // no write-ahead log files stay beside the tables.
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA main.journal_mode")).toString(),
                 QStringLiteral("delete"));
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA post.synchronous")).toInt(), 2);  // FULL
    }

    void openMissingFolder() {
        FixtureFolder folder;
        const QString missing = QDir(folder.root()).filePath(QStringLiteral("нет"));
        // The parent folder is recorded, because that is where a wrongly created data folder would
        // appear.
        const auto before = snapshot(folder.root());
        Connection c;
        try {
            catalogue::openDataFolder(c, missing);
            QFAIL("a missing folder was opened");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(QDir::toNativeSeparators(missing)),
                     qPrintable(error.message()));
        }
        // A failed opening must not leave the connection half open, with some of the files
        // attached.
        QVERIFY(!c.isOpen());
        QVERIFY(!QFileInfo::exists(missing));
        QCOMPARE(snapshot(folder.root()), before);
    }

    void openBrokenFolder_data() { addBrokenFolders(); }
    void openBrokenFolder() {
        QFETCH(QString, kind);
        QFETCH(QString, fileName);
        FixtureFolder folder;
        // The row goes in before the damage, while the folder is still sound.
        folder.exec(QStringLiteral("INSERT INTO main (nizd) VALUES ('Реле')"));
        breakFile(folder, kind, fileName);
        // Taken after the damage, so it is the broken state that has to survive untouched.
        const auto before = snapshot(folder.data());
        // Both modes use the same folder in turn. This works only because the first attempt is
        // required to change nothing, so the second meets the same damage.
        for (const Access access : {Access::ReadWrite, Access::ReadOnly}) {
            Connection c;
            try {
                catalogue::openDataFolder(c, folder.data(), access);
                QFAIL("a broken folder was opened");
            } catch (const AppError& error) {
                QVERIFY2(error.message().contains(QDir::toNativeSeparators(folder.file(fileName))),
                         qPrintable(error.message()));
            }
            QVERIFY(!c.isOpen());
            // Covers added files too: a refused opening may not leave a new journal behind or
            // create the missing table file afresh.
            QCOMPARE(snapshot(folder.data()), before);
        }
    }

    void checkBrokenFolder_data() { addBrokenFolders(); }
    void checkBrokenFolder() {
        QFETCH(QString, kind);
        QFETCH(QString, fileName);
        FixtureFolder folder;
        breakFile(folder, kind, fileName);
        const auto before = snapshot(folder.data());
        // The check reports problems as a list instead of throwing. One broken file has to give
        // exactly one entry, so damage to it must not cause complaints about the sound files.
        const QStringList problems = catalogue::checkDataFolder(folder.data());
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(QDir::toNativeSeparators(folder.file(fileName))),
                 qPrintable(problems.first()));
        QCOMPARE(snapshot(folder.data()), before);
    }

    void checkSoundFolder() {
        FixtureFolder folder;
        folder.exec(QStringList{
            QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (7, 'Реле', 1)"),
            QStringLiteral("INSERT INTO main (nizd, kgr, qty_zl) VALUES ('Реле РЭС-9', 7, 0.5)")});
        QCOMPARE(catalogue::checkDataFolder(folder.data()), QStringList());
        const QString missing = QDir(folder.root()).filePath(QStringLiteral("нет"));
        // A missing folder is one problem that names the folder, not eight about the files in it.
        const QStringList problems = catalogue::checkDataFolder(missing);
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems.first().contains(QDir::toNativeSeparators(missing)));
    }

    // A file whose indexes were built by another version of the collation rules; here the
    // other rules sort in reverse, so the stored index order is wrong for the current ones.
    void collationVersion_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("read-write") << false;
        QTest::newRow("read-only") << true;
    }
    void collationVersion() {
        QFETCH(bool, readOnly);
        FixtureFolder folder;
        const QString path = folder.file(QStringLiteral("Post.dat"));
        {
            // The file is opened with plain SQLite, not through Connection, so that a different
            // collation can be put under the program's own name. Without the create flag, a wrong
            // path fails here instead of making a new file.
            sqlite3* handle = nullptr;
            QCOMPARE(
                sqlite3_open_v2(path.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr),
                SQLITE_OK);
            // Compares bytes, then lengths, and flips the sign. For "ab" and "abc" the common
            // bytes are equal, la - lb is -1 and the result is 1, so the longer text comes first.
            // It captures nothing, so it converts to the plain function pointer that SQLite
            // expects.
            auto reversed = [](void*, int la, const void* a, int lb, const void* b) {
                const int common = std::min(la, lb);
                const int bytes = memcmp(a, b, size_t(common));
                return -(bytes != 0 ? bytes : la - lb);
            };
            // Has to come before the insert, because SQLite calls the collation while it places
            // each new entry in the index.
            sqlite3_create_collation(handle, db::kRussianCollation, SQLITE_UTF8, nullptr, reversed);
            QString sql = QStringLiteral("INSERT INTO post (kpost, npost) VALUES ");
            for (int i = 0; i < 40; ++i) {
                // The number is padded to two digits, so i = 17 gives ",(17, 'Завод 17')", and
                // only the first row goes without the comma. The code equals the number in the
                // name, which the lookup at the end relies on.
                sql += QStringLiteral("%1(%2, 'Завод %3')")
                           .arg(QLatin1String(i ? "," : ""))
                           .arg(i)
                           .arg(i, 2, 10, QChar('0'));
            }
            QCOMPARE(sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, nullptr),
                     SQLITE_OK);
            // The stored version has to differ from the current one of RussianCollator, since this
            // is what tells the opening code that the indexes are out of date.
            QCOMPARE(sqlite3_exec(handle, "PRAGMA user_version = 7", nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(handle);
        }
        const auto before = snapshot(folder.data());
        Connection c;
        catalogue::openDataFolder(c, folder.data(),
                                  readOnly ? Access::ReadOnly : Access::ReadWrite);
        // SQLite checks the index order with the collation registered on this connection, so
        // entries stored in reverse order are reported as damage.
        const QString integrity =
            c.scalar(QStringLiteral("PRAGMA post.integrity_check")).toString();
        const int version = c.scalar(QStringLiteral("PRAGMA post.user_version")).toInt();
        // Read-only access may not repair anything: the files, the old version number and the
        // wrong order all stay. The last check also proves that the fixture is really out of
        // order, without which the read-write case would show nothing.
        if (readOnly) {
            QCOMPARE(snapshot(folder.data()), before);
            QCOMPARE(version, 7);
            QVERIFY2(integrity != QLatin1String("ok"), "the fixture's index is in order");
        } else {
            QCOMPARE(integrity, QStringLiteral("ok"));
            // SQLite keeps user_version as a signed 32-bit number, so the current version is
            // converted in the same way before the two are compared.
            QCOMPARE(version, qint32(db::RussianCollator::version()));
            // The name is written in capitals, so this finds row 17 only if the lookup works under
            // the current rules, which ignore case.
            QCOMPARE(
                c.scalar(QStringLiteral("SELECT kpost FROM post WHERE npost = 'ЗАВОД 17'")).toInt(),
                17);
            // Files whose version was current are not rewritten.
            for (const QString& fileName : kFileNames) {
                if (fileName != QLatin1String("Post.dat")) {
                    // Files are compared one by one and not as whole snapshots, because a
                    // read-write opening may add the change journal to the folder.
                    QCOMPARE(snapshot(folder.data()).value(fileName), before.value(fileName));
                }
            }
        }
    }
};

// Starts the tests with a QCoreApplication, so they run without a display. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
