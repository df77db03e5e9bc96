#pragma once

// The targets of the benchmark, by catalogue size: the 1,000,000-item column serves every
// catalogue up to that size, the 3,000,000-item column the larger ones up to that; beyond it,
// the targets that depend on the size are not set.

#include "Timing.h"

namespace bench {

struct Targets {
    Target openingWarmMs;
    Target openingColdMs;
    Target report1FirstMs;     // first build of report 1 over 100,000 marked items
    Target report1FirstRatio;  // the same against its bare figure
    Target openPeakMb;         // peak resident size of the program with the catalogue open
    // The same at every size.
    Target marksRatio = Target::atMost(1.2);
    Target marksGrowth = Target::atMost(1.5);      // time per marked item against 100,000 items
    Target undoRecordRatio = Target::atMost(1.3);  // a bulk command with its undo record
    Target undoRatio = Target::atMost(1.0);  // the undo of "Отметить все" against it
    Target stopMs = Target::atMost(200);
    Target report1MemoryMb = Target::atMost(60);  // above idle
    Target previewPeakMb = Target::atMost(180);
    Target pdfMs = Target::atMost(4000);
    Target importRatio = Target::atMost(1.3);
    // The catalogue export of the six tables and the import of its files into an empty catalogue.
    Target exportCsvRatio = Target::atMost(1.5);      // against the bare read and formatting
    Target exportXlsxRatio = Target::atMost(2);       // against the bare loop over the library
    Target exportXlsxMemoryMb = Target::atMost(100);  // above idle
    Target sheetImportCsvRatio = Target::atMost(2);   // against the bare insert of the rows
    Target sheetImportXlsxRatio = Target::atMost(3);  // the same
    Target sheetImportPeakMb = Target::atMost(300);   // peak resident size of the import
};

// Chooses the column for a catalogue of `items`.
void chooseTargets(int items);
const Targets& targets();

}  // namespace bench
