#include "import/ImportMerge.h"

#include <QDir>
#include <QFileInfo>
#include <exception>
#include <optional>

#include "catalogue/Journal.h"
#include "catalogue/Schema.h"
#include "db/Error.h"
#include "db/RussianCollation.h"
#include "import/SourceCopies.h"
#include "import/VisibleText.h"
#include "seams/Guards.h"

namespace importing {

const QString ImportMerge::kReadCaption = QStringLiteral("Чтение импортируемых данных ");
const QString ImportMerge::kUnitsCaption =
    QStringLiteral("Копирование справочника единиц измерения ");
const QString ImportMerge::kSuppliersCaption =
    QStringLiteral("Копирование справочника предприятий ");
const QString ImportMerge::kSourcesCaption = QStringLiteral("Копирование справочника источников ");
const QString ImportMerge::kGroupsCaption = QStringLiteral("Копирование справочника групп ");
const QString ImportMerge::kItemsCaption = QStringLiteral("Копирование справочника изделий ");
const QString ImportMerge::kComponentsCaption =
    QStringLiteral("Копирование справочника комплектующих ");

namespace {

// The schema under which each source file is attached while it is copied.
const QString kSourceSchema = QStringLiteral("import_source");
// The schema of the source's items, attached from the reading until the merge has ended.
const QString kItemsSchema = QStringLiteral("import_items");

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString copyName(const db::TableDef& table) {
    return QStringLiteral("import_") + table.tableName;
}

// The terms of a unique index's key over the columns of `alias` (none: unqualified). A copy's
// column has no collation of its own, so every text names the index's.
QStringList keyTerms(const db::TableDef& table, const db::IndexDef& index,
                     const QString& alias = QString()) {
    QStringList terms;
    for (const QString& name : index.fields) {
        const db::FieldDef& field = *table.field(name);
        QString term = db::keyExpression(table, field, alias);
        if (field.type == db::FieldType::Text && field.required) {
            term += QStringLiteral(" COLLATE ") + (field.caseInsensitive
                                                       ? QLatin1String(db::kRussianCollation)
                                                       : QLatin1String("BINARY"));
        }
        terms << term;
    }
    return terms;
}

// The same value or both empty; texts compare without regard to case.
QString sameText(const QString& local, const QString& source) {
    return QStringLiteral("ifnull(%1, '') = ifnull(%2, '') COLLATE %3")
        .arg(local, source, QLatin1String(db::kRussianCollation));
}

QString sameNumber(const QString& local, const QString& source) {
    return QStringLiteral("ifnull(%1, 0) = ifnull(%2, 0)").arg(local, source);
}

// Source rows whose code is not present in the local table.
QString newCode(const QString& table, const QString& code) {
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM %1 l WHERE l.%2 = s.%2)").arg(table, code);
}

const QString kUnitNameTaken =
    QStringLiteral("EXISTS (SELECT 1 FROM edizm l WHERE ") + sameText("l.nkei", "s.nkei") + ")";

// The source items that may go into their group, beside the local item holding the key of each.
const QString kFitCopy = QStringLiteral("import_main_fit");

// An item may go into its group: the group is local and holds no item of that name.
const QString kItemFitsGroup = QStringLiteral(
    "EXISTS (SELECT 1 FROM groups g WHERE g.kgr = s.kgr) "
    "AND NOT EXISTS (SELECT 1 FROM main l WHERE l.kgr = s.kgr AND l.nizd = s.nizd)");

// A kit is matched by its whole key, empty values equal.
const QString kNewKit = QStringLiteral("NOT EXISTS (SELECT 1 FROM mainsub l WHERE ") +
                        sameText("l.nsb", "s.nsb") + " AND " + sameNumber("l.yearsb", "s.yearsb") +
                        " AND " + sameNumber("l.kpostsb", "s.kpostsb") + ")";

// A page cache that holds the local indexes the merge walks, for the walk and the inserts;
// the usual small one comes back after.
struct WideCache {
    explicit WideCache(db::Connection& connection)
        : items(connection, QStringLiteral("main"), 65536),
          kits(connection, QStringLiteral("mainsub"), 16384) {}
    db::PageCacheScope items;
    db::PageCacheScope kits;
};

LeftOutRow itemRow(const QVariant& name, const QVariant& year, const QVariant& supplier,
                   const QVariant& group, const QVariant& localGroup) {
    QString text;
    if (!year.isNull() && year.toLongLong() != 0) {
        text += QStringLiteral(", %1 г.").arg(year.toLongLong());
    }
    text += QStringLiteral(", поставщик %1").arg(supplier.isNull() ? 0 : supplier.toLongLong());
    text += QStringLiteral(", группа %1 (уже есть в группе %2)")
                .arg(group.toLongLong())
                .arg(localGroup.toLongLong());
    return LeftOutRow{name.toString(), text};
}

// A name of a row left out as a message shows it.
constexpr int kShownNameLength = 100;
// The lines of one list of rows left out that a message shows.
constexpr int kListedRows = 50;

// A value of a source row for a message.
QString valueText(const QVariant& value) {
    if (value.isNull()) {
        return QStringLiteral("пусто");
    }
    if (value.typeId() == QMetaType::QString) {
        return QStringLiteral("«%1»").arg(visibleText(value.toString(), kShownNameLength));
    }
    if (value.typeId() == QMetaType::QByteArray) {
        return QStringLiteral("двоичные данные");
    }
    return value.toString();
}

}  // namespace

