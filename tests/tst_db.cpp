// Tests of the SQLite layer: collation, connection, table layout, datasets, queries, formats.
// Every case runs on tiny tables made in a temporary folder from small table definitions.

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Error.h"
#include "db/Format.h"
#include "db/IntegerColumn.h"
#include "db/Query.h"
#include "db/RussianCollation.h"
#include "db/TableDef.h"

using db::Access;
using db::AppError;
using db::Connection;
using db::Dataset;
using db::DbError;
using db::FieldDef;
using db::FieldType;
using db::IndexDef;
using db::TableDef;

namespace {

// Puts one field description together. The size counts characters, not bytes, and matters for
// text: NOTE has 8, and textCutToSize shows eight Cyrillic letters surviving whole. The other
// kinds leave it at 0 here. The two flags default to off, so a field is optional and compares case
// exactly unless its table definition says otherwise.
FieldDef fieldOf(const char* name, FieldType type, int size = 0, bool required = false,
                 bool caseInsensitive = false) {
    return FieldDef{QString::fromLatin1(name), type, size, required, caseInsensitive};
}

// Puts one index description together; the order in the field list is the key order. The case flag
// stands apart from the one on the fields, so an index over NAME has to set both. In the finished
// file an index carries the table's name in front: visitTablePagesFindsDamage finds GRP of main as
// main_grp.
IndexDef indexOf(const char* name, const QStringList& fields, bool unique,
                 bool caseInsensitive = false) {
    return IndexDef{QString::fromLatin1(name), fields, unique, caseInsensitive};
}

// Items keyed like the catalogue's: a case-insensitive name, a year and a supplier.
TableDef itemsTable() {
    TableDef t{QStringLiteral("main.db"), QStringLiteral("main"), {}, {}};
    // The order here fixes the field positions 0 to 8, and some tests rely on them: findField
    // expects KPOST at 2, a filter reads GRP as integer 3, and 9 has to be one past the end.
    // Append a new field rather than insert one, and adjust the tests that count nine.
    t.fields = {fieldOf("NAME", FieldType::Text, 20, true, true),
                fieldOf("YEAR", FieldType::UInt16),
                fieldOf("KPOST", FieldType::Int32),
                fieldOf("GRP", FieldType::UInt16),
                fieldOf("QTY", FieldType::Float),
                fieldOf("NOTE", FieldType::Text, 8),
                fieldOf("FLAG", FieldType::Boolean),
                fieldOf("SMALL", FieldType::Int16),
                fieldOf("DAY", FieldType::Date)};
    // The three indexes are chosen so that orderings can be asked for with one and without: the
    // three-field key, a single non-unique field with ties, and a two-field index. YEAR, QTY and
    // KPOST start none of them, which makes them the fields for the paths that have to sort or
    // read the table itself.
    t.indexes = {indexOf("", {"NAME", "YEAR", "KPOST"}, true, true), indexOf("GRP", {"GRP"}, false),
                 indexOf("GRP_NAME", {"GRP", "NAME"}, false, true)};
    return t;
}

// Components of an item, linked by the item's key.
TableDef kitTable() {
    TableDef t{QStringLiteral("kit.db"), QStringLiteral("kit"), {}, {}};
    // MNAME, MYEAR and MPOST mirror NAME, YEAR and KPOST of the items in type, and MNAME shares
    // the case-insensitive comparison, so a component typed as РЕЛЕ рэс-9 still belongs to Реле
    // РЭС-9. Unlike the item's name, none of these fields is required.
    t.fields = {fieldOf("MNAME", FieldType::Text, 20, false, true),
                fieldOf("MYEAR", FieldType::UInt16), fieldOf("MPOST", FieldType::Int32),
                fieldOf("PART", FieldType::Text, 20, false, true),
                fieldOf("CNT", FieldType::Int32)};
    // The item's key comes first and PART last. One index thus finds the components of an item and
    // also delivers them sorted by part, which the tests of the linked detail expect.
    t.indexes = {indexOf("", {"MNAME", "MYEAR", "MPOST", "PART"}, true, true)};
    return t;
}

TableDef postTable() {
    TableDef t{QStringLiteral("post.db"), QStringLiteral("post"), {}, {}};
    // KPOST is required and is the whole key, so this table gives the constraint tests a unique
    // key without text in it and a missing required value in an attached file.
    t.fields = {fieldOf("KPOST", FieldType::Int32, 0, true),
                fieldOf("NPOST", FieldType::Text, 20, false, true)};
    t.indexes = {indexOf("", {"KPOST"}, true)};
    return t;
}

// The empty file has to be made first, since openPrimary refuses a path that does not exist, as
// missingFile checks. SQLite takes a file of zero bytes for an empty database, so the create
// statements can then run in it. The local connection ends with the function, before the Workspace
// opens the same file.
void createTableFile(const QString& path, const TableDef& table) {
    QFile file(path);
    // This helper runs inside the Workspace constructor, where a failed Qt Test check would merely
    // leave the function. An exception stops the set-up instead, so no test goes on with a table
    // short.
    if (!file.open(QIODevice::WriteOnly)) {
        throw AppError(QStringLiteral("cannot create ") + path);
    }
    file.close();
    Connection connection;
    connection.openPrimary(path);
    for (const QString& sql : db::createStatements(table)) {
        connection.exec(sql);
    }
}

// Writes a one-table file with plain SQLite, without the program's URI handling.
void createMarkerFile(const QString& path, const QString& marker) {
    sqlite3* handle = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &handle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
             SQLITE_OK);
    // The marker goes straight into the quoted literal, so it must hold no apostrophe; the callers
    // pass the plain words right and wrong. Both statements travel in one text, which sqlite3_exec
    // runs one after the other.
    const QByteArray sql =
        QStringLiteral("CREATE TABLE marker (v TEXT); INSERT INTO marker VALUES ('%1');")
            .arg(marker)
            .toUtf8();
    QCOMPARE(sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
}

// Hidden entries are included and the result is sorted by name, so two listings of a folder can be
// compared as they stand. A database, journal or other stray file left by a failed open would show
// up as an extra entry.
QStringList listing(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

// A folder with the three tables above and a connection holding them; the items file is the
// primary database, the others are attached under their table names.
class Workspace {
public:
    // The files are complete before the shared connection opens them, because opening and
    // attaching both need existing files. After the constructor the tables have their full layout
    // but no rows; a test that wants data calls fill() itself.
    Workspace() {
        createTableFile(path(QStringLiteral("main.db")), itemsTable());
        createTableFile(path(QStringLiteral("kit.db")), kitTable());
        createTableFile(path(QStringLiteral("post.db")), postTable());
        open(connection);
    }
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // Takes the connection as an argument so that a test can give a second, independent connection
    // the same three schemas, for example to hold a lock or to write behind a dataset's back. It
    // can also reopen the workspace's own connection once that has been closed.
    void open(Connection& c) const {
        c.openPrimary(path(QStringLiteral("main.db")));
        c.attach(path(QStringLiteral("kit.db")), QStringLiteral("kit"));
        c.attach(path(QStringLiteral("post.db")), QStringLiteral("post"));
    }
    // Six items in three groups, some components and two suppliers.
    void fill() {
        // The rows get row ids 1 to 6 in this order, which is the entry order that settles ties in
        // the ordering tests. Sorted by name they become АКТ, Блок, диод Д9, Ель, ёмкость К50,
        // Реле РЭС-9, so record number 2 is Блок. Groups 7, 12 and 345 hold three, two and one.
        // Empty year, supplier and quantity, a supplier 99 with no entry in post, and a component
        // for year 1991 are there for the edge cases; many expected values break if a row changes.
        connection.exec(QStringLiteral(
            "INSERT INTO main (name, year, kpost, grp, qty, note) VALUES "
            "('Реле РЭС-9', 1990, 12, 7, 0.5, 'кр'),"
            "('диод Д9', NULL, 12, 7, 2.125, NULL),"
            "('Блок', 2001, NULL, 12, 0, 'б'),"
            "('АКТ', 1985, 3, 12, 10, NULL),"
            "('ёмкость К50', 1995, 3, 345, NULL, NULL),"
            "('Ель', 2000, 99, 7, 1, NULL);"
            "INSERT INTO kit (mname, myear, mpost, part, cnt) VALUES "
            "('РЕЛЕ рэс-9', 1990, 12, 'контакт', 4),"
            "('реле РЭС-9', 1990, 12, 'катушка', 1),"
            "('Реле РЭС-9', 1991, 12, 'чужой', 1),"
            "('ДИОД Д9', 0, 12, 'кристалл', 1),"
            "('диод д9', NULL, 12, 'вывод', 2),"
            "('Блок', 2001, 0, 'плата', 1);"
            "INSERT INTO post (kpost, npost) VALUES (3, 'Завод'), (12, 'Светлана');"));
    }

    // Declared before the connection on purpose of lifetime: members are destroyed in reverse
    // order, so the connection goes first and the folder with its database files is removed after
    // that.
    QTemporaryDir dir;
    Connection connection;
};

// Walks the view from first to last, so it also shows the order. It moves the dataset's own cursor
// and leaves it on the last record with eof set; a test that cares about the current record must
// check it before this call or locate again afterwards. An empty value turns into an empty string.
QStringList column(Dataset& ds, const QString& field) {
    QStringList values;
    for (ds.first(); !ds.eof(); ds.next()) {
        values << ds.value(field).toString();
    }
    return values;
}

// Joins name and note per record, so one comparison catches a wrong order and a stale value alike.
// A record without a note keeps the colon: диод Д9 gives "диод Д9:". The cursor ends on the last
// record, as with column().
QStringList namesAndNotes(Dataset& ds) {
    QStringList values;
    for (ds.first(); !ds.eof(); ds.next()) {
        values << ds.value(QStringLiteral("NAME")).toString() + QLatin1Char(':') +
                      ds.value(QStringLiteral("NOTE")).toString();
    }
    return values;
}

// Runs the body and hands back the database error it threw, so the caller can look at code and
// message. Exceptions of types that DbError does not cover pass through and end the test function
// with a failure.
template <typename F>
DbError expectDbError(F&& body) {
    try {
        body();
    } catch (const DbError& error) {
        return error;
    }
    // Reached when nothing was thrown. The blank error has code 0 and no text, so a caller that
    // then asks for a result code such as SQLITE_BUSY, or for a word in the message, fails there.
    return DbError(QString(), 0);
}

// A statement that runs as long as asked without needing a table: the recursive part produces 1,
// 2, 3 and so on while x is below the limit. The limit is filled in with arg() and is also the
// result, so 200000 returns 200000. A hundred million gives progress handlers plenty of time to
// interrupt.
const QString kCount = QStringLiteral(
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
    "SELECT count(*) FROM c");

// Swaps the default locale for the length of a block. Since the destructor puts the old one back,
// a check that returns early from the test function cannot leave the Russian decimal comma
// switched on for the tests that follow.
class LocaleScope {
public:
    // The initialiser runs before the body, so saved_ takes the default that was in force and only
    // then does setDefault replace it.
    explicit LocaleScope(const QLocale& locale) : saved_(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

}  // namespace

// Qt Test calls each private slot as a test, and one with a partner ending in _data once per row
// of that table. Tests that need tables build their own Workspace inside the function, so rows
// cannot see each other's writes and may run alone or in any selection.
class TestDb : public QObject {
    Q_OBJECT

private slots:
    // ------------------------------------------------------------ Russian collation
    void collation_data() {
        // The sign column holds -1, 0 or 1 for a before, equal to or after b. The test also
        // compares the other way round, so one row covers both directions.
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("case ignored") << "реле"
                                      << "РЕЛЕ" << 0;
        QTest::newRow("mixed case") << "Реле РЭС-9"
                                    << "реле рэс-9" << 0;
        // All other letters agree here, so ё against е is what decides, and ё comes after. The two
        // words are therefore different keys, not spellings of one.
        QTest::newRow("ё is not е") << "ёж"
                                    << "еж" << 1;
        QTest::newRow("Ё is not е") << "Ёлка"
                                    << "елка" << 1;
        // The difference between ё and е counts only when nothing else tells the words apart. Here
        // the second letters are both л, and then к stands before ь, so ёлка precedes ель although
        // ё alone would come after е.
        QTest::newRow("letters before ё") << "ёлка"
                                          << "ель" << -1;
        QTest::newRow("alphabet") << "Яблоко"
                                  << "арбуз" << 1;
        // When one text is the beginning of the other, the shorter comes first, and case still
        // plays no part: the four shared letters compare equal.
        QTest::newRow("prefix") << "реле"
                                << "РЕЛЕ РЭС" << -1;
    }
    void collation() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const db::RussianCollator collator;
        const int result = collator.compare(a, b);
        // compare() promises a sign, not a size, so the result is reduced to -1, 0 or 1 before it
        // is checked.
        QCOMPARE((result > 0) - (result < 0), sign);
        // Swapping the arguments must turn the sign round, and leave 0 as it is. Sorting and index
        // lookups in SQLite depend on a collation that is consistent in this way.
        const int reverse = collator.compare(b, a);
        QCOMPARE((reverse > 0) - (reverse < 0), -sign);
    }

    void collationInSql() {
        Workspace ws;
        ws.connection.exec(QStringLiteral(
            "INSERT INTO main (name) VALUES ('Яблоко'), ('арбуз'), ('Ёлка'), ('ель'), ('Дуб'), "
            "('банан')"));
        Connection& c = ws.connection;
        // The collation sits on the column, so = and IN ignore case without naming it.
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM main WHERE name = 'ДУБ'")).toInt(),
                 1);
        // Two literals in capitals against Яблоко and Ёлка give 2. The comparison inside the list
        // uses the collation of the column on the left.
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM main WHERE name IN ('ЯБЛОКО', "
                                         "'ЁЛКА')"))
                     .toInt(),
                 2);
        // Six names were stored and two of them, Яблоко and ель, are excluded whatever their case,
        // which leaves 4.
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM main WHERE name NOT IN ('ЯБЛОКО', "
                                         "'ЕЛЬ')"))
                     .toInt(),
                 4);
        // Ёлка is in the table, but a search with е must not find it: equality in SQL keeps ё and
        // е apart just as the collator does.
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM main WHERE name = 'елка'")).toInt(),
                 0);
        QStringList ordered;
        // No COLLATE is written here, so the order has to come from the column. Plain code-point
        // order would put Ёлка, Дуб and Яблоко ahead of the lower-case names, because the capitals
        // have the smaller codes.
        auto statement = c.prepare(QStringLiteral("SELECT name FROM main ORDER BY name"));
        while (statement.step()) {
            ordered << statement.text(0);
        }
        QCOMPARE(ordered, QStringList({"арбуз", "банан", "Дуб", "Ёлка", "ель", "Яблоко"}));
    }

    void caseMapping_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("upper");
        QTest::newRow("Cyrillic") << "РЕЛЕ рэс"
                                  << "реле рэс"
                                  << "РЕЛЕ РЭС";
        // Ё has a row of its own because it lies outside the run from А to Я. Its lower-case form
        // is 0x50 further on, U+0401 to U+0451, while А to а is a step of 0x20, so one rule for
        // the alphabet would miss it.
        QTest::newRow("Ё") << "Ёлка"
                           << "ёлка"
                           << "ЁЛКА";
        QTest::newRow("ё") << "ёж"
                           << "ёж"
                           << "ЁЖ";
        // The Cyrillic КТ and the Latin Ab change case in the same text, and digits and the space
        // pass through untouched.
        QTest::newRow("Latin and digits") << "КТ315 Ab"
                                          << "кт315 ab"
                                          << "КТ315 AB";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void caseMapping() {
        QFETCH(QString, text);
        QFETCH(QString, lower);
        QFETCH(QString, upper);
        QCOMPARE(db::russianLower(text), lower);
        QCOMPARE(db::russianUpper(text), upper);
        // SQLite's own lower() and upper() know only ASCII; the connection replaces them.
        Workspace ws;
        // The text goes in as a bound parameter, so this also takes it through the conversion to
        // and from SQLite before the result is compared with that of the direct call.
        QCOMPARE(ws.connection.scalar(QStringLiteral("SELECT lower(?)"), {text}).toString(), lower);
        QCOMPARE(ws.connection.scalar(QStringLiteral("SELECT upper(?)"), {text}).toString(), upper);
    }

    // Latin and basic Cyrillic letters change case by a table; a text with any other letter
    // goes to ICU. Both ways agree on every character of the table's range.
    void caseTableAgreesWithIcu() {
        const QString icuOnly =
            QStringLiteral("Ґ");  // outside the table: the whole text goes to ICU
        // Starts at 1 because a zero character is no letter and ends text in many interfaces. The
        // upper bound 0x0500 takes in Latin, Greek and the Cyrillic block.
        for (char16_t c = 1; c < 0x0500; ++c) {
            const QString single(QChar{c});
            const QString lowerByIcu = db::russianLower(single + icuOnly);
            const QString upperByIcu = db::russianUpper(single + icuOnly);
            // The added letter forces the longer way and is then cut off the result. For А that
            // way gives аґ, and without its last character а, which the direct call must equal.
            // Cutting a single character is right because Ґ and ґ are one UTF-16 unit each.
            QCOMPARE(db::russianLower(single), lowerByIcu.chopped(1));
            QCOMPARE(db::russianUpper(single), upperByIcu.chopped(1));
        }
    }

    // The UTF-8 table lowers what the text table lowers, byte for byte, and refuses the rest.
    void utf8CaseTableAgreesWithText() {
        // One buffer serves all calls. Its content is looked at only after a call that returned
        // true; after a refusal nothing here relies on it.
        std::string lowered;
        for (char32_t c = 1; c < 0x0500; ++c) {
            const QString single = QString::fromUcs4(&c, 1);
            const std::string utf8 = single.toStdString();
            const bool quick = db::russianLowerUtf8(utf8, lowered);
            // States exactly which characters the quick way takes: ASCII and U+0400 to U+045F. In
            // UTF-8 the second range runs from the bytes D0 80 to D1 9F, two bytes a letter. If
            // the table is widened, this condition has to move with it.
            QCOMPARE(quick, c < 0x80 || (c >= 0x0400 && c <= 0x045F));
            if (quick) {
                QCOMPARE(QString::fromStdString(lowered), db::russianLower(single));
            }
        }
        // Mixes both accepted ranges and includes letters away from the main alphabet: Ё, and Ѐ
        // and Џ, whose lower-case forms again lie 0x50 further on.
        const QString mixed = QStringLiteral("Реле РЭС-22 Ёж ЀЏ ab-XY");
        QVERIFY(db::russianLowerUtf8(mixed.toStdString(), lowered));
        QCOMPARE(QString::fromStdString(lowered), db::russianLower(mixed));
        // One letter outside the table makes the whole text unfit, even though the word before it
        // could be lowered. The caller has to send the full text the slow way, not just the rest.
        QVERIFY(!db::russianLowerUtf8(QStringLiteral("Реле Ґ").toStdString(), lowered));
        QVERIFY(!db::russianLowerUtf8(std::string_view("\xD0", 1), lowered));  // cut sequence
    }

    void caseMappingOfNull() {
        Workspace ws;
        // NULL has to stay NULL through the replaced functions. If it came back as empty text, a
        // condition with IS NULL over lower(name) would change its meaning.
        QVERIFY(ws.connection.scalar(QStringLiteral("SELECT lower(NULL)")).isNull());
        QVERIFY(ws.connection.scalar(QStringLiteral("SELECT upper(NULL)")).isNull());
    }

    // ------------------------------------------------------------ connection
    void missingFile_data() {
        QTest::addColumn<bool>("attach");
        QTest::newRow("open") << false;
        QTest::newRow("attach") << true;
    }
    void missingFile() {
        QFETCH(bool, attach);
        Workspace ws;
        const QString missing = ws.path(QStringLiteral("Нет такого.dat"));
        // The folder is listed before the attempt so that afterwards any file created on the side
        // is noticed, not just one with the missing name.
        const QStringList before = listing(ws.dir.path());
        // Both ways of naming a file, as the primary database and as an attached one, have to fail
        // with the same kind of message, so one body serves both rows.
        const DbError error = expectDbError([&] {
            if (attach) {
                ws.connection.attach(missing, QStringLiteral("other"));
            } else {
                Connection c;
                c.openPrimary(missing);
            }
        });
        // The message must show the full path in the form of the platform, with backslashes on
        // Windows, hence the conversion before the search.
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(missing)),
                 qPrintable(error.message()));
        QVERIFY2(error.message().contains(QStringLiteral("Не найден")),
                 qPrintable(error.message()));
        // SQLite creates a missing database when its open flags allow it. A mistyped path would
        // then yield a fresh empty file instead of an error, so the test insists that nothing
        // appeared.
        QVERIFY(!QFileInfo::exists(missing));
        QCOMPARE(listing(ws.dir.path()), before);
        if (attach) {
            // After a failed attach the connection must not remember the schema name, neither in
            // its list nor with a file, or later messages could point to a file that was never
            // attached.
            QVERIFY(!ws.connection.schemas().contains(QStringLiteral("other")));
            QVERIFY(ws.connection.fileOf(QStringLiteral("other")).isEmpty());
        }
    }

    void folderNamesAreEncoded_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("decoy");
        QTest::newRow("hash") << "a#b"
                              << "a";
        // In a URI the question mark begins the parameters, and mode=ro is one that SQLite
        // understands. Left as it is, the folder name would lose its end and change the access at
        // the same time.
        QTest::newRow("question mark") << "what?mode=ro"
                                       << "what";
        // In a URI %41 stands for the letter A. Passed on without encoding, the folder x%41 would
        // be read as xA, and that is where the second file with the marker wrong lies.
        QTest::newRow("percent escape") << "x%41"
                                        << "xA";
        QTest::newRow("percent alone") << "100%"
                                       << "";
        QTest::newRow("spaces") << "with  spaces "
                                << "";
        QTest::newRow("Cyrillic") << "Папка данных"
                                  << "";
    }
    void folderNamesAreEncoded() {
        QFETCH(QString, folder);
        QFETCH(QString, decoy);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(folder);
        QVERIFY(QDir().mkpath(path));
        // Written with the plain SQLite call, so the file is certain to be in the folder of that
        // exact name. If the program's own opening made it, an encoding mistake could cancel
        // itself out.
        createMarkerFile(QDir(path).filePath(QStringLiteral("t.dat")), QStringLiteral("right"));
        if (!decoy.isEmpty()) {
            // The file a wrongly decoded name would reach instead.
            const QString other = QDir(dir.path()).filePath(decoy);
            QVERIFY(QDir().mkpath(other));
            createMarkerFile(QDir(other).filePath(QStringLiteral("t.dat")),
                             QStringLiteral("wrong"));
        }
        try {
            Connection c;
            c.openPrimary(QDir(path).filePath(QStringLiteral("t.dat")));
            QCOMPARE(c.scalar(QStringLiteral("SELECT v FROM main.marker")).toString(),
                     QStringLiteral("right"));
            // The same file is attached a second time under another name, since attaching builds
            // its own URI and has to encode the folder as well as openPrimary does.
            c.attach(QDir(path).filePath(QStringLiteral("t.dat")), QStringLiteral("again"),
                     Access::ReadOnly);
            QCOMPARE(c.scalar(QStringLiteral("SELECT v FROM again.marker")).toString(),
                     QStringLiteral("right"));
            // Writing checks that the name did not bring unwanted options with it, such as a
            // read-only mode taken from the folder's name.
            c.exec(QStringLiteral("UPDATE main.marker SET v = 'written'"));
            c.close();
            Connection check;
            // A new connection reads the file after the first one has closed, so the value comes
            // from the disk and from the right folder.
            check.openPrimary(QDir(path).filePath(QStringLiteral("t.dat")), Access::ReadOnly);
            QCOMPARE(check.scalar(QStringLiteral("SELECT v FROM marker")).toString(),
                     QStringLiteral("written"));
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.message()));
        }
    }

    void readOnlyRefusesWrites_data() {
        QTest::addColumn<bool>("attached");
        QTest::newRow("primary") << false;
        QTest::newRow("attached") << true;
    }
    void readOnlyRefusesWrites() {
        QFETCH(bool, attached);
        Workspace ws;
        ws.fill();
        // The filled workspace is closed first, so the connection under test is the one that has
        // the files open when their bytes are compared.
        ws.connection.close();
        Connection c;
        QString file;
        QString sql;
        if (attached) {
            c.openPrimary(ws.path(QStringLiteral("main.db")));
            // The primary file is opened for writing and just the attached one is read-only, which
            // shows that the access belongs to the single file, not to the connection.
            c.attach(ws.path(QStringLiteral("post.db")), QStringLiteral("post"), Access::ReadOnly);
            file = ws.path(QStringLiteral("post.db"));
            sql = QStringLiteral("UPDATE post SET npost = 'x'");
        } else {
            c.openPrimary(ws.path(QStringLiteral("main.db")), Access::ReadOnly);
            file = ws.path(QStringLiteral("main.db"));
            sql = QStringLiteral("UPDATE main SET note = 'x'");
        }
        QFile before(file);
        QVERIFY(before.open(QIODevice::ReadOnly));
        // The whole file is kept in memory and compared at the end. A count of rows would miss a
        // change that leaves the content alike, such as a touched header page.
        const QByteArray bytes = before.readAll();
        before.close();
        const DbError error = expectDbError([&] { c.exec(sql); });
        QVERIFY2(error.message().contains(QStringLiteral("только для чтения")),
                 qPrintable(error.message()));
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(file)),
                 qPrintable(error.message()));
        QFile after(file);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
    }

    void busyRetriesThenFails() {
        Workspace ws;
        ws.fill();
        Connection holder;
        ws.open(holder);
        // The lock is taken at once and held with a change in it, so the other connection can
        // neither write nor slip in between. It lasts until the ROLLBACK below.
        holder.exec(QStringLiteral("BEGIN EXCLUSIVE; UPDATE main SET note = 'занято';"));
        QElapsedTimer timer;
        timer.start();
        const DbError error =
            expectDbError([&] { ws.connection.exec(QStringLiteral("UPDATE main SET qty = 1")); });
        // The lower bound checked further down follows from the gaps: fifteen tries have fourteen
        // pauses between them, 14 times 100 ms is 1400 ms. There is no upper bound, as a loaded
        // machine may take longer.
        const qint64 waited = timer.elapsed();
        // SQLite can return extended codes that carry more detail in the higher bits. The low byte
        // is the primary code, so the mask makes the check hold for any variety of busy.
        QCOMPARE(error.code() & 0xff, SQLITE_BUSY);
        QVERIFY2(error.message().contains(QStringLiteral("занят")), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(ws.path("main.db"))),
                 qPrintable(error.message()));
        // Fifteen tries a tenth of a second apart.
        QVERIFY2(waited >= 1400, qPrintable(QString::number(waited)));
        // With the lock gone the same statement has to succeed on the same connection: a failure
        // by waiting must not leave a transaction or a stuck state behind.
        holder.exec(QStringLiteral("ROLLBACK"));
        ws.connection.exec(QStringLiteral("UPDATE main SET qty = 1"));
    }

    void progressScopeAborts() {
        Workspace ws;
        int calls = 0;
        DbError error(QString(), 0);
        {
            // The handler is asked again and again while a statement runs, and returning true
            // stops it. The counter reaches 5 at the fifth question, which is the one that
            // interrupts.
            db::ProgressScope scope(ws.connection, [&] { return ++calls >= 5; });
            QVERIFY(ws.connection.isBusy());
            error = expectDbError([&] { ws.connection.scalar(kCount.arg(100000000)); });
        }
        QVERIFY(error.isInterrupt());
        QVERIFY2(error.message().contains(QStringLiteral("прервана")), qPrintable(error.message()));
        // Exactly five, so after the answer true the handler was not asked once more.
        QCOMPARE(calls, 5);
        // Outside the scope the handler is gone: the same kind of statement runs to its end.
        QVERIFY(!ws.connection.isBusy());
        // A count large enough to have raised the old handler, had it still been installed; calls
        // must stay at 5 and the scope's busy mark must be gone.
        QCOMPARE(ws.connection.scalar(kCount.arg(200000)).toInt(), 200000);
        QCOMPARE(calls, 5);
    }

    void constraintMessagesNameTheFile_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("cause");
        // The two rows differ in case alone, and their year and supplier are empty. They still
        // collide, because the key ignores case and treats empty numbers as 0, so the unique index
        // refuses the second row.
        QTest::newRow("unique, attached") << "INSERT INTO kit (mname, part) VALUES ('а', 'б'), "
                                             "('А', 'Б')"
                                          << "kit.db"
                                          << "запись с таким ключом уже есть";
        QTest::newRow("unique, required key") << "INSERT INTO post (kpost) VALUES (1), (1)"
                                              << "post.db"
                                              << "запись с таким ключом уже есть";
        QTest::newRow("unique, primary") << "INSERT INTO main (name) VALUES ('x'), ('X')"
                                         << "main.db"
                                         << "запись с таким ключом уже есть";
        // The year is an unsigned 16-bit field with 65535 as its highest value; 70000 is a whole
        // number, so it passes the type and fails the range check.
        QTest::newRow("check") << "INSERT INTO main (name, year) VALUES ('x', 70000)"
                               << "main.db"
                               << "значение вне допустимого диапазона";
        // 3000000000 is above 2147483647, the highest signed 32-bit value that CNT may hold,
        // although SQLite itself could store it.
        QTest::newRow("check, attached") << "INSERT INTO kit (mname, cnt) VALUES ('x', 3000000000)"
                                         << "kit.db"
                                         << "значение вне допустимого диапазона";
        QTest::newRow("not null") << "INSERT INTO main (year) VALUES (1)"
                                  << "main.db"
                                  << "не заполнено обязательное поле";
        QTest::newRow("not null, attached") << "INSERT INTO post (npost) VALUES ('x')"
                                            << "post.db"
                                            << "не заполнено обязательное поле";
        // CNT is an integer column and the word cannot be turned into a number. That is a
        // different cause from a number out of range and needs its own wording.
        QTest::newRow("type") << "INSERT INTO kit (mname, cnt) VALUES ('x', 'много')"
                              << "kit.db"
                              << "значение неверного типа";
    }
    void constraintMessagesNameTheFile() {
        QFETCH(QString, sql);
        QFETCH(QString, file);
        QFETCH(QString, cause);
        Workspace ws;
        const DbError error = expectDbError([&] { ws.connection.exec(sql); });
        QCOMPARE(error.code() & 0xff, SQLITE_CONSTRAINT);
        const QString message = error.message();
        QVERIFY2(message.contains(QDir::toNativeSeparators(ws.path(file))), qPrintable(message));
        QVERIFY2(message.contains(cause), qPrintable(message));
        // SQLite's own text follows in parentheses.
        QVERIFY2(message.endsWith(QLatin1Char(')')), qPrintable(message));
        // With three files open, naming a wrong one would send the user to the wrong place, so the
        // message must not contain the path of the other two.
        for (const char* other : {"main.db", "kit.db", "post.db"}) {
            if (QLatin1String(other) != file) {
                QVERIFY2(!message.contains(ws.path(QLatin1String(other))), qPrintable(message));
            }
        }
    }

    // ------------------------------------------------------------ table layout
    void strictTypes_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("storedType");  // empty when refused
        QTest::newRow("text into integer") << "year"
                                           << "'abc'"
                                           << "";
        // Text that is a whole number converts without loss, so it is stored as the integer 12;
        // only text that is not a number is refused.
        QTest::newRow("numeric text into integer") << "year"
                                                   << "'12'"
                                                   << "integer";
        // 1.5 has no exact integer form. It is refused rather than rounded or kept as a real, so
        // an integer column holds integers or nothing.
        QTest::newRow("fraction into integer") << "kpost"
                                               << "1.5"
                                               << "";
        QTest::newRow("text into real") << "qty"
                                        << "'x'"
                                        << "";
        // The 5 is stored as 5.0. The column therefore gives back one type, and readers of QTY
        // need not handle two.
        QTest::newRow("integer into real") << "qty"
                                           << "5"
                                           << "real";
        QTest::newRow("blob into text") << "note"
                                        << "x'00ff'"
                                        << "";
        // Dates are kept as text with year, month and day in that order, so sorting the text sorts
        // the dates. The day-first form of the next row would break this and is refused.
        QTest::newRow("ISO date") << "day"
                                  << "'2024-01-05'"
                                  << "text";
        QTest::newRow("other date form") << "day"
                                         << "'05.01.2024'"
                                         << "";
    }
    void strictTypes() {
        QFETCH(QString, column);
        QFETCH(QString, literal);
        QFETCH(QString, storedType);
        Workspace ws;
        // The literal is pasted in rather than bound, because the test is about how SQL of that
        // very form is treated, with quotes or an x before it deciding the type.
        const QString sql =
            QStringLiteral("INSERT INTO main (name, %1) VALUES ('x', %2)").arg(column, literal);
        if (storedType.isEmpty()) {
            const DbError error = expectDbError([&] { ws.connection.exec(sql); });
            QCOMPARE(error.code() & 0xff, SQLITE_CONSTRAINT);
            // The refused statement must leave no row, not even one with the name alone.
            QCOMPARE(ws.connection.scalar(QStringLiteral("SELECT count(*) FROM main")).toInt(), 0);
        } else {
            ws.connection.exec(sql);
            QCOMPARE(ws.connection.scalar(QStringLiteral("SELECT typeof(%1) FROM main").arg(column))
                         .toString(),
                     storedType);
        }
    }

    // A value bound where it lies is stored as the copying bind stores it.
    void heldBindingStoresTheSame_data() {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("Cyrillic text") << QVariant(QStringLiteral("Реле ёж"));
        // This character takes two UTF-16 units and four bytes in UTF-8, so a binding that
        // miscounts length or splits the pair would store something else.
        QTest::newRow("beyond the basic plane") << QVariant(QStringLiteral("знак \U0001D538"));
        // The zero character is part of the text. A binding that looks for a terminator instead of
        // using the length would store just the a.
        QTest::newRow("zero inside") << QVariant(QString(QStringLiteral("a\u0000b")));
        QTest::newRow("no value") << QVariant();
        QTest::newRow("number") << QVariant(qint64(1990));
    }
    void heldBindingStoresTheSame() {
        QFETCH(QVariant, value);
        Workspace ws;
        Connection& c = ws.connection;
        auto insert = c.prepare(QStringLiteral("INSERT INTO main (name, note) VALUES (?, ?)"));
        insert.bind(1, QStringLiteral("copied")).bind(2, value).run();
        // A statement that has run must be reset before new values can be bound to it; SQLite
        // refuses a bind on one that is still in progress.
        insert.reset();
        // bindHeld does not copy, so the value has to stay alive and unchanged until run() is
        // done. Here the fetched variable outlives the statement's use.
        insert.bind(1, QStringLiteral("held")).bindHeld(2, value).run();
        // Compares stored bytes rather than text. The cast and quote() write the value out as
        // hexadecimal digits, so a zero inside cannot hide what follows it, and typeof adds the
        // storage class. The number 1990 in this text column gives X'31393930' followed by text;
        // no value gives NULLnull.
        const auto stored = [&c](const char* name) {
            return c
                .scalar(QStringLiteral("SELECT quote(CAST(note AS BLOB)) || typeof(note) FROM "
                                       "main WHERE name = ?"),
                        {QString::fromLatin1(name)})
                .toString();
        };
        QCOMPARE(stored("held"), stored("copied"));
        // Only text comes back equal to what was bound. The number has become text in this column,
        // so comparing it directly would fail for a reason the test is not about.
        if (value.typeId() == QMetaType::QString) {
            QCOMPARE(c.scalar(QStringLiteral("SELECT note FROM main WHERE name = 'held'")), value);
        }
    }

    void integerRanges_data() {
        // The rows sit on both sides of each limit, the last value allowed and the first one
        // refused, because an error of one in a generated check shows up there and nowhere else.
        QTest::addColumn<QString>("column");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("unsigned 16: 0") << "year" << qint64(0) << true;
        QTest::newRow("unsigned 16: 65535") << "year" << qint64(65535) << true;
        QTest::newRow("unsigned 16: 65536") << "year" << qint64(65536) << false;
        QTest::newRow("unsigned 16: -1") << "grp" << qint64(-1) << false;
        QTest::newRow("signed 16: -32768") << "small" << qint64(-32768) << true;
        QTest::newRow("signed 16: 32767") << "small" << qint64(32767) << true;
        QTest::newRow("signed 16: 32768") << "small" << qint64(32768) << false;
        QTest::newRow("signed 16: -32769") << "small" << qint64(-32769) << false;
        QTest::newRow("signed 32: max") << "kpost" << qint64(2147483647) << true;
        QTest::newRow("signed 32: min") << "kpost" << qint64(-2147483648LL) << true;
        QTest::newRow("signed 32: max + 1") << "kpost" << qint64(2147483648LL) << false;
        QTest::newRow("signed 32: min - 1") << "kpost" << qint64(-2147483649LL) << false;
        QTest::newRow("boolean: 1") << "flag" << qint64(1) << true;
        QTest::newRow("boolean: 2") << "flag" << qint64(2) << false;
        QTest::newRow("boolean: -1") << "flag" << qint64(-1) << false;
    }
    void integerRanges() {
        QFETCH(QString, column);
        QFETCH(qint64, value);
        QFETCH(bool, accepted);
        Workspace ws;
        Connection& c = ws.connection;
        // This row exists before the value is tried, so the update has something to change. Its
        // column under test is still empty and does not count among the stored values below.
        c.exec(QStringLiteral("INSERT INTO main (name) VALUES ('старый')"));
        const QString insert =
            QStringLiteral("INSERT INTO main (name, %1) VALUES ('новый', ?)").arg(column);
        const QString update =
            QStringLiteral("UPDATE main SET %1 = ? WHERE name = 'старый'").arg(column);
        // Both ways of writing go through the same check. A rule that held for inserts alone would
        // let an update put 65536 into a year.
        for (const QString& sql : {insert, update}) {
            bool refused = false;
            try {
                auto statement = c.prepare(sql);
                statement.bind(1, value);
                statement.run();
            } catch (const DbError& error) {
                refused = true;
                QVERIFY2(error.message().contains(QStringLiteral("вне допустимого диапазона")),
                         qPrintable(error.message()));
            }
            QVERIFY2(refused != accepted, qPrintable(sql));
        }
        const qint64 stored =
            c.scalar(QStringLiteral("SELECT count(*) FROM main WHERE %1 = ?").arg(column), {value})
                .toLongLong();
        // An accepted value is found twice, once in the inserted row and once in the updated one.
        // A refused value must not be found at all, so neither statement may have stored it, not
        // even clipped to the limit.
        QCOMPARE(stored, accepted ? 2 : 0);
    }

    void textCutToSize_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        // Eleven letters go in and eight stay. Counted in UTF-8 bytes, two per Cyrillic letter, a
        // limit of 8 would have kept just four.
        QTest::newRow("Cyrillic over size") << "note"
                                            << "абвгдежзийк"
                                            << "абвгдежз";
        QTest::newRow("exactly size") << "note"
                                      << "абвгдежз"
                                      << "абвгдежз";
        QTest::newRow("shorter") << "note"
                                 << "аб"
                                 << "аб";
        QTest::newRow("Latin over size") << "note"
                                         << "abcdefghij"
                                         << "abcdefgh";
        // PART has room for 20 characters: очень and a space make 6, длинное and a space 14, and
        // six letters of название fill the rest. A field in the unique key is cut like any other.
        QTest::newRow("key field") << "part"
                                   << "очень длинное название детали"
                                   << "очень длинное назван";
    }
    void textCutToSize() {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        Workspace ws;
        Connection& c = ws.connection;
        const QString table =
            column == QLatin1String("part") ? QStringLiteral("kit") : QStringLiteral("main");
        const QString key =
            table == QLatin1String("kit") ? QStringLiteral("mname") : QStringLiteral("name");
        // scalar() is used for a statement without a result because it takes bound values; the
        // return value is ignored.
        c.scalar(
            QStringLiteral("INSERT INTO %1 (%2, %3) VALUES ('вставка', ?)").arg(table, key, column),
            {value});
        c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES ('правка')").arg(table, key));
        c.scalar(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = 'правка'").arg(table, column, key),
                 {value});
        // The first row got its value by an insert and the second by an update, so both ways of
        // writing have to cut the text to the same length.
        for (const char* row : {"вставка", "правка"}) {
            const QString got =
                c.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(column, table, key),
                         {QString::fromUtf8(row)})
                    .toString();
            QCOMPARE(got, stored);
        }
    }

    void uniqueKeys_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("refused");
        // SQLite's unique indexes treat NULLs as different from each other, so two such rows would
        // normally both be allowed. The table's key counts an empty number as 0, which is why the
        // second is refused here.
        QTest::newRow("empty year and supplier twice") << "'реле', NULL, NULL"
                                                       << "'реле', NULL, NULL" << true;
        // Follows from counting empty as 0: a stored year of 0 and a missing year are the same
        // key. Code that tells the two apart must not expect both to exist for one name and
        // supplier.
        QTest::newRow("empty year is 0") << "'реле', NULL, 5"
                                         << "'реле', 0, 5" << true;
        QTest::newRow("empty supplier is 0") << "'реле', 1990, NULL"
                                             << "'реле', 1990, 0" << true;
        QTest::newRow("other year") << "'реле', 1, NULL"
                                    << "'реле', 2, NULL" << false;
        QTest::newRow("name in other case") << "'Реле', 1, 1"
                                            << "'РЕЛЕ', 1, 1" << true;
        // The names differ in one letter only, ё for е. The collation keeps them apart, so both
        // items may exist.
        QTest::newRow("ё differs from е") << "'реле', 1, 1"
                                          << "'рёле', 1, 1" << false;
    }
    void uniqueKeys() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, refused);
        Workspace ws;
        Connection& c = ws.connection;
        c.exec(QStringLiteral("INSERT INTO main (name, year, kpost) VALUES (%1)").arg(first));
        const QString sql =
            QStringLiteral("INSERT INTO main (name, year, kpost) VALUES (%1)").arg(second);
        if (refused) {
            const DbError error = expectDbError([&] { c.exec(sql); });
            // The full extended code is compared here, not just the low byte, so a refusal for
            // another reason such as a range check would not pass as a duplicate.
            QCOMPARE(error.code(), SQLITE_CONSTRAINT_UNIQUE);
        } else {
            c.exec(sql);
        }
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM main")).toInt(), refused ? 1 : 2);
    }

    // ------------------------------------------------------------ datasets
    void navigation() {
        Workspace ws;
        ws.fill();
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        // Building a Dataset reads nothing; filters, order and links can be set in this state
        // before open() makes the view.
        QVERIFY(!ds.isOpen());
        ds.open();
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(ds.recordCount(), 6);
        QCOMPARE(ds.recNo(), 1);
        QVERIFY(ds.bof());
        QVERIFY(!ds.eof());
        // Without an order of its own the dataset uses the item key, so the first record is the
        // first by name, not the first one entered.
        QCOMPARE(ds.value("NAME").toString(), QStringLiteral("АКТ"));
        ds.next();
        QCOMPARE(ds.recNo(), 2);
        QVERIFY(!ds.bof());
        QCOMPARE(ds.value("NAME").toString(), QStringLiteral("Блок"));
        // last() sets eof at once, whereas arriving at record 6 by next() does not. That is why a
        // loop with first, eof and next still visits the last record: eof turns true only when
        // next() finds nothing further.
        ds.last();
        QCOMPARE(ds.recNo(), 6);
        QVERIFY(ds.eof());
        QCOMPARE(ds.value("NAME").toString(), QStringLiteral("Реле РЭС-9"));
        ds.next();  // past the end: stays on the last record
        QVERIFY(ds.eof());
        QCOMPARE(ds.recNo(), 6);
        // Going back clears eof and moves by one from the last record, which shows that the extra
        // next() above did not count a position beyond the end.
        ds.prior();
        QVERIFY(!ds.eof());
        QCOMPARE(ds.recNo(), 5);
        // A move further than the view reaches stops at its edge and sets the flag: from record 5,
        // ten back ends at 1 with bof true.
        ds.moveBy(-10);
        QVERIFY(ds.bof());
        QCOMPARE(ds.recNo(), 1);
        // Record numbers start at 1, while valueAt and rowIdAt count rows from 0. The third by
        // name is диод Д9, whose empty year must arrive as empty, not as 0.
        ds.setRecNo(3);
        QCOMPARE(ds.value("NAME").toString(), QStringLiteral("диод Д9"));
        QVERIFY(ds.value("YEAR").isNull());
        QCOMPARE(ds.value("QTY").toDouble(), 2.125);
        ds.close();
        QVERIFY(!ds.isOpen());
        QCOMPARE(ds.recordCount(), 0);
        // On a closed dataset moving is an error. It is not the quiet stop that happens at the end
        // of an open view.
        QVERIFY_THROWS_EXCEPTION(AppError, ds.next());
    }

    void emptyView() {
        Workspace ws;
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        ds.open();
        QCOMPARE(ds.recordCount(), 0);
        // Record number 0 means that there is no current record. Both flags are true together, so
        // loops in either direction end before their first step, and reading a value gives an
        // empty one.
        QCOMPARE(ds.recNo(), 0);
        QVERIFY(ds.bof());
        QVERIFY(ds.eof());
        QVERIFY(ds.value("NAME").isNull());
        ds.next();
        QVERIFY(ds.eof());
        // There is no record to change, so edit() must refuse instead of entering the edit state
        // with nothing behind it.
        QVERIFY_THROWS_EXCEPTION(AppError, ds.edit());
    }

    void ordering_data() {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("primary index")
            << "NAME;YEAR;KPOST"
            << QStringList{"АКТ", "Блок", "диод Д9", "Ель", "ёмкость К50", "Реле РЭС-9"};
        // Group 7 holds the rows entered as 1, 2 and 6, and they appear in that order, not by
        // name. The two of group 12 follow as entered, Блок before АКТ.
        QTest::newRow("non-unique index, ties in entry order")
            << "GRP" << QStringList{"Реле РЭС-9", "диод Д9", "Ель", "Блок", "АКТ", "ёмкость К50"};
        // The names are given in small letters and still select the index. Within group 7 the
        // order is now by name, so диод Д9 leads.
        QTest::newRow("two-field index")
            << "grp;name"
            << QStringList{"диод Д9", "Ель", "Реле РЭС-9", "АКТ", "Блок", "ёмкость К50"};
        // No index starts with YEAR, so the rows have to be sorted for this. An empty year comes
        // before every stored one, as NULL does in SQLite.
        QTest::newRow("field without index, empty first")
            << "YEAR" << QStringList{"диод Д9", "АКТ", "Реле РЭС-9", "ёмкость К50", "Ель", "Блок"};
        // Supplier first and name second: the empty supplier leads with Блок, then 3 with АКТ and
        // ёмкость К50, then 12, then 99.
        QTest::newRow("field list without index")
            << "KPOST;NAME"
            << QStringList{"Блок", "АКТ", "ёмкость К50", "диод Д9", "Реле РЭС-9", "Ель"};
    }
    void ordering() {
        QFETCH(QString, fields);
        QFETCH(QStringList, names);
        Workspace ws;
        ws.fill();
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        ds.setIndexFieldNames(fields);
        ds.open();
        QCOMPARE(column(ds, QStringLiteral("NAME")), names);
        // The same order comes out of the path that caches the whole table for a record filter.
        Dataset filtered(ws.connection, itemsTable(), QStringLiteral("filtered"));
        filtered.setIndexFieldNames(fields);
        // A filter that accepts every row changes nothing in the result, but makes the dataset
        // take its other way of building the view. Both must agree, including the order of ties.
        filtered.setRecordFilter([](const db::Record&) { return true; }, {QStringLiteral("GRP")});
        filtered.setFiltered(true);
        filtered.open();
        QCOMPARE(column(filtered, QStringLiteral("NAME")), names);
    }

    // Fields that an index starts with order by the whole index, in its collation.
    void orderingByLeadingFields_data() {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QStringList>("parts");
        // Блок comes first by name. Both parts of диод Д9 follow: one has an empty year and the
        // other 0, which the key counts as equal, so вывод precedes кристалл by name. The relay's
        // two parts of 1990 are next, and the one of 1991 ends the list.
        const QStringList byKey{"плата", "вывод", "кристалл", "катушка", "контакт", "чужой"};
        QTest::newRow("first three of the primary index") << "MNAME;MYEAR;MPOST" << byKey;
        // One leading field is enough to get the whole index order. If it sorted by MNAME alone,
        // equal names would come as entered, with контакт before катушка.
        QTest::newRow("first field of the primary index") << "mname" << byKey;
        QTest::newRow("the whole primary index") << "MNAME;MYEAR;MPOST;PART" << byKey;
        QTest::newRow("no index starts with it")
            << "PART" << QStringList{"вывод", "катушка", "контакт", "кристалл", "плата", "чужой"};
        // Sorted by the plain fields, an empty year does come before 0, so вывод stands before
        // кристалл here for that reason. The parts of 1990 tie completely and keep entry order,
        // контакт first, unlike in the index order.
        QTest::newRow("no index starts with them, ties in entry order")
            << "MPOST;MYEAR"
            << QStringList{"плата", "вывод", "кристалл", "контакт", "катушка", "чужой"};
    }
    void orderingByLeadingFields() {
        QFETCH(QString, fields);
        QFETCH(QStringList, parts);
        Workspace ws;
        ws.fill();
        // Once without and once with an accept-all record filter, to compare the order that comes
        // from SQL with the one built from cached values.
        for (const bool viaRecordFilter : {false, true}) {
            Dataset kit(ws.connection, kitTable(), QStringLiteral("kit"));
            kit.setIndexFieldNames(fields);
            if (viaRecordFilter) {
                kit.setRecordFilter([](const db::Record&) { return true; },
                                    {QStringLiteral("CNT")});
                kit.setFiltered(true);
            }
            kit.open();
            QCOMPARE(column(kit, QStringLiteral("PART")), parts);
            // The setting reads back in the words it was given. The longer index that serves it is
            // an inner matter and must not appear in the property.
            QCOMPARE(kit.indexFieldNames(), fields);  // as set, whatever it resolves to
        }
        // A walk over the rows that meet a condition, without a view, keeps the view's order;
        // the record filter, when on, applies to it too.
        for (const bool viaRecordFilter : {false, true}) {
            Dataset kit(ws.connection, kitTable(), QStringLiteral("kit"));
            // Field positions come from the table definition, so they can be asked for before the
            // dataset is opened; this one never is.
            const int part = kit.fieldIndex(QStringLiteral("PART"));
            QStringList expected = parts;
            expected.removeAll(QStringLiteral("контакт"));  // 4 of them: not below 4
            if (viaRecordFilter) {
                const int count = kit.fieldIndex(QStringLiteral("CNT"));
                // The second pass drops the part with a count of 2. The condition in SQL has
                // already removed контакт with its 4, so six parts become five without the filter
                // and four with it.
                kit.setRecordFilter([count](const db::Record& r) { return r.integer(count) != 2; },
                                    {QStringLiteral("CNT")});
                kit.setFiltered(true);
                expected.removeAll(QStringLiteral("вывод"));  // 2 of them
            }
            QStringList walked;
            // The arguments are the order, the SQL condition, its bound values and the fields the
            // visitor wants to read. The visitor returns true to go on; values are taken from the
            // row by field position through valueIn.
            kit.forEachRowWhere(fields, QStringLiteral("cnt < ?"), {4}, {part},
                                [&](const QVector<QVariant>& row) {
                                    walked << kit.valueIn(row, part).toString();
                                    return true;
                                });
            QCOMPARE(walked, expected);
            // Counting has to follow the same rule as walking: the condition and the record filter
            // together.
            QCOMPARE(kit.countWhere(QStringLiteral("cnt < ?"), {4}), expected.size());
            QVERIFY(!kit.isOpen());
        }
        // A linked detail and the walk over a master's rows keep the same order.
        Dataset items(ws.connection, itemsTable(), QStringLiteral("items"));
        Dataset kit(ws.connection, kitTable(), QStringLiteral("kit"));
        kit.setIndexFieldNames(fields);
        // The lists are matched by place, so MNAME goes with NAME, MYEAR with YEAR and MPOST with
        // KPOST. Both must have the same length and order of meaning.
        kit.setMasterLink(&items, {"MNAME", "MYEAR", "MPOST"}, {"NAME", "YEAR", "KPOST"});
        items.open();
        kit.open();
        QVERIFY(items.locate({QStringLiteral("NAME")}, {QStringLiteral("Реле РЭС-9")}));
        const QStringList relay = column(kit, QStringLiteral("PART"));
        QStringList walked;
        // The key values are given directly and in the order of the link, so the rows of any
        // master can be read. Here they are those of the current item, and the walk must therefore
        // match what the open detail shows.
        kit.forEachLinkedRow({QStringLiteral("Реле РЭС-9"), 1990, 12},
                             [&](const QVector<QVariant>& row) {
                                 walked << kit.valueIn(row, kit.fieldIndex("PART")).toString();
                             });
        QCOMPARE(walked, relay);
        QStringList expected = parts;
        // Keeps the relay's two parts in whatever order the row under test expects for the full
        // table, so the linked view is checked against the same order.
        expected.removeIf([](const QString& p) { return p != "катушка" && p != "контакт"; });
        QCOMPARE(relay, expected);
    }

    // A misspelt field name fails where it is first used, with a message naming the table and
    // the field, whichever way the name reaches the dataset.
    void misspeltFieldNameFails_data() {
        QTest::addColumn<QString>("use");
        // Each text is a row's name and at the same time the key of an action in the table inside
        // the test. A new use needs an entry in both places.
        for (const char* use :
             {"value by name", "display text by name", "index lookup", "field by name",
              "ordering field", "record filter field", "name read by a record filter",
              "located field", "edited field", "stored walk field", "master link detail field",
              "master link master field", "lookup key field", "lookup source field",
              "default column"}) {
            QTest::newRow(use) << QString::fromLatin1(use);
        }
    }
    void misspeltFieldNameFails() {
        QFETCH(QString, use);
        Workspace ws;
        ws.fill();
        Dataset items(ws.connection, itemsTable(), QStringLiteral("items"));
        Dataset kit(ws.connection, kitTable(), QStringLiteral("kit"));
        Dataset post(ws.connection, postTable(), QStringLiteral("post"));
        // Two letters of KPOST are swapped. It looks right at a glance and belongs to none of the
        // three tables.
        const QString typo = QStringLiteral("KPSOT");
        // The actions are stored but not run while the table is built; only the one the row asks
        // for is called. They hold references to the local datasets, so they are good for the
        // length of this function. Where the dataset must be open, the comma runs open() first.
        const QHash<QString, std::function<void()>> uses{
            {"value by name", [&] { items.open(), items.value(typo); }},
            {"display text by name", [&] { items.open(), items.displayText(typo); }},
            {"index lookup", [&] { items.fieldIndex(typo); }},
            {"field by name", [&] { items.field(typo); }},
            {"ordering field", [&] { items.setIndexFieldNames(QStringLiteral("NAME;KPSOT")); }},
            {"record filter field",
             [&] { items.setRecordFilter([](const db::Record&) { return true; }, {typo}); }},
            {"name read by a record filter",
             [&] {
                 // The field declared for the filter is valid here and the wrong name is read
                 // inside the filter, so the error appears while open() builds the view.
                 items.setRecordFilter([&](const db::Record& r) { return r.value(typo).isNull(); },
                                       {QStringLiteral("KPOST")});
                 items.setFiltered(true);
                 items.open();
             }},
            {"located field", [&] { items.open(), items.locate({typo}, {12}); }},
            {"edited field", [&] { items.open(), items.edit(), items.setValue(typo, 12); }},
            {"stored walk field",
             [&] {
                 items.open();
                 items.scanStored(typo, [](qint64, const db::StoredValue&) { return true; });
             }},
            {"master link detail field",
             [&] {
                 kit.setMasterLink(&items, {"MNAME", "MYEAR", typo}, {"NAME", "YEAR", "KPOST"});
             }},
            {"master link master field",
             [&] {
                 kit.setMasterLink(&items, {"MNAME", "MYEAR", "MPOST"}, {"NAME", "YEAR", typo});
             }},
            {"lookup key field",
             [&] { items.addLookupField("POST_NAME", typo, &post, "KPOST", "NPOST", 20); }},
            {"lookup source field",
             [&] { items.addLookupField("POST_NAME", "KPOST", &post, typo, "NPOST", 20); }},
            {"default column",
             [&] {
                 // Setting the column order alone is not the step that is expected to fail; the
                 // names are put to use when the default columns are asked for.
                 items.setDefaultColumnOrder({QStringLiteral("NAME"), typo});
                 items.defaultColumns();
             }},
        };
        // Without this check a row name with no action would fetch an empty std::function, and
        // calling that throws an exception of a different kind.
        QVERIFY(uses.contains(use));
        try {
            uses.value(use)();
            // Reached only if the use went through without an exception.
            QFAIL("the misspelt name was taken");
        } catch (const DbError& error) {
            // This handler stands first because an error from the database would mean that the
            // wrong name had already travelled into an SQL text. The name must be caught before
            // that, with a message of the program's own.
            QFAIL(qPrintable(QStringLiteral("an engine error instead: ") + error.message()));
        } catch (const AppError& error) {
            const QString message = error.message();
            QVERIFY2(message.contains(typo), qPrintable(message));
            // Which file is named depends on the dataset the name was meant for, so one of the
            // three is enough.
            const bool namesTable = message.contains(QStringLiteral("main.db")) ||
                                    message.contains(QStringLiteral("kit.db")) ||
                                    message.contains(QStringLiteral("post.db"));
            QVERIFY2(namesTable, qPrintable(message));
        }
        // findField is the asking form: it answers -1 for an unknown name, where fieldIndex
        // throws. The line after it shows that case does not matter and that the count starts at
        // 0.
        QCOMPARE(items.findField(typo), -1);
        QCOMPARE(items.findField(QStringLiteral("kpost")), 2);
    }

    // The fast paths by index refuse an index that is no field's instead of reading past the
    // row or giving an empty value.
    void fieldIndexOutOfRange_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("-1, what a lookup of an unknown name once gave") << -1;
        QTest::newRow("one past the last field") << 9;
    }
    void fieldIndexOutOfRange() {
        QFETCH(int, index);
        Workspace ws;
        ws.fill();
        Dataset items(ws.connection, itemsTable(), QStringLiteral("items"));
        Dataset kit(ws.connection, kitTable(), QStringLiteral("kit"));
        kit.setMasterLink(&items, {"MNAME", "MYEAR", "MPOST"}, {"NAME", "YEAR", "KPOST"});
        items.open();
        kit.open();
        // Guards the row with index 9: should the table get a tenth field, 9 would become a valid
        // index and the refusals below would fail for a confusing reason.
        QCOMPARE(items.fields().size(), 9);
        QVERIFY_THROWS_EXCEPTION(AppError, items.valueAt(0, index));
        QVERIFY_THROWS_EXCEPTION(AppError, items.displayTextAt(0, index));
        // Reads several rows of one field in a single call, here three from row 0; the index has
        // to be checked in this form too.
        QVERIFY_THROWS_EXCEPTION(AppError, items.valuesAt(0, 3, index));
        bool walked = false;
        // The failure comes from valueIn inside the visitor and has to travel out through the walk
        // unchanged.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 kit.forEachLinkedRow({QStringLiteral("Реле РЭС-9"), 1990, 12},
                                                      [&](const QVector<QVariant>& row) {
                                                          walked = true;
                                                          kit.valueIn(row, index);
                                                      }));
        // Shows that a row was reached, so the exception came from reading with the wrong index
        // and not from the walk itself.
        QVERIFY(walked);
        // A valid index still reads its field, also on a row past the end of the view.
        QCOMPARE(items.valueAt(0, items.fieldIndex(QStringLiteral("NAME"))).toString(),
                 QStringLiteral("АКТ"));
        // A row beyond the view gives an empty value, in contrast to a field index out of range,
        // which throws.
        QVERIFY(items.valueAt(99, 0).isNull());
    }

    void unknownFieldNames() {
        Workspace ws;
        ws.fill();
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        const QString colour = QStringLiteral("COLOUR");
        QVERIFY_THROWS_EXCEPTION(AppError, ds.setIndexFieldNames(QStringLiteral("NAME;COLOUR")));
        // The list held one good and one unknown name. It is refused as a whole, so the order in
        // force is still the key's, without a half-applied NAME.
        QCOMPARE(ds.indexFieldNames(), QStringLiteral("NAME;YEAR;KPOST"));  // left as it was
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 ds.setGetText(colour, [](const QVariant&) { return QString(); }));
        QVERIFY_THROWS_EXCEPTION(AppError, ds.setPresentation(colour, {}));
        QVERIFY_THROWS_EXCEPTION(AppError, ds.setFieldReadOnly(colour, true));
        ds.open();
        QVERIFY_THROWS_EXCEPTION(AppError, ds.value(colour));
        QVERIFY_THROWS_EXCEPTION(AppError, ds.locate({colour}, {1}));
        // setValue needs the edit state. Entering it first makes sure that the next exception is
        // about the name and not about the state.
        ds.edit();
        QVERIFY_THROWS_EXCEPTION(AppError, ds.setValue(colour, 1));
        ds.cancel();
        // Names are matched without regard to case.
        QCOMPARE(ds.value(QStringLiteral("name")).toString(), QStringLiteral("АКТ"));
    }

    void filters_data() {
        QTest::addColumn<bool>("recordFilter");
        QTest::addColumn<bool>("expressionFilter");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << false << false << QStringList{"АКТ", "Блок",        "диод Д9",
                                                               "Ель", "ёмкость К50", "Реле РЭС-9"};
        // Of the six items the two in group 12, Блок and АКТ, drop out.
        QTest::newRow("record filter: groups 7 and 345")
            << true << false << QStringList{"диод Д9", "Ель", "ёмкость К50", "Реле РЭС-9"};
        QTest::newRow("expression: supplier 3 or 12")
            << false << true << QStringList{"АКТ", "диод Д9", "ёмкость К50", "Реле РЭС-9"};
        // Both filters have to agree. The record filter leaves out АКТ and Блок, the expression
        // leaves out Блок without a supplier and Ель of supplier 99, so three remain.
        QTest::newRow("both") << true << true
                              << QStringList{"диод Д9", "ёмкость К50", "Реле РЭС-9"};
    }
    void filters() {
        QFETCH(bool, recordFilter);
        QFETCH(bool, expressionFilter);
        QFETCH(QStringList, names);
        Workspace ws;
        ws.fill();
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        if (recordFilter) {
            ds.setRecordFilter(
                [](const db::Record& r) {
                    const qint64 group = r.value(QStringLiteral("GRP")).toLongLong();
                    return group == 7 || group == 345;
                },
                {QStringLiteral("GRP")});
        }
        if (expressionFilter) {
            // The values are bound to the question marks in order, so they need no quoting in the
            // expression.
            ds.setFilterExpression(QStringLiteral("kpost IN (?, ?)"), {3, 12});
        }
        ds.open();
        QCOMPARE(ds.recordCount(), 6);  // not filtered until asked
        ds.close();
        // Setting a filter and switching it on are separate steps. The switch is thrown while the
        // dataset is closed, and the following open() builds the filtered view.
        ds.setFiltered(true);
        ds.open();
        QCOMPARE(column(ds, QStringLiteral("NAME")), names);
        QCOMPARE(ds.recordCount(), names.size());
    }

    // A filter field is read from an index that starts with it (GRP) or from the table
    // (KPOST); either way an empty value reaches the filter as empty.
    void recordFilterSeesEmptyValues_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("from the table") << "KPOST" << QStringList{"Блок"};
        QTest::newRow("from an index") << "GRP" << QStringList{"Жезл"};
    }
    void recordFilterSeesEmptyValues() {
        QFETCH(QString, field);
        QFETCH(QStringList, names);
        Workspace ws;
        ws.fill();
        // The new row has a supplier but no group, while Блок has a group but no supplier. Each of
        // the two fields is thus empty in exactly one row, and the expected list names that row.
        ws.connection.exec(
            QStringLiteral("INSERT INTO main (name, kpost, grp) VALUES ('Жезл', 5, NULL)"));
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        // Tested with isNull() on purpose: converted to a number, an empty value would be 0 and
        // could not be told from a stored 0.
        ds.setRecordFilter([field](const db::Record& r) { return r.value(field).isNull(); },
                           {field});
        ds.setFiltered(true);
        ds.open();
        QCOMPARE(column(ds, QStringLiteral("NAME")), names);
        // Only the declared fields are loaded for the filter; reading another one is an error.
        Dataset wrong(ws.connection, itemsTable(), QStringLiteral("wrong"));
        // The filter declares one field and reads another. That cannot be known when it is set, so
        // the error comes from open(), when the filter first runs.
        wrong.setRecordFilter(
            [](const db::Record& r) { return r.value(QStringLiteral("GRP")) == 7; },
            {QStringLiteral("KPOST")});
        wrong.setFiltered(true);
        QVERIFY_THROWS_EXCEPTION(AppError, wrong.open());
        // NAME is a text field, and naming it for a record filter is refused at once, before any
        // row is read.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 wrong.setRecordFilter([](const db::Record&) { return true; },
                                                       {QStringLiteral("NAME")}));
    }

    // A declared field that the filter does not read costs nothing until it reads it; from then
    // on it is kept with the others, and the view follows its values.
    void filterFieldReadWhenFirstAsked() {
        Workspace ws;
        ws.fill();
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        ds.setIndexFieldNames(QStringLiteral("NAME;YEAR;KPOST"));
        // The filter holds this by reference, so changing it later alters the filter's behaviour
        // without setting the filter again.
        bool bySupplier = false;
        ds.setRecordFilter(
            [&bySupplier](const db::Record& r) {
                if (r.value(QStringLiteral("GRP")).toLongLong() != 7) {
                    return false;
                }
                // While bySupplier is false the condition ends there and KPOST is not read for any
                // row, which is the case the first open is to show.
                return !bySupplier || r.value(QStringLiteral("KPOST")).toLongLong() == 12;
            },
            {QStringLiteral("GRP"), QStringLiteral("KPOST")});
        ds.setFiltered(true);
        ds.open();
        QCOMPARE(column(ds, QStringLiteral("NAME")), QStringList({"диод Д9", "Ель", "Реле РЭС-9"}));
        // Taken while only the group values are kept, as the figure to compare with once the
        // second field has been read.
        const qint64 groupsOnly = ds.keptStateBytes();
        bySupplier = true;
        ds.close();
        ds.open();
        // Ель belongs to supplier 99 and drops out now that the supplier counts; the other two
        // have supplier 12.
        QCOMPARE(column(ds, QStringLiteral("NAME")), QStringList({"диод Д9", "Реле РЭС-9"}));
        // The comparison asks just for growth, since the exact number of bytes depends on how the
        // values are stored.
        QVERIFY2(ds.keptStateBytes() > groupsOnly,
                 qPrintable(QStringLiteral("%1 bytes before, %2 after")
                                .arg(groupsOnly)
                                .arg(ds.keptStateBytes())));
        // A change of the late field's values after it was read is seen at the next open.
        ws.connection.exec(QStringLiteral("UPDATE main SET kpost = 12 WHERE name = 'Ель'"));
        // The update above went past the dataset. Reopening has to notice it for the field that
        // was read late as well, so Ель, now of supplier 12, is back.
        ds.close();
        ds.open();
        QCOMPARE(column(ds, QStringLiteral("NAME")), QStringList({"диод Д9", "Ель", "Реле РЭС-9"}));
    }

    // The counts per value of a filter field cover every stored row, in the view or not, the
    // empty value among them, and follow a change written past the dataset.
    void storedValueCountsCoverTheTable() {
        Workspace ws;
        ws.fill();
        ws.connection.exec(QStringLiteral("INSERT INTO main (name, grp) VALUES ('Вилка', NULL)"));
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        ds.setIndexFieldNames(QStringLiteral("NAME;YEAR;KPOST"));
        ds.setRecordFilter(
            [](const db::Record& r) { return r.value(QStringLiteral("GRP")).toLongLong() == 12; },
            {QStringLiteral("GRP"), QStringLiteral("KPOST")});
        ds.setFiltered(true);
        ds.open();
        // Only the two items of group 12 are in the view, although the table has seven rows; the
        // counts below must still add up to seven.
        QCOMPARE(ds.recordCount(), 2);
        const int grp = ds.fieldIndex(QStringLiteral("GRP"));
        const auto counts = [&] {
            QStringList texts;
            // The map is sorted by value, and the mark for an empty value sorts before the real
            // groups, which is why the empty entry comes first in the expected lists.
            const QMap<qint64, int> byValue = ds.storedValueCounts(grp);
            for (auto it = byValue.cbegin(); it != byValue.cend(); ++it) {
                texts << (it.key() == db::IntegerColumn::kNull ? QStringLiteral("пусто")
                                                               : QString::number(it.key())) +
                             QLatin1Char(':') + QString::number(it.value());
            }
            return texts;
        };
        QCOMPARE(counts(), QStringList({"пусто:1", "7:3", "12:2", "345:1"}));
        // Moves one item from group 7 to 345. The dataset is not reopened before the next count,
        // so the counting itself has to detect the write.
        ws.connection.exec(QStringLiteral("UPDATE main SET grp = 345 WHERE name = 'Ель'"));
        QCOMPARE(counts(), QStringList({"пусто:1", "7:2", "12:2", "345:2"}));
        // A field that the filter does not read has no kept values to count.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 ds.storedValueCounts(ds.fieldIndex(QStringLiteral("YEAR"))));
    }

    // A write the caller describes moves the kept filter values, and the next open builds the
    // view from them; a description that does not match what was written, or a write from
    // elsewhere, leaves the values to be read again. Either way the view is the table's.
    void keptValuesFollowAKnownWrite_data() {
        QTest::addColumn<QString>("write");
        QTest::addColumn<qint64>("moving");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("touched");
        QTest::addColumn<bool>("followed");
        const QString whole = QStringLiteral("UPDATE main SET grp = 12 WHERE grp = 7");
        // Reads as: the value 7 moves, three rows are said to leave it, three rows are said to
        // have been written, and the kept values can follow. All three items of the group really
        // do move.
        QTest::newRow("a whole group moved") << whole << qint64(7) << 3 << 3 << true;
        QTest::newRow("an empty value moved")
            << QStringLiteral("UPDATE main SET grp = 12 WHERE grp IS NULL")
            << db::IntegerColumn::kNull << 1 << 1 << true;
        // Says that one row left group 7, but three rows hold that value. The description does not
        // tell which of them moved, so the kept values cannot be adjusted and have to be read
        // again.
        QTest::newRow("part of a group moved")
            << QStringLiteral("UPDATE main SET grp = 12 WHERE name = 'Ель'") << qint64(7) << 1 << 1
            << false;
        // The description speaks of three written rows, while the two statements together write
        // four. The difference gives away a change that the description leaves out.
        QTest::newRow("another row written meanwhile")
            << whole + QStringLiteral("; UPDATE main SET kpost = 3 WHERE name = 'Блок'")
            << qint64(7) << 3 << 3 << false;
        QTest::newRow("another connection wrote") << whole << qint64(7) << 3 << 3 << false;
    }
    void keptValuesFollowAKnownWrite() {
        QFETCH(QString, write);
        QFETCH(qint64, moving);
        QFETCH(int, count);
        QFETCH(int, touched);
        QFETCH(bool, followed);
        Workspace ws;
        ws.fill();
        ws.connection.exec(QStringLiteral("INSERT INTO main (name, grp) VALUES ('Вилка', NULL)"));
        // Makes an open dataset with the filter on group 12, used for the one that is followed and
        // later for a fresh one to compare with. Both get the same settings, so any difference
        // lies in the kept values.
        const auto items = [&ws](const QString& name) {
            auto ds = std::make_unique<Dataset>(ws.connection, itemsTable(), name);
            ds->setIndexFieldNames(QStringLiteral("NAME;YEAR;KPOST"));
            ds->setRecordFilter(
                [](const db::Record& r) {
                    return r.value(QStringLiteral("GRP")).toLongLong() == 12;
                },
                {QStringLiteral("GRP"), QStringLiteral("KPOST")});
            ds->setFiltered(true);
            ds->open();
            return ds;
        };
        const std::unique_ptr<Dataset> kept = items(QStringLiteral("kept"));
        QCOMPARE(column(*kept, QStringLiteral("NAME")), QStringList({"АКТ", "Блок"}));
        // The mark has to be taken before the write. It records the state that the kept values
        // belong to, and current says that they matched the table at that moment.
        const Dataset::KeptValuesMark mark = kept->markKeptValues();
        QVERIFY(mark.current);
        ws.connection.exec(write);
        // Just this row needs a second connection, so it is recognised by its name. The write
        // changes a note and not a group, yet it is foreign and the description does not cover it.
        if (QByteArray(QTest::currentDataTag()) == "another connection wrote") {
            Connection other;
            ws.open(other);
            other.exec(QStringLiteral("UPDATE main SET note = 'чужая' WHERE name = 'АКТ'"));
        }
        const int grp = kept->fieldIndex(QStringLiteral("GRP"));
        // The map gives the old value, the new one and the number of rows that moved; the last
        // argument is the number of rows written in all. The result says whether the kept values
        // were brought up to date or dropped for a new reading.
        QCOMPARE(kept->moveKeptValues(mark, grp, {{moving, {12, count}}}, quint64(touched)),
                 followed);
        kept->close();
        kept->open();
        // Built from nothing after the write, it shows what the table really holds. The kept
        // dataset must agree with it in both cases, whether it followed the change or read again.
        const std::unique_ptr<Dataset> fresh = items(QStringLiteral("fresh"));
        QCOMPARE(column(*kept, QStringLiteral("NAME")), column(*fresh, QStringLiteral("NAME")));
        QCOMPARE(kept->storedValueCounts(grp), fresh->storedValueCounts(grp));
    }

    // A filter that reads its setting before each pass sees the setting of the moment in every
    // pass: a view built, a count, an ordered walk and a row read again.
    void filterSettingReadBeforeEachPass() {
        Workspace ws;
        ws.fill();
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        ds.setIndexFieldNames(QStringLiteral("NAME;YEAR;KPOST"));
        // Two variables instead of one: the filter sees only its own copy, so a pass that skipped
        // beforeFiltering would run with the old value and give the wrong rows.
        qint64 wanted = 7;  // the window's setting
        qint64 read = -1;   // the filter's copy
        int passes = 0;
        ds.setRecordFilter([&read](const db::Record& r) { return r.integer(3) == read; },
                           {QStringLiteral("GRP")});
        // Runs once ahead of each pass over rows, not per row, which the counter confirms at the
        // end.
        ds.beforeFiltering = [&] {
            read = wanted;
            ++passes;
        };
        ds.setFiltered(true);
        ds.open();
        QCOMPARE(column(ds, QStringLiteral("NAME")), QStringList({"диод Д9", "Ель", "Реле РЭС-9"}));
        // Read again, a row of the view that the new setting leaves out leaves the view.
        wanted = 345;
        QVERIFY(ds.locate({QStringLiteral("NAME")}, {QStringLiteral("Ель")}));
        // The second pass, over a single row: with 345 wanted, Ель of group 7 no longer fits and
        // is taken out. The other two rows are not read again and stay, although they would not
        // fit either.
        ds.refreshRows({ds.currentRowId()});
        QCOMPARE(column(ds, QStringLiteral("NAME")), QStringList({"диод Д9", "Реле РЭС-9"}));
        wanted = 12;
        // With no condition in SQL the count is that of the filter alone, here the two items of
        // group 12. The open view is left as it was.
        QCOMPARE(ds.countWhere(QString()), 2);
        wanted = 7;
        QStringList walked;
        const int name = ds.fieldIndex(QStringLiteral("NAME"));
        ds.forEachRowWhere(QStringLiteral("NAME"), QString(), {}, {name},
                           [&](const QVector<QVariant>& row) {
                               walked << row.at(name).toString();
                               return true;
                           });
        QCOMPARE(walked, QStringList({"диод Д9", "Ель", "Реле РЭС-9"}));
        wanted = 345;
        ds.close();
        ds.open();
        QCOMPARE(column(ds, QStringLiteral("NAME")), QStringList({"ёмкость К50"}));
        // The open, the row read again, the count, the walk and the second open make five.
        // Locating and stepping through the view filter nothing and must not add to it.
        QCOMPARE(passes, 5);
    }

    // Row ids and values beyond 32 bits keep their order and their values.
    void filterBeyondThirtyTwoBits() {
        Workspace ws;
        ws.fill();
        // The row ids are above 4294967296, the number of values in 32 bits, and the suppliers are
        // the highest allowed value and a negative one. Cut to 32 bits, the ids would fall to
        // small numbers and could point to other rows or none.
        ws.connection.exec(
            QStringLiteral("INSERT INTO main (rowid, name, kpost, grp) VALUES "
                           "(5000000000, 'Вилка', 2147483647, 7), (5000000001, 'Гайка', -3, 7)"));
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        ds.setIndexFieldNames(QStringLiteral("NAME;YEAR;KPOST"));
        ds.setRecordFilter(
            [](const db::Record& r) {
                return r.value(QStringLiteral("GRP")).toLongLong() == 7 &&
                       r.value(QStringLiteral("KPOST")).toLongLong() != 12;
            },
            {QStringLiteral("GRP"), QStringLiteral("KPOST")});
        ds.setFiltered(true);
        ds.open();
        // Group 7 has five rows now, and the two of supplier 12 are excluded. The remaining three
        // stand in name order, not in the order of their ids.
        QCOMPARE(column(ds, QStringLiteral("NAME")), QStringList({"Вилка", "Гайка", "Ель"}));
        QCOMPARE(ds.rowIdAt(0), 5000000000LL);
        QCOMPARE(ds.rowIdAt(1), 5000000001LL);
    }

    void integerColumn_data() {
        QTest::addColumn<QList<qint64>>("values");
        QTest::addColumn<bool>("wide");
        const qint64 none = db::IntegerColumn::kNull;
        // A column keeps small values in 32 bits and has to hold the empty mark among them.
        // 2147483647 and -2147483647 still fit in this form.
        QTest::newRow("32 bits") << QList<qint64>{0, -1, none, 2147483647, -2147483647} << false;
        // -2147483648 would fit into 32 bits as a number and yet makes the column wide, one step
        // after -2147483647 did not. Code that guesses the width from the type's limits would be
        // wrong by this one value.
        QTest::newRow("the lowest 32-bit value")
            << QList<qint64>{5, none, -2147483647LL - 1, 7} << true;
        QTest::newRow("beyond 32 bits") << QList<qint64>{none, 1, 1LL << 40, -(1LL << 40)} << true;
    }
    void integerColumn() {
        QFETCH(QList<qint64>, values);
        QFETCH(bool, wide);
        db::IntegerColumn appended;
        // Built with its full size at once, to be filled by position, while the other grows value
        // by value. Both must end up alike.
        db::IntegerColumn set(int(values.size()));
        for (int i = 0; i < values.size(); ++i) {
            appended.append(values.at(i));
        }
        // Set back to front, so that a value that widens the column comes after others.
        for (int i = int(values.size()) - 1; i >= 0; --i) {
            set.set(i, values.at(i));
        }
        for (const db::IntegerColumn* column : {&appended, &set}) {
            QCOMPARE(column->size(), values.size());
            QCOMPARE(column->isWide(), wide);
            for (int i = 0; i < values.size(); ++i) {
                // Read back as 64-bit values in either form, with the empty mark unchanged. Values
                // stored before the column widened must have survived the change.
                QCOMPARE(column->at(i), values.at(i));
            }
        }
        appended.squeeze();
        // Four bytes a value, or eight once widened: five narrow values take 20 bytes and four
        // wide ones 32. Spare room from growing is given back first, so the figure is exact.
        QCOMPARE(appended.bytes(), values.size() * qint64(wide ? 8 : 4));
    }

    void masterLink() {
        Workspace ws;
        ws.fill();
        Dataset items(ws.connection, itemsTable(), QStringLiteral("items"));
        Dataset kit(ws.connection, kitTable(), QStringLiteral("kit"));
        kit.setMasterLink(&items, {"MNAME", "MYEAR", "MPOST"}, {"NAME", "YEAR", "KPOST"});
        items.open();
        kit.open();
        QHash<QString, QStringList> seen;
        // Each step of the master makes the detail show the rows of the new item. Walking the
        // detail inside the loop moves only its own cursor, so the outer loop is not disturbed.
        for (items.first(); !items.eof(); items.next()) {
            seen.insert(items.value("NAME").toString(), column(kit, QStringLiteral("PART")));
        }
        QCOMPARE(seen.value("Реле РЭС-9"), QStringList({"катушка", "контакт"}));
        QCOMPARE(seen.value("диод Д9"), QStringList({"вывод", "кристалл"}));  // empty year is 0
        QCOMPARE(seen.value("Блок"), QStringList{"плата"});                   // empty supplier is 0
        // An item without components gives an empty detail, not the rows of the item before it.
        QCOMPARE(seen.value("АКТ"), QStringList());
        QCOMPARE(seen.size(), 6);
        // Closing the master empties the detail.
        items.close();
        QCOMPARE(kit.recordCount(), 0);
        // The detail was not closed by hand and needs no new open(): it follows the master when
        // that comes back, first to АКТ without parts and then to Блок.
        items.open();
        QCOMPARE(kit.recordCount(), 0);  // АКТ
        items.next();
        QCOMPARE(column(kit, QStringLiteral("PART")), QStringList{"плата"});
    }

    void masterLinkWaitsWhileDisabled() {
        Workspace ws;
        ws.fill();
        Dataset items(ws.connection, itemsTable(), QStringLiteral("items"));
        Dataset kit(ws.connection, kitTable(), QStringLiteral("kit"));
        kit.setMasterLink(&items, {"MNAME", "MYEAR", "MPOST"}, {"NAME", "YEAR", "KPOST"});
        items.open();
        kit.open();
        items.setRecNo(2);  // Блок
        QCOMPARE(column(kit, QStringLiteral("PART")), QStringList{"плата"});
        // While the master's controls are disabled the detail keeps the rows it had. A long walk
        // over the master therefore does not query the detail at every step.
        items.disableControls();
        items.setRecNo(3);  // диод Д9
        QCOMPARE(column(kit, QStringLiteral("PART")), QStringList{"плата"});
        items.last();  // Реле РЭС-9
        QCOMPARE(column(kit, QStringLiteral("PART")), QStringList{"плата"});
        // The detail catches up once, with the record the master ended on, and never shows the
        // parts of диод Д9 that was passed on the way.
        items.enableControls();
        QCOMPARE(column(kit, QStringLiteral("PART")), QStringList({"катушка", "контакт"}));
    }

    void lookupAndCalculatedFields() {
        Workspace ws;
        ws.fill();
        Dataset post(ws.connection, postTable(), QStringLiteral("post"));
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        // In order: the new field's name, the key field in this dataset, the dataset to look in,
        // its key field, the field whose value is shown, and the size.
        ds.addLookupField(QStringLiteral("POST_NAME"), QStringLiteral("KPOST"), &post,
                          QStringLiteral("KPOST"), QStringLiteral("NPOST"), 20);
        ds.addCalculatedField(QStringLiteral("DOUBLE"), FieldType::Float);
        int calculated = 0;
        ds.onCalcFields = [&](db::Record& r) {
            ++calculated;
            const QVariant qty = r.value(QStringLiteral("QTY"));
            r.setValue(QStringLiteral("DOUBLE"), qty.isNull() ? QVariant() : qty.toDouble() * 2);
        };
        post.open();
        ds.open();
        QStringList names;
        QStringList doubles;
        for (ds.first(); !ds.eof(); ds.next()) {
            // The lookup field is read by name like a stored one, and in other case here.
            names << ds.value("post_name").toString();
            doubles << ds.displayText("DOUBLE");
        }
        // АКТ 3, Блок none, диод 12, Ель 99 (no such supplier), ёмкость 3, Реле 12.
        QCOMPARE(names, QStringList({"Завод", "", "Светлана", "", "Завод", "Светлана"}));
        // Twice the quantities in name order: 10, 0, 2.125, 1, none and 0.5. Zero shows as 0 and
        // the missing quantity as nothing.
        QCOMPARE(doubles, QStringList({"20", "0", "4.25", "2", "", "1"}));
        // Six records need at least six calls; how often a record is calculated again is left
        // open.
        QVERIFY(calculated >= 6);
        QVERIFY(ds.field("POST_NAME").readOnly);
        ds.edit();
        // Lookup and calculated fields have no column in the table, so a value set by hand could
        // not be stored. The refusal must come in the edit state, where ordinary fields accept
        // values.
        QVERIFY_THROWS_EXCEPTION(AppError, ds.setValue("POST_NAME", "x"));
        QVERIFY_THROWS_EXCEPTION(AppError, ds.setValue("DOUBLE", 1.0));
        ds.cancel();
        // A closed lookup source gives empty names, not a failure.
        post.close();
        ds.first();
        QVERIFY(ds.value("POST_NAME").isNull());
    }

    // A float key looks up by its whole value; huge, infinite and fractional keys match nothing.
    void lookupByFloatKey() {
        Workspace ws;
        ws.fill();
        // Infinities as a file written before the check on floats may hold them.
        ws.connection.exec(QStringLiteral("PRAGMA ignore_check_constraints = 1"));
        // Each item gets a different kind of key: two whole numbers that exist as suppliers, two
        // far beyond any integer, one fraction, and 9e999, which is too large for a double and
        // becomes infinity.
        ws.connection.exec(QStringLiteral(
            "UPDATE main SET qty = CASE name WHEN 'АКТ' THEN 3.0 WHEN 'Ель' THEN 12.0 "
            "WHEN 'Блок' THEN 1e300 WHEN 'диод Д9' THEN -1e300 WHEN 'ёмкость К50' THEN 3.5 "
            "ELSE 9e999 END"));
        Dataset post(ws.connection, postTable(), QStringLiteral("post"));
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        ds.addLookupField(QStringLiteral("POST_OF_QTY"), QStringLiteral("QTY"), &post,
                          QStringLiteral("KPOST"), QStringLiteral("NPOST"), 20);
        post.open();
        ds.open();
        // Checks the row order first, so that the list of looked-up names below can be read
        // against it.
        QCOMPARE(column(ds, QStringLiteral("NAME")),
                 QStringList({"АКТ", "Блок", "диод Д9", "Ель", "ёмкость К50", "Реле РЭС-9"}));
        // 3.0 and 12.0 find their suppliers. 3.5 must not be cut to 3, and the huge and infinite
        // values must be sorted out before a conversion to an integer, which C++ leaves undefined
        // for them.
        QCOMPARE(column(ds, QStringLiteral("POST_OF_QTY")),
                 QStringList({"Завод", "", "", "Светлана", "", ""}));
    }

    void editAndPost() {
        Workspace ws;
        ws.fill();
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        QSignalSpy changed(&ds, &Dataset::rowChanged);
        ds.open();
        ds.setRecNo(2);  // Блок
        ds.edit();
        QCOMPARE(ds.state(), Dataset::State::Edit);
        // Eleven letters for a field of eight. The cut is made when the value is set, so the
        // pending record already shows what will be stored.
        ds.setValue("NOTE", QStringLiteral("абвгдежзийк"));
        // Text as typed in a grid is converted to the field's type, here to the number 2003.
        ds.setValue("YEAR", QStringLiteral("2003"));
        ds.setValue("FLAG", true);
        ds.setValue("DAY", QDate(2024, 3, 1));
        QCOMPARE(ds.value("NOTE").toString(), QStringLiteral("абвгдежз"));
        // Row 1 counted from 0 is record 2. Reading by row gives the pending value too, so a grid
        // shows the edit before it is posted.
        QCOMPARE(ds.valueAt(1, ds.fieldIndex("YEAR")).toLongLong(), 2003);
        ds.post();
        QCOMPARE(ds.state(), Dataset::State::Browse);
        // Setting four values raised no signal; the single one comes from post() and carries the
        // row counted from 0.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 1);
        QCOMPARE(ds.value("NOTE").toString(), QStringLiteral("абвгдежз"));
        QCOMPARE(ds.displayText("DAY"), QStringLiteral("01.03.2024"));
        // Puts the stored forms side by side: the year as a number, the note cut to eight letters,
        // the flag as 1 and the day as ISO text, while displayText shows the day first.
        QCOMPARE(ws.connection
                     .scalar(QStringLiteral("SELECT year || note || flag || day FROM main WHERE "
                                            "name = 'Блок'"))
                     .toString(),
                 QStringLiteral("2003абвгдежз12024-03-01"));
        // Moving away posts a pending edit.
        ds.edit();
        // An empty variant stores NULL, which is not the same as empty text.
        ds.setValue("NOTE", QVariant());
        ds.next();
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QVERIFY(ws.connection.scalar(QStringLiteral("SELECT note FROM main WHERE name = 'Блок'"))
                    .isNull());
        // Values that do not convert are refused at once.
        ds.edit();
        // The refused values leave the dataset in the edit state, so further values can be set
        // before cancel() drops them all.
        QVERIFY_THROWS_EXCEPTION(AppError, ds.setValue("YEAR", QStringLiteral("двадцать")));
        QVERIFY_THROWS_EXCEPTION(AppError, ds.setValue("DAY", QStringLiteral("вчера")));
        QVERIFY_THROWS_EXCEPTION(AppError, ds.setValue("FLAG", QStringLiteral("может быть")));
        // A boolean takes the texts a grid shows for it.
        ds.setValue("FLAG", QStringLiteral("Нет"));
        QCOMPARE(ds.value("FLAG").toLongLong(), 0);
        ds.setValue("FLAG", QStringLiteral("да"));
        QCOMPARE(ds.value("FLAG").toLongLong(), 1);
        ds.cancel();
    }

    void readOnlyFields() {
        Workspace ws;
        ws.fill();
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        ds.open();
        ds.setAllFieldsReadOnly(true);
        // The order matters: the lock on all fields comes first and the exception for NOTE after
        // it.
        ds.setFieldReadOnly("NOTE", false);
        ds.edit();
        QVERIFY_THROWS_EXCEPTION(AppError, ds.setValue("NAME", QStringLiteral("Другое")));
        QVERIFY_THROWS_EXCEPTION(AppError, ds.setValue("QTY", 1.0));
        ds.setValue("NOTE", QStringLiteral("можно"));
        // Posting works with most fields locked, because the lock is on setting values, not on
        // writing the record.
        ds.post();
        QCOMPARE(ws.connection.scalar(QStringLiteral("SELECT name FROM main WHERE note = 'можно'"))
                     .toString(),
                 QStringLiteral("АКТ"));
        // Locks the dataset as a whole, which rules out changing, adding and emptying alike, even
        // for NOTE that was free a moment ago.
        ds.setReadOnly(true);
        QVERIFY_THROWS_EXCEPTION(AppError, ds.edit());
        QVERIFY_THROWS_EXCEPTION(AppError, ds.append());
        QVERIFY_THROWS_EXCEPTION(AppError, ds.emptyTable());
        QCOMPARE(ws.connection.scalar(QStringLiteral("SELECT count(*) FROM main")).toInt(), 6);
    }

    void refusedPostCancels_data() {
        QTest::addColumn<bool>("append");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        // The test moves Ель to year 1995 and supplier 3 before it sets this field, so the name in
        // other case completes the key of ёмкость К50.
        QTest::newRow("edit: duplicate key")
            << false << "NAME" << QVariant(QStringLiteral("ЁМКОСТЬ к50"));
        QTest::newRow("edit: year out of range") << false << "YEAR" << QVariant(70000);
        QTest::newRow("edit: negative group") << false << "GRP" << QVariant(-1);
        QTest::newRow("edit: empty required name") << false << "NAME" << QVariant(QString());
        QTest::newRow("append: duplicate key")
            << true << "NAME" << QVariant(QStringLiteral("ЁМКОСТЬ к50"));
        // 40000 is above 32767. The key of the new record is free, so the range is the one reason
        // for the refusal.
        QTest::newRow("append: signed 16 out of range") << true << "SMALL" << QVariant(40000);
    }
    void refusedPostCancels() {
        QFETCH(bool, append);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        Workspace ws;
        ws.fill();
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        ds.open();
        QVERIFY(ds.locate({"NAME"}, {QStringLiteral("ёмкость К50")}));
        // Steps back from ёмкость К50 to the record before it, so the duplicate key is made by a
        // different record than the one that owns it.
        ds.prior();  // Ель, 2000, 99
        const QString before = ds.value("NAME").toString();
        if (append) {
            ds.append();
            ds.setValue("NAME", QStringLiteral("Новое"));
            ds.setValue("YEAR", 1995);
            ds.setValue("KPOST", 3);
        } else {
            ds.edit();
            ds.setValue("YEAR", 1995);
            ds.setValue("KPOST", 3);
        }
        // Set last, so that it replaces a value given above where both name the same field. It is
        // accepted here even when out of range, because the table's own checks decide at post().
        ds.setValue(field, value);
        // The refusal comes from the database. Afterwards nothing is pending: the edit or the new
        // record is dropped and the dataset is back to browsing.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.post());
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(ds.recordCount(), 6);
        // After a refused append the current record is the one from which it began, not an empty
        // place at the end.
        QCOMPARE(ds.value("NAME").toString(), before);
        QCOMPARE(ds.value("YEAR").toInt(), 2000);
        QCOMPARE(ds.value("KPOST").toInt(), 99);
        QCOMPARE(ws.connection.scalar(QStringLiteral("SELECT count(*) FROM main")).toInt(), 6);
        // Looks into the table as well, so a partly written change cannot hide behind a view that
        // was put back.
        QCOMPARE(ws.connection.scalar(QStringLiteral("SELECT year FROM main WHERE name = 'Ель'"))
                     .toInt(),
                 2000);
        // The record can be edited again at once.
        ds.edit();
        ds.setValue("NOTE", QStringLiteral("снова"));
        ds.post();
        QCOMPARE(ds.value("NOTE").toString(), QStringLiteral("снова"));
    }

    void appendAndPost() {
        Workspace ws;
        ws.fill();
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        // Connected before open(), so the reset of the first opening is counted too.
        QSignalSpy reset(&ds, &Dataset::viewReset);
        ds.open();
        ds.append();
        QCOMPARE(ds.state(), Dataset::State::Insert);
        // The new record starts empty. It does not take over the values of the record it was
        // started from.
        QVERIFY(ds.value("NAME").isNull());
        // Вилка with a space is 6 characters, штепсельная with a space brings it to 18, and two
        // letters of the last word fill the 20.
        ds.setValue("NAME", QStringLiteral("Вилка штепсельная длинная"));
        ds.setValue("QTY", QStringLiteral("0.25"));
        ds.post();
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(ds.recordCount(), 7);
        // Right after posting the new record stands at the end, where it was added, although its
        // name belongs third. The reopened view below sorts it in.
        QCOMPARE(ds.recNo(), 7);
        QCOMPARE(ds.value("NAME").toString(), QStringLiteral("Вилка штепсельная дл"));
        QCOMPARE(ds.value("QTY").toDouble(), 0.25);
        QCOMPARE(reset.count(), 2);  // open and append
        ds.close();
        ds.open();
        QCOMPARE(column(ds, QStringLiteral("NAME")),
                 QStringList({"АКТ", "Блок", "Вилка штепсельная дл", "диод Д9", "Ель",
                              "ёмкость К50", "Реле РЭС-9"}));
    }

    void numbersInRussianLocale() {
        // Declared first so that it lasts through the whole test and is restored last.
        LocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
        Workspace ws;
        ws.fill();
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        ds.setPresentation(
            "QTY", {QStringLiteral("Кол-во"), 10, true, QStringLiteral("0.########"), false});
        ds.open();
        ds.setRecNo(3);  // диод Д9
        // The same stored number shows with a comma because the default locale is Russian; the
        // point in the format only marks where the decimals begin.
        QCOMPARE(ds.displayText("QTY"), QStringLiteral("2,125"));
        ds.edit();
        // Typed text is read by the same locale as it is shown, so what a user sees can be typed
        // back. The value stored is the number 0.75.
        ds.setValue("QTY", QStringLiteral("0,75"));
        ds.post();
        QCOMPARE(ds.value("QTY").toDouble(), 0.75);
        QCOMPARE(ds.displayText("QTY"), QStringLiteral("0,75"));
    }

    void emptyTable() {
        Workspace ws;
        ws.fill();
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        // With a filter on, the dataset also keeps group values in memory. Emptying the table has
        // to clear these as well, or the next open could show rows that are gone.
        ds.setRecordFilter([](const db::Record&) { return true; }, {QStringLiteral("GRP")});
        ds.setFiltered(true);
        ds.open();
        // Starts from the middle of the view, so the position has to be reset and not just happen
        // to be right.
        ds.setRecNo(4);
        ds.emptyTable();
        QCOMPARE(ds.recordCount(), 0);
        QVERIFY(ds.bof());
        QVERIFY(ds.eof());
        QCOMPARE(ws.connection.scalar(QStringLiteral("SELECT count(*) FROM main")).toInt(), 0);
        // The components stay. Emptying works on one table and does not reach into others that
        // refer to it by key.
        QCOMPARE(ws.connection.scalar(QStringLiteral("SELECT count(*) FROM kit")).toInt(), 6);
        ds.close();
        ds.open();
        QCOMPARE(ds.recordCount(), 0);
    }

    // The rows come in the statement's order with their empty values; a failure of the visit
    // ends the walk with that failure, and the connection walks again afterwards.
    void forEachIntegerRowKeepsOrderAndFailures() {
        Workspace ws;
        ws.fill();
        // Collects group and supplier of each visited row as text. The second argument is
        // everything after the column list, so the caller sets the condition and the order.
        const auto walk = [&](const QString& rest) {
            QStringList rows;
            ws.connection.forEachIntegerRow(
                {QStringLiteral("grp"), QStringLiteral("kpost")}, rest, [&](const qint64* row) {
                    // The row is a plain array of integers in the order of the named columns. An
                    // empty value cannot be shown by the type, so a reserved number stands for it
                    // and must be checked before use.
                    rows << QString::number(row[0]) + QLatin1Char(':') +
                                (row[1] == Connection::kNoValue ? QStringLiteral("пусто")
                                                                : QString::number(row[1]));
                });
            return rows;
        };
        // Descending groups, and within 12 the empty supplier before 3, as NULL sorts first. The
        // two rows 7:12 are Реле РЭС-9 and диод Д9.
        QCOMPARE(walk(QStringLiteral("FROM main ORDER BY grp DESC, kpost, rowid")),
                 QStringList({"345:3", "12:пусто", "12:3", "7:12", "7:12", "7:99"}));
        // The names decide the order without being among the columns that are read: the last row,
        // 7:12, is Реле РЭС-9.
        QCOMPARE(walk(QStringLiteral("FROM main ORDER BY name COLLATE RUSSIAN_CI")),
                 QStringList({"12:3", "12:пусто", "7:12", "7:99", "345:3", "7:12"}));
        int visited = 0;
        // Written out with try and catch because the message is compared as well: the very failure
        // of the visitor has to arrive, not a general one about an interrupted statement.
        try {
            ws.connection.forEachIntegerRow({QStringLiteral("rowid")}, QStringLiteral("FROM main"),
                                            [&](const qint64*) {
                                                if (++visited == 2) {
                                                    throw AppError(QStringLiteral("стоп"));
                                                }
                                            });
            QFAIL("the failure of the visit was lost");
        } catch (const AppError& failure) {
            QCOMPARE(failure.message(), QStringLiteral("стоп"));
        }
        // The rows after the second were not visited.
        QCOMPARE(visited, 2);
        QCOMPARE(walk(QStringLiteral("FROM main WHERE grp = 345")), QStringList{"345:3"});
        // The function serves the program's own walks only: a statement of its own is refused.
        expectDbError([&] { ws.connection.scalar(QStringLiteral("SELECT integer_rows(1)")); });
    }

    // Every page of the table's own tree is read; a damaged one fails naming the file, while
    // the row count from an index does not notice it.
    void visitTablePagesFindsDamage() {
        Workspace ws;
        ws.fill();
        // The sound table passes first, so the failure further down is due to the damage.
        ws.connection.visitTablePages(QStringLiteral("main"), QStringLiteral("main"));
        // Closed before the file is changed by hand, so no page remembered by the connection can
        // stand in for the damaged one.
        ws.connection.close();
        QFile file(ws.path(QStringLiteral("main.db")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(4096));  // the table's root page, the first made after the schema
        // Overwrites one full page. The size of the file stays the same, so nothing but reading
        // that page can reveal the damage.
        QCOMPARE(file.write(QByteArray(4096, '\x5a')), qint64(4096));
        file.close();
        ws.open(ws.connection);
        // The index holds one entry per row and has its own pages, so this count of 6 succeeds on
        // a damaged table. A row count is therefore no proof that a table can be read.
        QCOMPARE(ws.connection
                     .scalar(QStringLiteral("SELECT count(*) FROM main INDEXED BY "
                                            "main_grp WHERE grp IS NOT NULL"))
                     .toInt(),
                 6);
        const DbError failure = expectDbError(
            [&] { ws.connection.visitTablePages(QStringLiteral("main"), QStringLiteral("main")); });
        QVERIFY2(failure.message().startsWith(
                     QDir::toNativeSeparators(ws.path(QStringLiteral("main.db"))) + ": "),
                 qPrintable(failure.message()));
        // The low byte is compared, since the extended code may say more about the kind of damage.
        QCOMPARE(failure.code() & 0xff, SQLITE_CORRUPT);
    }

    void optimizeKeepsRows() {
        Workspace ws;
        ws.fill();
        Connection& c = ws.connection;
        // Adds 500 numbered rows in group 7, enough to fill pages that a later delete can free.
        // Together with the original six, less the one in group 345, the view has 505 records.
        c.exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 500) INSERT INTO main (name, grp, note) "
                           "SELECT 'Ящик ' || i, 7, 'ящ' || i FROM n"));
        Dataset ds(c, itemsTable(), QStringLiteral("items"));
        ds.setRecordFilter(
            [](const db::Record& r) { return r.value(QStringLiteral("GRP")).toLongLong() != 345; },
            {QStringLiteral("GRP")});
        ds.setFiltered(true);
        ds.open();
        QCOMPARE(ds.recordCount(), 505);
        // Removes АКТ, Блок and all numbered rows but the last. SQLite keeps the freed pages in
        // the file, so it does not get smaller by deleting alone.
        c.exec(
            QStringLiteral("DELETE FROM main WHERE name IN ('АКТ', 'Блок') OR "
                           "(name LIKE 'Ящик %' AND note <> 'ящ500')"));
        const qint64 sizeBefore = QFileInfo(ws.path("main.db")).size();
        ds.optimize();
        // optimize() is called on an open dataset and leaves it open, with a view that is valid
        // for the rewritten file.
        QVERIFY(ds.isOpen());
        QVERIFY(QFileInfo(ws.path("main.db")).size() < sizeBefore);
        // The four rows left in the view. ёмкость К50 is still in the table, but its group 345 is
        // filtered out.
        const QStringList expected{"диод Д9:", "Ель:", "Реле РЭС-9:кр", "Ящик 500:ящ500"};
        QCOMPARE(namesAndNotes(ds), expected);
        ds.close();
        ds.open();
        QCOMPARE(namesAndNotes(ds), expected);
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA main.integrity_check")).toString(),
                 QStringLiteral("ok"));
    }

    // The whole-table order is cached between opens; every change that can alter it must be
    // seen at the next open, whoever made it.
    void reopenSeesChanges_data() {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("otherConnection");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        const QString byName = QStringLiteral("NAME;YEAR;KPOST");
        const QString byQuantity = QStringLiteral("QTY");
        // Each change is made once through the dataset's own connection and once through another,
        // because the two are noticed by different means and either could fail alone.
        for (const bool other : {false, true}) {
            const char* who = other ? "other connection: " : "same connection: ";
            // Builds the row's name from the writer and the change, so a failure tells which of
            // the two was missed. newRow copies the name, so the temporary text may go.
            auto row = [&](const char* what) {
                return &QTest::newRow(qPrintable(QLatin1String(who) + QLatin1String(what)));
            };
            *row("filter column out of view")
                << byName << other << "UPDATE main SET grp = 345 WHERE name = 'АКТ'"
                << QStringList{"Блок:б", "диод Д9:", "Ель:", "Реле РЭС-9:кр"};
            *row("filter column into view")
                << byName << other << "UPDATE main SET grp = 7 WHERE grp = 345"
                << QStringList{
                       "АКТ:", "Блок:б", "диод Д9:", "Ель:", "ёмкость К50:", "Реле РЭС-9:кр"};
            *row("order column") << byName << other
                                 << "UPDATE main SET name = 'Ящик' WHERE name = 'АКТ'"
                                 << QStringList{"Блок:б", "диод Д9:", "Ель:", "Реле РЭС-9:кр",
                                                "Ящик:"};
            *row("unrelated column")
                << byName << other << "UPDATE main SET note = 'новая' WHERE name = 'Блок'"
                << QStringList{"АКТ:", "Блок:новая", "диод Д9:", "Ель:", "Реле РЭС-9:кр"};
            *row("insert") << byName << other << "INSERT INTO main (name, grp) VALUES ('Вилка', 12)"
                           << QStringList{
                                  "АКТ:", "Блок:б", "Вилка:", "диод Д9:", "Ель:", "Реле РЭС-9:кр"};
            *row("delete") << byName << other << "DELETE FROM main WHERE name = 'Ель'"
                           << QStringList{"АКТ:", "Блок:б", "диод Д9:", "Реле РЭС-9:кр"};
            *row("column of an order set after the first open")
                << byQuantity << other << "UPDATE main SET qty = -1 WHERE name = 'АКТ'"
                << QStringList{"АКТ:", "Блок:б", "Реле РЭС-9:кр", "Ель:", "диод Д9:"};
        }
    }
    void reopenSeesChanges() {
        QFETCH(QString, order);
        QFETCH(bool, otherConnection);
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        Workspace ws;
        ws.fill();
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        ds.setRecordFilter(
            [](const db::Record& r) {
                const qint64 group = r.value(QStringLiteral("GRP")).toLongLong();
                return group == 7 || group == 12;
            },
            {QStringLiteral("GRP")});
        ds.setFiltered(true);
        ds.open();
        // Groups 7 and 12 together; ёмкость К50 of group 345 is out.
        QCOMPARE(ds.recordCount(), 5);
        // Only the row with the quantity order takes this way: the dataset first opens by name,
        // and the new order is set later, so its column also has to be watched from then on.
        if (order != ds.indexFieldNames()) {
            ds.close();
            ds.setIndexFieldNames(order);
            ds.open();
        }
        (void)namesAndNotes(ds);  // pages of the old values are in the cache
        ds.close();
        // The second connection lives only inside this block and is gone before the dataset opens
        // again, so it holds no lock.
        if (otherConnection) {
            Connection other;
            ws.open(other);
            other.exec(sql);
        } else {
            ws.connection.exec(sql);
        }
        // Opened again without any hint that something was written; the dataset has to find that
        // out by itself.
        ds.open();
        QCOMPARE(namesAndNotes(ds), expected);
    }

    void locate_data() {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("found");  // empty when not found
        // The options are bits that can be combined with a bar; 0 asks for the whole value
        // compared as the field itself compares.
        const int ci = Dataset::CaseInsensitive;
        const int partial = Dataset::PartialKey;
        // NAME ignores case by its definition, so no option is needed to find it from different
        // capitals.
        QTest::newRow("case-insensitive field")
            << QStringList{"NAME"} << QVariantList{"ЁМКОСТЬ к50"} << 0 << "ёмкость К50";
        QTest::newRow("whole key needed") << QStringList{"NAME"} << QVariantList{"реле"} << 0 << "";
        QTest::newRow("partial key")
            << QStringList{"NAME"} << QVariantList{"реле"} << partial << "Реле РЭС-9";
        QTest::newRow("partial, other case")
            << QStringList{"NAME"} << QVariantList{"РЕЛЕ р"} << (ci | partial) << "Реле РЭС-9";
        // Ignoring case does not mean treating ё as е, not even for the beginning of a name.
        QTest::newRow("partial keeps ё apart")
            << QStringList{"NAME"} << QVariantList{"емкость"} << (ci | partial) << "";
        // NOTE distinguishes case by itself, so КР finds кр only with the option; the next row
        // shows the same search without it.
        QTest::newRow("case option on a plain field")
            << QStringList{"NOTE"} << QVariantList{"КР"} << ci << "Реле РЭС-9";
        QTest::newRow("plain field keeps case")
            << QStringList{"NOTE"} << QVariantList{"КР"} << 0 << "";
        // An empty search value finds an empty field. In SQL an equals sign with NULL finds
        // nothing, so this needs its own treatment.
        QTest::newRow("empty value")
            << QStringList{"NAME", "YEAR"} << QVariantList{"ДИОД д9", QVariant()} << 0 << "диод Д9";
        QTest::newRow("integer field")
            << QStringList{"GRP"} << QVariantList{345} << 0 << "ёмкость К50";
        // The search begins at the top of the view, not at the current record: that is Ель, also
        // of group 7, but the answer is диод Д9 above it.
        QTest::newRow("first in view order")
            << QStringList{"GRP"} << QVariantList{7} << 0 << "диод Д9";
        QTest::newRow("filtered out") << QStringList{"GRP"} << QVariantList{12} << 0 << "";
    }
    void locate() {
        QFETCH(QStringList, fields);
        QFETCH(QVariantList, values);
        QFETCH(int, options);
        QFETCH(QString, found);
        Workspace ws;
        ws.fill();
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        // Leaves four records: диод Д9, Ель, ёмкость К50 and Реле РЭС-9. A row that exists in the
        // table but not among them must not be found.
        ds.setFilterExpression(QStringLiteral("grp <> 12"));
        ds.setFiltered(true);
        ds.open();
        // Starts on Ель, the second record, so that staying put after a failure can be told from a
        // jump to the first record.
        ds.setRecNo(2);
        const QString start = ds.value("NAME").toString();
        QCOMPARE(ds.locate(fields, values, options), !found.isEmpty());
        QCOMPARE(ds.value("NAME").toString(), found.isEmpty() ? start : found);
    }

    void signalsWhileDisabled_data() {
        QTest::addColumn<bool>("reopen");
        QTest::addColumn<int>("resets");
        QTest::newRow("moves only") << false << 0;
        QTest::newRow("reopened") << true << 1;
    }
    void signalsWhileDisabled() {
        QFETCH(bool, reopen);
        QFETCH(int, resets);
        Workspace ws;
        ws.fill();
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        ds.open();
        QSignalSpy reset(&ds, &Dataset::viewReset);
        QSignalSpy current(&ds, &Dataset::currentChanged);
        int scrolls = 0;
        ds.afterScroll = [&] { ++scrolls; };
        ds.disableControls();
        // Disabled twice, so it takes two calls to enable. Nested users can thus each switch the
        // controls off and on without knowing of one another.
        ds.disableControls();
        if (reopen) {
            ds.close();
            ds.open();
        }
        ds.next();
        ds.next();
        ds.last();
        QCOMPARE(reset.count(), 0);
        QCOMPARE(current.count(), 0);
        QVERIFY(scrolls >= 3);  // handlers still run; only the bound views wait
        // One of the two is undone and the controls are still disabled, so nothing may be
        // announced yet.
        ds.enableControls();
        QCOMPARE(reset.count(), 0);
        QCOMPARE(current.count(), 0);
        ds.enableControls();
        QCOMPARE(reset.count(), resets);
        // However many moves were made, one signal tells the final place. It is row 5, the sixth
        // record counted from 0, where last() ended.
        QCOMPARE(current.count(), 1);
        QCOMPARE(current.at(0).at(0).toInt(), 5);
        QVERIFY(!ds.controlsDisabled());
        ds.enableControls();  // unbalanced: nothing more
        QCOMPARE(current.count(), 1);
        // Announced at once, so the surplus call before it did not leave a negative count or a
        // disabled state.
        ds.prior();
        QCOMPARE(current.count(), 2);
    }

    // A row written past the dataset and read again takes the place a fresh view gives it,
    // joins or leaves the view by its filter, and the current record stays on its row.
    void refreshRowsFollowsAWrite_data() {
        // In the signal column moved a b gives the old and the new row, counted from 0, with -1
        // for a place outside the view. An empty entry means that nothing is to be announced.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("currentAfter");
        const QString all = QStringLiteral("all");
        const QString group7 = QStringLiteral("group 7");
        // After the renaming Блок is row 0 and Ящик row 5. The target is the place in the finished
        // view, with the row already gone from its old one.
        QTest::newRow("renamed current row moves and stays current")
            << all << "АКТ"
            << "UPDATE main SET name = 'Ящик' WHERE name = 'АКТ'"
            << "АКТ"
            << "moved 0 5"
            << "Ящик";
        QTest::newRow("a row moving past the current one")
            << all << "Блок"
            << "UPDATE main SET name = 'Ящик' WHERE name = 'АКТ'"
            << "АКТ"
            << "moved 0 5"
            << "Блок";
        QTest::newRow("changed value read again in place")
            << all << "Блок"
            << "UPDATE main SET qty = 7, note = 'н' WHERE name = 'Блок'"
            << "Блок"
            << "changed 1"
            << "Блок";
        // The new row was not in the view, hence -1, and goes between Блок and диод Д9 as row 2.
        // Ель moves down by one and stays the current record.
        QTest::newRow("added row joins in order")
            << all << "Ель"
            << "INSERT INTO main (name, year, kpost, grp) VALUES ('вентиль', 1999, 3, 7)"
            << "вентиль"
            << "moved -1 2"
            << "Ель";
        // The current record itself is gone, so the one that takes its place becomes current: Ель
        // was next after диод Д9.
        QTest::newRow("deleted current row leaves") << all << "диод Д9"
                                                    << "DELETE FROM main WHERE name = 'диод Д9'"
                                                    << "диод Д9"
                                                    << "moved 2 -1"
                                                    << "Ель";
        // The view of group 7 holds диод Д9, Ель and Реле РЭС-9, so Ель leaves from row 1. The
        // places refer to the filtered view, not to the table.
        QTest::newRow("row leaves the record filter")
            << group7 << "Реле РЭС-9"
            << "UPDATE main SET grp = 12 WHERE name = 'Ель'"
            << "Ель"
            << "moved 1 -1"
            << "Реле РЭС-9";
        QTest::newRow("row joins the record filter")
            << group7 << "Ель"
            << "UPDATE main SET grp = 7 WHERE name = 'Блок'"
            << "Блок"
            << "moved -1 0"
            << "Ель";
        QTest::newRow("row outside the record filter stays out")
            << group7 << "Ель"
            << "UPDATE main SET qty = 3 WHERE name = 'Блок'"
            << "Блок"
            << ""
            << "Ель";
        // With more than 1 wanted, the view holds АКТ and диод Д9. Ель with 5 now belongs to it
        // and becomes its third row.
        QTest::newRow("row joins the filter expression")
            << "qty > 1"
            << "АКТ"
            << "UPDATE main SET qty = 5 WHERE name = 'Ель'"
            << "Ель"
            << "moved -1 2"
            << "АКТ";
    }
    void refreshRowsFollowsAWrite() {
        QFETCH(QString, view);
        QFETCH(QString, current);
        QFETCH(QString, sql);
        QFETCH(QString, row);
        QFETCH(QString, signal);
        QFETCH(QString, currentAfter);
        Workspace ws;
        ws.fill();
        // Sets up a view by its name in the data: all rows, a record filter on group 7, or else
        // the text itself as a filter expression. It serves the tested dataset and the fresh one,
        // so both are filtered alike.
        const auto setUp = [&](Dataset& ds) {
            if (view == QLatin1String("group 7")) {
                const int grp = ds.fieldIndex(QStringLiteral("GRP"));
                ds.setRecordFilter([grp](const db::Record& r) { return r.integer(grp) == 7; },
                                   {QStringLiteral("GRP")});
                ds.setFiltered(true);
            } else if (view != QLatin1String("all")) {
                ds.setFilter(view, {}, true);
            }
            ds.open();
        };
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        setUp(ds);
        QVERIFY(ds.locate({QStringLiteral("NAME")}, {current}));
        (void)ds.value(QStringLiteral("QTY"));  // the current page is read before the write
        const QString idOf = QStringLiteral("SELECT rowid FROM main WHERE name = ?");
        // Looked up before the write, since a renamed or deleted row cannot be found by its old
        // name afterwards.
        qint64 id = ws.connection.scalar(idOf, {row}).toLongLong();
        ws.connection.exec(sql);
        // No id means that the row did not exist yet. It is the one the statement has just added,
        // so it can be looked up now.
        if (id == 0) {
            id = ws.connection.scalar(idOf, {row}).toLongLong();
        }
        QStringList seen;
        // All four signals write into one list, so their order is checked along with their number,
        // and an unexpected reset shows up as well.
        connect(&ds, &Dataset::rowMoved, this,
                [&](int from, int to) { seen << QStringLiteral("moved %1 %2").arg(from).arg(to); });
        connect(&ds, &Dataset::rowAboutToMove, this, [&](int from, int to) {
            seen << QStringLiteral("about to move %1 %2").arg(from).arg(to);
        });
        connect(&ds, &Dataset::rowChanged, this,
                [&](int at) { seen << QStringLiteral("changed %1").arg(at); });
        connect(&ds, &Dataset::viewReset, this, [&] { seen << QStringLiteral("reset"); });
        ds.refreshRows({id});
        // A move is announced before the view changes, with the same places.
        QStringList expected;
        // Cuts off the six characters of the word moved and its space: from moved 0 5 remain the
        // places 0 5, which the announcement must repeat.
        if (signal.startsWith(QLatin1String("moved "))) {
            expected << QStringLiteral("about to move ") + signal.mid(6);
        }
        if (!signal.isEmpty()) {
            expected << signal;
        }
        QCOMPARE(seen, expected);
        // The current record is checked before the comparisons at the end, because those walk
        // through the view and move the cursor.
        QCOMPARE(ds.value(QStringLiteral("NAME")).toString(), currentAfter);
        QCOMPARE(ds.currentRowId(), ws.connection.scalar(idOf, {currentAfter}).toLongLong());
        // A dataset opened after the write shows where each row belongs. The refreshed view must
        // match it in order and values without having been reopened.
        Dataset fresh(ws.connection, itemsTable(), QStringLiteral("fresh"));
        setUp(fresh);
        QCOMPARE(namesAndNotes(ds), namesAndNotes(fresh));
        QCOMPARE(column(ds, QStringLiteral("QTY")), column(fresh, QStringLiteral("QTY")));
    }

    void refreshRowsOfADetailAndOfSeveralRows() {
        Workspace ws;
        ws.fill();
        Dataset items(ws.connection, itemsTable(), QStringLiteral("items"));
        Dataset kit(ws.connection, kitTable(), QStringLiteral("kit"));
        kit.setMasterLink(&items, {"MNAME", "MYEAR", "MPOST"}, {"NAME", "YEAR", "KPOST"});
        items.open();
        kit.open();
        QVERIFY(items.locate({QStringLiteral("NAME")}, {QStringLiteral("Реле РЭС-9")}));
        QCOMPARE(column(kit, QStringLiteral("PART")),
                 QStringList({QStringLiteral("катушка"), QStringLiteral("контакт")}));
        // A part of the current kit joins the detail; a part of another kit stays out.
        ws.connection.exec(QStringLiteral(
            "INSERT INTO kit (mname, myear, mpost, part, cnt) VALUES ('реле рэс-9', 1990, 12, "
            "'якорь', 1), ('Блок', 2001, 0, 'винт', 4)"));
        const QString idOf = QStringLiteral("SELECT rowid FROM kit WHERE part = ?");
        // The key is written in other case than the master's name and still matches the link. The
        // new part sorts behind the two that were there.
        kit.refreshRows({ws.connection.scalar(idOf, {QStringLiteral("якорь")}).toLongLong()});
        // This part belongs to Блок while the master stands on Реле РЭС-9. Reading a row again
        // must apply the link just as opening does.
        kit.refreshRows({ws.connection.scalar(idOf, {QStringLiteral("винт")}).toLongLong()});
        QCOMPARE(column(kit, QStringLiteral("PART")),
                 QStringList({QStringLiteral("катушка"), QStringLiteral("контакт"),
                              QStringLiteral("якорь")}));
        // Two rows that swap places are read again together: one reset, the order of a fresh
        // view, the current record on its row.
        QVERIFY(items.locate({QStringLiteral("NAME")}, {QStringLiteral("Ель")}));
        const qint64 el = items.currentRowId();
        const QString itemOf = QStringLiteral("SELECT rowid FROM main WHERE name = ?");
        const qint64 act = ws.connection.scalar(itemOf, {QStringLiteral("АКТ")}).toLongLong();
        const qint64 rele =
            ws.connection.scalar(itemOf, {QStringLiteral("Реле РЭС-9")}).toLongLong();
        // Renames the first item to be the last and the last to be the first. Moved one at a time,
        // each would be placed among rows whose order is not right yet.
        ws.connection.exec(
            QStringLiteral("UPDATE main SET name = 'Якорь' WHERE name = 'АКТ'; "
                           "UPDATE main SET name = 'Анод' WHERE name = 'Реле РЭС-9'"));
        QSignalSpy resets(&items, &Dataset::viewReset);
        items.refreshRows({act, rele});
        // Several rows together are announced as one reset instead of a series of moves.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(items.currentRowId(), el);
        // Анод, Блок and диод Д9 now come before Ель, so its number is 4 as before, and the row id
        // shows that it is the same record.
        QCOMPARE(items.recNo(), 4);
        Dataset fresh(ws.connection, itemsTable(), QStringLiteral("fresh"));
        fresh.open();
        QCOMPARE(namesAndNotes(items), namesAndNotes(fresh));
    }

    // ------------------------------------------------------------ queries
    void queryOpenLocate() {
        Workspace ws;
        ws.fill();
        db::Query q(ws.connection, QStringLiteral("qryGroups"));
        // IS NOT is used so that items without a supplier are counted: for Блок the comparison
        // kpost <> 99 would give NULL, and group 12 would have one item instead of two.
        q.setSqlLines({QStringLiteral("select grp,"), QStringLiteral("count(name) \"qty\""),
                       QStringLiteral("from main where kpost is not ?"),
                       QStringLiteral("group by grp")});
        q.setParams({99});
        q.prepare();
        QVERIFY(q.isPrepared());
        // prepare() checks and compiles the statement but runs nothing, so there is no result yet.
        QVERIFY(!q.isOpen());
        q.open();
        QVERIFY(q.isOpen());
        QCOMPARE(q.recordCount(), 3);
        QVERIFY(q.locate(QStringLiteral("GRP"), 12));
        QCOMPARE(q.value(QStringLiteral("qty")).toInt(), 2);
        // The text 7 finds the number 7, and the column name is matched in any case.
        QVERIFY(q.locate(QStringLiteral("grp"), QStringLiteral("7")));
        QCOMPARE(q.value(QStringLiteral("QTY")).toInt(), 2);  // Ель of supplier 99 left out
        QVERIFY(!q.locate(QStringLiteral("grp"), 999));
        // A search for an empty value finds nothing in a query, unlike locate() on a dataset,
        // where it matches an empty field.
        QVERIFY(!q.locate(QStringLiteral("grp"), QVariant()));
        QCOMPARE(q.value(QStringLiteral("qty")).toInt(), 2);  // a failed locate stays put
        QVERIFY_THROWS_EXCEPTION(AppError, q.value(QStringLiteral("colour")));
        // Reopening reads the table again.
        ws.connection.exec(QStringLiteral("INSERT INTO main (name, grp) VALUES ('Вилка', 12)"));
        // Calling open() on an open query runs it once more. The added item has no supplier,
        // passes the condition and brings group 12 to 3.
        q.open();
        QVERIFY(q.locate(QStringLiteral("grp"), 12));
        QCOMPARE(q.value(QStringLiteral("qty")).toInt(), 3);
        q.close();
        // After close() a value cannot be read and throws, while locate() just answers false.
        QVERIFY_THROWS_EXCEPTION(AppError, q.value(0));
        QVERIFY(!q.locate(QStringLiteral("grp"), 12));
        // The walk.
        q.setSql(QStringLiteral("SELECT name FROM main WHERE grp = 7 ORDER BY name"));
        q.open();
        QStringList names;
        for (q.first(); !q.eof(); q.next()) {
            names << q.value(0).toString();
        }
        QCOMPARE(names, QStringList({"диод Д9", "Ель", "Реле РЭС-9"}));
        // An empty statement may be set, for instance to clear the query; the error comes when it
        // is to be opened.
        q.setSql(QString());
        QVERIFY_THROWS_EXCEPTION(AppError, q.open());
    }

    void queryExecAborts() {
        Workspace ws;
        db::Query q(ws.connection, QStringLiteral("qryTemp"));
        int calls = 0;
        QList<int> percents;
        // Gets the progress in percent and stops the statement by returning true. Note the
        // direction: false means go on.
        q.onProgress = [&](int percent) {
            percents << percent;
            return ++calls >= 3;
        };
        q.setSql(kCount.arg(100000000));
        const DbError error = expectDbError([&] { q.execSql(); });
        QVERIFY(error.isInterrupt());
        QCOMPARE(calls, 3);
        // The total work of a statement is not known beforehand, so the values themselves are not
        // compared, just their range.
        for (int p : percents) {
            QVERIFY(p >= 0 && p <= 100);
        }
        QVERIFY(!ws.connection.isBusy());
        // The connection is usable afterwards, and a statement that ends reports 100.
        calls = -1000000;
        // The counter was put a million below zero, so the limit of three is not reached and the
        // handler lets the statement run to its end.
        percents.clear();
        q.setSql(kCount.arg(100000));
        q.execSql();
        // At least one report came during the run, besides the closing 100.
        QVERIFY(percents.size() > 1);
        QCOMPARE(percents.last(), 100);
    }

    void rowsAffected_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("rows");
        QTest::newRow("update") << "UPDATE main SET qty = qty * 2 WHERE grp = 7" << 3;
        // The text is longer than NOTE allows and is cut as it is stored. The extra writes of
        // cutting must not be counted, so the answer is 3 rows and not 6.
        QTest::newRow("update cutting text")
            << "UPDATE main SET note = 'очень длинная заметка' WHERE grp = 7" << 3;
        // The two items of group 12 are copied with the year 3000, which keeps the keys free. Here
        // too each new row counts once, although its note is cut.
        QTest::newRow("insert select cutting text")
            << "INSERT INTO main (name, year, note) SELECT name, 3000, 'длинная заметка' FROM main "
               "WHERE grp = 12"
            << 2;
        QTest::newRow("delete") << "DELETE FROM main WHERE kpost = 3" << 2;
        QTest::newRow("no rows") << "UPDATE main SET qty = 1 WHERE grp = 999" << 0;
        // SQLite's own change counter keeps its last value across a SELECT, so it would still
        // report the earlier write. The query has to give 0 for a statement that changes nothing.
        QTest::newRow("select") << "SELECT count(*) FROM main" << 0;
    }
    void rowsAffected() {
        QFETCH(QString, sql);
        QFETCH(int, rows);
        Workspace ws;
        ws.fill();
        // A table watch (temporary triggers) is in place, as in the program.
        Dataset ds(ws.connection, itemsTable(), QStringLiteral("items"));
        ds.setRecordFilter([](const db::Record&) { return true; }, {QStringLiteral("GRP")});
        ds.setFiltered(true);
        ds.open();
        // Six rows of another table are changed first. If that count were carried over, the rows
        // that expect 0 would get 6.
        ws.connection.exec(QStringLiteral("UPDATE kit SET cnt = 1"));  // an earlier change
        db::Query q(ws.connection, QStringLiteral("qryTemp"));
        q.onProgress = [](int) { return false; };
        q.setSql(sql);
        QCOMPARE(q.execSql(), rows);
        QCOMPARE(q.rowsAffected(), rows);
    }

    // ------------------------------------------------------------ display format
    void formatFloat_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        const QString mass = QStringLiteral("0.########");
        QTest::newRow("zero") << 0.0 << mass << "0";
        QTest::newRow("half") << 0.5 << mass << "0.5";
        QTest::newRow("three decimals") << 2.125 << mass << "2.125";
        QTest::newRow("whole") << 10.0 << mass << "10";
        QTest::newRow("eight decimals") << 0.00000001 << mass << "0.00000001";
        // Eight places are kept, and the ninth digit, 9, rounds the eighth up from 8 to 9.
        QTest::newRow("ninth decimal rounds up") << 0.123456789 << mass << "0.12345679";
        QTest::newRow("ninth decimal rounds down") << 1.000000004 << mass << "1";
        QTest::newRow("below the last decimal") << 0.000000004 << mass << "0";
        // The value rounds to nothing, and the minus sign has to go with it, so that no -0
        // appears.
        QTest::newRow("tiny negative") << -0.000000004 << mass << "0";
        QTest::newRow("negative") << -1.5 << mass << "-1.5";
        // Nine digits before the point are written without separators between the thousands, under
        // the Russian locale as well.
        QTest::newRow("large") << 123456789.25 << mass << "123456789.25";
        QTest::newRow("no format") << 0.1 << ""
                                   << "0.1";
    }
    void formatFloat() {
        QFETCH(double, value);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QCOMPARE(db::formatFloat(value, format), text);
        // From here on the default locale is Russian. The earlier comparison is already done, so
        // the expected text differs from it by the decimal sign alone.
        LocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
        QCOMPARE(db::formatFloat(value, format), QString(text).replace(QLatin1Char('.'), ','));
    }
};

// Starts the tests with a core application and no window system, as nothing here draws. The class
// is declared in a source file, so the code that moc generates for it has to be included after it.
QTEST_GUILESS_MAIN(TestDb)
#include "tst_db.moc"
