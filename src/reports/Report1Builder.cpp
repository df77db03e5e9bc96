/*
 * Builds report 1 in one pass over the marked items. build() passes run() to runBuild(); run()
 * closes the report table, asks for the options, empties and reopens the table and calls
 * walkItems(). There each item goes to Rows, which writes its row and, as the options say, a group
 * row before it and component rows after it, through one ReportWriter. Rows also holds the
 * counters of id and num, so its calls must come in the order of the report. After success, a stop
 * or a caught failure, run() reopens the table and ends the session.
 */
#include "reports/Report1Builder.h"

#include <optional>

#include "catalogue/TDM.h"
#include "catalogue/TextRoutines.h"
#include "reports/BuildState.h"
#include "seams/Dialogs.h"
#include "seams/Guards.h"

namespace reports {

// Row values are matched to these names by position: group() and masses() each list 13 values in
// this order, so a column added here needs a value in both.
const QStringList Report1Builder::kColumns{
    QStringLiteral("id"),   QStringLiteral("is_group"), QStringLiteral("num"),
    QStringLiteral("nizd"), QStringLiteral("zl"),       QStringLiteral("sr"),
    QStringLiteral("pl"),   QStringLiteral("pl_group"), QStringLiteral("year"),
    QStringLiteral("nv"),   QStringLiteral("npost"),    QStringLiteral("nist"),
    QStringLiteral("kol")};
const QString Report1Builder::kGroupedOrder = QStringLiteral("KGR;NIZD");

// The fields that a row is made of, found once in a table: the items or the kit components.
struct MassFields {
    // Rows makes one of these for tM and one for tMS, so both tables need columns of these names.
    // The indexes belong to the table passed in and must be used with its rows only.
    explicit MassFields(const db::Dataset& table) {
        const auto at = [&table](const char* name) {
            return table.fieldIndex(QString::fromLatin1(name));
        };
        nizd = at("NIZD");
        year = at("YEAR");
        kpost = at("KPOST");
        nv = at("NV");
        kold = at("KOLD");
        postName = at("POST_NAME");
        zl = at("QTY_ZL");
        sr = at("QTY_SR");
        pl = at("QTY_PL");
        pd = at("QTY_PD");
        ro = at("QTY_RO");
        ry = at("QTY_RY");
        ir = at("QTY_IR");
    }
    int nizd, year, kpost, nv, kold, postName, zl, sr, pl, pd, ro, ry, ir;
};

// The values of a lookup field by the key they were looked up with, each key looked up once:
// the suppliers and sources of a build repeat over many rows.
class KeptLookup {
public:
    // The key index comes from the lookup field's own definition, so in() can read the key
    // straight from a row. Only a reference to the table is held, so the table must outlive this
    // object.
    KeptLookup(const db::Dataset& table, const QString& field)
        : table_(table), field_(table.fieldIndex(field)), key_(table.field(field).keyIndex) {}

    QString in(const QVector<QVariant>& row) {
        const QVariant& key = row.at(key_);
        // Only 64-bit integer keys are kept. A key of another type, such as an empty QVariant, is
        // looked up in the table every time, so it can't share an entry with the key 0.
        if (key.typeId() != QMetaType::LongLong) {
            return table_.valueIn(row, field_).toString();
        }
        auto kept = values_.constFind(key.toLongLong());
        if (kept == values_.constEnd()) {
            kept = values_.insert(key.toLongLong(), table_.valueIn(row, field_).toString());
        }
        return *kept;
    }

private:
    const db::Dataset& table_;
    int field_;
    int key_;
    QHash<qint64, QString> values_;
};

// Writes the rows of one build, numbering them, from the item rows that the walk reads.
class Report1Builder::Rows {
public:
    Rows(TDM& dm, ReportWriter& writer)
        : dm_(dm),
          writer_(writer),
          item_(dm.tM),
          kit_(dm.tMS),
          itemSupplier_(dm.tM, QStringLiteral("POST_NAME")),
          kitSupplier_(dm.tMS, QStringLiteral("POST_NAME")),
          source_(dm.tM, QStringLiteral("IST_NAME")) {
        kgr_ = dm.tM.fieldIndex(QStringLiteral("KGR"));
        groupName_ = dm.tM.fieldIndex(QStringLiteral("GR_NAME"));
        sourceName_ = dm.tM.fieldIndex(QStringLiteral("IST_NAME"));
    }