void checkSourceFiles(const QString& folder) {
    if (!QFileInfo(folder).isDir()) {
        throw db::AppError(QStringLiteral("Не найдена папка %1").arg(native(folder)));
    }
    QStringList missing;
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        const QString path = QDir(folder).filePath(table.fileName);
        const QFileInfo info(path);
        if (info.exists() && !info.isFile()) {
            // A folder, a device or a FIFO in the file's place is not a missing file.
            throw db::AppError(QStringLiteral("%1 не является файлом таблицы").arg(native(path)));
        }
        if (!info.exists()) {
            missing << table.fileName;
        }
    }
    if (missing.size() == catalogue::catalogueTables().size()) {
        throw db::AppError(
            QStringLiteral("Папка %1 не является папкой данных: в ней нет таблиц каталога")
                .arg(native(folder)));
    }
    if (!missing.isEmpty()) {
        throw db::AppError(QStringLiteral("В папке %1 нет таблиц каталога: %2")
                               .arg(native(folder), missing.join(QStringLiteral(", "))));
    }
}

ImportMerge::ImportMerge(db::Connection& local, db::Query& work, StepShown stepShown,
                         StopAsked stopAsked)
    : local_(local),
      work_(work),
      stepShown_(std::move(stepShown)),
      stopAsked_(std::move(stopAsked)) {}

ImportMerge::~ImportMerge() {
    if (std::uncaught_exceptions() > 0) {
        // The failure on its way out is the one the user sees: the fault behind it (a full
        // disk) may fail this too. The copies then go with the connection or the next import.
        try {
            dropCopies();
        } catch (const std::exception&) {
        }
        return;
    }
    undoQuietly([this] { dropCopies(); });
}

void ImportMerge::dropCopies() {
    work_.setSql(QString());
    if (!local_.isOpen()) {
        copies_.clear();
        itemsAttached_ = false;
        files_.reset();
        return;
    }
    detachItems();
    while (!copies_.isEmpty()) {
        local_.exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(copies_.last()));
        copies_.removeLast();
    }
}

void ImportMerge::readSource(const QString& folder) {
    checkSourceFiles(folder);
    sourceFolder_ = folder;
    // Copies an earlier import could not drop are dropped by name first.
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        if (!copies_.contains(copyName(table))) {
            copies_ << copyName(table);
        }
    }
    dropCopies();
    if (stepShown_) {
        stepShown_(kReadCaption);
    }
    files_ = std::make_unique<SourceCopies>(folder, stopAsked_);
    const SourceCopies& files = *files_;
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        if (table.tableName == catalogue::mainTable().tableName) {
            attachItems(files.copyOf(table.fileName), files.originalOf(table.fileName));
            continue;
        }
        copyTable(files.copyOf(table.fileName), files.originalOf(table.fileName), table);
    }
    // Every row is checked before the merge, so that a bad one is named with its file.
    std::optional<db::ProgressScope> stop;
    if (stopAsked_) {
        stop.emplace(local_, stopAsked_);
    }
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        checkRows(table, files.originalOf(table.fileName));
        checkKeys(table, files.originalOf(table.fileName));
    }
}

void ImportMerge::takeFilledCopies(const QString& source, const QString& action) {
    sourceFolder_ = source;
    action_ = action;
}

