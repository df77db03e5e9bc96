#pragma once

// The measured sections of the benchmark, one group of user-facing steps per file. Each
// measures its steps against the bare SQLite work they cannot avoid and prints its rows; a step
// that fails or counts wrong throws db::AppError.

#include <QString>

#include "BenchCatalogue.h"

namespace bench {

// OpeningBench.cpp
// a) The opening sequence of the data module.
void benchOpening(const Catalogue& catalogue, int runs);
// b) Reopening the item table after the selected groups changed; the two sets it switches
// between serve the later sections.
GroupSets benchReopen(const Catalogue& catalogue, int runs);
// c) The program itself, started by its driver: peak memory with the catalogue open, report 1
// over `marked` marked items with its preview of all pages, and the PDF export of it.
void benchProgram(const Catalogue& catalogue, const GroupSets& sets, int marked);

// BrowseBench.cpp
// d) and e) The bulk mark commands and their stop; with `small`, the time per item against
// that of a catalogue of 100,000 items.
void benchMarks(const Catalogue& catalogue, int runs, const Catalogue* small);
// f) A search without a match over every item, and its stop.
void benchSearch(const Catalogue& catalogue, int runs);
// g) The supplier filter on and off.
void benchSupplierFilter(const Catalogue& catalogue, int runs);

// GroupsBench.cpp
// h) Closing the group window after a change of one group's mark.
void benchGroupClose(const Catalogue& catalogue, int runs, const GroupSets& sets);

// ReportBench.cpp
// i) and j) The two report builds over `marked` marked items of the selected groups.
void benchReports(const Catalogue& catalogue, int runs, const GroupSets& sets, int marked);
// The process whose memory i) and j) measure: one build of report `which` on ROOT.
int reportProbe(const QString& which, const QString& root);

// LayoutBench.cpp
// p) Preparing the inventory layout over `rows` generated rows, and over the same rows read
// through the report's dataset.
void benchPreparation(int rows, int runs);
// q) PDF export of `pages` prepared pages.
void benchPdf(int pages, int runs);
// The process whose memory p) measures.
int layoutProbe(int rows);

// ImportBench.cpp
// k) l) Importing a folder of as many other items into the catalogue: k) every item of it new,
// l) one in ten new.
void benchImport(const Catalogue& catalogue, int items, const QString& folder, int runs,
                 bool allNew, bool mostlyKnown);

// MaintainBench.cpp
// m) The item form opened and saved (a mass, a rename) with the views following, and a group
// removed after moving its 10,000 items to another group.
void benchMaintenance(const Catalogue& catalogue, int runs);

// ExchangeBench.cpp
// x) The catalogue export of the six tables to CSV files and to an XLSX book; y) the import of
// those files with "Заменить каталог" into an empty catalogue. The files of y) are those of x).
void benchExchange(const Catalogue& catalogue, int runs, bool exporting, bool importing);
// The process whose time and memory x) and y) measure: KIND "export" writes the catalogue of
// the data folder PATH into TARGET, "import" reads the files at PATH into the catalogue of the
// folder TARGET; FORMAT is "csv" or "xlsx".
int exchangeProbe(const QString& kind, const QString& format, const QString& path,
                  const QString& target);

}  // namespace bench
