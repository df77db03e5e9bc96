/*
 * Checks, writes and records the changes of the catalogue. A command reads the stored row, checks
 * the new values and describes the work as a ChangeSet of before and after rows, where an empty
 * before means an insertion and an empty after a removal. run() passes it to applyAndFollow(),
 * which notes the state of the views, writes the change, lets it into the history and then brings
 * the open datasets up to date. Undo and redo take the same path through ChangeStep, undo with the
 * inverse change.
 */
#include "maintain/MaintainCommands.h"

#include <QDate>
#include <memory>

#include "catalogue/ChangeHistory.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/Error.h"
#include "maintain/FieldLabels.h"
#include "maintain/RowValidation.h"
#include "seams/Dialogs.h"
#include "seams/Guards.h"

namespace maintain {

namespace {

const QString kNizd = QStringLiteral("NIZD");
const QString kYear = QStringLiteral("YEAR");
const QString kKpost = QStringLiteral("KPOST");
const QString kKgr = QStringLiteral("KGR");
// Built from the constants above, so it has to stay below them: objects of one source file are
// initialised in the order they are written.
const QStringList kItemKey{kNizd, kYear, kKpost};
// Matches kItemKey place by place: NSB holds the kit's NIZD, YEARSB its YEAR and KPOSTSB its
// KPOST. Several loops pair the two lists by index, so their order must stay the same.
const QStringList kKitKey{QStringLiteral("NSB"), QStringLiteral("YEARSB"),
                          QStringLiteral("KPOSTSB")};

const db::TableDef& itemsTable() {
    return catalogue::mainTable();
}
const db::TableDef& componentsTable() {
    return catalogue::mainSubTable();
}

bool isTable(const db::TableDef& table, const db::TableDef& other) {
    return table.tableName == other.tableName;
}

// A null key part becomes an empty text or 0, to agree with the ifnull() on the column side. Bound
// as null it would match no row, since "= NULL" is not true in SQL.
QVariant keyValue(const db::FieldDef& f, const QVariant& v) {
    if (!v.isNull()) {
        return v;
    }
    return f.type == db::FieldType::Text ? QVariant(QString()) : QVariant(qint64(0));
}

// "nizd = ? AND ifnull(year, 0) = ? ...": the fields compared as the unique keys compare them.
QString keyWhere(const db::TableDef& table, const QStringList& fields, const QVariantList& values,
                 QVariantList& params) {
    QStringList terms;
    for (int i = 0; i < fields.size(); ++i) {
        const db::FieldDef* f = table.field(fields.at(i));
        terms << db::keyExpression(table, *f) + QStringLiteral(" = ?");
        // Values are taken by position and appended in the order of the "?" marks. A key of
        // "Реле", null and 5 is bound as "Реле", 0 and 5.
        params << keyValue(*f, values.value(i));
    }
    return terms.join(QStringLiteral(" AND "));
}

QVariantList valuesOf(const QVariantMap& row, const QStringList& fields) {
    QVariantList values;
    for (const QString& f : fields) {
        // A field the row lacks gives a null, which keeps the list in step with the field names.
        values << row.value(f);
    }
    return values;
}

// The result names all the asked fields, with null for those the row lacks. A caller that builds
// an after row with it therefore sets such fields to null.
QVariantMap pick(const QVariantMap& row, const QStringList& fields) {
    QVariantMap picked;
    for (const QString& f : fields) {
        picked.insert(f, row.value(f));
    }
    return picked;
}

// The stored row with its rowid under the key "rowid".
struct Found {
    qint64 rowId = 0;
    QVariantMap values;
};

// The condition goes into the SQL as text, so values belong in the parameters. It stands last
// before LIMIT, which lets a caller append an ORDER BY to it. A limit of 0 or less reads all
// matching rows.
QList<Found> select(db::Connection& connection, const db::TableDef& table, const QString& where,
                    const QVariantList& params, int limit = -1) {
    QStringList columns;
    for (const db::FieldDef& f : table.fields) {
        columns << f.column();
    }
    // Database and table bear the same name, as in "main"."main". The three arguments are filled
    // in one pass, so a percent mark inside one of them is not taken for a place to fill.
    QString sql = QStringLiteral("SELECT rowid, %1 FROM \"%2\".\"%2\" WHERE %3")
                      .arg(columns.join(QStringLiteral(", ")), table.tableName, where);
    if (limit > 0) {
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    }
    db::Statement statement = connection.prepare(sql);
    statement.bindAll(params);
    QList<Found> rows;
    while (statement.step()) {
        Found found{statement.int64(0), {}};
        for (int i = 0; i < table.fields.size(); ++i) {
            // Column 0 is the rowid, so field i of the definition is read from column i + 1.
            found.values.insert(table.fields.at(i).name, statement.value(i + 1));
        }
        rows << found;
    }
    return rows;
}

// Takes a full row as well as a bare key, since it reads just the fields of the primary index.
// Those must be present under the definition's spelling: a missing one is searched for as empty or
// 0.
std::optional<Found> findByKey(db::Connection& connection, const db::TableDef& table,
                               const QVariantMap& row) {
    QVariantList params;
    const QStringList& fields = table.primaryIndex().fields;
    const QString where = keyWhere(table, fields, valuesOf(row, fields), params);
    const QList<Found> rows = select(connection, table, where, params, 1);
    return rows.isEmpty() ? std::nullopt : std::optional<Found>(rows.first());
}

// Null and 0 both mean that no year or supplier is given, so both read "нет".
QString orNone(const QVariant& v) {
    return v.isNull() || v.toLongLong() == 0 ? QStringLiteral("нет") : v.toString();
}

// Words a key clash from the row that already holds the key, not from the one being written, so
// that the user sees which record is in the way. The last message serves sources and stands for
// whatever table is not matched above it.
QString clashText(const db::TableDef& table, const QVariantMap& holder) {
    const QString name = table.tableName;
    if (name == QLatin1String("main")) {
        return QStringLiteral(
                   "Изделие с таким наименованием, годом (%1) и поставщиком (%2) "
                   "уже есть в каталоге: «%3».")
            .arg(orNone(holder.value(kYear)), orNone(holder.value(kKpost)),
                 holder.value(kNizd).toString());
    }
    if (name == QLatin1String("mainsub")) {
        return QStringLiteral(
                   "Комплектующее с таким наименованием, годом (%1) и поставщиком "
                   "(%2) уже есть в комплекте: «%3».")
            .arg(orNone(holder.value(kYear)), orNone(holder.value(kKpost)),
                 holder.value(kNizd).toString());
    }
    if (name == QLatin1String("groups")) {
        return QStringLiteral("Группа с кодом %1 уже есть: «%2».")
            .arg(holder.value(kKgr).toString(), holder.value(QStringLiteral("NGR")).toString());
    }
    if (name == QLatin1String("post")) {
        return QStringLiteral("Поставщик с кодом %1 уже есть: «%2».")
            .arg(holder.value(kKpost).toString(), holder.value(QStringLiteral("NPOST")).toString());
    }
    if (name == QLatin1String("edizm")) {
        return QStringLiteral("Единица измерения с кодом %1 уже есть: «%2».")
            .arg(holder.value(QStringLiteral("KEI")).toString(),
                 holder.value(QStringLiteral("NKEI")).toString());
    }
    return QStringLiteral("Источник с кодом %1 уже есть: «%2».")
        .arg(holder.value(QStringLiteral("kist")).toString(),
             holder.value(QStringLiteral("nist")).toString());
}

// Changes of a row of the small tables in words: "изменение группы «Реле»".
QString noun(const db::TableDef& table) {
    static const QHash<QString, QStringList> nouns{
        {QStringLiteral("groups"), {QStringLiteral("группы"), QStringLiteral("NGR")}},
        {QStringLiteral("post"), {QStringLiteral("поставщика"), QStringLiteral("NPOST")}},
        {QStringLiteral("edizm"), {QStringLiteral("единицы измерения"), QStringLiteral("NKEI")}},
        {QStringLiteral("sources"), {QStringLiteral("источника"), QStringLiteral("nist")}},
        {QStringLiteral("main"), {QStringLiteral("изделия"), QStringLiteral("NIZD")}},
        {QStringLiteral("mainsub"), {QStringLiteral("комплектующего"), QStringLiteral("NIZD")}},
    };
    // A table without an entry gives an empty list, and so an empty word rather than a failure.
    return nouns.value(table.tableName).value(0);
}

QString nameOf(const db::TableDef& table, const QVariantMap& row) {
    static const QHash<QString, QString> names{
        {QStringLiteral("groups"), QStringLiteral("NGR")},
        {QStringLiteral("post"), QStringLiteral("NPOST")},
        {QStringLiteral("edizm"), QStringLiteral("NKEI")},
        {QStringLiteral("sources"), QStringLiteral("nist")},
        {QStringLiteral("main"), QStringLiteral("NIZD")},
        {QStringLiteral("mainsub"), QStringLiteral("NIZD")},
    };
    return row.value(names.value(table.tableName)).toString();
}

QString title(const QString& verb, const db::TableDef& table, const QVariantMap& row) {
    // The name is user text and is filled in together with the rest, so a "%1" inside it stays as
    // typed.
    return QStringLiteral("%1 %2 «%3»").arg(verb, noun(table), nameOf(table, row));
}

// A maintenance change in the history: taken back and made again as one transaction each, the
// views following every time.
class ChangeStep : public catalogue::HistoryStep {
public:
    // The step keeps its own copies of the change and the two item keys, because it stays in the
    // history after the command that made it has returned.
    ChangeStep(TDM& dm, ChangeSet change, QVariantMap itemBefore, QVariantMap itemAfter)
        : dm_(dm),
          change_(std::move(change)),
          itemBefore_(std::move(itemBefore)),
          itemAfter_(std::move(itemAfter)) {}
    QString text() const override { return change_.title; }
    // The check for writing is repeated, as the state may differ from when the change was made. No
    // callback is passed to applyAndFollow(), so undoing pushes no new step, and the item that was
    // current before the change is looked for again.
    void undo() override {
        dm_.RequireWritable();
        applyAndFollow(dm_, change_.inverse(), QStringLiteral("Отмена: "), itemBefore_);
    }
    void redo() override {
        dm_.RequireWritable();
        // The key may be empty, as after a removal, and then the item table keeps its place.
        applyAndFollow(dm_, change_, QStringLiteral("Повтор: "), itemAfter_);
    }

private:
    TDM& dm_;
    ChangeSet change_;
    QVariantMap itemBefore_;
    QVariantMap itemAfter_;
};

// The reference fields of items and components to the small tables.
struct Reference {
    // A reference into the schema definitions, not a copy, so the definition passed to
    // referenceOf() must outlive this.
    const db::TableDef& table;
    QString field;          // in the small table
    QString itemField;      // in main, empty when items do not refer to it
    QStringList subFields;  // in mainsub
    QString what;           // "группу"
};

// Tells where the code of a small table is used. A supplier is named by items in KPOST and by
// components in both KPOST and KPOSTSB, while a group is named by items alone. Items and
// components themselves have no entry.
std::optional<Reference> referenceOf(const db::TableDef& table) {
    const QString name = table.tableName;
    if (name == QLatin1String("groups")) {
        return Reference{table, kKgr, kKgr, {}, QStringLiteral("группу")};
    }
    if (name == QLatin1String("post")) {
        return Reference{table,
                         kKpost,
                         kKpost,
                         {kKpost, QStringLiteral("KPOSTSB")},
                         QStringLiteral("поставщика")};
    }
    if (name == QLatin1String("edizm")) {
        return Reference{table,
                         QStringLiteral("KEI"),
                         QStringLiteral("KEI"),
                         {QStringLiteral("KEI")},
                         QStringLiteral("единицу измерения")};
    }
    if (name == QLatin1String("sources")) {
        // The code is spelt "kist" in sources and "KIST" in items, and row maps are looked up by
        // exact spelling.
        return Reference{
            table, QStringLiteral("kist"), QStringLiteral("KIST"), {}, QStringLiteral("источник")};
    }
    return std::nullopt;
}

}  // namespace

MaintainCommands::MaintainCommands(TDM& dm) : dm_(dm) {}

QString MaintainCommands::itemName(const QVariantMap& row) {
    return row.value(kNizd).toString();
}

// Returns nothing when no row has the key, where existing() throws.
std::optional<QVariantMap> MaintainCommands::row(const db::TableDef& table,
                                                 const QVariantMap& key) {
    const std::optional<Found> found = findByKey(dm_.db1, table, key);
    return found ? std::optional<QVariantMap>(found->values) : std::nullopt;
}

// Used by commands that need a stored row: it may have been deleted since the form showed it, and
// then the command stops here before anything is written.
QVariantMap MaintainCommands::existing(const db::TableDef& table, const QVariantMap& key) {
    const std::optional<QVariantMap> found = row(table, key);
    if (!found) {
        throw db::AppError(QStringLiteral("В таблице %1 нет записи %2: её удалили")
                               .arg(table.fileName, keyText(table, key)));
    }
    return *found;
}

// Starting values for the form of a new item, with nothing written yet: today's date as yyyy-MM-dd
// and, when there is a current item, its group.
QVariantMap MaintainCommands::newItem() const {
    QVariantMap values;
    values.insert(QStringLiteral("DATE_ENTER"), QDate::currentDate().toString(Qt::ISODate));
    if (dm_.tM.isOpen() && !dm_.tM.isEmpty()) {
        values.insert(kKgr, dm_.tM.value(kKgr));
    }
    return values;
}

void MaintainCommands::requireKeyFree(const db::TableDef& table, const QVariantMap& values,
                                      const std::optional<QVariantMap>& old) {
    // Rows are told apart by rowid, so that a change which keeps its key does not clash with
    // itself. If the row being changed has rowid 7, a holder with rowid 7 passes and one with 9 is
    // refused. Without an old row, a holder found is a clash.
    const std::optional<Found> self =
        old ? findByKey(dm_.db1, table, *old) : std::optional<Found>();
    const std::optional<Found> holder = findByKey(dm_.db1, table, values);
    if (holder && (!self || holder->rowId != self->rowId)) {
        throw db::AppError(clashText(table, holder->values));
    }
    if (isTable(table, catalogue::edIzmTable())) {
        // The short name of a unit is a key of its own.
        const db::FieldDef* nkei = table.field(QStringLiteral("NKEI"));
        // Two rows are asked for because one of them may be the row being changed, and the other
        // would then be missed with a limit of one. A missing short name is looked up as an empty
        // value.
        const QList<Found> same =
            select(dm_.db1, table, db::keyExpression(table, *nkei) + QStringLiteral(" = ?"),
                   {keyValue(*nkei, values.value(QStringLiteral("NKEI")))}, 2);
        for (const Found& other : same) {
            if (!self || other.rowId != self->rowId) {
                throw db::AppError(
                    QStringLiteral("Единица измерения с кратким наименованием «%1» уже есть: "
                                   "код %2.")
                        .arg(other.values.value(QStringLiteral("NKEI")).toString(),
                             other.values.value(QStringLiteral("KEI")).toString()));
            }
        }
    }
}

void MaintainCommands::requireReferences(const QVariantMap& values, bool component) {
    struct Target {
        QString field;
        const db::TableDef& table;
        QString key;
        QString missing;
    };
    const QList<Target> targets{
        {kKgr, catalogue::groupsTable(), kKgr, QStringLiteral("нет группы с кодом %1")},
        {kKpost, catalogue::postTable(), kKpost, QStringLiteral("нет поставщика с кодом %1")},
        {QStringLiteral("KEI"), catalogue::edIzmTable(), QStringLiteral("KEI"),
         QStringLiteral("нет единицы измерения с кодом %1")},
        {QStringLiteral("KIST"), catalogue::sourcesTable(), QStringLiteral("kist"),
         QStringLiteral("нет источника с кодом %1")},
    };
    // The table decides which of the four codes are checked and supplies the label for the
    // message.
    const db::TableDef& own = component ? componentsTable() : itemsTable();
    for (const Target& target : targets) {
        const QVariant code = values.value(target.field);
        // A null code means no reference and passes. A code of 0 is not null and is looked up like
        // the others.
        if (!own.field(target.field) || code.isNull()) {
            continue;
        }
        const bool found =
            dm_.db1
                .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"%1\".\"%1\" WHERE %2 = ?)")
                            .arg(target.table.tableName, target.table.field(target.key)->column()),
                        {code})
                .toBool();
        if (!found) {
            throw db::AppError(
                QStringLiteral("Поле «%1»: %2.")
                    .arg(fieldLabel(own, target.field), target.missing.arg(code.toString())));
        }
    }
}