void ImportMerge::copyTable(const QString& file, const QString& original,
                            const db::TableDef& table) {
    // The source stays attached for the scope's life.
    local_.attach(file, kSourceSchema, db::Access::ReadOnly, original);
    const UndoOnExit detach([this] { local_.detach(kSourceSchema); });
    catalogue::verifyLayout(local_, kSourceSchema, table);
    copies_ << copyName(table);
    // The rows in the order of the primary key: a repeated key then lies on neighbouring rows,
    // and the merge walks the local indexes in order.
    run(kReadCaption, QStringLiteral("CREATE TEMP TABLE %1 AS SELECT %2 FROM %3.%4 ORDER BY %5")
                          .arg(copyName(table), columnList(table), kSourceSchema, table.tableName,
                               keyTerms(table, table.primaryIndex()).join(QStringLiteral(", "))));
}

void ImportMerge::attachItems(const QString& file, const QString& original) {
    // Read in place: copying a million rows in key order costs a read of a row at random for
    // each of them. The schema holds a table of the items' layout and nothing else once
    // checked; it is only read, so the local files alone take part in the merge's commit.
    local_.attach(file, kItemsSchema, db::Access::ReadOnly, original);
    itemsAttached_ = true;
    catalogue::verifyLayout(local_, kItemsSchema, catalogue::mainTable());
}

void ImportMerge::detachItems() {
    if (itemsAttached_) {
        itemsAttached_ = false;
        local_.detach(kItemsSchema);
    }
    files_.reset();
}

QString ImportMerge::rowsOf(const db::TableDef& table) const {
    if (itemsAttached_ && table.tableName == catalogue::mainTable().tableName) {
        return kItemsSchema + QLatin1Char('.') + table.tableName;
    }
    return QStringLiteral("temp.") + copyName(table);
}

QString ImportMerge::rowKeyText(const db::TableDef& table, qint64 rowid) {
    QStringList parts;
    for (const QString& name : table.primaryIndex().fields) {
        const db::FieldDef& field = *table.field(name);
        const QVariant value = local_.scalar(
            QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(field.column(), rowsOf(table)),
            {rowid});
        parts << QStringLiteral("%1 %2").arg(field.name, valueText(value));
    }
    return parts.join(QStringLiteral(", "));
}

void ImportMerge::checkRows(const db::TableDef& table, const QString& original) {
    QStringList conditions;
    for (const db::FieldDef& field : table.fields) {
        conditions << QLatin1Char('(') + db::faultyValueCondition(field) + QLatin1Char(')');
    }
    const QVariant found = local_.scalar(QStringLiteral("SELECT rowid FROM %1 WHERE %2 LIMIT 1")
                                             .arg(rowsOf(table), conditions.join(" OR ")));
    if (found.isNull()) {
        return;
    }
    const qint64 rowid = found.toLongLong();
    for (const db::FieldDef& field : table.fields) {
        const QString select =
            QStringLiteral("SELECT %1, (%2) FROM %3 WHERE rowid = ?")
                .arg(field.column(), db::faultyValueCondition(field), rowsOf(table));
        db::Statement row = local_.prepare(select);
        row.bind(1, rowid);
        if (!row.step() || row.int64(1) == 0) {
            continue;
        }
        QString cause = db::valueFault(field, row.value(0));
        if (cause.isEmpty()) {
            cause = QStringLiteral("значение %1 не подходит для поля").arg(valueText(row.value(0)));
        }
        throw db::AppError(QStringLiteral("%1: запись %2: поле %3: %4")
                               .arg(native(original), rowKeyText(table, rowid), field.name, cause));
    }
}

QVariant ImportMerge::repeatedKey(const db::TableDef& table, const db::IndexDef& index) {
    if (&index == &table.primaryIndex() && rowsOf(table).startsWith(QStringLiteral("temp."))) {
        // The copy is in the order of this key: a repeat is a row equal to the one before it.
        QStringList same;
        const QStringList before = keyTerms(table, index, QStringLiteral("a"));
        const QStringList after = keyTerms(table, index, QStringLiteral("b"));
        for (qsizetype i = 0; i < before.size(); ++i) {
            same << before.at(i) + QStringLiteral(" = ") + after.at(i);
        }
        return local_.scalar(QStringLiteral("SELECT b.rowid FROM temp.%1 a JOIN temp.%1 b ON "
                                            "b.rowid = a.rowid + 1 WHERE %2 LIMIT 1")
                                 .arg(copyName(table), same.join(QStringLiteral(" AND "))));
    }
    // The attached items group along their own index of that key: no sort.
    return local_.scalar(
        QStringLiteral("SELECT max(rowid) FROM %1 GROUP BY %2 HAVING count(*) > 1 LIMIT 1")
            .arg(rowsOf(table), keyTerms(table, index).join(QStringLiteral(", "))));
}

