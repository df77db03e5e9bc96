/*
 * Builds report 2, one row for each marked item with its masses and their totals. run() empties
 * the report table, saves the item table's filter and narrows that table to the marked items;
 * writeRows() then goes through the filtered rows by index and writes them through one
 * ReportWriter. Since the filter is set on the shared item table itself, run() puts the old one
 * back after success, a stop or a caught failure.
 */
#include "reports/Report2Builder.h"

#include <optional>

#include "catalogue/TDM.h"
#include "reports/BuildState.h"
#include "seams/Dialogs.h"
#include "seams/Guards.h"

namespace reports {

// writeRows() fills these by position: four leading values, then four masses, then the four totals
// in the same metal order.
const QStringList Report2Builder::kColumns{
    QStringLiteral("id"),     QStringLiteral("nizd"),   QStringLiteral("nv"),
    QStringLiteral("kold"),   QStringLiteral("qty_zl"), QStringLiteral("qty_sr"),
    QStringLiteral("qty_pl"), QStringLiteral("qty_pd"), QStringLiteral("sum_zl"),
    QStringLiteral("sum_sr"), QStringLiteral("sum_pl"), QStringLiteral("sum_pd")};

namespace {

// The item table's filter as it was before the build.
struct SavedFilter {
    QString expression;
    QVariantList params;
    bool filtered = false;
};

}  // namespace

Report2Builder::Report2Builder(TDM& dm, ReportHost& host, ProgressDisplay& progress)
    : dm_(dm), host_(host), progress_(progress) {}

void Report2Builder::build() {
    runBuild(running_, [this] { run(); });
}

void Report2Builder::run() {
    dm_.RequireWritable();
    if (!Dialogs::instance().confirm(BuildTexts::kNewReportQuestion)) {
        return;
    }
    db::Dataset& items = dm_.tM;
    // Stays empty until the filter has been read, so a failure before that point leaves the item
    // table's filter untouched.
    std::optional<SavedFilter> saved;
    BuildSession session(host_, progress_);
    BuildFailures failures;
    try {
        session.suspendViews(dm_.tReport2, items, dm_.tMS);
        dm_.tReport2.close();
        session.disableMainWindow();
        session.startProgress(BuildTexts::kClearing);
        BuildState::emptyForBuild(dm_.tReport2);
        progress_.SetProgressText(BuildTexts::kPreparing);
        dm_.StopRequested = false;
        dm_.tReport2.open();
        // Must be read before setFilter() below replaces the expression, its parameters and the
        // on/off state; a filter that was switched off comes back switched off.
        saved = SavedFilter{items.filterExpression(), items.filterParams(), items.isFiltered()};
        items.setFilter(BuildTexts::kMarkedOnly, {}, true);
        writeRows();
    } catch (const std::exception& failure) {
        failures.buildFailed(failure);
    }
    // The restore steps, each run whatever the others do.
    failures.restore([this] {
        dm_.tReport2.close();  // reopened so that the grid sees the rows written
        dm_.tReport2.open();
    });
    if (saved) {
        failures.restore(
            [&] { items.setFilter(saved->expression, saved->params, saved->filtered); });
    }
    failures.show();
    session.finish();
}

void Report2Builder::writeRows() {
    db::Dataset& items = dm_.tM;
    const auto field = [&items](const char* name) {
        return items.fieldIndex(QString::fromLatin1(name));
    };
    const int nizd = field("NIZD");
    const int nv = field("NV");
    const int kol = field("KOL");
    const int otmet = field("OTMET");
    const int masses[] = {field("QTY_ZL"), field("QTY_SR"), field("QTY_PL"), field("QTY_PD")};
    ReportWriter writer(dm_.db1, dm_.tReport2.table(), kColumns);
    ItemWalk walk(dm_, progress_, writer);
    // Relies on the filter set by run(): the count and the row indexes refer to the filtered view.
    const int total = items.recordCount();
    qint64 id = 1;
    bool stopped = false;
    for (int row = 0; row < total; ++row) {
        if (!walk.goOn(row + 1, total)) {
            stopped = true;
            break;
        }
        // A row skipped here counts in the progress but takes no id, so the ids stay without gaps:
        // if the second of three rows is skipped, the other two get 1 and 2.
        if (!items.valueAt(row, otmet).toBool()) {
            continue;
        }
        const QVariant norm = items.valueAt(row, nv);
        const QVariant quantity = items.valueAt(row, kol);
        QVariantList values{id++, items.valueAt(row, nizd).toString(), integerOf(norm),
                            integerOf(quantity)};
        // Two passes over the same array, because kColumns wants all the qty_ columns before the
        // first sum_ column; one joint loop would mix them.
        for (const int mass : masses) {
            values << storableNumber(massOf(items.valueAt(row, mass)));
        }
        for (const int mass : masses) {
            // The total is worked out from the norm and quantity as read from the table, not from
            // the integers written to the row.
            values << storableNumber(totalMass(norm, quantity, items.valueAt(row, mass)));
        }
        writer.write(values);
    }
    if (stopped) {
        writer.commit();  // the rows so far, the table marked unfinished
    } else {
        writer.finish();
    }
}

}  // namespace reports