// The checks shared by adding and changing, in an order that puts the row's own values before the
// lookups in other tables and the key clash last. The old row is passed for a change, so that it
// does not clash with itself.
void MaintainCommands::requireValid(const db::TableDef& table, const QVariantMap& values,
                                    const std::optional<QVariantMap>& old) {
    dm_.RequireWritable();
    requireValidRow(table, values);
    if (isTable(table, itemsTable()) || isTable(table, componentsTable())) {
        requireReferences(values, isTable(table, componentsTable()));
    }
    requireKeyFree(table, values, old);
}

void MaintainCommands::run(const ChangeSet& change, const QVariantMap& currentItem) {
    // Read before the writing, because the item table moves with the change. It is the item that
    // undo returns to, and the one to stay on when the caller names none.
    const QVariantMap before = dm_.tM.isOpen() && !dm_.tM.isEmpty()
                                   ? QVariantMap{{kNizd, dm_.tM.value(kNizd)},
                                                 {kYear, dm_.tM.value(kYear)},
                                                 {kKpost, dm_.tM.value(kKpost)}}
                                   : QVariantMap();
    // The change goes into the history once written, even when a view then fails to follow.
    applyAndFollow(dm_, change, QString(), currentItem.isEmpty() ? before : currentItem, [&] {
        // The step takes the caller's own item, even if empty, and not the fallback to the item
        // that was current.
        dm_.history.push(std::make_unique<ChangeStep>(dm_, change, before, currentItem));
    });
}

