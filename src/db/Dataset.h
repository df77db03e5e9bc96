#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/IntegerColumn.h"
#include "db/TableDef.h"

namespace db {

class Dataset;
class RussianCollator;

// How a grid shows a field: its title ("~" breaks the line), width in characters, and whether
// it belongs to the default column set.
struct FieldPresentation {
    QString label;
    int width = 10;
    bool visible = true;
    QString displayFormat;  // "0.########" for masses
    bool centred = false;
};

enum class FieldKind { Stored, Lookup, Calculated };

struct DatasetField {
    QString name;
    FieldKind kind = FieldKind::Stored;
    FieldType type = FieldType::Text;
    int size = 0;
    bool required = false;
    bool readOnly = false;
    FieldPresentation presentation;
    // Lookup fields: value of `lookupResult` in the source row whose `lookupKey` equals `keyField`.
    QString keyField;
    int keyIndex = -1;  // of keyField in the same dataset
    Dataset* lookupSource = nullptr;
    QString lookupKey;
    QString lookupResult;
    std::function<QString(const QVariant&)> getText;
};

// The values of one row, seen by record filters and calculated-field handlers.
class Record {
public:
    explicit Record(const Dataset& dataset) : dataset_(dataset) {}
    virtual ~Record() = default;
    QVariant value(const QString& field) const;
    virtual QVariant value(int fieldIndex) const = 0;
    // An integer field's value, nothing when empty: the fast path of record filters.
    virtual std::optional<qint64> integer(int fieldIndex) const;
    virtual void setValue(const QString& field, const QVariant& value);
    const Dataset& dataset() const { return dataset_; }

private:
    const Dataset& dataset_;
};

// The link values of every row of a detail table, read once: tells at once whether a master
// record has detail rows, comparing values as the master link does.
class LinkedKeySet {
public:
    explicit LinkedKeySet(Dataset& detail);
    ~LinkedKeySet();
    LinkedKeySet(const LinkedKeySet&) = delete;
    LinkedKeySet& operator=(const LinkedKeySet&) = delete;

    // `masterValues`: the values of the master fields, in their order.
    bool contains(const QVariantList& masterValues) const;

private:
    QByteArray keyOf(const QVariantList& values) const;
    // The values compared exactly (numbers, texts with case), as one key.
    QByteArray exactPart(const QVariantList& values) const;

    const TableDef& table_;
    QStringList fields_;
    std::unique_ptr<RussianCollator> collator_;
    QSet<QByteArray> keys_;
    // The keys' exact parts: a master record whose exact part no key has is told apart without
    // the collation's sort key, which most records are.
    QSet<QByteArray> exactParts_;
};

// One value met by a walk over the stored rows: its UTF-8 text read where SQLite holds it,
// or the value itself. Valid during the visit only.
class StoredValue {
public:
    StoredValue(const Statement& row, int column) : row_(row), column_(column) {}
    bool isText() const { return row_.isText(column_); }
    std::string_view utf8() const { return row_.utf8(column_); }
    QVariant value() const { return row_.value(column_); }

private:
    const Statement& row_;
    int column_;
};

// A cursor over one table: an ordered list of row ids (the view) whose rows are read on demand,
// by pages, into a small cache. Windows, searches, builders and tests all walk this cursor.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum LocateOption { CaseInsensitive = 1, PartialKey = 2 };
    using RecordFilter = std::function<bool(const Record&)>;

    Dataset(Connection& connection, const TableDef& table, const QString& name,
            QObject* parent = nullptr);
    ~Dataset() override;

    const QString& name() const { return name_; }
    const TableDef& table() const { return table_; }
    Connection& connection() const { return connection_; }

