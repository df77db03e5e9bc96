/*
 * Presents one table of a connection as an ordered view of row ids with a cursor, an edit buffer
 * and change signals. Opening, or a change of filter or master record, fills rows_ by an SQL query
 * or by running a record filter over cached integer columns; field values are read later, a page
 * at a time, when asked for. Edits gather in a buffer and reach the file when posted, which moving
 * the cursor also does. Page contents are keyed by position in rows_, so code that shifts rows_
 * must drop them. Signals are held back while controls are disabled.
 */
#include "db/Dataset.h"

#include <sqlite3.h>

#include <QDate>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStorageInfo>
#include <algorithm>
#include <cmath>
#include <limits>

#include "db/Error.h"
#include "db/Format.h"
#include "db/IntegerColumn.h"
#include "db/RussianCollation.h"
#include "db/TableFile.h"

namespace db {

namespace {

// A boolean from a value or from the text a grid shows for it ("Да" / "Нет").
bool booleanOf(const QVariant& v) {
    // A value that is not text takes Qt's own conversion. Text is matched trimmed and in lower
    // case, so " ДА " gives true; a text outside the six accepted words is refused instead of
    // being read as false.
    if (v.typeId() != QMetaType::QString) {
        return v.toBool();
    }
    const QString text = v.toString().trimmed().toLower();
    if (text == QStringLiteral("да") || text == QLatin1String("true") ||
        text == QLatin1String("1")) {
        return true;
    }
    if (text == QStringLiteral("нет") || text == QLatin1String("false") ||
        text == QLatin1String("0")) {
        return false;
    }
    throw AppError(QStringLiteral("«%1» не является логическим значением").arg(v.toString()));
}

// A row held in memory: the page cache or the edit buffer.
class RowRecord : public Record {
public:
    // firstWritable sets where writing may begin. computeCalculated() passes the number of stored
    // fields, so a handler can fill the fields behind them; the filtering callers pass the full
    // field count, which makes the record read-only. The values are held by reference and must
    // outlive the record.
    RowRecord(const Dataset& dataset, QVector<QVariant>& values, int firstWritable)
        : Record(dataset), values_(values), firstWritable_(firstWritable) {}
    QVariant value(int fieldIndex) const override {
        dataset().requireFieldIndex(fieldIndex);
        return values_.value(fieldIndex);
    }
    void setValue(const QString& field, const QVariant& v) override {
        const int index = dataset().fieldIndex(field);
        // With five stored fields firstWritable_ is 5 during calculation: indexes 0 to 4 are
        // refused, 5 and up are written. When it equals the field count, no index passes.
        if (index < firstWritable_) {
            throw AppError(QStringLiteral("Поле %1 не является вычисляемым").arg(field));
        }
        values_[index] = v;
    }

private:
    QVector<QVariant>& values_;
    int firstWritable_;
};

// Position of each row id in a list: an array over the id range when the ids are dense.
class RowPositions {
public:
    explicit RowPositions(const IntegerColumn& ids) {
        if (ids.isEmpty()) {
            return;
        }
        qint64 low = ids.at(0);
        qint64 high = low;
        for (int i = 1; i < ids.size(); ++i) {
            low = std::min(low, ids.at(i));
            high = std::max(high, ids.at(i));
        }
        // The array is used while the id range stays below four times the count plus 1024. For
        // 1000 ids the limit is 5024: ids from 1 to 5000 differ by 4999 and get an array of 5000
        // entries, ids from 1 to 6000 go into the hash.
        if (high - low < 4 * qint64(ids.size()) + 1024) {
            first_ = low;
            // -1 marks the ids inside the range that are not in the list, the same answer that
            // of() gives for ids outside it.
            dense_ = QVector<int>(high - low + 1, -1);
            for (int i = 0; i < ids.size(); ++i) {
                dense_[ids.at(i) - first_] = i;
            }
            return;
        }
        for (int i = 0; i < ids.size(); ++i) {
            sparse_.insert(ids.at(i), i);
        }
    }
    int of(qint64 id) const {
        if (!dense_.isEmpty()) {
            // The lower bound is tested first, so that the subtraction giving the array index
            // starts from an id not below first_.
            return id >= first_ && id - first_ < dense_.size() ? dense_.at(id - first_) : -1;
        }
        return sparse_.value(id, -1);
    }

private:
    qint64 first_ = 0;
    QVector<int> dense_;
    QHash<qint64, int> sparse_;
};

// Values of the integer `column` for the rows `ids`, in the order of `ids`: one scan of `from`
// (the table, or an index that holds the column) in its own order, each row placed by its id.
// It costs about half of looking every row up while the ordering index is walked. The rows are
// placed in batches, apart from the scan, so that the scattered writes overlap.
IntegerColumn columnByRow(Connection& connection, const QString& from, const QString& column,
                          const IntegerColumn& ids) {
    IntegerColumn values(ids.size());
    if (ids.isEmpty()) {
        return values;
    }
    const RowPositions positions(ids);
    constexpr size_t kBatch = 16384;
    std::vector<std::pair<qint64, qint64>> batch;
    batch.reserve(kBatch);
    const auto place = [&] {
        for (const auto& [id, value] : batch) {
            const int at = positions.of(id);
            // The scan covers the whole source, so it can meet rows that are not among the ids;
            // those have no position and are skipped.
            if (at >= 0) {
                values.set(at, value);
            }
        }
        batch.clear();
    };
    connection.forEachIntegerRow({QStringLiteral("rowid"), column}, QStringLiteral("FROM ") + from,
                                 [&](const qint64* row) {
                                     // kNoValue stands for an empty column. Such a row is not
                                     // placed, and its slot keeps what the column was constructed
                                     // with.
                                     if (row[1] != Connection::kNoValue) {
                                         batch.emplace_back(row[0], row[1]);
                                         if (batch.size() == kBatch) {
                                             place();
                                         }
                                     }
                                 });
    // The last batch is rarely full. With 40000 values the scan places two batches of 16384, and
    // the remaining 7232 are written here; without this call they would be lost.
    place();
    return values;
}

// Gives the rows holding a key of `moves` its `to`, when exactly `count` rows hold each key;
// false, with the values untouched, when a count differs.
bool moveValues(IntegerColumn& values, const QHash<qint64, Dataset::ValueMove>& moves) {
    // The rows are counted before anything is written, because a mismatch found halfway would
    // leave the column partly moved. A key that no row holds counts as 0 and passes just when 0
    // was expected.
    QHash<qint64, int> found;
    for (int row = 0; row < values.size(); ++row) {
        if (moves.contains(values.at(row))) {
            ++found[values.at(row)];
        }
    }
    for (auto it = moves.cbegin(); it != moves.cend(); ++it) {
        if (found.value(it.key()) != it.value().count) {
            return false;
        }
    }
    // Each row is looked up once, by the value it held before the move, so moves do not chain:
    // with 1 to 2 and 2 to 3 in the same set, a row holding 1 ends at 2.
    for (int row = 0; row < values.size(); ++row) {
        const auto move = moves.constFind(values.at(row));
        if (move != moves.cend()) {
            values.set(row, move->to);
        }
    }
    return true;
}

// The number of rows per value: counted in an array over the range of the values when it is
// small (codes), in a hash otherwise.
QMap<qint64, int> valueCounts(const IntegerColumn& values) {
    int empty = 0;
    // The bounds start crossed over. If every row is empty, or there are no rows, they stay so,
    // and the test of low against high below returns before a range is computed from them.
    qint64 low = std::numeric_limits<qint64>::max();
    qint64 high = std::numeric_limits<qint64>::min();
    for (int row = 0; row < values.size(); ++row) {
        const qint64 v = values.at(row);
        if (v == IntegerColumn::kNull) {
            ++empty;
        } else {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    QMap<qint64, int> counts;
    if (empty > 0) {
        // Empty rows are reported under the key kNull, next to the real values, so a caller going
        // through the map must expect that key.
        counts.insert(IntegerColumn::kNull, empty);
    }
    if (low > high) {
        return counts;
    }
    constexpr qint64 kArrayRange = 1 << 20;
    // The limit is 1048576. Codes from 100 to 104 take an array of five counters, where value 103
    // is counted at index 3; values spread wider than the limit go through the hash, whose size
    // follows the number of distinct values.
    if (high - low >= kArrayRange) {
        QHash<qint64, int> byValue;
        for (int row = 0; row < values.size(); ++row) {
            const qint64 v = values.at(row);
            if (v != IntegerColumn::kNull) {
                ++byValue[v];
            }
        }
        for (auto it = byValue.cbegin(); it != byValue.cend(); ++it) {
            counts.insert(it.key(), it.value());
        }
        return counts;
    }
    std::vector<int> byValue(size_t(high - low + 1), 0);
    for (int row = 0; row < values.size(); ++row) {
        const qint64 v = values.at(row);
        if (v != IntegerColumn::kNull) {
            ++byValue[size_t(v - low)];
        }
    }
    for (size_t i = 0; i < byValue.size(); ++i) {
        // Values inside the range that no row holds are left out, so both ways of counting give
        // the same map.
        if (byValue[i] > 0) {
            counts.insert(low + qint64(i), byValue[i]);
        }
    }
    return counts;
}

}  // namespace

// One row of the base cache, as the record filter sees it.
class BaseRecord : public Record {
public:
    BaseRecord(Dataset& dataset, const QVector<int>& slotOfField)
        : Record(dataset), dataset_(dataset), slotOfField_(slotOfField) {}
    // One record object serves a whole pass: buildView() moves it from row to row instead of
    // making a new one. The row is a position in the base cache, not a row id and not a position
    // in the view, and it is not checked here.
    void setRow(int row) { row_ = row; }
    QVariant value(int fieldIndex) const override {
        const qint64 v = stored(fieldIndex);
        return v == IntegerColumn::kNull ? QVariant() : QVariant(v);
    }
    // Reads the cached integer directly, without the detour through a QVariant that
    // Record::integer() takes. A filter that runs over a large table does best to call this form.
    std::optional<qint64> integer(int fieldIndex) const override {
        const qint64 v = stored(fieldIndex);
        return v == IntegerColumn::kNull ? std::nullopt : std::optional<qint64>(v);
    }

private:
    qint64 stored(int fieldIndex) const {
        dataset().requireFieldIndex(fieldIndex);
        const int slot = slotOfField_.at(fieldIndex);
        // A negative slot means the field was not listed in setRecordFilter(). It is refused,
        // since an empty value here would let the filter decide on data that was not loaded.
        if (slot < 0) {
            throw AppError(
                QStringLiteral("Поле не загружено для фильтра таблицы %1").arg(dataset().name()));
        }
        // The first read of a slot makes filterColumn() load the whole column; later rows find it
        // in memory.
        return dataset_.filterColumn(slot).at(row_);
    }

    Dataset& dataset_;
    const QVector<int>& slotOfField_;
    int row_ = 0;
};

// Keeps an empty value apart from 0. A text that is not a number gives 0, as QVariant converts it.
std::optional<qint64> Record::integer(int fieldIndex) const {
    const QVariant v = value(fieldIndex);
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
}

QVariant Record::value(const QString& field) const {
    return value(dataset_.fieldIndex(field));
}

// The default for records that cannot be written, which BaseRecord inherits. RowRecord overrides
// it with its own check of the field index.
void Record::setValue(const QString& field, const QVariant&) {
    throw AppError(QStringLiteral("Поле %1 нельзя изменить в фильтре").arg(field));
}

// Stored fields take the first indexes, in table order, and storedCount_ marks their end. Lookup
// and calculated fields are appended behind them, so "index < storedCount_" is the test for a
// stored field throughout, and statement column i matches field i.
Dataset::Dataset(Connection& connection, const TableDef& table, const QString& name,
                 QObject* parent)
    : QObject(parent), connection_(connection), table_(table), name_(name) {
    setObjectName(name);
    for (const FieldDef& f : table.fields) {
        DatasetField field;
        field.name = f.name;
        field.type = f.type;
        field.size = f.size;
        field.required = f.required;
        field.presentation.label = f.name;
        fieldByName_.insert(f.name.toUpper(), int(fields_.size()));
        fields_ << field;
    }
    storedCount_ = int(fields_.size());
    if (!table_.indexes.isEmpty()) {
        // The primary index gives the order until setIndexFieldNames() chooses another.
        orderIndex_ = &table_.primaryIndex();
        orderFields_ = orderIndex_->fields;
    }
}

Dataset::~Dataset() = default;

// ---------------------------------------------------------------- configuration

QStringList Dataset::orderFieldList(const QString& names) const {
    // "A; B;" gives A and B: empty parts are dropped and blanks around names are trimmed. Parts
    // are dropped before trimming, so a part made of blanks is still looked up, as an empty name.
    QStringList fields = names.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& f : fields) {
        f = f.trimmed();
        if (!table_.field(f)) {
            throw unknownField(f);
        }
    }
    return fields;
}

// Changes the ordering for later builds; rows_ itself keeps its order until the view is rebuilt or
// opened again. When an index matches the fields it is remembered, and both the order clause and
// the index hint come from it.
void Dataset::setIndexFieldNames(const QString& names) {
    const QStringList fields = orderFieldList(names);
    orderFields_ = fields;  // a refused list leaves the ordering as it was
    orderIndex_ = table_.orderingIndex(fields);
}

// An index may hold more fields than were asked for, and the rows are then sorted by the whole
// index. Change tracking must therefore cover these fields, not just the requested ones.
QStringList Dataset::orderingFields() const {
    return orderIndex_ ? orderIndex_->fields : orderFields_;
}

void Dataset::setRecordFilter(RecordFilter filter, const QStringList& fields) {
    for (const QString& f : fields) {
        const FieldDef* def = table_.field(f);
        if (!def) {
            throw unknownField(f);
        }
        // The values a filter reads are kept in IntegerColumn, which has no place for text or
        // fractions. The whole list is checked before anything is assigned, so a refusal leaves
        // the former filter working.
        if (!isInteger(def->type)) {
            throw AppError(
                QStringLiteral("Фильтр таблицы %1 может читать только целые поля").arg(name_));
        }
    }
    recordFilter_ = std::move(filter);
    filterFields_ = fields;
    // Cached filter values are found by their position in filterFields_, so they mean nothing once
    // that list changes. The view is not rebuilt here, unlike in setFilter().
    invalidateBaseCaches();
}

void Dataset::setFilterExpression(const QString& condition, const QVariantList& params) {
    filterExpression_ = condition.trimmed();
    filterParams_ = params;
    if (filtered_) {
        rebuildView();
    }
}

void Dataset::setFiltered(bool filtered) {
    if (filtered_ == filtered) {
        return;
    }
    filtered_ = filtered;
    rebuildView();
}

// Sets the condition, its parameters and the switch together, so that the view is rebuilt once.
// Separate calls could build it twice, the first time with a mixture of old and new settings.
void Dataset::setFilter(const QString& condition, const QVariantList& params, bool filtered) {
    filterExpression_ = condition.trimmed();
    filterParams_ = params;
    filtered_ = filtered;
    rebuildView();
}

void Dataset::rebuildView() {
    if (!isOpen()) {
        return;
    }
    // An unposted edit is dropped, not saved. This comes before rows_ changes, because cancel()
    // announces the current row by its position in the old view.
    cancel();
    invalidateCache();
    buildView();
    current_ = 0;
    bof_ = true;
    eof_ = rows_.isEmpty();
    notifyReset();
    notifyCurrent();
    if (!rows_.isEmpty() && afterScroll) {
        afterScroll();
    }
}

// Every check precedes the first change, so a refused link leaves the earlier one in place. Fields
// are paired by position, hence the equal counts. A null master ends the link. The view is not
// rebuilt here; it follows at the next build.
void Dataset::setMasterLink(Dataset* master, const QStringList& detailFields,
                            const QStringList& masterFields) {
    for (const QString& f : detailFields) {
        if (!table_.field(f)) {
            throw unknownField(f);
        }
    }
    if (master) {
        for (const QString& f : masterFields) {
            (void)master->fieldIndex(f);  // refuses an unknown name
        }
    }
    if (detailFields.size() != masterFields.size()) {
        throw AppError(QStringLiteral("Связь таблицы %1 с %2: разное число полей")
                           .arg(name_, master ? master->name() : QString()));
    }
    if (master_) {
        disconnect(master_, nullptr, this, nullptr);
    }
    master_ = master;
    detailFields_ = detailFields;
    masterFields_ = masterFields;
    if (master_) {
        // Three signals lead to the same rebuild. When the master closes, it is already inactive
        // as the signal arrives, so buildView() leaves the detail empty.
        connect(master_, &Dataset::currentChanged, this, &Dataset::onMasterMoved);
        connect(master_, &Dataset::viewReset, this, &Dataset::onMasterMoved);
        connect(master_, &Dataset::closed, this, &Dataset::onMasterMoved);
    }
}

// The key field must already exist here and may itself be a lookup. It is resolved before the new
// name is entered, so a key always has a lower index than its lookup and the recursion in
// fieldValue() comes to an end. The source's two fields must be in its table, because lookup()
// reads them by SQL.
void Dataset::addLookupField(const QString& name, const QString& keyField, Dataset* source,
                             const QString& sourceKey, const QString& sourceResult, int size) {
    const int key = fieldIndex(keyField);
    for (const QString& f : {sourceKey, sourceResult}) {
        if (!source->table().field(f)) {
            throw source->unknownField(f);
        }
    }
    DatasetField field;
    field.name = name;
    field.kind = FieldKind::Lookup;
    field.type = FieldType::Text;
    field.size = size;
    field.readOnly = true;
    field.keyField = keyField;
    field.keyIndex = key;
    field.lookupSource = source;
    field.lookupKey = sourceKey;
    field.lookupResult = sourceResult;
    field.presentation.label = name;
    fieldByName_.insert(name.toUpper(), int(fields_.size()));
    fields_ << field;
}

// The value comes from the onCalcFields handler when a row is loaded. The field is read-only to
// setValue() and stays so, whatever setFieldReadOnly() is told.
void Dataset::addCalculatedField(const QString& name, FieldType type) {
    DatasetField field;
    field.name = name;
    field.kind = FieldKind::Calculated;
    field.type = type;
    field.readOnly = true;
    field.presentation.label = name;
    fieldByName_.insert(name.toUpper(), int(fields_.size()));
    fields_ << field;
}

void Dataset::setGetText(const QString& name, std::function<QString(const QVariant&)> getText) {
    fields_[fieldIndex(name)].getText = std::move(getText);
}

void Dataset::setPresentation(const QString& name, const FieldPresentation& presentation) {
    fields_[fieldIndex(name)].presentation = presentation;
}

// Names are kept in upper case, so case does not matter. This form returns -1 for an unknown name,
// while fieldIndex() throws.
int Dataset::findField(const QString& name) const {
    return fieldByName_.value(name.toUpper(), -1);
}

int Dataset::fieldIndex(const QString& name) const {
    const int index = findField(name);
    if (index < 0) {
        throw unknownField(name);
    }
    return index;
}

AppError Dataset::unknownField(const QString& name) const {
    return AppError(
        QStringLiteral("В таблице %1 (%2) нет поля %3").arg(table_.fileName, name_, name));
}

void Dataset::requireFieldIndex(int index) const {
    if (index < 0 || index >= fields_.size()) {
        throw AppError(QStringLiteral("В таблице %1 (%2) нет поля с номером %3")
                           .arg(table_.fileName, name_)
                           .arg(index));
    }
}

const DatasetField& Dataset::field(const QString& name) const {
    return fields_.at(fieldIndex(name));
}

void Dataset::setFieldReadOnly(const QString& name, bool readOnly) {
    const int index = fieldIndex(name);
    // Passing false frees a stored field; lookup and calculated fields have no column to write to
    // and remain read-only.
    fields_[index].readOnly = readOnly || fields_[index].kind != FieldKind::Stored;
}

void Dataset::setAllFieldsReadOnly(bool readOnly) {
    for (DatasetField& f : fields_) {
        f.readOnly = readOnly || f.kind != FieldKind::Stored;
    }
}

// A column order, when set, also selects: a visible field missing from it is not returned. Without
// one, the visible fields come in the order they were added.
QStringList Dataset::defaultColumns() const {
    QStringList names;
    const QStringList order = columnOrder_.isEmpty() ? QStringList() : columnOrder_;
    if (!order.isEmpty()) {
        for (const QString& n : order) {
            if (fields_.at(fieldIndex(n)).presentation.visible) {
                names << n;
            }
        }
        return names;
    }
    for (const DatasetField& f : fields_) {
        if (f.presentation.visible) {
            names << f.name;
        }
    }
    return names;
}

// ---------------------------------------------------------------- opening

void Dataset::open() {
    if (isOpen()) {
        return;
    }
    if (!connection_.isOpen()) {
        throw AppError(QStringLiteral("База данных не открыта"));
    }
    // The dataset is still closed at this point, so this call also discards prepared statements
    // left from an earlier opening.
    invalidateCache();
    clearLookupIndex();
    // The view is built before the state changes. If a query fails, the exception leaves the
    // dataset closed instead of open with half a view.
    buildView();
    state_ = State::Browse;
    current_ = 0;
    bof_ = true;
    eof_ = rows_.isEmpty();
    emit opened();
    notifyReset();
    if (afterOpen) {
        afterOpen();
    }
    if (!rows_.isEmpty() && afterScroll) {
        afterScroll();
    }
}

// Discards an unposted edit. The state becomes inactive before invalidateCache(), which then
// releases the prepared statements, and before closed() is emitted, so that details see a closed
// master.
void Dataset::close() {
    if (!isOpen()) {
        return;
    }
    editBuffer_.clear();
    state_ = State::Inactive;
    rows_.clear();
    invalidateCache();
    clearLookupIndex();
    current_ = 0;
    bof_ = eof_ = true;
    emit closed();
    notifyReset();
}

// The columns stand in field order. Readers rely on this to store statement column i as field i,
// or column i + 1 where the row id comes first.
QString Dataset::storedColumnList() const {
    QStringList columns;
    for (int i = 0; i < storedCount_; ++i) {
        columns << fields_.at(i).name.toLower();
    }
    return columns.join(QStringLiteral(", "));
}

QString Dataset::orderClause() const {
    return orderClauseOf(orderFields_, orderIndex_);
}

QString Dataset::orderClauseOf(const QStringList& fields, const IndexDef* index) const {
    // Leading fields of an index order by the whole index, as its own expressions sort.
    QStringList terms;
    if (index) {
        terms = orderExpressions(table_, *index);
    } else {
        for (const QString& f : fields) {
            terms << table_.field(f)->column();
        }
    }
    // The row id ends every ordering. It makes the order total: rows with equal keys have one
    // fixed sequence, and the binary search in placeInOrder() never meets a tie between two rows.
    terms << QStringLiteral("rowid");
    return terms.join(QStringLiteral(", "));
}

// Turns the fields a caller asks for into the columns to read. A lookup is replaced by its key, a
// calculated field is refused, and the fields of an active record filter are added. Repeats are
// dropped: a lookup keyed on field 2, asked for together with field 2, loads just field 2.
QVector<int> Dataset::walkFields(const QList<int>& fields) const {
    QVector<int> loaded;
    const auto add = [&loaded](int index) {
        if (!loaded.contains(index)) {
            loaded << index;
        }
    };
    for (const int index : fields) {
        requireFieldIndex(index);
        const DatasetField& f = fields_.at(index);
        if (f.kind == FieldKind::Calculated) {
            throw AppError(
                QStringLiteral("Поле %1 таблицы %2 вычисляется, его нельзя прочесть без просмотра")
                    .arg(f.name, name_));
        }
        add(f.kind == FieldKind::Lookup ? f.keyIndex : index);
    }
    if (filtered_ && recordFilter_) {
        for (const QString& name : filterFields_) {
            add(fieldIndex(name));
        }
    }
    return loaded;
}

// Streams rows from the table without touching the view or the cursor. `condition` and an active
// record filter decide which rows are visited; filterExpression_ and the master link are not
// added. The same row vector is reused for every call of `visit`, so a visitor that keeps values
// must copy them.
void Dataset::walkWhere(const QString& condition, const QVariantList& params, const QString& order,
                        const QVector<int>& loaded,
                        const std::function<bool(const QVector<QVariant>& row)>& visit) {
    QStringList columns;
    for (const int index : loaded) {
        columns << fields_.at(index).name.toLower();
    }
    // With no columns to load, the statement selects NULL, which is valid SQL and still gives one
    // row per match. That is what countWhere() needs when the filter declares no fields.
    QString sql =
        QStringLiteral("SELECT %1 FROM \"%2\".\"%2\"")
            .arg(columns.isEmpty() ? QStringLiteral("NULL") : columns.join(QStringLiteral(", ")),
                 table_.tableName);
    if (!condition.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + condition;
    }
    if (!order.isEmpty()) {
        sql += QStringLiteral(" ORDER BY ") + order;
    }
    Statement statement = connection_.prepare(sql);
    statement.bindAll(params);
    // The vector has a place for every field, indexed as elsewhere; fields that were not loaded
    // stay empty.
    QVector<QVariant> row(fields_.size());
    RowRecord record(*this, row, int(fields_.size()));
    const bool filter = filtered_ && recordFilter_;
    if (filter && beforeFiltering) {
        beforeFiltering();
    }
    while (statement.step()) {
        for (int c = 0; c < loaded.size(); ++c) {
            row[loaded.at(c)] = statement.value(c);
        }
        if (filter && !recordFilter_(record)) {
            continue;
        }
        if (!visit(row)) {
            break;
        }
    }
}

int Dataset::countWhere(const QString& condition, const QVariantList& params) {
    // SQLite can count by itself unless a record filter is active. That filter is a C++ function,
    // so the rows must then be walked and counted one by one.
    if (!filtered_ || !recordFilter_) {
        Statement statement = connection_.prepare(
            QStringLiteral("SELECT count(*) FROM \"%1\".\"%1\"%2")
                .arg(table_.tableName,
                     condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition));
        statement.bindAll(params);
        return statement.step() ? int(statement.int64(0)) : 0;
    }
    int count = 0;
    walkWhere(condition, params, QString(), walkFields({}), [&count](const QVector<QVariant>&) {
        ++count;
        return true;
    });
    return count;
}

// Lookup fields are handed over as their keys: the visitor finds the key at the key field's index.
// Rows come from the database, so changes still in the edit buffer are not seen.
void Dataset::forEachRowWhere(const QString& orderFields, const QString& condition,
                              const QVariantList& params, const QList<int>& fields,
                              const std::function<bool(const QVector<QVariant>& row)>& visit) {
    const QStringList order = orderFieldList(orderFields);
    walkWhere(condition, params, orderClauseOf(order, table_.orderingIndex(order)),
              walkFields(fields), visit);
}

QString Dataset::indexHint() const {
    // Pins the ordering index: the planner otherwise may scan another index and sort.
    return orderIndex_ ? QStringLiteral(" INDEXED BY \"%1\"").arg(table_.sqlIndexName(*orderIndex_))
                       : QString();
}

// Fetches row ids alone, which keeps a view small whatever the width of its rows. `ordered` can be
// false where just membership matters, sparing SQLite a sort; the ids then come in no promised
// order.
QVector<qint64> Dataset::queryView(const QString& condition, const QVariantList& params,
                                   bool ordered) {
    QString sql = QStringLiteral("SELECT rowid FROM \"%1\".\"%1\"").arg(table_.tableName);
    if (!condition.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + condition;
    }
    if (ordered) {
        sql += QStringLiteral(" ORDER BY ") + orderClause();
    }
    Statement statement = connection_.prepare(sql);
    statement.bindAll(params);
    QVector<qint64> ids;
    while (statement.step()) {
        ids << statement.int64(0);
    }
    return ids;
}

// Names what a base cache holds: the order of its ids and the sequence of its filter columns. The
// sequence counts, as slots are positions in that list.
QString Dataset::baseKey() const {
    return orderClause() + QLatin1Char('|') + filterFields_.join(QLatin1Char(','));
}

int Dataset::baseWatch() {
    if (watchEpoch_ != connection_.epoch()) {
        watchIds_.clear();  // the watches died with the previous connection
        watchEpoch_ = connection_.epoch();
        invalidateBaseCaches();
    }
    // The watch must cover the columns of the current ordering, which may have changed since
    // the table was first opened.
    QStringList watchedColumns;
    for (const QString& f : orderingFields() + filterFields_) {
        watchedColumns << f.toLower();
    }
    // A field can serve both the ordering and the filter. One mention is enough, and the joined
    // list is the key under which the watch is found again, so returning to an earlier ordering
    // reuses its watch.
    watchedColumns.removeDuplicates();
    const QString watched = watchedColumns.join(QLatin1Char(','));
    auto watch = watchIds_.find(watched);
    if (watch == watchIds_.end()) {
        watch = watchIds_.insert(
            watched, connection_.watch(table_.tableName, table_.tableName, watchedColumns));
        // Stamps can be compared just within one watch, because each counts its own columns. A
        // cache stamped under another watch cannot be judged by the new one.
        base_.valid = false;
    }
    return *watch;
}

void Dataset::buildBaseCache() {
    const QString key = baseKey();
    const int watch = baseWatch();
    // The stamp is taken before the rows are read. If the table changes during the reading, the
    // cache carries a stamp that is already old, and the next call reads again. A stamp taken
    // afterwards would hide such a change.
    const quint64 stamp = connection_.stamp(watch);
    const auto current = [&](const BaseCache& cache) {
        return cache.valid && cache.key == key && cache.stamp == stamp &&
               cache.epoch == connection_.epoch();
    };
    if (current(base_)) {
        return;
    }
    // Two orderings alternate (a report's and the usual one): the other one is kept as spare.
    if (current(spareBase_)) {
        std::swap(base_, spareBase_);
        return;
    }
    // The outgoing cache becomes the spare and the former spare is overwritten below. Switching
    // between orderings A and B reads each once; a third ordering pushes out the one used longest
    // ago.
    if (base_.valid) {
        std::swap(base_, spareBase_);
    }
    // The ids alone come from the ordering index without reading the table. The filter values
    // follow when a filter first reads them (filterColumn): a field the filter never reads is
    // never loaded.
    base_.rowIds.clear();
    connection_.forEachIntegerRow({QStringLiteral("rowid")},
                                  QStringLiteral("FROM \"%1\".\"%1\"%2 ORDER BY %3")
                                      .arg(table_.tableName, indexHint(), orderClause()),
                                  [this](const qint64* row) { base_.rowIds.append(row[0]); });
    base_.rowIds.squeeze();
    // One empty slot per filter field, meaning "not read yet" to filterColumn(). That differs from
    // a loaded column whose rows are empty.
    base_.filterValues.assign(size_t(filterFields_.size()), std::nullopt);
    base_.key = key;
    base_.stamp = stamp;
    base_.epoch = connection_.epoch();
    base_.valid = true;
}

// Loads a filter column when it is first asked for, aligned with base_.rowIds so that one row
// number serves both. The returned reference points into the base cache and must not be kept
// across a call that rebuilds or exchanges it.
const IntegerColumn& Dataset::filterColumn(int slot) {
    std::optional<IntegerColumn>& values = base_.filterValues.at(size_t(slot));
    if (!values) {
        // Read while the view is built from a base cache just found current: the row ids and
        // the values come from the same state of the table.
        const FieldDef& f = *table_.field(filterFields_.at(slot));
        values = columnByRow(connection_, sourceOf(f), f.column(), base_.rowIds);
    }
    return *values;
}

QString Dataset::sourceOf(const FieldDef& field) const {
    // An index of the bare column alone holds its value for every row in the fewest pages.
    // Otherwise the table's own rows are read: they come in row-id order, so that placing them
    // misses the memory caches less than an index's order does, and an index that also holds
    // other fields is not much smaller than the table.
    for (const IndexDef& index : table_.indexes) {
        const QStringList expressions = orderExpressions(table_, index);
        // An index on several fields, or one whose expression differs from the plain column, is
        // passed over: its entries would not be the bare value the filter expects.
        if (expressions.size() == 1 && expressions.constFirst() == field.column()) {
            return QStringLiteral("\"%1\".\"%1\" INDEXED BY \"%2\"")
                .arg(table_.tableName, table_.sqlIndexName(index));
        }
    }
    return QStringLiteral("\"%1\".\"%1\" NOT INDEXED").arg(table_.tableName);
}

// First half of a pair used when rows are written past the dataset. Take the mark, write the rows,
// then pass the mark to moveKeptValues(), which can adjust the cached column instead of reading it
// again. Taken after the writing, the mark would already include the changes.
Dataset::KeptValuesMark Dataset::markKeptValues() {
    KeptValuesMark mark;
    if (!isOpen()) {
        return mark;
    }
    mark.watch = baseWatch();
    mark.state = connection_.watchState(mark.watch);
    mark.stamp = Connection::stampOf(mark.state);
    mark.current = base_.valid && base_.key == baseKey() && base_.stamp == mark.stamp &&
                   base_.epoch == connection_.epoch();
    return mark;
}

// Brings the cached filter values up to date after a known bulk change. On false the old stamp
// stays, and since it no longer matches a changed table, the next build reads everything afresh;
// callers need no repair of their own.
bool Dataset::moveKeptValues(const KeptValuesMark& mark, int fieldIndex,
                             const QHash<qint64, ValueMove>& moves, quint64 touchedRows) {
    requireFieldIndex(fieldIndex);
    if (!mark.current || !base_.valid || base_.stamp != mark.stamp || mark.watch != baseWatch()) {
        return false;
    }
    const Connection::WatchState now = connection_.watchState(mark.watch);
    // Proves that nothing but the announced change took place. If the mark held 40 touches and the
    // caller wrote 12 rows, exactly 52 must be counted now; 53 means some other row was touched
    // too. Changes by another process, a reset or a reopened file also end the attempt.
    if (now.external != mark.state.external || now.generation != mark.state.generation ||
        now.epoch != mark.state.epoch || now.touches != mark.state.touches + touchedRows) {
        return false;
    }
    const QString& name = fields_.at(fieldIndex).name;
    const int slot = int(filterFields_.indexOf(name));
    // Changing an ordering field could move rows, and the cached row ids would then be in the
    // wrong sequence. Replacing values cannot mend that.
    if (slot < 0 || orderingFields().contains(name, Qt::CaseInsensitive)) {
        return false;
    }
    if (std::optional<IntegerColumn>& values = base_.filterValues.at(size_t(slot))) {
        if (!moveValues(*values, moves)) {
            return false;
        }
    }
    // Not read yet, the values come from the table as it is now when a filter first asks.
    spareBase_.valid = false;
    base_.stamp = Connection::stampOf(now);
    return true;
}

// Counts the values of a filter field over the whole table, regardless of the current view and of
// whether filtering is on. It shares the base cache with the filter, so after a filter has read
// the field the count costs no further read.
QMap<qint64, int> Dataset::storedValueCounts(int fieldIndex) {
    requireOpen();
    requireFieldIndex(fieldIndex);
    int slot = -1;
    for (int i = 0; i < filterFields_.size(); ++i) {
        // Compared by index, so that differences of case in the declared names do not matter.
        if (this->fieldIndex(filterFields_.at(i)) == fieldIndex) {
            slot = i;
        }
    }
    if (slot < 0 || !recordFilter_) {
        throw AppError(QStringLiteral("Поле %1 таблицы %2 не читается фильтром")
                           .arg(fields_.at(fieldIndex).name, name_));
    }
    buildBaseCache();
    return valueCounts(filterColumn(slot));
}

// Chooses one of three sources for the row ids. A master link comes first and leaves the filters
// aside; without a record filter SQLite does all the selecting; with one, the base cache is
// walked. belongsToView() makes the same choices for a single row, so the two must be changed
// together.
void Dataset::buildView() {
    rows_.clear();
    if (master_) {
        if (!master_->isOpen() || master_->isEmpty()) {
            // With no master record there is nothing to match, and the view stays empty.
            return;
        }
        QVariantList masterValues;
        for (const QString& field : masterFields_) {
            masterValues << master_->value(field);
        }
        QVariantList params;
        const QString condition = linkCondition(params, masterValues);
        rows_ = queryView(condition, params);
        return;
    }
    const bool useExpression = filtered_ && !filterExpression_.isEmpty();
    const bool useRecordFilter = filtered_ && recordFilter_;
    if (!useRecordFilter) {
        rows_ = queryView(useExpression ? filterExpression_ : QString(),
                          useExpression ? filterParams_ : QVariantList());
        return;
    }
    buildBaseCache();
    QSet<qint64> allowed;
    if (useExpression) {
        // Only membership counts: the order comes from the base cache.
        const QVector<qint64> matching = queryView(filterExpression_, filterParams_, false);
        allowed = QSet<qint64>(matching.begin(), matching.end());
    }
    // Maps a field index to its column in the base cache. Fields left at -1 were not declared for
    // the filter, and reading one raises an error.
    QVector<int> slotOfField(fields_.size(), -1);
    for (int i = 0; i < filterFields_.size(); ++i) {
        slotOfField[fieldIndex(filterFields_.at(i))] = i;
    }
    BaseRecord record(*this, slotOfField);
    if (beforeFiltering) {
        beforeFiltering();
    }
    const int count = base_.rowIds.size();
    // The cached ids are already in order, so the accepted ones need no sort. With cached ids 7,
    // 3, 9, an expression matching 3 and 9, and a filter accepting 9, rows_ becomes just 9. The
    // cheap set test runs before the filter function.
    for (int row = 0; row < count; ++row) {
        const qint64 id = base_.rowIds.at(row);
        if (useExpression && !allowed.contains(id)) {
            continue;
        }
        record.setRow(row);
        if (recordFilter_(record)) {
            rows_ << id;
        }
    }
    rows_.squeeze();
}

QString Dataset::linkCondition(QVariantList& params, const QVariantList& masterValues) const {
    // Empty values compare as the key expressions make them: "" for text, 0 for numbers.
    QStringList terms;
    // The left side is the index's own key expression, which lets SQLite use that index. Fields
    // and values pair by position: an integer field and a text field with empty master values give
    // the parameters 0 and an empty text. A missing master value counts as empty.
    for (int i = 0; i < detailFields_.size(); ++i) {
        const FieldDef* f = table_.field(detailFields_.at(i));
        QVariant v = masterValues.value(i);
        if (v.isNull()) {
            v = f->type == FieldType::Text ? QVariant(QString()) : QVariant(qint64(0));
        }
        terms << keyExpression(table_, *f) + QStringLiteral(" = ?");
        params << v;
    }
    return terms.join(QStringLiteral(" AND "));
}

// Visits the detail rows of any master key without changing the view. One prepared statement is
// kept for repeated calls, so `visit` must not call this method on the same dataset again: that
// would restart the walk in progress. Lookup and calculated fields stay empty, and the row vector
// is reused.
void Dataset::forEachLinkedRow(const QVariantList& masterValues,
                               const std::function<void(const QVector<QVariant>& row)>& visit) {
    requireOpen();
    QVariantList params;
    const QString condition = linkCondition(params, masterValues);
    if (!linkedStatement_) {
        linkedStatement_.emplace(connection_.prepare(
            QStringLiteral("SELECT %1 FROM \"%2\".\"%2\" WHERE %3 ORDER BY %4")
                .arg(storedColumnList(), table_.tableName, condition, orderClause())));
    }
    Statement& statement = *linkedStatement_;
    // Needed before binding as well as after the walk: a visitor that threw leaves the statement
    // partway through its rows, and SQLite refuses to bind parameters then.
    statement.reset();
    statement.bindAll(params);
    QVector<QVariant> values(fields_.size());
    while (statement.step()) {
        for (int i = 0; i < storedCount_; ++i) {
            values[i] = statement.value(i);
        }
        visit(values);
    }
    statement.reset();
}

// Collects every distinct link key of the detail table, so that many master records can be tested
// for details without a query each. It is a snapshot: contains() does not go back to the table.
// Filters of the detail dataset play no part.
LinkedKeySet::LinkedKeySet(Dataset& detail)
    : table_(detail.table()),
      fields_(detail.detailFields()),
      collator_(std::make_unique<RussianCollator>()) {
    // The key expressions, so that the link's index gives the distinct values in order.
    QStringList columns;
    for (const QString& name : fields_) {
        columns << keyExpression(table_, *table_.field(name));
    }
    Statement statement =
        detail.connection().prepare(QStringLiteral("SELECT DISTINCT %1 FROM \"%2\".\"%2\"")
                                        .arg(columns.join(QStringLiteral(", ")), table_.tableName));
    QVariantList values;
    while (statement.step()) {
        values.clear();
        for (int i = 0; i < columns.size(); ++i) {
            values << statement.value(i);
        }
        keys_.insert(keyOf(values));
        exactParts_.insert(exactPart(values));
    }
}

LinkedKeySet::~LinkedKeySet() = default;

bool LinkedKeySet::contains(const QVariantList& masterValues) const {
    // The exact part is tested first because it needs no collation key. Most of the work is spared
    // when it already differs; when it is found, the full key decides.
    return exactParts_.contains(exactPart(masterValues)) && keys_.contains(keyOf(masterValues));
}

// Key made of the fields that compare byte by byte. A case-insensitive text adds nothing but its
// separator, so finding this key means "possible", not "present".
QByteArray LinkedKeySet::exactPart(const QVariantList& values) const {
    // Empty values count as the key expressions make them: "" for text, 0 for numbers.
    QByteArray key;
    for (int i = 0; i < fields_.size(); ++i) {
        const FieldDef* f = table_.field(fields_.at(i));
        const QVariant& v = values.value(i);
        if (f->type != FieldType::Text) {
            key += QByteArray::number(v.isNull() ? 0 : v.toLongLong());
        } else if (!f->caseInsensitive) {
            key += v.isNull() ? QByteArray() : v.toString().toUtf8();
        }
        // The zero byte ends each field. Without it the pairs 1, 23 and 12, 3 would both read 123.
        key += '\0';
    }
    return key;
}

// The full key: numbers and case-sensitive texts go in as in exactPart(), and a case-insensitive
// text as the collator's sort key, so that comparing bytes follows the collation.
QByteArray LinkedKeySet::keyOf(const QVariantList& values) const {
    // Empty values count as the key expressions make them: "" for text, 0 for numbers.
    QByteArray key;
    for (int i = 0; i < fields_.size(); ++i) {
        const FieldDef* f = table_.field(fields_.at(i));
        const QVariant& v = values.value(i);
        if (f->type == FieldType::Text) {
            const QString text = v.isNull() ? QString() : v.toString();
            key += f->caseInsensitive ? collator_->sortKey(text) : text.toUtf8();
        } else {
            key += QByteArray::number(v.isNull() ? 0 : v.toLongLong());
        }
        key += '\0';
    }
    return key;
}

void Dataset::onMasterMoved() {
    // A detail follows its master only while the master's views are live.
    if (master_ && master_->controlsDisabled()) {
        // Nothing is lost by returning: enableControls() emits the signals held back by the
        // master, and they lead here again.
        return;
    }
    rebuildView();
}

// ---------------------------------------------------------------- row cache

void Dataset::invalidateCache() {
    // Pages are stored by their number within rows_, not by row id. Any change to rows_ or to the
    // stored data must therefore come through here, or positions would show the values of other
    // rows.
    pages_.clear();
    pageAge_.clear();
    if (!isOpen()) {
        // They must not outlive the connection they were prepared on.
        pageStatement_.reset();
        columnStatement_.reset();
        linkedStatement_.reset();
        columnStatementField_ = -1;
    }
}

QVector<QVariant> Dataset::readRow(qint64 rowId) {
    std::optional<QVector<QVariant>> values = storedRow(rowId);
    return values ? *values : QVector<QVariant>(fields_.size());
}

// Reads one row straight from the table, past the page cache, with calculated fields filled in. No
// value means the row does not exist, which refreshRows() must tell from a row of empty fields;
// readRow() hides the difference.
std::optional<QVector<QVariant>> Dataset::storedRow(qint64 rowId) {
    Statement statement =
        connection_.prepare(QStringLiteral("SELECT %1 FROM \"%2\".\"%2\" WHERE rowid = ?")
                                .arg(storedColumnList(), table_.tableName));
    statement.bind(1, rowId);
    if (!statement.step()) {
        return std::nullopt;
    }
    QVector<QVariant> values(fields_.size());
    for (int i = 0; i < storedCount_; ++i) {
        values[i] = statement.value(i);
    }
    computeCalculated(values);
    return values;
}

void Dataset::loadPage(int page) {
    const int begin = page * kPageSize;
    const int end = std::min<int>(begin + kPageSize, int(rows_.size()));
    Page loaded;
    loaded.rows.resize(end - begin);
    // The rows come back in row id order: pair each id with its slot, sorted the same way.
    QVector<std::pair<qint64, int>> idSlots;
    idSlots.reserve(end - begin);
    for (int row = begin; row < end; ++row) {
        // For view ids 30, 10, 20 the sorted pairs are (10, 1), (20, 2), (30, 0). The statement
        // then gives 10, 20, 30, and one pass over both lists puts the values in slots 1, 2 and 0.
        idSlots.append({rows_.at(row), row - begin});
    }
    std::sort(idSlots.begin(), idSlots.end());
    if (!pageStatement_) {
        // The statement always has kPageSize parameters, so one preparation serves each page, the
        // short last one too.
        QString placeholders = QStringLiteral("?");
        for (int i = 1; i < kPageSize; ++i) {
            placeholders += QStringLiteral(",?");
        }
        pageStatement_.emplace(connection_.prepare(
            QStringLiteral("SELECT rowid, %1 FROM \"%2\".\"%2\" WHERE rowid IN (%3)")
                .arg(storedColumnList(), table_.tableName, placeholders)));
    }
    Statement& statement = *pageStatement_;
    statement.reset();
    for (int i = 0; i < kPageSize; ++i) {
        // Unused parameters are bound to null, which matches no row id. This also clears the ids
        // left by the previous page.
        statement.bind(i + 1, begin + i < end ? QVariant(rows_.at(begin + i)) : QVariant());
    }
    auto next = idSlots.cbegin();
    while (statement.step()) {
        const qint64 id = statement.int64(0);
        // Skips the ids the statement did not return, which belong to rows deleted since the view
        // was built.
        while (next != idSlots.cend() && next->first < id) {
            ++next;
        }
        if (next == idSlots.cend() || next->first != id) {
            continue;
        }
        QVector<QVariant> values(fields_.size());
        for (int i = 0; i < storedCount_; ++i) {
            values[i] = statement.value(i + 1);
        }
        loaded.rows[next->second] = std::move(values);
    }
    statement.reset();
    for (auto& values : loaded.rows) {
        if (values.isEmpty()) {
            values.resize(fields_.size());  // a row deleted meanwhile reads as empty
        }
        // Calculated fields are worked out once per load and cached with the row, so the handler
        // does not run on each read.
        computeCalculated(values);
    }
    pages_.insert(page, std::move(loaded));
    pageAge_.push_front(page);
    // Pages are kept in order of use, latest in front, and the one at the back goes first.
    // References into a page end when it is dropped.
    while (int(pageAge_.size()) > kMaxPages) {
        pages_.remove(pageAge_.back());
        pageAge_.pop_back();
    }
}

// Gives the cached row at a view position, loading its page if needed. The result is a reference
// so that post() can replace the row in place; it must not be held across another read, which may
// drop the page.
QVector<QVariant>& Dataset::rowValues(int row) {
    const int page = row / kPageSize;
    auto found = pages_.find(page);
    if (found == pages_.end()) {
        if (connection_.isBusy()) {
            // A statement with a progress handler runs: reading now would re-enter SQLite.
            static thread_local QVector<QVariant> placeholder;
            placeholder = QVector<QVariant>(fields_.size());
            return placeholder;
        }
        loadPage(page);
        found = pages_.find(page);
    } else if (pageAge_.front() != page) {
        // Skipped when the page is already in front, as in a run of reads within one page, because
        // the removal searches the list.
        pageAge_.remove(page);
        pageAge_.push_front(page);
    }
    return found->rows[row - page * kPageSize];
}

// Does nothing without a handler or without fields beyond the stored ones. The handler could also
// write to a lookup field's place, but fieldValue() does not look there.
void Dataset::computeCalculated(QVector<QVariant>& values) const {
    if (!onCalcFields || storedCount_ == int(fields_.size())) {
        return;
    }
    RowRecord record(*this, values, storedCount_);
    onCalcFields(record);
}

// A lookup is resolved at each read through its source, not stored with the row, so a cached row
// follows the source's index. The key is found by the same method, since it may be a lookup as
// well. An empty key gives an empty result.
QVariant Dataset::fieldValue(const QVector<QVariant>& values, int index) const {
    const DatasetField& f = fields_.at(index);
    if (f.kind == FieldKind::Lookup) {
        const QVariant key = fieldValue(values, f.keyIndex);
        if (key.isNull() || !f.lookupSource) {
            return QVariant();
        }
        return f.lookupSource->lookup(f.lookupKey, key, f.lookupResult);
    }
    return values.value(index);
}
namespace {

// The text under which a key is looked up: a whole double (5.0) as the integer 5. Only a double
// within the 64-bit range may be cast; a larger one, an infinity or NaN keeps its own text.
QString lookupKeyText(const QVariant& key) {
    if (key.typeId() == QMetaType::Double) {
        const double value = key.toDouble();
        constexpr double kBound = 9223372036854775808.0;  // 2^63
        // The lower bound is included and the upper is not: -2^63 fits in 64 bits, 2^63 does not.
        // NaN fails both comparisons.
        if (value >= -kBound && value < kBound && std::trunc(value) == value) {
            return QString::number(qint64(value));
        }
    }
    return key.toString();
}

}  // namespace

// The first request for a pair of fields reads both columns of the whole table into a hash, which
// then answers every key until clearLookupIndex() drops it. It covers all rows, filtered or not.
// An unknown key and a closed source both give an empty value.
QVariant Dataset::lookup(const QString& keyField, const QVariant& key, const QString& resultField) {
    if (!isOpen()) {
        return QVariant();
    }
    const QString indexName = keyField.toUpper() + QLatin1Char('|') + resultField.toUpper();
    auto index = lookupIndex_.find(indexName);
    if (index == lookupIndex_.end()) {
        // Returns before anything is stored, so a later request, made when the connection is free,
        // still builds the index.
        if (connection_.isBusy()) {
            return QVariant();
        }
        QHash<QString, QVariant> values;
        Statement statement = connection_.prepare(
            QStringLiteral("SELECT %1, %2 FROM \"%3\".\"%3\" ORDER BY rowid DESC")
                .arg(keyField.toLower(), resultField.toLower(), table_.tableName));
        while (statement.step()) {
            // Walking backwards leaves the first row of each key in the index.
            values.insert(statement.value(0).toString(), statement.value(1));
        }
        index = lookupIndex_.insert(indexName, values);
    }
    return index->value(lookupKeyText(key));
}

// ---------------------------------------------------------------- navigation

void Dataset::requireOpen() const {
    if (!isOpen()) {
        throw AppError(QStringLiteral("Таблица %1 не открыта").arg(table_.fileName));
    }
}

void Dataset::requireBrowse() const {
    requireOpen();
    if (state_ != State::Browse) {
        throw AppError(QStringLiteral("Таблица %1 редактируется").arg(table_.fileName));
    }
}

// Every cursor movement passes through here. An open edit is posted first; if that fails, the
// exception leaves the cursor where it was.
void Dataset::moveTo(int row) {
    if (state_ == State::Edit || state_ == State::Insert) {
        post();
    }
    // Taken after post(), which adds a row to the view when a new record was being entered.
    const int last = int(rows_.size()) - 1;
    // The flags record an attempt to step past an end. With ten rows, moving to 10 sets eof_ and
    // stays on 9, while moving to 9 does not set it; a loop of next() until the end thus handles
    // the last row.
    bof_ = row < 0 || rows_.isEmpty();
    eof_ = row > last || rows_.isEmpty();
    // For an empty view last is -1. The inner maximum keeps the upper limit from falling below the
    // lower one, which std::clamp does not allow.
    const int target = std::clamp(row, 0, std::max(last, 0));
    const bool moved = target != current_;
    current_ = target;
    if (moved) {
        notifyCurrent();
        if (afterScroll) {
            afterScroll();
        }
    }
}

void Dataset::first() {
    requireOpen();
    const bool moved = current_ != 0;
    moveTo(0);
    bof_ = true;
    eof_ = rows_.isEmpty();
    // moveTo() is silent when the cursor already stands on row 0, yet code that starts a walk
    // expects the scroll handler to run for the first row.
    if (!moved && !rows_.isEmpty() && afterScroll) {
        notifyCurrent();
        afterScroll();
    }
}

void Dataset::last() {
    requireOpen();
    moveTo(int(rows_.size()) - 1);
    // Set although the cursor stands on a valid row: after last() the end counts as reached,
    // unlike after a plain move to that row.
    eof_ = true;
    bof_ = rows_.isEmpty();
}

void Dataset::next() {
    requireOpen();
    moveTo(current_ + 1);
}

void Dataset::prior() {
    requireOpen();
    moveTo(current_ - 1);
}

void Dataset::moveBy(int distance) {
    requireOpen();
    moveTo(current_ + distance);
}

void Dataset::setRecNo(int recNo) {
    requireOpen();
    // Record numbers start at 1, rows at 0. A number of 0 becomes row -1, which sets bof_ and
    // stops at the first row.
    moveTo(recNo - 1);
}

qint64 Dataset::currentRowId() const {
    // 0 stands for "no row" in an empty view, and refreshRows() relies on that meaning.
    return rows_.isEmpty() ? 0 : rows_.at(current_);
}

int Dataset::rowOfId(qint64 rowId) const {
    return int(rows_.indexOf(rowId));
}

// SQL finds the matching rows in the whole table, and the view is then searched for the first of
// them, so a row hidden by the filter is not found. On failure the cursor does not move and an
// open edit is not posted.
bool Dataset::locate(const QStringList& names, const QVariantList& values, int options) {
    requireOpen();
    QStringList terms;
    QVariantList params;
    for (int i = 0; i < names.size(); ++i) {
        const FieldDef* f = table_.field(names.at(i));
        if (!f) {
            throw unknownField(names.at(i));
        }
        const QVariant v = values.value(i);
        if (v.isNull()) {
            // In SQL a comparison with NULL is never true, so an empty value needs its own form
            // and takes no parameter.
            terms << f->column() + QStringLiteral(" IS NULL");
            continue;
        }
        const QString collation =
            (options & CaseInsensitive) || f->caseInsensitive
                ? QStringLiteral(" COLLATE ") + QLatin1String(kRussianCollation)
                : QString();
        if ((options & PartialKey) && f->type == FieldType::Text) {
            // Compares as many leading characters as the value has: for "Ива" the first three of
            // "Иванов". The value appears twice in the term and is therefore bound twice.
            terms << QStringLiteral("substr(%1, 1, length(?))%2 = ?").arg(f->column(), collation);
            params << v << v;
        } else {
            terms << QStringLiteral("%1%2 = ?").arg(f->column(), collation);
            params << v;
        }
    }
    const QVector<qint64> candidates = queryView(terms.join(QStringLiteral(" AND ")), params);
    if (candidates.isEmpty()) {
        return false;
    }
    const QSet<qint64> wanted(candidates.begin(), candidates.end());
    for (int row = 0; row < rows_.size(); ++row) {
        if (wanted.contains(rows_.at(row))) {
            moveTo(row);
            // moveTo() sets bof_ just for a step before the first row, so a match in row 0 is
            // marked here.
            bof_ = row == 0;
            eof_ = false;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- values

QVariant Dataset::value(const QString& name) const {
    requireOpen();
    const int index = fieldIndex(name);
    // Tested before the empty view: a record being added to an empty view has values although
    // rows_ holds nothing.
    if (state_ == State::Edit || state_ == State::Insert) {
        return fieldValue(editBuffer_, index);
    }
    if (rows_.isEmpty()) {
        return QVariant();
    }
    // Reading may load a page and so changes the cache, which does not alter what the dataset
    // shows.
    auto* self = const_cast<Dataset*>(this);
    return fieldValue(self->rowValues(current_), index);
}

QString Dataset::textOf(const DatasetField& f, const QVariant& v) const {
    // A field's own formatter comes first and receives empty values too, so it can show a text for
    // them. The rules below apply to fields without one.
    if (f.getText) {
        return f.getText(v);
    }
    if (v.isNull()) {
        return QString();
    }
    if (f.type == FieldType::Float) {
        return formatFloat(v.toDouble(), f.presentation.displayFormat);
    }
    if (f.type == FieldType::Boolean) {
        return v.toLongLong() != 0 ? QStringLiteral("Да") : QStringLiteral("Нет");
    }
    if (f.type == FieldType::Date) {
        const QDate date = QDate::fromString(v.toString(), Qt::ISODate);
        return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : v.toString();
    }
    return v.toString();
}

QString Dataset::displayText(const QString& name) const {
    return textOf(field(name), value(name));
}

QVariant Dataset::valueAt(int row, int index) {
    requireFieldIndex(index);
    // A position outside the view gives an empty value instead of an error, while a wrong field
    // index is refused.
    if (!isOpen() || row < 0 || row >= rows_.size()) {
        return QVariant();
    }
    if (row == current_ && (state_ == State::Edit || state_ == State::Insert)) {
        return fieldValue(editBuffer_, index);
    }
    return fieldValue(rowValues(row), index);
}

// Reads one column for a run of rows without loading their full pages. The run is cut at the end
// of the view: with 500 rows, 100 values from row 480 become 20. A closed dataset or a start
// outside the view gives an empty list.
QVector<QVariant> Dataset::valuesAt(int firstRow, int count, int index) {
    requireFieldIndex(index);
    const int end = std::min<int>(firstRow + count, isOpen() ? int(rows_.size()) : 0);
    QVector<QVariant> values;
    if (firstRow < 0 || firstRow >= end) {
        return values;
    }
    values.resize(end - firstRow);
    const bool stored = index < storedCount_;
    // These cases go row by row: fields with no column of their own, an open edit whose buffer
    // must show through, a busy connection, and a run longer than the statement has parameters.
    if (!stored || state_ != State::Browse || connection_.isBusy() ||
        end - firstRow > kColumnChunk) {
        for (int row = firstRow; row < end; ++row) {
            values[row - firstRow] = valueAt(row, index);
        }
        return values;
    }
    if (!columnStatement_ || columnStatementField_ != index) {
        QString placeholders = QStringLiteral("?");
        for (int i = 1; i < kColumnChunk; ++i) {
            placeholders += QStringLiteral(",?");
        }
        columnStatement_.emplace(connection_.prepare(
            QStringLiteral("SELECT rowid, %1 FROM \"%2\".\"%2\" WHERE rowid IN (%3)")
                .arg(fields_.at(index).name.toLower(), table_.tableName, placeholders)));
        columnStatementField_ = index;
    }
    // The same pairing by sorted ids as in loadPage(). A row deleted meanwhile is not returned,
    // and its value stays empty.
    QVector<std::pair<qint64, int>> idSlots;
    idSlots.reserve(end - firstRow);
    for (int row = firstRow; row < end; ++row) {
        idSlots.append({rows_.at(row), row - firstRow});
    }
    std::sort(idSlots.begin(), idSlots.end());
    Statement& statement = *columnStatement_;
    statement.reset();
    for (int i = 0; i < kColumnChunk; ++i) {
        statement.bind(i + 1, firstRow + i < end ? QVariant(rows_.at(firstRow + i)) : QVariant());
    }
    auto next = idSlots.cbegin();
    while (statement.step()) {
        const qint64 id = statement.int64(0);
        while (next != idSlots.cend() && next->first < id) {
            ++next;
        }
        if (next != idSlots.cend() && next->first == id) {
            values[next->second] = statement.value(1);
        }
    }
    statement.reset();
    return values;
}

qint64 Dataset::storedRowCount() {
    requireOpen();
    return connection_
        .scalar(QStringLiteral("SELECT count(*) FROM \"%1\".\"%1\"").arg(table_.tableName))
        .toLongLong();
}

// Goes through one stored column of the whole table, in the order SQLite returns it, until `visit`
// returns false. Filters and the edit buffer have no effect.
void Dataset::scanStored(const QString& field,
                         const std::function<bool(qint64 rowId, const StoredValue& value)>& visit) {
    requireOpen();
    const int index = fieldIndex(field);
    if (index >= storedCount_) {
        throw AppError(QStringLiteral("Поле %1 таблицы %2 (%3) не хранится в файле")
                           .arg(field, table_.fileName, name_));
    }
    Statement statement =
        connection_.prepare(QStringLiteral("SELECT rowid, %1 FROM \"%2\".\"%2\"")
                                .arg(fields_.at(index).name.toLower(), table_.tableName));
    // One object serves the entire scan: it is tied to the statement's second column and shows the
    // row just stepped to. A visitor must take what it needs before returning.
    const StoredValue value(statement, 1);
    while (statement.step()) {
        if (!visit(statement.int64(0), value)) {
            return;
        }
    }
}

QString Dataset::displayTextAt(int row, int index) {
    requireFieldIndex(index);
    return textOf(fields_.at(index), valueAt(row, index));
}

// ---------------------------------------------------------------- editing

void Dataset::edit() {
    requireOpen();
    // A second call keeps the edit that is under way, along with the values already entered.
    if (state_ == State::Edit || state_ == State::Insert) {
        return;
    }
    if (readOnly_) {
        throw AppError(QStringLiteral("Таблица %1 открыта только для чтения").arg(table_.fileName));
    }
    if (rows_.isEmpty()) {
        throw AppError(QStringLiteral("В таблице %1 нет записей").arg(table_.fileName));
    }
    editBuffer_ = rowValues(current_);
    // Marks the fields assigned by setValue(). post() writes just those, so columns the user did
    // not change are not written back.
    modified_ = QVector<bool>(fields_.size(), false);
    state_ = State::Edit;
}

void Dataset::append() {
    requireOpen();
    if (readOnly_) {
        throw AppError(QStringLiteral("Таблица %1 открыта только для чтения").arg(table_.fileName));
    }
    if (state_ != State::Browse) {
        // Posts the edit in progress before starting a new record. If the table refuses it, the
        // exception keeps the new record from being started.
        post();
    }
    editBuffer_ = QVector<QVariant>(fields_.size());
    modified_ = QVector<bool>(fields_.size(), false);
    state_ = State::Insert;
}

// Brings a value, often typed text, to the form the table stores. Empty text becomes null for
// every type. setValue() admits stored fields only, which is why the table is certain to know the
// field's name.
QVariant Dataset::converted(const DatasetField& f, const QVariant& v) const {
    if (v.isNull() ||
        (v.typeId() == QMetaType::QString && v.toString().isEmpty() && f.type != FieldType::Text)) {
        return QVariant();
    }
    switch (f.type) {
        case FieldType::Text: {
            const QString text = v.toString();
            // Text longer than the field is cut without a message: size 5 keeps "Каран" of
            // "Карандаш".
            return text.isEmpty() ? QVariant() : QVariant(text.left(f.size));
        }
        case FieldType::Float: {
            bool ok = false;
            // Typed numbers follow the default locale, including its decimal separator. Values
            // that are not text are converted directly.
            const double d = v.typeId() == QMetaType::QString
                                 ? QLocale().toDouble(v.toString(), &ok)
                                 : v.toDouble(&ok);
            if (!ok) {
                throw AppError(QStringLiteral("«%1» не является числом").arg(v.toString()));
            }
            return d;
        }
        case FieldType::Date: {
            const QDate date = v.typeId() == QMetaType::QDate
                                   ? v.toDate()
                                   : QDate::fromString(v.toString(), Qt::ISODate);
            if (!date.isValid()) {
                throw AppError(QStringLiteral("«%1» не является датой").arg(v.toString()));
            }
            return date.toString(Qt::ISODate);
        }
        case FieldType::Boolean:
            return qint64(booleanOf(v) ? 1 : 0);
        default: {
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            if (!ok) {
                throw AppError(QStringLiteral("«%1» не является целым числом").arg(v.toString()));
            }
            // The table checks the range. A file made before a field was limited to 0 and up
            // keeps the wider check of its time, so that limit is kept here as well.
            if (n < 0 && table_.field(f.name)->nonNegative) {
                throw AppError(QStringLiteral("Поле %1 таблицы %2 не может быть меньше нуля")
                                   .arg(f.name, table_.fileName));
            }
            return n;
        }
    }
}

void Dataset::setValue(const QString& name, const QVariant& v) {
    if (state_ != State::Edit && state_ != State::Insert) {
        throw AppError(
            QStringLiteral("Таблица %1 не в режиме редактирования").arg(table_.fileName));
    }
    const int index = fieldIndex(name);
    const DatasetField& f = fields_.at(index);
    if (f.readOnly || f.kind != FieldKind::Stored) {
        throw AppError(QStringLiteral("Поле «%1» нельзя изменить")
                           .arg(f.presentation.label.isEmpty() ? f.name : f.presentation.label)
                           .replace(QLatin1Char('~'), QLatin1Char(' ')));
    }
    // The conversion may throw, and does so before the buffer or the mark changes, so a refused
    // value leaves the former one in place. Calculated fields are not worked out again until the
    // row is reread.
    editBuffer_[index] = converted(f, v);
    modified_[index] = true;
}

// Writes the edit to the table and returns to browsing. A new record is inserted and shown in the
// last position; an edited one is updated and reread. Outside an edit it does nothing, so callers
// may invoke it freely.
void Dataset::post() {
    if (state_ != State::Edit && state_ != State::Insert) {
        return;
    }
    QStringList columns;
    QVariantList params;
    for (int i = 0; i < storedCount_; ++i) {
        if (modified_.at(i)) {
            columns << fields_.at(i).name.toLower();
            params << editBuffer_.at(i);
        }
    }
    try {
        if (state_ == State::Insert) {
            QString sql;
            if (columns.isEmpty()) {
                // SQL does not accept an empty column list, so a record without any assigned field
                // needs this form. Fields left out of an insert take the table's defaults.
                sql = QStringLiteral("INSERT INTO \"%1\".\"%1\" DEFAULT VALUES")
                          .arg(table_.tableName);
            } else {
                QStringList marks;
                for (int i = 0; i < columns.size(); ++i) {
                    marks << QStringLiteral("?");
                }
                sql = QStringLiteral("INSERT INTO \"%1\".\"%1\" (%2) VALUES (%3)")
                          .arg(table_.tableName, columns.join(QStringLiteral(", ")),
                               marks.join(QStringLiteral(", ")));
            }
            Statement statement = connection_.prepare(sql);
            statement.bindAll(params);
            statement.run();
            // SQLite reports the latest insert on the connection, so it must be asked before
            // anything else is inserted.
            const qint64 id = sqlite3_last_insert_rowid(connection_.handle());
            // The new row goes to the end whatever its key, and is not tested against the filter.
            // It takes its proper place when the view is next built.
            rows_ << id;
            state_ = State::Browse;
            editBuffer_.clear();
            invalidateCache();
            current_ = int(rows_.size()) - 1;
            bof_ = false;
            eof_ = false;
            notifyReset();
            return;
        }
        if (!columns.isEmpty()) {
            QStringList assignments;
            for (const QString& c : columns) {
                assignments << c + QStringLiteral(" = ?");
            }
            Statement statement = connection_.prepare(
                QStringLiteral("UPDATE \"%1\".\"%1\" SET %2 WHERE rowid = ?")
                    .arg(table_.tableName, assignments.join(QStringLiteral(", "))));
            statement.bindAll(params);
            // The row id is the last parameter: after two changed columns it is number 3.
            statement.bind(int(params.size()) + 1, rows_.at(current_));
            statement.run();
        }
    } catch (...) {
        cancel();  // a refused post leaves no record half-edited
        throw;
    }
    state_ = State::Browse;
    editBuffer_.clear();
    // Reads back what the table now holds, calculated fields included, and replaces the cached
    // row. The row keeps its place in the view even if an ordering field changed.
    rowValues(current_) = readRow(rows_.at(current_));
    if (!controlsDisabled()) {
        emit rowChanged(current_);
    } else {
        pendingReset_ = true;
    }
}

void Dataset::cancel() {
    if (state_ != State::Edit && state_ != State::Insert) {
        return;
    }
    // Back to browsing before the signal, so that a view reacting to it reads the stored row and
    // not the emptied buffer.
    state_ = State::Browse;
    editBuffer_.clear();
    if (!rows_.isEmpty()) {
        if (controlsDisabled()) {
            pendingReset_ = true;
        } else {
            emit rowChanged(current_);
        }
    }
}

// ---------------------------------------------------------------- rows written past the dataset

void Dataset::refreshRows(const QVector<qint64>& rowIds) {
    requireBrowse();
    const qint64 currentId = currentRowId();
    const int wasCurrent = current_;
    // The cursor follows its row by id. If that row left the view, the cursor keeps its position
    // within the new length: at position 9 with 7 rows remaining, it goes to 6.
    const auto keepCurrent = [&] {
        int row = currentId != 0 ? int(rows_.indexOf(currentId)) : -1;
        if (row < 0) {
            row = std::clamp(wasCurrent, 0, std::max(int(rows_.size()) - 1, 0));
        }
        current_ = row;
        bof_ = eof_ = rows_.isEmpty();
    };
    // A single row is announced as a move or a change, so views can keep their state. Several rows
    // end in one reset.
    if (rowIds.size() == 1) {
        refreshOneRow(rowIds.front(), keepCurrent);
    } else {
        // Every row leaves the view first, so that the others stay in order while each one's
        // place is searched.
        for (const qint64 id : rowIds) {
            rows_.removeOne(id);
        }
        // Rows return one at a time, each placed among those already in order. The ids must be
        // distinct, since each one that belongs is inserted. Rows that were deleted or no longer
        // pass the filter stay out.
        for (const qint64 id : rowIds) {
            std::optional<QVector<QVariant>> values = storedRow(id);
            if (values && belongsToView(id, *values)) {
                rows_.insert(placeInOrder(id, -1), id);
            }
        }
        invalidateCache();
        keepCurrent();
        notifyReset();
    }
    if (current_ != wasCurrent || currentRowId() != currentId) {
        notifyCurrent();
        if (!rows_.isEmpty() && afterScroll) {
            afterScroll();
        }
    }
}

// -1 as `from` means the row was not in the view, -1 as `to` that it no longer belongs there. `to`
// is counted without the row itself: if 4 in the view 4, 7, 9 now sorts after 7, it goes from 0 to
// 1, and the view becomes 7, 4, 9.
void Dataset::refreshOneRow(qint64 rowId, const std::function<void()>& keepCurrent) {
    const int from = int(rows_.indexOf(rowId));
    std::optional<QVector<QVariant>> values = storedRow(rowId);
    const int to = values && belongsToView(rowId, *values) ? placeInOrder(rowId, from) : -1;
    const bool moves = from != to;
    const bool announced = !controlsDisabled();
    if (announced && moves) {
        // Sent while rows_ is still unchanged, so that a view can prepare with the old positions.
        // The matching rowMoved() follows when rows_ and the cursor are both settled.
        emit rowAboutToMove(from, to);
    }
    if (from >= 0) {
        rows_.remove(from);
    }
    if (to >= 0) {
        rows_.insert(to, rowId);
    }
    invalidateCache();
    keepCurrent();
    if (!announced) {
        // With controls disabled nothing is announced step by step; one reset follows later,
        // unless the row neither was in the view nor entered it.
        pendingReset_ = pendingReset_ || from >= 0 || to >= 0;
    } else if (moves) {
        emit rowMoved(from, to);
    } else if (to >= 0) {
        emit rowChanged(to);
    }
}

// Decides for one row what buildView() decides for the whole table, in the same order: the master
// link alone, or else the expression and then the record filter. Here the filter reads a complete
// row from memory, so the base cache is not needed.
bool Dataset::belongsToView(qint64 rowId, QVector<QVariant>& values) {
    if (master_) {
        if (!master_->isOpen() || master_->isEmpty()) {
            return false;
        }
        QVariantList masterValues;
        for (const QString& field : masterFields_) {
            masterValues << master_->value(field);
        }
        QVariantList params;
        const QString condition = linkCondition(params, masterValues);
        return rowMeets(rowId, condition, params);
    }
    if (!filtered_) {
        return true;
    }
    if (!filterExpression_.isEmpty() && !rowMeets(rowId, filterExpression_, filterParams_)) {
        return false;
    }
    if (recordFilter_) {
        if (beforeFiltering) {
            beforeFiltering();
        }
        const RowRecord record(*this, values, int(fields_.size()));
        return recordFilter_(record);
    }
    return true;
}

// The parentheses matter: without them "a OR b AND rowid = ?" would accept every row where a
// holds. The parameters are taken by value because the row id is added at their end.
bool Dataset::rowMeets(qint64 rowId, const QString& condition, QVariantList params) {
    Statement statement = connection_.prepare(
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"%1\".\"%1\" WHERE (%2) AND rowid = ?)")
            .arg(table_.tableName, condition));
    params << rowId;
    statement.bindAll(params);
    return statement.step() && statement.int64(0) != 0;
}

// Returns the position the row would have in the view, which must already be sorted by the current
// order. `skipped` is the row's present position, left out of the search, or -1 when it is not in
// the view. A million rows take about 20 comparisons.
int Dataset::placeInOrder(qint64 rowId, int skipped) {
    // The row's ordering values, then a binary search of the view comparing them in SQL, where
    // the collations of the order are.
    const QString order = orderClause();
    Statement keyOf =
        connection_.prepare(QStringLiteral("SELECT %1 FROM \"%2\".\"%2\" WHERE rowid = ?")
                                .arg(order, table_.tableName));
    const int count = int(rows_.size()) - (skipped >= 0 ? 1 : 0);
    keyOf.bind(1, rowId);
    if (!keyOf.step()) {
        // A row that no longer exists has no key; the end of the view is returned for it.
        return count;
    }
    const int terms = keyOf.columnCount();
    QVariantList key;
    QStringList marks;
    for (int i = 0; i < terms; ++i) {
        key << keyOf.value(i);
        marks << QStringLiteral("?");
    }
    Statement before =
        connection_.prepare(QStringLiteral("SELECT (%1) < (%2) FROM \"%3\".\"%3\" WHERE rowid = ?")
                                .arg(order, marks.join(QStringLiteral(", ")), table_.tableName));
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        before.reset();
        before.bindAll(key);
        // Positions from `skipped` on are shifted by one. With five rows and position 2 left out,
        // the search sees four, and its 0, 1, 2, 3 stand for rows 0, 1, 3, 4.
        before.bind(terms + 1, rows_.at(skipped >= 0 && middle >= skipped ? middle + 1 : middle));
        const bool earlier = before.step() && before.int64(0) != 0;
        if (earlier) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// For changes that affect contents but neither the set of rows nor their order. The ids stay, the
// cached pages go, and stored and calculated values are read again when next asked for.
void Dataset::refreshValues() {
    requireOpen();
    invalidateCache();
    if (controlsDisabled()) {
        pendingReset_ = true;
        return;
    }
    emit valuesChanged();
}

// ---------------------------------------------------------------- bound views

void Dataset::notifyReset() {
    if (controlsDisabled()) {
        // A held-back signal is remembered as a flag, so any number of resets becomes one when the
        // controls return.
        pendingReset_ = true;
        return;
    }
    emit viewReset();
}

void Dataset::notifyCurrent() {
    if (controlsDisabled()) {
        pendingCurrent_ = true;
        return;
    }
    emit currentChanged(current_);
}

void Dataset::disableControls() {
    // Calls nest: signals resume when each disableControls() has been matched by an
    // enableControls().
    ++disableCount_;
}

void Dataset::enableControls() {
    if (disableCount_ == 0) {
        // An unmatched call is ignored; counting below zero would upset later pairs.
        return;
    }
    if (--disableCount_ > 0) {
        return;
    }
    const bool reset = pendingReset_;
    const bool current = pendingCurrent_;
    // The flags are copied and cleared before any signal goes out, because a receiver may disable
    // and enable the controls again and set them anew.
    pendingReset_ = pendingCurrent_ = false;
    if (reset) {
        emit viewReset();
    }
    // A reset also reports the current row, since views that rebuilt themselves need the cursor.
    // It is the final position; those passed meanwhile are not reported.
    if (reset || current) {
        emit currentChanged(current_);
    }
}

// ---------------------------------------------------------------- whole-table operations

void Dataset::emptyTable() {
    if (readOnly_) {
        throw AppError(QStringLiteral("Таблица %1 открыта только для чтения").arg(table_.fileName));
    }
    cancel();
    // Deletes every row of the table, including those a filter or master link hides. The view is
    // cleared afterwards, so a failed deletion leaves it as it was.
    connection_.exec(QStringLiteral("DELETE FROM \"%1\".\"%1\"").arg(table_.tableName));
    rows_.clear();
    invalidateCache();
    current_ = 0;
    bof_ = eof_ = true;
    notifyReset();
}

void Dataset::optimize() {
    // Checked before closing, so that a lack of disk space leaves the dataset open and its cursor
    // in place.
    checkRoomForCopy(connection_.fileOf(table_.tableName));
    const bool wasOpen = isOpen();
    // Closing gives up the kept statements: SQLite refuses VACUUM while a statement is running.
    // Opening again below puts the cursor on the first row.
    close();
    connection_.exec(QStringLiteral("VACUUM \"%1\"").arg(table_.tableName));
    connection_.invalidateWatches();  // VACUUM may renumber row ids
    invalidateBaseCaches();
    if (wasOpen) {
        open();
    }
}

// Adds up the row ids and the loaded filter columns of both base caches. Columns not read yet
// count as 0; cached pages and lookup indexes are not included.
qint64 Dataset::keptStateBytes() const {
    qint64 bytes = 0;
    for (const BaseCache* cache : {&base_, &spareBase_}) {
        bytes += cache->rowIds.bytes();
        for (const std::optional<IntegerColumn>& values : cache->filterValues) {
            bytes += values ? values->bytes() : 0;
        }
    }
    return bytes;
}

}  // namespace db