// ---------------------------------------------------------------- items

void MaintainCommands::addItem(const QVariantMap& values) {
    requireValid(itemsTable(), values, std::nullopt);
    // With an empty before row this is an insertion, and its inverse is a removal of the same
    // values. The new item becomes the current one.
    run(ChangeSet{title(QStringLiteral("добавление"), itemsTable(), values),
                  {RowChange{&itemsTable(), {}, values}},
                  {},
                  {}},
        pick(values, kItemKey));
}

void MaintainCommands::changeItem(const QVariantMap& key, const QVariantMap& values) {
    const QVariantMap old = existing(itemsTable(), key);
    requireValid(itemsTable(), values, old);
    ChangeSet change{title(QStringLiteral("изменение"), itemsTable(), old), {}, {}, {}};
    QVariantMap from;
    QVariantMap to;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // The old side comes from the stored row and not from the form, so that undo brings back
        // what was really there. Fields absent from the values enter neither side, apart from the
        // key.
        from.insert(it.key(), old.value(it.key()));
        to.insert(it.key(), it.value());
    }
    // The key goes on both sides even if it did not change: the before row is found by it. The
    // values must therefore carry the three key fields, or the new key is built with nulls.
    for (const QString& f : kItemKey) {
        from.insert(f, old.value(f));
        to.insert(f, values.value(f));
    }
    change.rows << RowChange{&itemsTable(), from, to};
    // The components of a kit follow its new key.
    if (valuesOf(from, kItemKey) != valuesOf(to, kItemKey)) {
        // Read under the old key while it still is the stored one. The component rows join the
        // same change, so that undo takes the item and its components back together.
        for (const QVariantMap& component : components(key)) {
            QVariantMap sb = pick(component, componentsTable().primaryIndex().fields);
            QVariantMap moved = sb;
            for (int i = 0; i < kKitKey.size(); ++i) {
                // Just the kit fields move. If the kit's year goes from 1990 to 1991, YEARSB of
                // its components goes from 1990 to 1991 and their own YEAR stays.
                moved.insert(kKitKey.at(i), values.value(kItemKey.at(i)));
            }
            change.rows << RowChange{&componentsTable(), sb, moved};
        }
    }
    run(change, pick(values, kItemKey));
}

