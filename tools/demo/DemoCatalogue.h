#pragma once

#include <QString>
#include <QtGlobal>

namespace demo {

// Size and shape of a generated catalogue. A zero count of groups or suppliers means a count
// chosen from the number of items (200 groups and 2,000 suppliers for a million items).
struct DemoOptions {
    int items = 20000;
    quint32 seed = 1;
    int groups = 0;
    int suppliers = 0;
    double selectedItemShare = 0.1;  // share of the items that lie in selected groups
    // Items written in key order, as right after an optimise; otherwise in a random order, as in
    // a catalogue that has lived through imports and edits. The rows are the same either way.
    bool ordered = false;
};

// Group and supplier counts used for `options`, with the zeros resolved.
int demoGroupCount(const DemoOptions& options);
int demoSupplierCount(const DemoOptions& options);

// Fills a folder made by createDataFolder with a realistic catalogue: groups, suppliers, units,
// sources, items with Russian names and per-unit masses of precious metals, and kits with their
// components. A folder whose tables hold any row is refused and left unchanged. The same options
// give the same rows; another seed gives another catalogue that shares part of its groups,
// suppliers and item names with the first, like a second site.
void fillDemoCatalogue(const QString& dataFolder, const DemoOptions& options);

}  // namespace demo
