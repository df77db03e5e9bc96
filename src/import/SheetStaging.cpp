/*
 * Loads the chosen table files into temporary copies of the catalogue tables and checks them there
 * with SQL, against the local tables and against one another. read() drives it in a fixed order:
 * create the copies, fill them file by file, check them, sort what was found. A faulty row is
 * either not inserted or deleted from its copy, so what remains afterwards is what the import may
 * write. Later checks see the deletions of earlier ones, which makes their order matter. The
 * destructor drops the copies.
 */
#include "import/SheetStaging.h"

#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <optional>
#include <tuple>

#include "catalogue/Schema.h"
#include "db/Error.h"
#include "db/RussianCollation.h"
#include "db/Statement.h"
#include "exchange/TableSource.h"
#include "import/ImportMerge.h"
#include "seams/Guards.h"

namespace importing {

namespace {

// Rows read between two progress texts.
constexpr qint64 kTickRows = 2000;

// The extra first column of a copy, holding the row's line in its file. It ties a fault found by
// SQL back to its place, and flag() deletes rows by it.
const QString kLine = QStringLiteral("src_line");

// Treats NULL and an empty text as equal. The COLLATE on the right operand governs the whole
// comparison in SQLite.
QString sameText(const QString& a, const QString& b) {
    return QStringLiteral("ifnull(%1, '') = ifnull(%2, '') COLLATE %3")
        .arg(a, b, QLatin1String(db::kRussianCollation));
}

// Treats NULL as 0, so an item without a year matches one whose year is 0.
QString sameNumber(const QString& a, const QString& b) {
    return QStringLiteral("ifnull(%1, 0) = ifnull(%2, 0)").arg(a, b);
}

// An unknown name throws here, before it can end up in an SQL text.
const db::TableDef& tableNamed(const QString& name) {
    for (const db::TableDef& table : catalogue::allTables()) {
        if (table.tableName == name) {
            return table;
        }
    }
    throw db::AppError(QStringLiteral("Нет таблицы каталога %1").arg(name));
}

// Pointer subtraction, so the name must be a field of this very table.
int fieldIndex(const db::TableDef& table, const QString& name) {
    return int(table.field(name) - table.fields.constData());
}

// A reference of a table to another: its column and the code column of the table named.
struct Reference {
    // Spelled in upper case for the lookup in the table definition; the SQL uses it in lower case.
    QString field;
    QString table;
    QString code;
    QString reason;
};

// Tables other than these two give an empty list, and the loops of the callers then do nothing.
QList<Reference> referencesOf(const QString& table) {
    const Reference supplier{"KPOST", "post", "kpost", "поставщика с таким кодом нет в каталоге"};
    const Reference unit{"KEI", "edizm", "kei", "единицы измерения с таким кодом нет в каталоге"};
    if (table == QLatin1String("main")) {
        return {{"KGR", "groups", "kgr", "группы с таким кодом нет в каталоге"},
                supplier,
                unit,
                {"KIST", "sources", "kist", "источника с таким кодом нет в каталоге"}};
    }
    if (table == QLatin1String("mainsub")) {
        return {supplier, unit};
    }
    return {};
}

}  // namespace

// The prefix is also spelled out in present(), checkLeftBehind() and the index statements of
// checkCatalogue(), so all of them must change together.
QString copyName(const db::TableDef& table) {
    return QStringLiteral("import_") + table.tableName;
}

QString RowPlace::text() const {
    return QStringLiteral("%1, строка %2").arg(file).arg(line);
}

SheetStaging::SheetStaging(db::Connection& local, const SheetPlan& plan, Tick tick,
                           StopAsked stopAsked)
    : local_(local), plan_(plan), tick_(std::move(tick)), stopAsked_(std::move(stopAsked)) {}

SheetStaging::~SheetStaging() {
    const auto drop = [this] {
        // Temporary tables belong to the SQLite connection, so once it is closed there is nothing
        // left to drop. IF EXISTS accepts a copy that is already gone.
        while (local_.isOpen() && !copies_.isEmpty()) {
            local_.exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(copies_.takeLast()));
        }
    };
    // An exception leaving a destructor during unwinding would end the program, hence the separate
    // path that swallows it.
    if (std::uncaught_exceptions() > 0) {
        // The failure on its way out is the one the user sees; the copies go with the
        // connection then.
        try {
            drop();
        } catch (const std::exception&) {
        }
        return;
    }
    undoQuietly(drop);
}