    // The item fields that the rows are made of.
    QList<int> itemFields() const {
        // walkItems() requests these fields for its rows, so an item field newly read by group(),
        // item() or components() belongs in this list too.
        return {kgr_,     groupName_, sourceName_,    item_.nizd, item_.year, item_.kpost,
                item_.nv, item_.kold, item_.postName, item_.zl,   item_.sr,   item_.pl,
                item_.pd, item_.ro,   item_.ry,       item_.ir};
    }

    qint64 groupCode(const QVector<QVariant>& item) const {
        return integerOf(dm_.tM.valueIn(item, kgr_));
    }

    // A group row takes an id but no num. Its name goes into the nizd column, the eight text
    // columns after it stay empty and kol is null.
    void group(const QVector<QVariant>& item) {
        writer_.write({id_++, 1, QVariant(), dm_.tM.valueIn(item, groupName_).toString(), QString(),
                       QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                       QVariant()});
    }

    void item(const QVector<QVariant>& item) {
        db::Dataset& items = dm_.tM;
        const auto value = [&](int field) { return items.valueIn(item, field); };
        // Only item rows advance num_, while masses() advances id_ for every row. A group, an item
        // with two components and a second item get the ids 1 to 5, and num is 1 for the first
        // item and 2 for the second.
        writer_.write(masses(num_++, value(item_.nizd).toString(), value, item_,
                             itemSupplier_.in(item), source_.in(item)));
    }

    // The kit components of an item, in the kit table's order.
    void components(const QVector<QVariant>& item) {
        db::Dataset& items = dm_.tM;
        // The same key, in the order name, year, supplier code, serves both the membership test
        // and the linked read, so the two must agree on that order.
        const QVariantList key{items.valueIn(item, item_.nizd), items.valueIn(item, item_.year),
                               items.valueIn(item, item_.kpost)};
        db::Dataset& kit = dm_.tMS;
        // Filled on the first call, so a build without the components option never reads the kit
        // keys.
        if (!kits_) {
            kits_.emplace(kit);
        }
        if (!kits_->contains(key)) {
            return;  // most items are no kit: no statement for them
        }
        kit.forEachLinkedRow(key, [&](const QVector<QVariant>& component) {
            const auto value = [&](int field) { return kit.valueIn(component, field); };
            // A component has no num and no source, and the dash before its name sets it apart
            // from the item above.
            writer_.write(masses(QVariant(), QStringLiteral(" - ") + value(kit_.nizd).toString(),
                                 value, kit_, kitSupplier_.in(component), QString()));
        });
    }

private:
    // Shared by item and component rows: `value` reads a field from the row at hand, and `f` must
    // hold the indexes of that row's table. The PD, RO, RY and IR quantities are combined into the
    // one pl_group column, while PL keeps its own.
    template <typename Value>
    QVariantList masses(const QVariant& num, const QString& name, const Value& value,
                        const MassFields& f, const QString& supplier, const QString& source) {
        const QString platinumGroup =
            massText(platinumGroupMass(value(f.pd), value(f.ro), value(f.ry), value(f.ir)));
        return {id_++,
                0,
                num,
                name,
                massText(massOf(value(f.zl))),
                massText(massOf(value(f.sr))),
                massText(massOf(value(f.pl))),
                platinumGroup,
                numberText(value(f.year)),
                numberText(value(f.nv)),
                supplier,
                source,
                integerOf(value(f.kold))};
    }

