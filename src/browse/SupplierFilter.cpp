#include "browse/SupplierFilter.h"

#include <exception>

#include "catalogue/TDM.h"
#include "seams/Failure.h"
#include "seams/Guards.h"

namespace browse {

const QString SupplierFilter::kWaitText = QStringLiteral("Ждите...");

namespace {

const QString kKpost = QStringLiteral("KPOST");
const QString kNpost = QStringLiteral("NPOST");

// The filter state, the check box, the label and the menu tick as they were when a command
// began.
struct FormerState {
    bool on;
    int code;
    QString label;
};

FormerState formerState(SupplierFilterHost& host) {
    return {host.SupplierFilterOn(), host.FilterSupplierCode(), host.filterLabel()};
}

// Puts the former state back and reopens the item table under the former filter.
void putBack(const FormerState& former, SupplierFilterHost& host, db::Dataset& items) {
    host.setSupplierFilter(former.on, former.code);
    host.setFilterBoxTicked(former.on);
    host.setFilterLabel(former.label);
    host.setFilterMenuTicked(former.on);
    const ViewsSuspended suspended(items);
    items.close();
    items.open();
}

}  // namespace

SupplierFilter::SupplierFilter(TDM& dm, SupplierFilterHost& host, ProgressDisplay& progress)
    : dm_(dm), host_(host), progress_(progress) {}

void SupplierFilter::FilterBoxChanged() {
    if (running_) {
        return;
    }
    if (host_.filterBoxTicked()) {
        AFilterOnPost();
    } else {
        AClearFilter();
    }
}

void SupplierFilter::AFilterOnPost() {
    runGuarded([this] { filterOn(); });
}

void SupplierFilter::AClearFilter() {
    runGuarded([this] { clearFilter(); });
}

void SupplierFilter::filterOn() {
    if (running_) {
        return;
    }
    const FlagRaised running(running_);
    db::Dataset& suppliers = dm_.tPost;
    if (!suppliers.isOpen()) {
        suppliers.open();
    }
    host_.showSupplierList();
    int code = 0;
    QString name;
    if (!suppliers.isEmpty()) {
        code = int(suppliers.value(kKpost).toLongLong());
        name = suppliers.value(kNpost).toString();
    }
    apply(true, code, name);
}

void SupplierFilter::clearFilter() {
    if (running_) {
        return;
    }
    const FlagRaised running(running_);
    apply(false, 0, QString());
}

void SupplierFilter::apply(bool on, int code, const QString& label) {
    // Unless the command completes, the former state comes back on the way out.
    const FormerState former = formerState(host_);
    UndoOnExit restore([&] { putBack(former, host_, dm_.tM); });
    {
        ProgressShown progress(progress_, kWaitText, false);
        host_.setSupplierFilter(on, code);
        {
            // Reopening evaluates the item filter again; the data module recounts and shows
            // the marked items and the total, and the grid starts at its first item.
            ViewsSuspended suspended(dm_.tM);
            dm_.tM.close();
            dm_.tM.open();
        }
        host_.setFilterLabel(label);
        host_.setFilterMenuTicked(host_.filterBoxTicked());
    }
    restore.dismiss();
}

void SupplierFilter::SortByTitle(const QString& field) {
    runGuarded([this, &field] { sortBy(field); });
}

void SupplierFilter::sortBy(const QString& field) {
    db::Dataset& suppliers = dm_.tPost;
    suppliers.setIndexFieldNames(field);
    if (!suppliers.isOpen()) {
        return;
    }
    // The new order takes effect on opening; the current supplier is found again in it.
    const qint64 current = suppliers.isEmpty() ? -1 : suppliers.currentRowId();
    ViewsSuspended suspended(suppliers);
    suppliers.close();
    suppliers.open();
    const int row = current < 0 ? -1 : suppliers.rowOfId(current);
    if (row >= 0) {
        suppliers.setRecNo(row + 1);
    }
}

bool SupplierFilter::showsSortMarker(const QString& field) const {
    return field == dm_.tPost.indexFieldNames();
}

}  // namespace browse