// Counts what is in the copy now, after the deletions of flag(), unlike the rows read from the
// file. Works from createCopies() until the copies are dropped.
qint64 SheetStaging::rowsKept(const QString& table) const {
    return local_
        .scalar(QStringLiteral("SELECT count(*) FROM temp.%1").arg(copyName(tableNamed(table))))
        .toLongLong();
}

// Tables without a file get a copy too, which stays empty, so later statements can name any of the
// copies.
void SheetStaging::createCopies() {
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        QStringList columns{kLine + QStringLiteral(" INTEGER")};
        for (const db::FieldDef& field : table.fields) {
            columns << field.column();
        }
        // Clears a copy that an earlier import on the same connection may have left; CREATE would
        // fail on it.
        local_.exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(copyName(table)));
        // Noted before the CREATE: if that fails, the destructor's IF EXISTS copes with the absent
        // table.
        copies_ << copyName(table);
        local_.exec(QStringLiteral("CREATE TEMP TABLE %1 (%2)")
                        .arg(copyName(table), columns.join(QStringLiteral(", "))));
    }
}

// All files are loaded before the catalogue check, because a row of one file may name a code that
// another file brings.
void SheetStaging::read() {
    createCopies();
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        if (hasFile(table.tableName)) {
            readTable(table, plan_.files.value(table.tableName));
        }
    }
    checkCatalogue();
    faults_.sortByPlace();
    // Rows were collected table by table and check by check; sorting brings them into file and
    // line order, as the faults are.
    std::stable_sort(leftOut_.begin(), leftOut_.end(), [](const RowPlace& a, const RowPlace& b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
}

// An exception, a stop from tick_() included, leaves the batch uncommitted.
void SheetStaging::readTable(const db::TableDef& table, const SheetFile& file) {
    exchange::TableSource source(table, file.path, file.csv);
    const QString name = QFileInfo(file.path).fileName();
    Columns& columns = columns_[table.tableName];
    columns.file = name;
    // Kept in the order of the table's fields, because flag() picks the heading by field index.
    for (int i = 0; i < table.fields.size(); ++i) {
        columns.names << QStringLiteral("столбец ") + source.columns().columnName(i);
    }
    // One marker more than there are fields, for the line number: 3 fields give "?,?,?,?".
    QStringList marks(table.fields.size() + 1, QStringLiteral("?"));
    db::Transaction batch(local_);  // the rows of the copy written at once
    db::Statement insert = local_.prepare(
        QStringLiteral("INSERT INTO temp.%1 VALUES (%2)").arg(copyName(table), marks.join(',')));
    const QString reading = QStringLiteral("Чтение %1: строка %2").arg(name);
    tick_(reading.arg(0));
    exchange::CheckedRow row;
    while (source.next(row)) {
        if (row.valid) {
            insert.bind(1, row.line);
            // SQLite numbers parameters from 1 and the first holds the line, so value 0 goes to
            // parameter 2.
            for (int i = 0; i < row.values.size(); ++i) {
                insert.bind(i + 2, row.values.at(i));
            }
            insert.run();
            insert.reset();
        } else {
            // The row's faults come from the source after the loop; here just its place is noted.
            leftOut_ << RowPlace{name, row.line};
        }
        // Also the point where a stop is noticed, so up to 2000 rows may pass before it takes
        // effect.
        if (source.rowCount() % kTickRows == 0) {
            tick_(reading.arg(source.rowCount()));
        }
    }
    read_[table.tableName] = source.rowCount();
    faults_.addAll(source.faults());
    batch.commit();
}

// Builds the SQL test for whether a code will exist once the import is done; value is an SQL
// expression such as s.kei, not a literal. Without a file the local table decides, in Replace the
// copy alone, in Add either one. A unit code 5 found just in the local table thus passes in Add,
// but is a fault in Replace when a units file is given.
QString SheetStaging::present(const QString& table, const QString& code,
                              const QString& value) const {
    const QString local =
        QStringLiteral("EXISTS (SELECT 1 FROM %1 l WHERE l.%2 = %3)").arg(table, code, value);
    const QString staged = QStringLiteral("EXISTS (SELECT 1 FROM temp.import_%1 r WHERE r.%2 = %3)")
                               .arg(table, code, value);
    if (!hasFile(table)) {
        return local;
    }
    if (plan_.mode == SheetMode::Replace) {
        return staged;
    }
    return QStringLiteral("(%1 OR %2)").arg(local, staged);
}

// Reports the rows of a copy that meet the condition and then deletes them from it. The condition
// must call the copy's row s. The detail is an SQL expression whose text fills %1 in the reason,
// if the reason has one.
void SheetStaging::flag(const db::TableDef& table, const QString& field, const QString& condition,
                        const QString& reason, const QString& detail) {
    const QString copy = QStringLiteral("temp.") + copyName(table);
    const Columns& columns = columns_.value(table.tableName);
    const QString column = columns.names.value(fieldIndex(table, field));
    db::Statement select =
        local_.prepare(QStringLiteral("SELECT s.%1, s.%2, %3 FROM %4 s WHERE %5 ORDER BY s.%1")
                           .arg(kLine, field.toLower(), detail, copy, condition));
    QList<RowPlace> places;
    while (select.step()) {
        places << RowPlace{columns.file, select.int64(0)};
        // QString::arg() prints a warning when no marker is left, hence the test.
        faults_.add({columns.file, select.int64(0), column, select.text(1),
                     reason.contains(QLatin1String("%1")) ? reason.arg(select.text(2)) : reason});
    }
    if (places.isEmpty()) {
        return;
    }
    leftOut_ << places;
    // The condition is written for the alias s, so it goes into a subquery and the rows are
    // matched by line number.
    local_.exec(QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT s.%2 FROM %1 s WHERE %3)")
                    .arg(copy, kLine, condition));
}