void ImportMerge::checkKeys(const db::TableDef& table, const QString& original) {
    for (const db::IndexDef& index : table.indexes) {
        if (!index.unique) {
            continue;
        }
        const QVariant found = repeatedKey(table, index);
        if (!found.isNull()) {
            throw db::AppError(QStringLiteral("%1: запись %2: ключ %3 повторяется в таблице")
                                   .arg(native(original), rowKeyText(table, found.toLongLong()),
                                        index.fields.join(QStringLiteral(", "))));
        }
    }
}

int ImportMerge::run(const QString& caption, const QString& sql) {
    if (stepShown_) {
        stepShown_(caption);
    }
    work_.close();
    work_.setSql(sql);
    work_.prepare();
    return work_.execSql();
}

QList<LeftOutRow> ImportMerge::leftOut(const QString& sql,
                                       const std::function<LeftOutRow()>& describe) {
    work_.close();
    work_.setSql(sql);
    std::optional<db::ProgressScope> stop;
    if (stopAsked_) {
        stop.emplace(local_, stopAsked_);
    }
    work_.open();
    QList<LeftOutRow> rows;
    for (work_.first(); !work_.eof(); work_.next()) {
        rows << describe();
    }
    work_.close();
    return rows;
}

MergeResult ImportMerge::merge() {
    MergeResult result;
    db::Transaction transaction(local_);
    const QString units = QStringLiteral("import_edizm s WHERE ") + newCode("edizm", "kei");
    result.leftOutUnits =
        leftOut(QStringLiteral("SELECT kei, nkei FROM ") + units + " AND " + kUnitNameTaken +
                    " ORDER BY kei",
                [this] {
                    return LeftOutRow{work_.value(1).toString(),
                                      QStringLiteral(" (код %1)").arg(work_.value(0).toLongLong())};
                });
    result.units = run(kUnitsCaption, QStringLiteral("INSERT INTO edizm (kei, nei, nkei) SELECT "
                                                     "kei, nei, nkei FROM ") +
                                          units + " AND NOT " + kUnitNameTaken);
    result.suppliers =
        run(kSuppliersCaption, QStringLiteral("INSERT INTO post (kpost, npost) SELECT kpost, npost "
                                              "FROM import_post s WHERE ") +
                                   newCode("post", "kpost"));
    result.sources = run(kSourcesCaption,
                         QStringLiteral("INSERT INTO sources (kist, nist) SELECT kist, nist FROM "
                                        "import_sources s WHERE ") +
                             newCode("sources", "kist"));
    result.groups = run(kGroupsCaption,
                        QStringLiteral("INSERT INTO groups (kgr, ngr, sel) SELECT kgr, ngr, false "
                                       "FROM import_groups s WHERE ") +
                            newCode("groups", "kgr"));
    // One walk of the local indexes sorts the source items: those that may go into their
    // group, with the local item that already holds the key of each, if any. The attached
    // items are walked along their group and name index, beside the local one: an item whose
    // name its group already has is known from the index alone, without reading its row.
    const QString items = rowsOf(catalogue::mainTable());
    const QString walk = itemsAttached_ ? QStringLiteral(" ORDER BY s.kgr, s.nizd") : QString();
    // An index read in place of its rows is checked against the rows it lets in: a damaged one
    // then keeps rows out, never lets a name into a group that has it.
    const QString rowsAgree = itemsAttached_ ? QStringLiteral(" AND ") + kItemFitsGroup : QString();
    std::optional<WideCache> wide(std::in_place, local_);
    local_.exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(kFitCopy));
    copies_ << kFitCopy;
    run(kItemsCaption,
        QStringLiteral("CREATE TEMP TABLE import_main_fit AS SELECT s.rowid AS id, (SELECT "
                       "l.rowid FROM main l WHERE l.nizd = s.nizd AND ") +
            sameNumber("l.year", "s.year") + " AND " + sameNumber("l.kpost", "s.kpost") +
            ") AS holder FROM " + items + " s WHERE " + kItemFitsGroup + walk);
    // A sort under the small cache stays short between progress callbacks.
    wide.reset();
    result.leftOutItems = leftOut(
        QStringLiteral("SELECT s.nizd, s.year, s.kpost, s.kgr, (SELECT l.kgr FROM main l WHERE "
                       "l.rowid = f.holder) FROM import_main_fit f JOIN ") +
            items + " s ON s.rowid = f.id WHERE f.holder IS NOT NULL ORDER BY s.kgr, s.nizd",
        [this] {
            return itemRow(work_.value(0), work_.value(1), work_.value(2), work_.value(3),
                           work_.value(4));
        });
    wide.emplace(local_);
    result.items = run(
        kItemsCaption,
        QStringLiteral(
            "INSERT INTO main (nizd, kgr, year, kpost, kei, kist, qty_zl, qty_sr, qty_pl, qty_pd, "
            "qty_ry, qty_ro, qty_ir, nv, otmet, kol, kold, tu, tipk, ser, kop, date_enter) "
            "SELECT nizd, kgr, year, kpost, kei, kist, qty_zl, qty_sr, qty_pl, qty_pd, qty_ry, "
            "qty_ro, qty_ir, nv, false, 0, kold, tu, tipk, ser, kop, date_enter "
            "FROM import_main_fit f JOIN ") +
            items + " s ON s.rowid = f.id WHERE f.holder IS NULL" + rowsAgree);
    result.components = run(
        kComponentsCaption,
        QStringLiteral("INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd, year, kpost, kei, qty_zl, "
                       "qty_sr, qty_pl, qty_pd, qty_ry, qty_ro, qty_ir, nv, kold, tu, tipk, ser, "
                       "kop, date_enter) "
                       "SELECT nsb, yearsb, kpostsb, nizd, year, kpost, kei, qty_zl, qty_sr, "
                       "qty_pl, qty_pd, qty_ry, qty_ro, qty_ir, nv, kold, tu, tipk, ser, kop, "
                       "date_enter FROM import_mainsub s WHERE ") +
            kNewKit);
    // One line of the change journal: where from, and how many rows of each table came.
    catalogue::writeJournalLine(
        local_, QStringLiteral("import"), QDir::toNativeSeparators(sourceFolder_), action_,
        QStringLiteral("добавлено: единиц измерения %1, поставщиков %2, источников %3, групп %4, "
                       "изделий %5, комплектующих %6")
            .arg(result.units)
            .arg(result.suppliers)
            .arg(result.sources)
            .arg(result.groups)
            .arg(result.items)
            .arg(result.components));
    transaction.commit();
    return result;
}

