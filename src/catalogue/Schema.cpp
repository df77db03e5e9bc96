/*
 * Defines the tables of the catalogue and creates, opens and checks data folders made of them, one
 * SQLite file per table. The definitions are built once and drive everything else:
 * createDataFolder() turns them into SQL, and verifyLayout() compares a file with them.
 * openDataFolder() joins all the files on one connection, then brings their indexes up to the
 * current collation and adds the journal; a failure on the way closes the connection.
 * checkDataFolder() opens each file by itself, read-only, and collects problems as text instead of
 * stopping at the first.
 */
#include "catalogue/Schema.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "catalogue/Journal.h"
#include "db/Error.h"
#include "db/RussianCollation.h"

namespace catalogue {

using db::FieldDef;
using db::FieldType;
using db::IndexDef;
using db::TableDef;

namespace {

FieldDef text(const char* name, int size, bool required = false, bool caseInsensitive = false) {
    return FieldDef{QString::fromLatin1(name), FieldType::Text, size, required, caseInsensitive};
}

// For types without a length; the size is left at 0.
FieldDef of(const char* name, FieldType type, bool required = false) {
    return FieldDef{QString::fromLatin1(name), type, 0, required, false};
}

// A count entered by the user: never below zero.
FieldDef count(const char* name) {
    FieldDef f = of(name, FieldType::Int32);
    f.nonNegative = true;
    return f;
}

// The optional mass fields, the same and in the same order for the item table and the kit table.
QList<FieldDef> masses() {
    QList<FieldDef> fields;
    for (const char* name :
         {"QTY_ZL", "QTY_SR", "QTY_PL", "QTY_PD", "QTY_RY", "QTY_RO", "QTY_IR"}) {
        FieldDef mass = of(name, FieldType::Float);
        mass.mass = true;
        fields << mass;
    }
    return fields;
}

// An empty name stands for the primary key, as the message in verifyColumnsAndIndexes() shows.
IndexDef index(const char* name, QStringList fields, bool unique, bool caseInsensitive = false) {
    return IndexDef{QString::fromLatin1(name), std::move(fields), unique, caseInsensitive};
}

// Opening a folder checks its files against these definitions but does not extend them. A field or
// index added to one of them therefore makes existing files that lack it fail verifyLayout().
TableDef makeGroups() {
    TableDef t{QStringLiteral("GROUPS.DAT"), QStringLiteral("groups"), {}, {}};
    t.fields = {of("KGR", FieldType::UInt16, true), text("NGR", 150, false, true),
                of("SEL", FieldType::Boolean)};
    t.indexes = {index("", {"KGR"}, true), index("PRIMARY", {"KGR"}, true),
                 index("NGR", {"NGR"}, false, true), index("SEL", {"SEL"}, false)};
    return t;
}

TableDef makeMain() {
    // The table name doubles as the schema name, and "main" is also what SQLite calls the primary
    // database of a connection. This file must therefore be the one opened as primary.
    TableDef t{QStringLiteral("Main.dat"), QStringLiteral("main"), {}, {}};
    t.fields = {text("NIZD", 80, true, true),  of("KGR", FieldType::UInt16),
                of("YEAR", FieldType::UInt16), of("KPOST", FieldType::Int32),
                of("KEI", FieldType::UInt16),  of("KIST", FieldType::UInt16)};
    t.fields += masses();
    t.fields += {of("NV", FieldType::UInt16),
                 of("OTMET", FieldType::Boolean),
                 count("KOL"),
                 of("KOLD", FieldType::Int32),
                 text("TU", 50),
                 text("TIPK", 50),
                 text("SER", 50),
                 of("KOP", FieldType::UInt16),
                 of("DATE_ENTER", FieldType::Date)};
    t.indexes = {
        index("", {"NIZD", "YEAR", "KPOST"}, true, true), index("CODE_POST", {"KPOST"}, false),
        index("I_KGR_NIZD", {"KGR", "NIZD"}, false, true), index("IND_OTMET", {"OTMET"}, false)};
    return t;
}

// A row ties a component to a kit. The first three fields mirror the item key under other names,
// and NIZD, YEAR and KPOST identify the component. The unique index spans all six, so one kit
// lists a given component once.
TableDef makeMainSub() {
    TableDef t{QStringLiteral("MainSub.dat"), QStringLiteral("mainsub"), {}, {}};
    t.fields = {text("NSB", 80, false, true),    of("YEARSB", FieldType::UInt16),
                of("KPOSTSB", FieldType::Int32), text("NIZD", 80, false, true),
                of("YEAR", FieldType::UInt16),   of("KPOST", FieldType::Int32),
                of("KEI", FieldType::UInt16)};
    t.fields += masses();
    t.fields += {of("NV", FieldType::UInt16),
                 of("KOLD", FieldType::Int32),
                 text("TU", 50),
                 text("TIPK", 50),
                 text("SER", 50),
                 of("KOP", FieldType::UInt16),
                 of("DATE_ENTER", FieldType::Date)};
    t.indexes = {index("", {"NSB", "YEARSB", "KPOSTSB", "NIZD", "YEAR", "KPOST"}, true, true)};
    return t;
}

TableDef makePost() {
    TableDef t{QStringLiteral("Post.dat"), QStringLiteral("post"), {}, {}};
    t.fields = {of("KPOST", FieldType::Int32, true), text("NPOST", 50, false, true)};
    // Three of these indexes cover the same field under different names; each of the names must be
    // present when a folder is opened.
    t.indexes = {index("", {"KPOST"}, true), index("CODE_POST", {"KPOST"}, true),
                 index("NAME_POST", {"NPOST"}, false, true), index("PRIMARYKEY", {"KPOST"}, true)};
    return t;
}

TableDef makeEdIzm() {
    TableDef t{QStringLiteral("Edizm.dat"), QStringLiteral("edizm"), {}, {}};
    t.fields = {of("KEI", FieldType::Int16, true), text("NKEI", 6, false, true), text("NEI", 20)};
    t.indexes = {index("", {"KEI"}, true), index("CODE_EI", {"KEI"}, true, true),
                 index("NAMEKR_EI", {"NKEI"}, true, true),
                 index("PRIMARYKEY", {"KEI"}, true, true)};
    return t;
}

TableDef makeSources() {
    TableDef t{QStringLiteral("sources.DAT"), QStringLiteral("sources"), {}, {}};
    t.fields = {of("kist", FieldType::Int32, true), text("nist", 50, true, true)};
    t.indexes = {index("", {"kist"}, true), index("inist", {"nist"}, false, true)};
    return t;
}

TableDef makeReport1() {
    TableDef t{QStringLiteral("Report1.DAT"), QStringLiteral("report1"), {}, {}};
    // The amounts of this work table are short text fields, not Float fields flagged as masses.
    t.fields = {of("id", FieldType::Int32),
                text("nizd", 155, false, true),
                text("zl", 11),
                text("sr", 11),
                text("pl", 11),
                text("pl_group", 11),
                text("nv", 3),
                text("npost", 50),
                text("year", 4),
                text("nist", 50),
                of("num", FieldType::Int32),
                of("is_group", FieldType::UInt16),
                of("kol", FieldType::Int32)};
    t.indexes = {index("", {"id"}, true), index("i1", {"nizd"}, false, true)};
    return t;
}

TableDef makeReport2() {
    TableDef t{QStringLiteral("Report2.DAT"), QStringLiteral("report2"), {}, {}};
    t.fields = {of("ID", FieldType::Int32, true), text("NIZD", 80), of("KOLD", FieldType::Int32),
                of("NV", FieldType::UInt16)};
    for (const char* name :
         {"QTY_ZL", "QTY_SR", "QTY_PL", "QTY_PD", "SUM_ZL", "SUM_SR", "SUM_PL", "SUM_PD"}) {
        t.fields << of(name, FieldType::Float);
    }
    t.indexes = {index("", {"ID"}, true)};
    return t;
}

// The column type that verifyColumnsAndIndexes() expects. Whole numbers and booleans all come to
// INTEGER, so the check does not tell Int16 from UInt16; dates are stored as TEXT.
QString sqlType(FieldType type) {
    switch (type) {
        case FieldType::Text:
        case FieldType::Date:
            return QStringLiteral("TEXT");
        case FieldType::Float:
            return QStringLiteral("REAL");
        default:
            return QStringLiteral("INTEGER");
    }
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Ends a layout check by throwing, with the file's name in the message. Callers rely on it not
// returning: they use a lookup result right after testing it.
[[noreturn]] void layoutFault(db::Connection& connection, const QString& schema,
                              const QString& what) {
    throw db::AppError(QStringLiteral("%1: файл не является таблицей программы (%2)")
                           .arg(native(connection.nameOf(schema)), what));
}

void refreshCollationIndexes(db::Connection& connection, const QString& schema, db::Access access) {
    // user_version holds the version of the collation with which the file's indexes were built;
    // createDataFolder() writes the first one.
    const qint32 stored =
        connection.scalar(QStringLiteral("PRAGMA \"%1\".user_version").arg(schema)).toInt();
    // The same cast as when the number was written, so that a version too large for a signed
    // 32-bit value still compares equal.
    const auto current = qint32(db::RussianCollator::version());
    // A read-only folder keeps its indexes as they are, since rebuilding them means writing.
    if (stored == current || access == db::Access::ReadOnly) {
        return;
    }
    // The order of the Russian collation changed with the library: rebuild the indexes.
    connection.exec(QStringLiteral("REINDEX \"%1\".\"%1\"").arg(schema));
    // Stored only after the rebuild: if REINDEX throws, the old number stays and the next writable
    // opening tries again.
    connection.exec(QStringLiteral("PRAGMA \"%1\".user_version = %2").arg(schema).arg(current));
}

}  // namespace

const TableDef& groupsTable() {
    // Built on first use, so other static objects may call this at start-up whatever the order of
    // initialisation. The reference stays valid for the rest of the run.
    static const TableDef t = makeGroups();
    return t;
}
const TableDef& mainTable() {
    static const TableDef t = makeMain();
    return t;
}
const TableDef& mainSubTable() {
    static const TableDef t = makeMainSub();
    return t;
}
const TableDef& postTable() {
    static const TableDef t = makePost();
    return t;
}
const TableDef& edIzmTable() {
    static const TableDef t = makeEdIzm();
    return t;
}
const TableDef& sourcesTable() {
    static const TableDef t = makeSources();
    return t;
}
const TableDef& report1Table() {
    static const TableDef t = makeReport1();
    return t;
}
const TableDef& report2Table() {
    static const TableDef t = makeReport2();
    return t;
}

const QList<TableDef>& allTables() {
    // The item table must stay first: openDataFolder() opens the first entry as the primary
    // database, whose schema name is "main", and attaches the others.
    static const QList<TableDef> tables = {mainTable(),    groupsTable(), mainSubTable(),
                                           postTable(),    edIzmTable(),  sourcesTable(),
                                           report1Table(), report2Table()};
    return tables;
}

QList<TableDef> catalogueTables() {
    // Leaves out the report tables and puts the code lists ahead of the tables that use their
    // codes: units, suppliers, sources and groups, then items, then kits. The entries are copies.
    return {edIzmTable(), postTable(), sourcesTable(), groupsTable(), mainTable(), mainSubTable()};
}

void createDataFolder(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder)) {
        throw db::AppError(QStringLiteral("Не удалось создать папку %1").arg(native(folder)));
    }
    // All names are tested before the first file is written, so a folder that already has one of
    // the tables is refused with its files untouched.
    for (const TableDef& table : allTables()) {
        if (QFileInfo::exists(dir.filePath(table.fileName))) {
            throw db::AppError(
                QStringLiteral("Файл %1 уже существует").arg(native(dir.filePath(table.fileName))));
        }
    }
    for (const TableDef& table : allTables()) {
        const QString path = dir.filePath(table.fileName);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            throw db::AppError(QStringLiteral("Не удалось создать файл %1").arg(native(path)));
        }
        file.close();
        // Each table gets a connection of its own, on which its file is the primary database, so
        // the statements need no schema name.
        db::Connection connection;
        connection.openPrimary(path);
        db::Transaction transaction(connection);
        for (const QString& sql : db::createStatements(table)) {
            connection.exec(sql);
        }
        // Both numbers live in the file's header and are committed together with the tables.
        connection.exec(QStringLiteral("PRAGMA application_id = %1").arg(db::kApplicationId));
        connection.exec(
            QStringLiteral("PRAGMA user_version = %1").arg(qint32(db::RussianCollator::version())));
        transaction.commit();
    }
}

