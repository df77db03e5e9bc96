#pragma once

#include <QString>
#include <QStringList>

#include "exchange/SheetFiles.h"

class ProgressDisplay;

namespace db {
class Connection;
class Dataset;
}  // namespace db

namespace exchange {

// Where the progress of an export shows and the flag its stop button raises; both may be null.
struct ExportProgress {
    ProgressDisplay* display = nullptr;
    bool* stopRequested = nullptr;
};

// The six catalogue tables in the import's format: an XLSX workbook of one sheet per table, or
// six CSV files in `folder` (groups.csv, main.csv, mainsub.csv, post.csv, edizm.csv,
// sources.csv), all written or none. Returns false when stopped.
bool exportCatalogue(db::Connection& connection, const QString& target, SheetFormat format,
                     ExportProgress progress);
// The names of the CSV files that exportCatalogue writes into a folder.
QStringList catalogueCsvNames();

// The item view as it stands, one sheet (file). Returns false when stopped.
bool exportItemView(db::Dataset& items, const QString& path, SheetFormat format,
                    ExportProgress progress);

}  // namespace exchange