    // --- configuration
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool isReadOnly() const { return readOnly_; }
    // Orders by fields, "KGR;NIZD"; takes effect at the next open. Fields that an index starts
    // with order by all the fields of that index (the one with exactly these fields, else the
    // first that starts with them), in its collation; other fields order as the columns do.
    void setIndexFieldNames(const QString& names);
    QString indexFieldNames() const { return orderFields_.join(QLatin1Char(';')); }
    // The fields the view is ordered by: those of the index resolved, else those set.
    QStringList orderingFields() const;
    // The record filter reads only `fields`, which are loaded for every row of the table.
    void setRecordFilter(RecordFilter filter, const QStringList& fields);
    // An SQL condition over the table's columns, with bound parameters. On an open, filtered
    // table the view is built again at once and the first record becomes current.
    void setFilterExpression(const QString& condition, const QVariantList& params = {});
    QString filterExpression() const { return filterExpression_; }
    QVariantList filterParams() const { return filterParams_; }
    // Switches the record filter and the filter expression on or off; on an open table a change
    // builds the view again at once, at its first record.
    void setFiltered(bool filtered);
    // Filtering off, the expression set, filtering as `filtered`: one rebuild of the view where
    // the three steps one by one would build it up to twice.
    void setFilter(const QString& condition, const QVariantList& params, bool filtered);
    bool isFiltered() const { return filtered_; }
    // Shows only the rows whose `detailFields` equal the master's current `masterFields`.
    void setMasterLink(Dataset* master, const QStringList& detailFields,
                       const QStringList& masterFields);
    void addLookupField(const QString& name, const QString& keyField, Dataset* source,
                        const QString& sourceKey, const QString& sourceResult, int size);
    void addCalculatedField(const QString& name, FieldType type);
    void setGetText(const QString& field, std::function<QString(const QVariant&)> getText);
    void setPresentation(const QString& field, const FieldPresentation& presentation);

    std::function<void(Record&)> onCalcFields;
    std::function<void()> afterOpen;
    std::function<void()> afterScroll;
    // Called before the record filter is applied to rows (a view built, a walk, a row read
    // again), so that the filter can read its settings once rather than for every row.
    std::function<void()> beforeFiltering;

    // --- fields
    const QVector<DatasetField>& fields() const { return fields_; }
    // The index of a field, the handle that the fast paths by index take: found by name once,
    // when a routine is set up. An unknown name throws, naming the table and the field.
    int fieldIndex(const QString& name) const;
    // The index of a field, -1 when there is none: for callers that ask whether it exists.
    int findField(const QString& name) const;
    // Throws, naming the table, unless `index` is the index of one of the fields.
    void requireFieldIndex(int index) const;
    const DatasetField& field(const QString& name) const;
    void setFieldReadOnly(const QString& name, bool readOnly);
    void setAllFieldsReadOnly(bool readOnly);
    // Names of the default column set, in presentation order.
    QStringList defaultColumns() const;
    void setDefaultColumnOrder(const QStringList& names) { columnOrder_ = names; }

    // --- opening
    void open();
    void close();
    bool isOpen() const { return state_ != State::Inactive; }
    State state() const { return state_; }

    // --- navigation; record numbers count from 1, 0 when the view is empty
    int recordCount() const { return int(rows_.size()); }
    // The bytes held between opens for the orderings and filters used: row ids and filter
    // values of the whole table.
    qint64 keptStateBytes() const;
    bool isEmpty() const { return rows_.isEmpty(); }
    int recNo() const { return rows_.isEmpty() ? 0 : current_ + 1; }
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    void first();
    void last();
    void next();
    void prior();
    void moveBy(int distance);
    void setRecNo(int recNo);
    bool locate(const QStringList& fields, const QVariantList& values, int options = 0);
    qint64 currentRowId() const;
    // Position of a row id in the view (from 0), -1 when the row is not in it.
    int rowOfId(qint64 rowId) const;
    // The row id at a position of the view (from 0).
    qint64 rowIdAt(int row) const { return rows_.at(row); }

    // --- values of the current record (or the edit buffer while editing)
    QVariant value(const QString& field) const;
    QString displayText(const QString& field) const;
    // Values of any row of the view, for grids; row counts from 0.
    QVariant valueAt(int row, int fieldIndex);
    QString displayTextAt(int row, int fieldIndex);
    // Values of one field for up to `count` rows of the view from `firstRow`. A stored field is
    // read alone, by one statement, without filling the page cache: the fast path of walks over
    // the whole view.
    QVector<QVariant> valuesAt(int firstRow, int count, int fieldIndex);
    // The number of rows stored in the table, in the view or not.
    qint64 storedRowCount();
    // Visits every row stored in the table, in the view or not, in storage order, with the
    // value of the stored `field`; `visit` returns false to end the walk. One sequential read
    // of the file: the fast path of walks that look at a field of most of the table.
    void scanStored(const QString& field,
                    const std::function<bool(qint64 rowId, const StoredValue& value)>& visit);

    // The number of rows stored in the table, in the view or not, per value of the record
    // filter's field `fieldIndex` (IntegerColumn::kNull for the empty value), counted from the
    // values kept for the filter: read only when they are not kept yet.
    QMap<qint64, int> storedValueCounts(int fieldIndex);

