#include "reports/Report1Builder.h"

#include <optional>

#include "catalogue/TDM.h"
#include "catalogue/TextRoutines.h"
#include "reports/BuildState.h"
#include "seams/Dialogs.h"
#include "seams/Guards.h"

namespace reports {

const QStringList Report1Builder::kColumns{
    QStringLiteral("id"),   QStringLiteral("is_group"), QStringLiteral("num"),
    QStringLiteral("nizd"), QStringLiteral("zl"),       QStringLiteral("sr"),
    QStringLiteral("pl"),   QStringLiteral("pl_group"), QStringLiteral("year"),
    QStringLiteral("nv"),   QStringLiteral("npost"),    QStringLiteral("nist"),
    QStringLiteral("kol")};
const QString Report1Builder::kGroupedOrder = QStringLiteral("KGR;NIZD");

// The fields that a row is made of, found once in a table: the items or the kit components.
struct MassFields {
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

// Writes the rows of one build, numbering them.
class Report1Builder::Rows {
public:
    Rows(TDM& dm, ReportWriter& writer) : dm_(dm), writer_(writer), item_(dm.tM), kit_(dm.tMS) {
        kgr_ = dm.tM.fieldIndex(QStringLiteral("KGR"));
        groupName_ = dm.tM.fieldIndex(QStringLiteral("GR_NAME"));
        sourceName_ = dm.tM.fieldIndex(QStringLiteral("IST_NAME"));
        otmet_ = dm.tM.fieldIndex(QStringLiteral("OTMET"));
    }

    bool marked(int row) const { return dm_.tM.valueAt(row, otmet_).toBool(); }
    qint64 groupCode(int row) const { return integerOf(dm_.tM.valueAt(row, kgr_)); }

    void group(int row) {
        writer_.write({id_++, 1, QVariant(), dm_.tM.valueAt(row, groupName_).toString(), QString(),
                       QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                       QVariant()});
    }

    void item(int row) {
        db::Dataset& items = dm_.tM;
        const auto value = [&](int field) { return items.valueAt(row, field); };
        writer_.write(masses(num_++, value(item_.nizd).toString(), value, item_,
                             value(sourceName_).toString()));
    }

    // The kit components of the item at `row`, in the kit table's order.
    void components(int row) {
        db::Dataset& items = dm_.tM;
        const QVariantList key{items.valueAt(row, item_.nizd), items.valueAt(row, item_.year),
                               items.valueAt(row, item_.kpost)};
        db::Dataset& kit = dm_.tMS;
        if (!kits_) {
            kits_.emplace(kit);
        }
        if (!kits_->contains(key)) {
            return;  // most items are no kit: no statement for them
        }
        kit.forEachLinkedRow(key, [&](const QVector<QVariant>& component) {
            const auto value = [&](int field) { return kit.valueIn(component, field); };
            writer_.write(masses(QVariant(), QStringLiteral(" - ") + value(kit_.nizd).toString(),
                                 value, kit_, QString()));
        });
    }

private:
    template <typename Value>
    QVariantList masses(const QVariant& num, const QString& name, const Value& value,
                        const MassFields& f, const QString& source) {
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
                value(f.postName).toString(),
                source,
                integerOf(value(f.kold))};
    }

    TDM& dm_;
    ReportWriter& writer_;
    MassFields item_;
    MassFields kit_;
    int kgr_ = -1;
    int groupName_ = -1;
    int sourceName_ = -1;
    int otmet_ = -1;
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
    dm_.RequireWritable();
    if (!Dialogs::instance().confirm(BuildTexts::kNewReportQuestion)) {
        return;
    }
    db::Dataset& items = dm_.tM;
    const QString usualOrder = items.indexFieldNames();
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
        dm_.StopRequested = false;
        dm_.tReport1.open();
        if (options.grouped) {
            items.close();
            items.setIndexFieldNames(kGroupedOrder);
            items.open();
        }
        if (options.components) {
            host_.setItemGridAttached(false);
            gridDetached = true;
        }
        items.setFilter(BuildTexts::kMarkedOnly, {}, true);

        ReportWriter writer(dm_.db1, dm_.tReport1.table().tableName, kColumns);
        Rows rows(dm_, writer);
        ItemWalk walk(dm_, progress_, writer);
        const int total = items.recordCount();
        qint64 lastGroup = -1;
        if (options.grouped && total > 0) {
            rows.group(0);
            lastGroup = rows.groupCode(0);
        }
        bool stopped = false;
        for (int row = 0; row < total; ++row) {
            if (!walk.goOn(row + 1, total)) {
                stopped = true;
                break;
            }
            if (!rows.marked(row)) {
                continue;
            }
            if (options.grouped && rows.groupCode(row) != lastGroup) {
                rows.group(row);
                lastGroup = rows.groupCode(row);
            }
            rows.item(row);
            if (options.components) {
                rows.components(row);
            }
        }
        if (stopped) {
            writer.commit();  // the rows so far, the table marked unfinished
        } else {
            writer.finish();
        }
    } catch (const std::exception& failure) {
        failures.buildFailed(failure);
    }
    // The restore steps, each run whatever the others do. The usual order and the record
    // filter alone come back with one building of the item view.
    if (options.grouped) {
        failures.restore([&] {
            items.close();
            items.setIndexFieldNames(usualOrder);
            items.setFilter(QString(), {}, true);
            items.open();
        });
    }
    failures.restore([this] {
        dm_.tReport1.close();  // reopened so that the grid sees the rows written
        dm_.tReport1.open();
    });
    if (gridDetached) {
        failures.restore([this] { host_.setItemGridAttached(true); });
    }
    if (!options.grouped || !items.isOpen()) {
        failures.restore([&] { items.setFilter(QString(), {}, true); });
    }
    failures.show();
    session.finish();
}

}  // namespace reports
