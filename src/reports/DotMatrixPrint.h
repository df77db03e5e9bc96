#pragma once

#include <QString>

#include "reports/CharPreviewWindow.h"

class QWidget;
class TFormParams;

namespace db {
class Dataset;
}

namespace reports {

extern const QString kDotMatrixCaption;  // "Печатать (матр)", the command
extern const QString kDotMatrixHint;     // its tool tip

// Prints the list of items of `table` (Report1.DAT) for a dot-matrix printer: the parameters
// window first (its boxes do not change this printout), then the pages in the character
// layout over the table, opened when closed, shown in their preview until the user closes it. The
// table's bound views stay suspended all the while; a failure shows the print failure box, then
// they are resumed. The waits for the print system show in `progress`. A report whose build did
// not finish says so on every page.
void printListForDotMatrix(db::Dataset& table, TFormParams& params, QWidget* parent,
                           const PrintProgress& progress = {});

}  // namespace reports