    // --- walks over a part of the table, without a view
    // The number of rows stored in the table that meet the SQL `condition` and the record filter
    // (when filtering is on); the filter expression and the master link play no part.
    int countWhere(const QString& condition, const QVariantList& params = {});
    // Visits the rows that countWhere() counts, in the order that the index fields
    // `orderFields` ("KGR;NIZD") give the view, read by one statement. Each row holds, at their
    // field indexes, the values of `fields` (stored or lookup fields) and of the fields they
    // need, as valueIn() reads them; `visit` returns false to end the walk. The walk of a build
    // over a small part of a large table: no view and no cache of the whole table is made.
    void forEachRowWhere(const QString& orderFields, const QString& condition,
                         const QVariantList& params, const QList<int>& fields,
                         const std::function<bool(const QVector<QVariant>& row)>& visit);

    // --- editing
    void edit();
    void append();
    void setValue(const QString& field, const QVariant& value);
    void post();
    void cancel();

    // --- rows written past the dataset
    // Reads rows again after they were added, changed or deleted by other statements, named by
    // row id: each takes its place in the view's order, joins the view when it now passes the
    // filter or the master link, and leaves it when it no longer does or is gone. The others
    // keep their order. The current record stays on its row wherever that moved (on its
    // position when the row left). Bound views get the one row moved (rowAboutToMove, rowMoved)
    // or changed; for several rows, the whole view again. Only in browse state.
    void refreshRows(const QVector<qint64>& rowIds);
    // Drops the rows read, so that every value is read again: a lookup source or a calculated
    // field's source changed. Bound views redraw every row.
    void refreshValues();
    // Taken before this connection writes the table, so that a write whose effect the caller
    // knows can move the values kept for the record filter instead of reading them again.
    struct KeptValuesMark {
        bool current = false;  // the kept state was current when taken
        int watch = -1;
        quint64 stamp = 0;
        Connection::WatchState state;
    };
    KeptValuesMark markKeptValues();
    struct ValueMove {
        qint64 to = 0;
        int count = 0;  // rows that held the value being moved
    };
    // After the write: the rows whose kept value of the filter field `fieldIndex` is a key of
    // `moves` now hold its `to`, and exactly `count` rows held it; the write touched
    // `touchedRows` rows, changed no other watched field of them and nothing else changed the
    // table. True when the kept values followed and the next open builds the view from them;
    // false when something differs and the next open reads the table again.
    bool moveKeptValues(const KeptValuesMark& mark, int fieldIndex,
                        const QHash<qint64, ValueMove>& moves, quint64 touchedRows);

    // --- bound views
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }

    // --- whole-table operations
    void emptyTable();
    void optimize();

    // The rows that the master link shows for a master record with `masterValues` (the values
    // of the master fields, in their order), in the view's order, without moving the master:
    // `visit` gets the stored values of each row, as valueIn() reads them.
    void forEachLinkedRow(const QVariantList& masterValues,
                          const std::function<void(const QVector<QVariant>& row)>& visit);
    // The value of field `fieldIndex` in a row of stored values (lookup fields looked up).
    const QStringList& detailFields() const { return detailFields_; }
    QVariant valueIn(const QVector<QVariant>& row, int fieldIndex) const {
        requireFieldIndex(fieldIndex);
        return fieldValue(row, fieldIndex);
    }

    // The error of a field name that the table does not have.
    AppError unknownField(const QString& name) const;

    // Value of a lookup source: `resultField` of the first row whose `keyField` equals `key`.
    QVariant lookup(const QString& keyField, const QVariant& key, const QString& resultField);

signals:
    void opened();
    void closed();
    void viewReset();          // the whole view changed
    void rowChanged(int row);  // one row's values changed
    // One row read again changes its place: `from` -1 when it joins the view, `to` -1 when it
    // leaves it, `to` counted once it moved. The first comes before the view changes.
    void rowAboutToMove(int from, int to);
    void rowMoved(int from, int to);
    void valuesChanged();  // every row's values may have changed; the rows are the same
    void currentChanged(int row);