namespace {

void verifyColumnsAndIndexes(db::Connection& connection, const QString& schema,
                             const TableDef& table);

}  // namespace

// Checks one open file against its definition. Layout faults are thrown as AppError with the
// file's name and pass straight through; only errors of the database engine are caught here to
// have the name added.
void verifyLayout(db::Connection& connection, const QString& schema, const TableDef& table) {
    const QString file = connection.nameOf(schema);
    try {
        verifyColumnsAndIndexes(connection, schema, table);
    } catch (const db::DbError& error) {
        // The engine's own message does not always say which file it could not read; when it
        // names one (another file, locked by another program), that is the one.
        if (connection.namesAFile(error.message())) {
            throw;
        }
        // The code is carried over because checkDataFolder() tells an unfinished change from other
        // errors by it.
        throw db::DbError(QStringLiteral("%1: %2").arg(native(file), error.message()),
                          error.code());
    }
}

namespace {

void verifyColumnsAndIndexes(db::Connection& connection, const QString& schema,
                             const TableDef& table) {
    // SQLite takes a file of zero bytes for a valid empty database, so without this test the fault
    // would be reported as a missing table.
    if (QFileInfo(connection.fileOf(schema)).size() == 0) {
        throw db::AppError(
            QStringLiteral("%1: файл таблицы пуст").arg(native(connection.nameOf(schema))));
    }
    db::Statement columns = connection.prepare(
        QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?, ?)"));
    // The second argument confines the lookup to one attached file.
    columns.bind(1, table.tableName).bind(2, schema);
    QHash<QString, QString> found;
    while (columns.step()) {
        // Names are folded to lower case and types to upper case, so the spelling inside the file
        // does not matter.
        found.insert(columns.text(0).toLower(), columns.text(1).toUpper());
    }
    if (found.isEmpty()) {
        layoutFault(connection, schema, QStringLiteral("нет таблицы %1").arg(table.tableName));
    }
    // Goes through the definition, not the file, so extra columns are accepted. For example,
    // QTY_ZL must be REAL and DATE_ENTER must be TEXT.
    for (const db::FieldDef& f : table.fields) {
        const auto type = found.constFind(f.column());
        if (type == found.constEnd()) {
            layoutFault(connection, schema, QStringLiteral("нет поля %1").arg(f.name));
        }
        if (*type != sqlType(f.type)) {
            layoutFault(connection, schema,
                        QStringLiteral("поле %1 имеет тип %2 вместо %3")
                            .arg(f.name, *type, sqlType(f.type)));
        }
    }
    db::Statement indexes =
        connection.prepare(QStringLiteral("SELECT name FROM pragma_index_list(?, ?)"));
    indexes.bind(1, table.tableName).bind(2, schema);
    QStringList present;
    while (indexes.step()) {
        present << indexes.text(0).toLower();
    }
    // An index is recognised by its name alone, and extra ones are accepted.
    for (const IndexDef& index : table.indexes) {
        if (!present.contains(table.sqlIndexName(index))) {
            layoutFault(
                connection, schema,
                QStringLiteral("нет индекса %1")
                    .arg(index.name.isEmpty() ? QStringLiteral("первичного ключа") : index.name));
        }
    }
}

bool isReportTable(const TableDef& table) {
    return table.tableName == report1Table().tableName ||
           table.tableName == report2Table().tableName;
}

}  // namespace

