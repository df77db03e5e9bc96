/*
 * Keeps one set of limits for the whole process: chooseTargets replaces it entirely, and targets()
 * returns a reference to it. Before the first choice it holds only the limits shared by all sizes.
 */
#include "Targets.h"

namespace bench {

namespace {

Targets& chosen() {
    static Targets all;
    return all;
}

}  // namespace

void chooseTargets(int items) {
    Targets t;
    if (items <= 1000000) {
        t.openingWarmMs = Target::atMost(600);
        t.openingColdMs = Target::atMost(1500);
        t.report1FirstMs = Target::firstRunAtMost(1500);
        t.report1FirstRatio = Target::firstRunAtMost(2);
        t.openPeakMb = Target::atMost(120);
    } else if (items <= 3000000) {
        t.openingWarmMs = Target::atMost(1000);
        t.openingColdMs = Target::atMost(3000);
        // The first-run ratio stays unset in this column, so it is shown but cannot be missed.
        t.report1FirstMs = Target::firstRunAtMost(2000);
        t.openPeakMb = Target::atMost(200);
    }
    chosen() = t;
}

const Targets& targets() {
    return chosen();
}

}  // namespace bench