// Searches the components for the item's own key, so the result is one row for each kit line that
// contains it, with the kit named in NSB.
QList<QVariantMap> MaintainCommands::kitsHolding(const QVariantMap& itemKey) {
    QVariantList params;
    const QString where =
        keyWhere(componentsTable(), kItemKey, valuesOf(itemKey, kItemKey), params);
    QList<QVariantMap> kits;
    for (const Found& f : select(dm_.db1, componentsTable(), where, params)) {
        kits << f.values;
    }
    return kits;
}

// Returns false when the user declines, with nothing written. The question tells beforehand what
// goes with the item and which kits will still list it.
bool MaintainCommands::removeItem(const QVariantMap& key) {
    dm_.RequireWritable();
    const QVariantMap old = existing(itemsTable(), key);
    const QString name = itemName(old);
    const QList<QVariantMap> parts = components(key);
    const QList<QVariantMap> kits = kitsHolding(key);
    QString question;
    if (!parts.isEmpty()) {
        question = QStringLiteral(
                       "Изделие «%1» — комплект из %2 комплектующих. Удалить его "
                       "вместе с комплектующими?")
                       .arg(name)
                       .arg(parts.size());
    } else {
        question = QStringLiteral("Удалить изделие «%1»?").arg(name);
    }
    if (!kits.isEmpty()) {
        QStringList names;
        for (const QVariantMap& kit : kits) {
            names << QStringLiteral("«%1»").arg(kit.value(QStringLiteral("NSB")).toString());
        }
        // Kits with the same name but another year or supplier would otherwise be listed twice.
        names.removeDuplicates();
        question += QStringLiteral(
                        " Оно входит в комплекты: %1; их строки комплектующих "
                        "останутся.")
                        .arg(names.join(QStringLiteral(", ")));
    }
    if (!Dialogs::instance().confirm(question)) {
        return false;
    }
    ChangeSet change{title(QStringLiteral("удаление"), itemsTable(), old), {}, {}, {}};
    for (const QVariantMap& part : parts) {
        // The whole stored row is the before side, not just its key, so that the inverse has the
        // values to insert it again.
        change.rows << RowChange{&componentsTable(), part, {}};
    }
    RowChange removal{&itemsTable(), old, {}};
    // The rowid has to be looked up now, as the row can no longer be found after the writing.
    if (const std::optional<Found> found = findByKey(dm_.db1, itemsTable(), key)) {
        removal.rowId = found->rowId;
    }
    change.rows << removal;
    // No item is named, so run() falls back to the one that was current. If that is the removed
    // item it is not found, and the table stays where the refresh leaves it.
    run(change, {});
    return true;
}

// ---------------------------------------------------------------- kit components

QList<QVariantMap> MaintainCommands::components(const QVariantMap& kitKey) {
    QVariantList params;
    // The kit's key is given under the item names NIZD, YEAR and KPOST and compared with NSB,
    // YEARSB and KPOSTSB.
    const QString where = keyWhere(componentsTable(), kKitKey, valuesOf(kitKey, kItemKey), params);
    QList<QVariantMap> rows;
    // The order is appended to the condition, which select() allows, and keeps the list the same
    // from one reading to the next.
    for (const Found& f :
         select(dm_.db1, componentsTable(), where + QStringLiteral(" ORDER BY rowid"), params)) {
        rows << f.values;
    }
    return rows;
}

namespace {

// The component's row with the kit's key in its kit fields.
QVariantMap inKit(const QVariantMap& kitKey, QVariantMap values) {
    for (int i = 0; i < kKitKey.size(); ++i) {
        // Overwrites kit fields that the values already carry, so a component cannot end up in a
        // kit other than the given one.
        values.insert(kKitKey.at(i), kitKey.value(kItemKey.at(i)));
    }
    return values;
}

}  // namespace