// Opens all files of a folder on one connection, or leaves the connection closed and throws. The
// caller gets no half-open state.
void openDataFolder(db::Connection& connection, const QString& folder, db::Access access) {
    const QDir dir(folder);
    if (!dir.exists()) {
        throw db::AppError(QStringLiteral("Не найдена папка данных %1").arg(native(folder)));
    }
    // Every file is checked before anything is opened, so a missing one changes nothing.
    for (const TableDef& table : allTables()) {
        const QString path = dir.filePath(table.fileName);
        const QFileInfo info(path);
        if (!info.isFile()) {
            // A folder or a device in the file's place is not a missing file.
            throw db::AppError(
                info.exists() ? QStringLiteral("%1 не является файлом таблицы").arg(native(path))
                              : QStringLiteral("Не найден файл таблицы %1").arg(native(path)));
        }
    }
    try {
        for (const TableDef& table : allTables()) {
            const QString path = dir.filePath(table.fileName);
            // Comparing addresses works because the loop and first() refer to the same static
            // list; a loop over a copy would never match.
            if (&table == &allTables().first()) {
                connection.openPrimary(path, access);
            } else {
                // The table name becomes the schema name, so "Post.dat" is reached as "post"
                // whatever the file is called.
                connection.attach(path, table.tableName, access);
            }
            verifyLayout(connection, table.tableName, table);
            if (isReportTable(table) && access == db::Access::ReadWrite) {
                // A report's rows are rebuilt from the catalogue: emptying the work table
                // need not overwrite every freed page with zeros.
                connection.exec(
                    QStringLiteral("PRAGMA \"%1\".secure_delete = FAST").arg(table.tableName));
            }
        }
        // A separate loop, so that no index is rebuilt before every table file has passed its
        // check.
        for (const TableDef& table : allTables()) {
            refreshCollationIndexes(connection, table.tableName, access);
        }
        // With the journal, eight files are attached beside the primary one, which fits SQLite's
        // default limit of ten. One more table would leave room for no other.
        attachJournal(connection, folder, access);
    } catch (...) {
        connection.close();
        throw;
    }
}