    TDM& dm_;
    ReportWriter& writer_;
    MassFields item_;
    MassFields kit_;
    KeptLookup itemSupplier_;
    KeptLookup kitSupplier_;
    KeptLookup source_;
    int kgr_ = -1;
    int groupName_ = -1;
    int sourceName_ = -1;
    qint64 id_ = 1;
    qint64 num_ = 1;
    std::optional<db::LinkedKeySet> kits_;  // the kits' keys, read at the first item
};

Report1Builder::Report1Builder(TDM& dm, Report1Host& host, ProgressDisplay& progress)
    : dm_(dm), host_(host), progress_(progress) {}

void Report1Builder::build() {
    runBuild(running_, [this] { run(); });
}

void Report1Builder::run() {
    // Stands before the question and outside the try block, so if it throws, no view or table has
    // been touched yet.
    dm_.RequireWritable();
    if (!Dialogs::instance().confirm(BuildTexts::kNewReportQuestion)) {
        return;
    }
    db::Dataset& items = dm_.tM;
    Report1Options options;  // both off until the parameters window has been read
    bool gridDetached = false;
    BuildSession session(host_, progress_);
    BuildFailures failures;
    try {
        session.suspendViews(dm_.tReport1, items, dm_.tMS);
        dm_.tReport1.close();
        session.disableMainWindow();
        options = host_.askReport1Options();
        session.startProgress(BuildTexts::kClearing);
        BuildState::emptyForBuild(dm_.tReport1);
        progress_.SetProgressText(BuildTexts::kPreparing);
        // Cleared before the walk, so that a stop asked for in an earlier build does not carry
        // over into this one.
        dm_.StopRequested = false;
        dm_.tReport1.open();
        if (options.components) {
            host_.setItemGridAttached(false);
            // Set only once the grid is detached, so that the restore below reattaches it just
            // when this build took it off.
            gridDetached = true;
        }
        walkItems(options);
    } catch (const std::exception& failure) {
        failures.buildFailed(failure);
    }
    // Runs after a failed build as well as a good one. Each restore step has its own call, so that
    // they stay independent of each other.
    failures.restore([this] {
        dm_.tReport1.close();  // reopened so that the grid sees the rows written
        dm_.tReport1.open();
    });
    if (gridDetached) {
        failures.restore([this] { host_.setItemGridAttached(true); });
    }
    failures.show();
    session.finish();
}

void Report1Builder::walkItems(const Report1Options& options) {
    // The marked items that the item table shows are read by one statement in the report's
    // order; the item table's own view, order and caches stay as they are.
    db::Dataset& items = dm_.tM;
    ReportWriter writer(dm_.db1, dm_.tReport1.table(), kColumns);
    Rows rows(dm_, writer);
    ItemWalk walk(dm_, progress_, writer);
    // Counted with the same condition as the walk below, so that `visited` runs from 1 up to this
    // total in the progress.
    const int total = items.countWhere(BuildTexts::kMarkedOnly);
    const QString order = options.grouped ? kGroupedOrder : items.indexFieldNames();
    int visited = 0;
    qint64 lastGroup = -1;
    bool stopped = false;
    items.forEachRowWhere(order, BuildTexts::kMarkedOnly, {}, rows.itemFields(),
                          [&](const QVector<QVariant>& item) {
                              // The first group row is written without comparing codes, so a first
                              // group whose code happens to be -1 still gets its heading.
                              if (options.grouped && visited == 0) {
                                  rows.group(item);
                                  lastGroup = rows.groupCode(item);
                              }
                              if (!walk.goOn(++visited, total)) {
                                  stopped = true;
                                  return false;
                              }
                              // A heading appears whenever the code differs from the previous
                              // item's, which gives one per group only because kGroupedOrder sorts
                              // by KGR first. Codes 5, 5, 7 give heading, item, item, heading,
                              // item. Standing after the stop check, it leaves no new heading
                              // without an item when the walk stops.
                              if (options.grouped && rows.groupCode(item) != lastGroup) {
                                  rows.group(item);
                                  lastGroup = rows.groupCode(item);
                              }
                              rows.item(item);
                              if (options.components) {
                                  rows.components(item);
                              }
                              return true;
                          });
    if (stopped) {
        writer.commit();  // the rows so far, the table marked unfinished
    } else {
        writer.finish();
    }
}

}  // namespace reports