void MaintainCommands::addComponent(const QVariantMap& kitKey, const QVariantMap& values) {
    // The key for the component is taken from the stored kit and not from the argument, so that
    // both tables hold the same values, including null against 0.
    const QVariantMap kit = existing(itemsTable(), kitKey);
    const QVariantMap row = inKit(kit, values);
    requireValid(componentsTable(), row, std::nullopt);
    run(ChangeSet{QStringLiteral("добавление комплектующего «%1» в «%2»")
                      .arg(itemName(row), itemName(kit)),
                  {RowChange{&componentsTable(), {}, row}},
                  {},
                  {}},
        pick(kit, kItemKey));
}

void MaintainCommands::changeComponent(const QVariantMap& kitKey, const QVariantMap& componentKey,
                                       const QVariantMap& values) {
    const QVariantMap kit = existing(itemsTable(), kitKey);
    // The component is named by its own three key fields, and the kit's fields complete the
    // primary key of the table. The same component can thus be in several kits without being
    // confused.
    const QVariantMap oldKey = inKit(kit, pick(componentKey, kItemKey));
    const QVariantMap old = existing(componentsTable(), oldKey);
    const QVariantMap row = inKit(kit, values);
    requireValid(componentsTable(), row, old);
    QVariantMap from;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        from.insert(it.key(), old.value(it.key()));
    }
    for (const QString& f : componentsTable().primaryIndex().fields) {
        from.insert(f, old.value(f));
    }
    // Both sides name the same fields, since the new row is cut to the fields of the old side. A
    // primary key field missing from the new values would become null here.
    QVariantMap to = pick(row, from.keys());
    run(ChangeSet{QStringLiteral("изменение комплектующего «%1» в «%2»")
                      .arg(itemName(old), itemName(kit)),
                  {RowChange{&componentsTable(), from, to}},
                  {},
                  {}},
        pick(kit, kItemKey));
}

// Declining returns false before anything is written. The item table keeps the kit current, as the
// component is no row of its own there.
bool MaintainCommands::removeComponent(const QVariantMap& kitKey, const QVariantMap& componentKey) {
    dm_.RequireWritable();
    const QVariantMap kit = existing(itemsTable(), kitKey);
    const QVariantMap old = existing(componentsTable(), inKit(kit, pick(componentKey, kItemKey)));
    if (!Dialogs::instance().confirm(QStringLiteral("Удалить комплектующее «%1» из комплекта «%2»?")
                                         .arg(itemName(old), itemName(kit)))) {
        return false;
    }
    run(ChangeSet{QStringLiteral("удаление комплектующего «%1» из «%2»")
                      .arg(itemName(old), itemName(kit)),
                  {RowChange{&componentsTable(), old, {}}},
                  {},
                  {}},
        pick(kit, kItemKey));
    return true;
}

// ---------------------------------------------------------------- small tables

qint64 MaintainCommands::referenceCount(const db::TableDef& table, const QVariantMap& key) {
    const std::optional<Reference> ref = referenceOf(table);
    if (!ref) {
        return 0;
    }
    // The code is read under the small table's spelling. A null code matches nothing, and the
    // count is then 0.
    const QVariant code = key.value(ref->field);
    qint64 count = 0;
    if (!ref->itemField.isEmpty()) {
        count += dm_.db1
                     .scalar(QStringLiteral("SELECT count(*) FROM main.main WHERE %1 = ?")
                                 .arg(ref->itemField.toLower()),
                             {code})
                     .toLongLong();
    }
    QStringList terms;
    for (const QString& f : ref->subFields) {
        terms << f.toLower() + QStringLiteral(" = ?");
    }
    if (!terms.isEmpty()) {
        QVariantList params;
        for (int i = 0; i < terms.size(); ++i) {
            // The code is bound once for each term. The terms are joined by OR in one query, so a
            // component whose KPOST and KPOSTSB both name the supplier counts once, not twice.
            params << code;
        }
        count += dm_.db1
                     .scalar(QStringLiteral("SELECT count(*) FROM mainsub.mainsub WHERE %1")
                                 .arg(terms.join(QStringLiteral(" OR "))),
                             params)
                     .toLongLong();
    }
    return count;
}

void MaintainCommands::addRow(const db::TableDef& table, const QVariantMap& values) {
    requireValid(table, values, std::nullopt);
    // No current item is named, so the item table stays on the item it has.
    run(ChangeSet{title(QStringLiteral("добавление"), table, values),
                  {RowChange{&table, {}, values}},
                  {},
                  {}},
        {});
}

void MaintainCommands::changeRow(const db::TableDef& table, const QVariantMap& key,
                                 const QVariantMap& values) {
    const QVariantMap old = existing(table, key);
    requireValid(table, values, old);
    const QStringList& keyFields = table.primaryIndex().fields;
    // Items and components hold the code itself, so a new code would leave them pointing at
    // nothing. It is refused while there are references; the other fields can change freely.
    if (valuesOf(old, keyFields) != valuesOf(values, keyFields)) {
        const qint64 count = referenceCount(table, old);
        if (count > 0) {
            // referenceOf() has a value here, because referenceCount() gives 0 for a table without
            // one.
            throw db::AppError(QStringLiteral("Код нельзя изменить: в каталоге есть ссылки на "
                                              "%1 «%2»: %3.")
                                   .arg(referenceOf(table)->what, nameOf(table, old))
                                   .arg(count));
        }
    }
    QVariantMap from;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        from.insert(it.key(), old.value(it.key()));
    }
    for (const QString& f : keyFields) {
        from.insert(f, old.value(f));
    }
    run(ChangeSet{title(QStringLiteral("изменение"), table, old),
                  {RowChange{&table, from, pick(values, from.keys())}},
                  {},
                  {}},
        {});
}