// Clashes with local rows are flagged before references are checked. If new unit 7 is dropped for
// its short name, items that name unit 7 then fail their reference check instead of being written
// with a code that nobody has.
void SheetStaging::checkCatalogue() {
    std::optional<db::ProgressScope> stop;
    if (stopAsked_) {
        // Lets a long statement be interrupted, since tick_() is not called while one runs. The
        // scope lasts to the end of this method.
        stop.emplace(local_, stopAsked_);
    }
    tick_(QStringLiteral("Проверка строк по каталогу"));
    // Codes are looked up in the copies of the small tables many times.
    for (const auto& [table, code] : {std::pair{"groups", "kgr"}, std::pair{"post", "kpost"},
                                      std::pair{"edizm", "kei"}, std::pair{"sources", "kist"}}) {
        // SQLite takes the schema before the index name and not before the table name. The index
        // disappears with its table.
        local_.exec(QStringLiteral("CREATE INDEX temp.import_%1_code ON import_%1 (%2)")
                        .arg(QLatin1String(table), QLatin1String(code)));
    }
    // Replace empties the local tables that have a file, so new rows cannot clash with the old
    // ones there.
    if (plan_.mode == SheetMode::Add) {
        // A new unit whose short name another local unit has: the folder import leaves it out.
        if (hasFile(QStringLiteral("edizm"))) {
            // Example: the local unit 1 is called "шт". A file row with code 9 and the same name
            // is flagged, naming code 1; a row with code 1 passes, because the merge does not add
            // a key it already has.
            flag(catalogue::edIzmTable(), QStringLiteral("NKEI"),
                 QStringLiteral("NOT EXISTS (SELECT 1 FROM edizm l WHERE l.kei = s.kei) AND "
                                "EXISTS (SELECT 1 FROM edizm l WHERE ") +
                     sameText("l.nkei", "s.nkei") + ")",
                 QStringLiteral("такое краткое наименование уже есть у единицы с кодом %1"),
                 QStringLiteral("(SELECT l.kei FROM edizm l WHERE ") +
                     sameText("l.nkei", "s.nkei") + ")");
        }
        // A new item whose name, year and supplier an item of another local group holds.
        if (hasFile(QStringLiteral("main"))) {
            // Starts at FROM so that the same text serves both the EXISTS test and the subquery
            // that fetches the group for the message.
            const QString taken = QStringLiteral("FROM main l WHERE l.nizd = s.nizd AND ") +
                                  sameNumber("l.year", "s.year") + " AND " +
                                  sameNumber("l.kpost", "s.kpost");
            flag(catalogue::mainTable(), QStringLiteral("NIZD"),
                 QStringLiteral("NOT EXISTS (SELECT 1 FROM main l WHERE l.kgr = s.kgr AND "
                                "l.nizd = s.nizd) AND EXISTS (SELECT 1 ") +
                     taken + ")",
                 QStringLiteral("изделие с тем же наименованием, годом и поставщиком уже есть в "
                                "группе %1"),
                 QStringLiteral("(SELECT l.kgr ") + taken + ")");
        }
    }
    for (const QString& table : {QStringLiteral("main"), QStringLiteral("mainsub")}) {
        if (hasFile(table)) {
            checkReferences(tableNamed(table));
        } else if (plan_.mode == SheetMode::Replace) {
            // Needed in Replace alone: Add removes no local row, so the codes used by the
            // remaining rows stay.
            checkLeftBehind(tableNamed(table));
        }
    }
}