QString LeftOutRow::shown() const {
    return visibleText(name, kShownNameLength) + details;
}

namespace {

const QString kUnitsHeading = QStringLiteral(
    "Не добавлено единиц измерения: %1 (такое краткое наименование уже есть у другой единицы):");
const QString kItemsHeading = QStringLiteral(
    "Не добавлено изделий: %1 (изделие с тем же наименованием, годом и "
    "поставщиком уже есть в другой группе):");

}  // namespace

QString completionText(const MergeResult& result) {
    QString text = QStringLiteral("Импорт данных завершен");
    const auto list = [&text](const QString& heading, const QList<LeftOutRow>& rows) {
        if (rows.isEmpty()) {
            return;
        }
        text += QStringLiteral("\n\n") + heading.arg(rows.size());
        for (int i = 0; i < rows.size() && i < kListedRows; ++i) {
            text += QStringLiteral("\n") + rows.at(i).shown();
        }
        if (rows.size() > kListedRows) {
            text += QStringLiteral("\n… и ещё %1").arg(rows.size() - kListedRows);
        }
    };
    list(kUnitsHeading, result.leftOutUnits);
    list(kItemsHeading, result.leftOutItems);
    return text;
}

QString leftOutList(const MergeResult& result) {
    QStringList lines;
    const auto list = [&lines](const QString& heading, const QList<LeftOutRow>& rows) {
        if (rows.isEmpty()) {
            return;
        }
        if (!lines.isEmpty()) {
            lines << QString();
        }
        lines << heading.arg(rows.size());
        for (const LeftOutRow& row : rows) {
            lines << row.text();
        }
    };
    list(kUnitsHeading, result.leftOutUnits);
    list(kItemsHeading, result.leftOutItems);
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace importing