// An unreferenced row is deleted after a question, a referenced one is refused, and a group that
// still has items offers to move them first. False means that the user backed out and nothing was
// written.
bool MaintainCommands::removeRow(const db::TableDef& table, const QVariantMap& key) {
    dm_.RequireWritable();
    const QVariantMap old = existing(table, key);
    const qint64 count = referenceCount(table, old);
    const QString name = nameOf(table, old);
    if (count > 0 && isTable(table, catalogue::groupsTable())) {
        const int code = int(old.value(kKgr).toLongLong());
        const bool move = Dialogs::instance().confirm(
            QStringLiteral("Группу %1 «%2» нельзя удалить: в ней изделий: %3. Перенести их в "
                           "другую группу и удалить группу?")
                .arg(code)
                .arg(name)
                .arg(count));
        if (!move) {
            return false;
        }
        const std::optional<QString> target = Dialogs::instance().input(
            QStringLiteral("Перенос изделий"),
            QStringLiteral("Код группы, в которую перенести изделия:"), QString(), 5);
        if (!target) {
            return false;
        }
        bool ok = false;
        // The whole trimmed entry must be a number: " 12 " is read as 12, while "12a" or an empty
        // entry throws.
        const int targetCode = target->trimmed().toInt(&ok);
        if (!ok) {
            throw db::AppError(QStringLiteral("«%1» не является кодом группы").arg(*target));
        }
        removeGroupMovingItems(code, targetCode);
        return true;
    }
    if (count > 0) {
        throw db::AppError(QStringLiteral("Нельзя удалить %1 «%2»: в каталоге есть ссылки на "
                                          "эту запись: %3.")
                               .arg(referenceOf(table)->what, name)
                               .arg(count));
    }
    // The table must be one of the four small ones, since the word for the record comes from
    // referenceOf(), which has no entry for items and components.
    if (!Dialogs::instance().confirm(
            QStringLiteral("Удалить %1 «%2»?").arg(referenceOf(table)->what, name))) {
        return false;
    }
    run(
        ChangeSet{
            title(QStringLiteral("удаление"), table, old), {RowChange{&table, old, {}}}, {}, {}},
        {});
    return true;
}

// Moves the items of a group to another one and deletes the group as one change, so that one undo
// takes back both. The target must exist and be another group, or the items would be left with a
// deleted code.
void MaintainCommands::removeGroupMovingItems(int code, int target) {
    dm_.RequireWritable();
    const db::TableDef& groups = catalogue::groupsTable();
    const QVariantMap old = existing(groups, {{kKgr, code}});
    if (target == code) {
        throw db::AppError(QStringLiteral("Изделия нельзя перенести в ту же группу %1").arg(code));
    }
    if (!row(groups, {{kKgr, target}})) {
        throw db::AppError(QStringLiteral("Нет группы с кодом %1").arg(target));
    }
    ChangeSet change{
        title(QStringLiteral("удаление"), groups, old), {}, QStringLiteral("main"), {}};
    db::Statement items =
        dm_.db1.prepare(QStringLiteral("SELECT nizd, year, kpost FROM main.main WHERE kgr = ?"));
    items.bind(1, code);
    while (items.step()) {
        // Just the key and the group are named. That is what lets movesGroupOnly() recognise the
        // row and the views follow without reading the items again.
        QVariantMap from{{kNizd, items.value(0)},
                         {kYear, items.value(1)},
                         {kKpost, items.value(2)},
                         {kKgr, qint64(code)}};
        QVariantMap to = from;
        to.insert(kKgr, qint64(target));
        change.rows << RowChange{&itemsTable(), from, to, false};
    }
    // Worded before the group's own row is appended, so that the size is the number of items.
    // Moving 12 items from group 3 to 7 gives "KGR: 3 → 7 у изделий: 12".
    change.summary =
        QStringLiteral("KGR: %1 → %2 у изделий: %3").arg(code).arg(target).arg(change.rows.size());
    // The removal stands after the moves, when the items already name the target group.
    change.rows << RowChange{&groups, old, {}};
    run(change, {});
}

// ---------------------------------------------------------------- the views

namespace {

// More item rows than this, and the item table and the counts are made again as a whole.
constexpr int kFewItems = 20;

void reopen(db::Dataset& table) {
    if (!table.isOpen()) {
        return;
    }
    const int recNo = table.recNo();
    // The guard lasts to the end of the function, so it also covers the return to the old
    // position.
    ViewsSuspended suspended(table);
    table.close();
    table.open();
    if (recNo > 0 && table.recordCount() > 0) {
        // The place is kept by number and cut to the new size: if row 12 of 12 was current and one
        // row is gone, row 11 becomes current. A closed table stays closed.
        table.setRecNo(std::min(recNo, table.recordCount()));
    }
}

bool touches(const ChangeSet& change, const db::TableDef& table) {
    for (const RowChange& row : change.rows) {
        if (isTable(*row.table, table)) {
            return true;
        }
    }
    return false;
}

// Whether the change alters which items the item table shows, past the items it writes: a
// group's selection changed.
bool changesSelection(const ChangeSet& change) {
    const QString sel = QStringLiteral("SEL");
    for (const RowChange& row : change.rows) {
        // Both sides must be present, so adding or removing a group does not count, and neither
        // does a change that leaves SEL unnamed.
        if (isTable(*row.table, catalogue::groupsTable()) && !row.before.isEmpty() &&
            !row.after.isEmpty() && row.after.contains(sel) &&
            row.before.value(sel).toBool() != row.after.value(sel).toBool()) {
            return true;
        }
    }
    return false;
}

int itemRows(const ChangeSet& change) {
    int count = 0;
    for (const RowChange& row : change.rows) {
        count += isTable(*row.table, itemsTable()) ? 1 : 0;
    }
    return count;
}

// Reads a full stored row, where a null mark counts as not marked.
TDM::CountedItem counted(const QVariantMap& item) {
    return {item.value(kKgr).toLongLong(), item.value(QStringLiteral("OTMET")).toLongLong() != 0};
}

// Whether a row of items changes only the group of an item that stays.
bool movesGroupOnly(const RowChange& row) {
    // Insertions and removals fail this test, and so do rows that leave the group unnamed on one
    // side.
    if (!isTable(*row.table, itemsTable()) || row.before.isEmpty() || row.after.isEmpty() ||
        !row.before.contains(kKgr) || !row.after.contains(kKgr)) {
        return false;
    }
    for (auto it = row.after.cbegin(); it != row.after.cend(); ++it) {
        if (it.key() != kKgr && row.before.value(it.key()) != it.value()) {
            return false;
        }
    }
    return true;
}

using CountedItems = std::pair<QList<TDM::CountedItem>, QList<TDM::CountedItem>>;

// The items a change takes away and brings, by the groups its rows name; nothing when a row
// does not name its group. A row that does not name the mark counts as marked, so that the marks
// are counted again.
std::optional<CountedItems> countedByRows(const ChangeSet& change) {
    const QString otmet = QStringLiteral("OTMET");
    CountedItems items;
    for (const RowChange& row : change.rows) {
        if (!isTable(*row.table, itemsTable())) {
            continue;
        }
        // The before side goes to the first list and the after side to the second. An insertion
        // thus adds to the second alone and a removal to the first alone. Twelve items moved from
        // group 3 to 7 give twelve entries for 3 and twelve for 7.
        for (const auto& [values, list] :
             {std::pair{&row.before, &items.first}, std::pair{&row.after, &items.second}}) {
            if (values->isEmpty()) {
                continue;
            }
            if (!values->contains(kKgr)) {
                return std::nullopt;
            }
            const bool marked = !values->contains(otmet) || values->value(otmet).toLongLong() != 0;
            *list << TDM::CountedItem{values->value(kKgr).toLongLong(), marked};
        }
    }
    return items;
}

void makeCurrent(TDM& dm, const QVariantMap& item) {
    const std::optional<Found> found =
        item.isEmpty() ? std::nullopt : findByKey(dm.db1, itemsTable(), item);
    const int row = found ? dm.tM.rowOfId(found->rowId) : -1;
    // rowOfId() counts from 0 and recNo from 1. An item that is not found or not shown leaves the
    // position alone, and so does one that is current already.
    if (row >= 0 && row + 1 != dm.tM.recNo()) {
        dm.tM.setRecNo(row + 1);
    }
}

}  // namespace