private:
    struct Page {
        QVector<QVector<QVariant>> rows;
    };

    void buildView();
    void rebuildView();
    QString linkCondition(QVariantList& params, const QVariantList& masterValues) const;
    QVector<qint64> queryView(const QString& condition, const QVariantList& params,
                              bool ordered = true);
    void buildBaseCache();
    // What the base cache is made for: the ordering and the filter fields.
    QString baseKey() const;
    // The watch over the columns of the ordering and of the filter.
    int baseWatch();
    // The values of the filter field in `slot` for every row of the base cache, read at the
    // first call after the cache was built.
    const IntegerColumn& filterColumn(int slot);
    // Where a filter field's values are read from: the smallest structure that holds them.
    QString sourceOf(const FieldDef& field) const;
    QString orderClause() const;
    QString orderClauseOf(const QStringList& fields, const IndexDef* index) const;
    QStringList orderFieldList(const QString& names) const;
    // The stored fields that a walk reads for `fields`, the record filter's among them.
    QVector<int> walkFields(const QList<int>& fields) const;
    void walkWhere(const QString& condition, const QVariantList& params, const QString& order,
                   const QVector<int>& loaded,
                   const std::function<bool(const QVector<QVariant>& row)>& visit);
    QString indexHint() const;
    QString storedColumnList() const;
    QVector<QVariant>& rowValues(int row);
    void loadPage(int page);
    QVector<QVariant> readRow(qint64 rowId);
    std::optional<QVector<QVariant>> storedRow(qint64 rowId);
    bool belongsToView(qint64 rowId, QVector<QVariant>& values);
    bool rowMeets(qint64 rowId, const QString& condition, QVariantList params);
    // The row's place in the view's order, the view taken without the row at `skipped`.
    int placeInOrder(qint64 rowId, int skipped);
    void refreshOneRow(qint64 rowId, const std::function<void()>& keepCurrent);
    void computeCalculated(QVector<QVariant>& values) const;
    QVariant fieldValue(const QVector<QVariant>& values, int fieldIndex) const;
    QString textOf(const DatasetField& f, const QVariant& value) const;
    void moveTo(int row);
    void notifyReset();
    void notifyCurrent();
    void requireOpen() const;
    void requireBrowse() const;
    void invalidateCache();
    void onMasterMoved();
    void clearLookupIndex() { lookupIndex_.clear(); }
    QVariant converted(const DatasetField& f, const QVariant& value) const;

    Connection& connection_;
    TableDef table_;
    QString name_;
    QVector<DatasetField> fields_;
    QHash<QString, int> fieldByName_;
    QStringList columnOrder_;
    int storedCount_ = 0;

    bool readOnly_ = false;
    QStringList orderFields_;
    const IndexDef* orderIndex_ = nullptr;  // in table_, which never changes
    RecordFilter recordFilter_;
    QStringList filterFields_;
    QString filterExpression_;
    QVariantList filterParams_;
    bool filtered_ = false;
    Dataset* master_ = nullptr;
    QStringList detailFields_;
    QStringList masterFields_;

    State state_ = State::Inactive;
    QVector<qint64> rows_;
    int current_ = 0;
    bool bof_ = true;
    bool eof_ = true;

    static constexpr int kPageSize = 100;
    static constexpr int kMaxPages = 40;
    static constexpr int kColumnChunk = 250;
    QHash<int, Page> pages_;
    std::list<int> pageAge_;  // most recent first
    // The page read, prepared once per opening.
    std::optional<Statement> pageStatement_;
    std::optional<Statement> columnStatement_;
    std::optional<Statement> linkedStatement_;
    int columnStatementField_ = -1;

    QVector<QVariant> editBuffer_;
    QVector<bool> modified_;

    int disableCount_ = 0;
    bool pendingReset_ = false;
    bool pendingCurrent_ = false;

    // Row ids and filter values of the whole table in view order, kept between opens while the
    // ordering and filter columns of the table stay unchanged.
    struct BaseCache {
        bool valid = false;
        quint64 epoch = 0;
        quint64 stamp = 0;
        QString key;
        IntegerColumn rowIds;
        // Per filter field, per row; empty until a filter first reads the field.
        std::vector<std::optional<IntegerColumn>> filterValues;
    };
    BaseCache base_;
    BaseCache spareBase_;  // the cache of the ordering used before
    void invalidateBaseCaches() { base_.valid = spareBase_.valid = false; }
    friend class BaseRecord;
    QHash<QString, int> watchIds_;  // watched columns "a,b" -> watch of the connection
    quint64 watchEpoch_ = 0;

    QHash<QString, QHash<QString, QVariant>> lookupIndex_;  // "key|result" -> key text -> value
};

}  // namespace db