// A missing group is a fault, while the other codes may be NULL. As flag() deletes what it
// reports, a row with both an unknown group and an unknown supplier is reported once, for the
// group.
void SheetStaging::checkReferences(const db::TableDef& table) {
    if (table.tableName == QLatin1String("main")) {
        flag(table, QStringLiteral("KGR"), QStringLiteral("s.kgr IS NULL"),
             QStringLiteral("не указана группа изделия"));
    }
    for (const Reference& ref : referencesOf(table.tableName)) {
        const QString value = QStringLiteral("s.") + ref.field.toLower();
        flag(table, ref.field,
             QStringLiteral("%1 IS NOT NULL AND NOT %2")
                 .arg(value, present(ref.table, ref.code, value)),
             ref.reason);
    }
}

void SheetStaging::checkLeftBehind(const db::TableDef& table) {
    // The local rows of a table without a file stay: the codes they name must stay too.
    for (const Reference& ref : referencesOf(table.tableName)) {
        if (!hasFile(ref.table)) {
            continue;
        }
        // The fault is laid to the file of the referenced table, since that is where the code is
        // absent.
        const Columns& columns = columns_.value(ref.table);
        const QString value = QStringLiteral("l.") + ref.field.toLower();
        // Grouping gives one fault per code: 40 local items that name supplier 12, absent from the
        // suppliers file, make one fault with the count 40. A code whose file row was left out as
        // faulty counts as absent too.
        db::Statement select = local_.prepare(
            QStringLiteral("SELECT %1, count(*) FROM %2 l WHERE %1 IS NOT NULL AND NOT EXISTS "
                           "(SELECT 1 FROM temp.import_%3 r WHERE r.%4 = %1) GROUP BY %1")
                .arg(value, table.tableName, ref.table, ref.code));
        while (select.step()) {
            ++standing_;
            faults_.add({columns.file, 0, QStringLiteral("столбец ") + ref.field, select.text(0),
                         QStringLiteral("в файле нет кода, который остаётся у строк таблицы %1 "
                                        "(%2); дайте файл и для неё или оставьте код")
                             .arg(table.tableName)
                             .arg(select.int64(1))});
        }
    }
}

}  // namespace importing