// The views of the data module following one change as it is written. The item rows it writes
// are found before the writing (row ids, groups, marks) and again after it; the item table then
// moves just those rows and the counts move by the difference. Many items moved between groups
// that are both shown, or both not, leave the item table's rows as they are; other changes of
// many items, or of a group's selection, open the item table again instead.
class ViewsFollow {
public:
    // Must be built before the change is written, as it looks items up under their old keys and
    // reads the groups selected until then. It holds the change by reference, so the change has to
    // outlive it.
    ViewsFollow(TDM& dm, const ChangeSet& change)
        : dm_(dm),
          change_(change),
          whole_(itemRows(change) > kFewItems || changesSelection(change)) {
        if (whole_) {
            noteGroupMoves();
            if (movesGroupsOnly_) {
                // Taken before the writing and given back by moveKeptGroups() after it, so that
                // the dataset can compare the two moments.
                keptMark_ = dm_.tM.markKeptValues();
            }
            return;
        }
        for (const RowChange& row : change.rows) {
            if (!isTable(*row.table, itemsTable()) || row.before.isEmpty()) {
                continue;
            }
            if (const std::optional<Found> found = findByKey(dm_.db1, itemsTable(), row.before)) {
                // The rowid is noted because it leads to the item even after the change has
                // altered its key.
                ids_ << found->rowId;
                gone_ << counted(found->values);
            }
        }
    }

    // The order matters. The small tables go first, as the selected groups and the looked-up names
    // come from them. The kept groups move before the item table may be opened again from them.
    // The components come last, once the item table has found its current item.
    void follow(const QVariantMap& currentItem) {
        followSmallTables();
        if (whole_ && movesGroupsOnly_) {
            moveKeptGroups();
        }
        // Asked only after followSmallTables() has built the selected groups anew, since the
        // answer compares them with the earlier ones.
        if (whole_ && keepsItemView()) {
            followGroupMoves(currentItem);
        } else if (whole_) {
            followWholeItems(currentItem);
        } else {
            followItems(currentItem);
        }
        if (dm_.tMS.isOpen() &&
            (touches(change_, componentsTable()) || touches(change_, itemsTable()))) {
            ViewsSuspended suspended(dm_.tMS);
            dm_.tMS.close();
            dm_.tMS.open();
        }
    }

private:
    void followSmallTables() {
        const bool groups = touches(change_, catalogue::groupsTable());
        if (groups) {
            reopen(dm_.tGroups);
            // The keys are walked over the groups as they are now.
            const bool wasOpen = dm_.tGr.isOpen();
            // A closed tGr is opened just for the walk and closed again below, so its state is the
            // same afterwards.
            if (wasOpen) {
                reopen(dm_.tGr);
            } else {
                dm_.tGr.open();
            }
            // The walk of the keys leaves the views of tGr suspended; they are resumed after it.
            dm_.BuildSelectedGroupKeys();
            dm_.tGr.first();
            // Suspensions can be nested, so one call may not be enough.
            while (dm_.tGr.controlsDisabled()) {
                dm_.tGr.enableControls();
            }
            if (!wasOpen) {
                dm_.tGr.close();
            }
        }
        bool lookups = groups;
        for (db::Dataset* table : {&dm_.tPost, &dm_.tEdIzm, &dm_.tSources}) {
            if (touches(change_, table->table())) {
                reopen(*table);
                lookups = true;
            }
        }
        // The names the item grids show through their lookups.
        for (db::Dataset* table : {&dm_.tM, &dm_.tMS}) {
            if (lookups && table->isOpen()) {
                // Only the shown values are read again here; which rows the two tables hold is
                // settled by the later steps.
                table->refreshValues();
            }
        }
    }