// Returns one message per problem found; an empty list means that none was.
QStringList checkDataFolder(const QString& folder) {
    QStringList problems;
    const QDir dir(folder);
    if (!dir.exists()) {
        return {QStringLiteral("Папка %1 не существует").arg(native(folder))};
    }
    for (const TableDef& table : allTables()) {
        const QString path = dir.filePath(table.fileName);
        if (!QFileInfo(path).isFile()) {
            problems << QStringLiteral("Нет файла таблицы %1").arg(native(path));
            // The remaining tables are still checked, so one call reports several faults.
            continue;
        }
        try {
            db::Connection connection;
            connection.openPrimary(path, db::Access::ReadOnly);
            // Each file is opened alone here, so its schema is "main" for every table, unlike in
            // openDataFolder().
            verifyLayout(connection, QStringLiteral("main"), table);
            // The argument stops the check at the first fault; an intact file gives the single
            // word "ok".
            const QString integrity =
                connection.scalar(QStringLiteral("PRAGMA integrity_check(1)")).toString();
            if (integrity != QLatin1String("ok")) {
                problems << QStringLiteral("%1: файл повреждён (%2)").arg(native(path), integrity);
            }
        } catch (const db::DbError& error) {
            // A change cut short by a crash leaves its rollback journal; the check reads only,
            // so it cannot roll the change back, and says so instead of blaming the file.
            if (error.code() == SQLITE_READONLY_ROLLBACK) {
                problems << QStringLiteral(
                                "%1: незавершённое изменение после сбоя (журнал %2); "
                                "оно будет отменено при следующем открытии папки "
                                "программой")
                                .arg(native(path), native(path + QStringLiteral("-journal")));
            } else {
                problems << error.message();
            }
        } catch (const db::AppError& error) {
            problems << error.message();
        }
    }
    const QString journal = dir.filePath(journalTable().fileName);
    // A missing journal is no problem, as it is created when a writable folder is opened.
    if (QFileInfo::exists(journal)) {
        try {
            db::Connection connection;
            connection.openPrimary(journal, db::Access::ReadOnly);
            verifyLayout(connection, QStringLiteral("main"), journalTable());
        } catch (const db::AppError& error) {
            problems << error.message();
        }
    }
    return problems;
}

}  // namespace catalogue