    void followItems(const QVariantMap& currentItem) {
        QList<TDM::CountedItem> come;
        QVector<qint64> ids = ids_;
        for (const RowChange& row : change_.rows) {
            if (!isTable(*row.table, itemsTable()) || row.after.isEmpty()) {
                continue;
            }
            if (const std::optional<Found> found = findByKey(dm_.db1, itemsTable(), row.after)) {
                // A changed item has the same rowid before and after, so it is listed already. An
                // inserted one is new and is added here.
                if (!ids.contains(found->rowId)) {
                    ids << found->rowId;
                }
                come << counted(found->values);
            }
        }
        // Without item rows there is nothing to refresh or count, and just the position is left to
        // set.
        if (ids.isEmpty()) {
            makeCurrent(dm_, currentItem);
            return;
        }
        if (dm_.tM.isOpen()) {
            dm_.tM.cancel();
            dm_.tM.refreshRows(ids);
        }
        // Counts move even when the item table is closed. An item changed from group 3 to 7 is in
        // the first list with 3 and in the second with 7; a removed one is in the first list
        // alone.
        dm_.MoveItemCounts(gone_, come);
        if (dm_.tM.isOpen()) {
            makeCurrent(dm_, currentItem);
        }
    }

    // Items moved from group to group, nothing else of them changed: whether each was shown
    // before the change, by the groups selected then.
    void noteGroupMoves() {
        const GroupKeySet selected = dm_.SelectedGroups();
        movesGroupsOnly_ = !changesSelection(change_);
        for (const RowChange& row : change_.rows) {
            if (!movesGroupsOnly_ || !isTable(*row.table, itemsTable())) {
                continue;
            }
            movesGroupsOnly_ = movesGroupOnly(row);
            // One entry for each item row, in the order of the change. The list ends early once a
            // row is no plain move, but then movesGroupsOnly_ is false and keepsItemView() returns
            // before reading it.
            shownBefore_ << selected.contains(int(row.before.value(kKgr).toLongLong()));
        }
    }

    // Whether the item table shows the same items after the moves: each item was shown before
    // and is shown after, or neither. The order does not change with the group.
    bool keepsItemView() const {
        if (!movesGroupsOnly_) {
            return false;
        }
        const GroupKeySet selected = dm_.SelectedGroups();
        int i = 0;
        for (const RowChange& row : change_.rows) {
            // The index moves on item rows only: the test of the table comes first, and for other
            // rows the rest, with its i++, is not evaluated.
            if (isTable(*row.table, itemsTable()) &&
                selected.contains(int(row.after.value(kKgr).toLongLong())) !=
                    shownBefore_.at(i++)) {
                return false;
            }
        }
        return true;
    }

    // Whole groups moved to other groups: the item table's kept groups follow, so that it
    // opens again from them instead of reading the catalogue. Moves of part of a group, or
    // anything else written meanwhile, leave that to the next open.
    void moveKeptGroups() {
        QHash<qint64, db::Dataset::ValueMove> moves;
        quint64 rows = 0;
        for (const RowChange& row : change_.rows) {
            if (!isTable(*row.table, itemsTable())) {
                continue;
            }
            const qint64 from = row.before.value(kKgr).toLongLong();
            const qint64 to = row.after.value(kKgr).toLongLong();
            // One entry per old group with its target and the number of items. Moving 25 items
            // from 3 to 7 gives 3 → {7, 25} and a total of 25. A group whose items go to two
            // targets cannot be described so, and nothing is moved then.
            auto move = moves.find(from);
            if (move == moves.end()) {
                move = moves.insert(from, {to, 0});
            } else if (move->to != to) {
                return;
            }
            ++move->count;
            ++rows;
        }
        dm_.tM.moveKeptValues(keptMark_, dm_.tM.fieldIndex(kKgr), moves, rows);
    }

    void followGroupMoves(const QVariantMap& currentItem) {
        const std::optional<CountedItems> moved = countedByRows(change_);
        // The result is present without a test: this path is taken for plain group moves, whose
        // rows name the group on both sides.
        dm_.MoveItemCounts(moved->first, moved->second);
        if (dm_.tM.isOpen()) {
            // The rows and their order stay, so reading the values again is enough to show the new
            // groups.
            dm_.tM.refreshValues();
            makeCurrent(dm_, currentItem);
        }
    }

    void followWholeItems(const QVariantMap& currentItem) {
        // The counts move by the groups the rows name; counted again when they do not.
        const std::optional<CountedItems> moved = countedByRows(change_);
        if (moved) {
            dm_.MoveItemCounts(moved->first, moved->second);
        } else if (dm_.qryCountIzdOnGr.isOpen()) {
            // The count query is opened again before tGr.
            dm_.qryCountIzdOnGr.close();
            dm_.qryCountIzdOnGr.open();
            reopen(dm_.tGr);
        }
        if (!dm_.tM.isOpen()) {
            return;
        }
        db::Dataset& items = dm_.tM;
        // Taken before closing, as the fallback for an item that is not found afterwards.
        const int recNo = items.recNo();
        ViewsSuspended suspended(items);
        items.close();
        items.open();
        const std::optional<Found> found =
            currentItem.isEmpty() ? std::nullopt : findByKey(dm_.db1, itemsTable(), currentItem);
        const int row = found ? items.rowOfId(found->rowId) : -1;
        // The wanted item comes first if it is shown, otherwise the old number cut to the new
        // size: row 480 of a table that now has 450 rows becomes row 450.
        if (row >= 0) {
            items.setRecNo(row + 1);
        } else if (recNo > 0 && items.recordCount() > 0) {
            items.setRecNo(std::min(recNo, items.recordCount()));
        }
    }

    TDM& dm_;
    const ChangeSet& change_;
    const bool whole_;
    bool movesGroupsOnly_ = false;
    db::Dataset::KeptValuesMark keptMark_;
    // Runs parallel to the item rows of the change, so it has no entry for rows of other tables.
    QVector<bool> shownBefore_;
    QVector<qint64> ids_;
    // Group and mark of the written items as they were before, subtracted from the counts by
    // followItems().
    QList<TDM::CountedItem> gone_;
};

// The views are noted before the writing and moved after it. If applyChange() throws, neither the
// callback nor follow() is reached, so the history and the datasets stay as they were.
void applyAndFollow(TDM& dm, const ChangeSet& change, const QString& action,
                    const QVariantMap& currentItem, const std::function<void()>& written) {
    ViewsFollow views(dm, change);
    applyChange(dm.db1, change, action);
    if (written) {
        written();
    }
    views.follow(currentItem);
}

}  // namespace maintain
