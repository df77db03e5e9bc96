#pragma once

#include "print/Template.h"

namespace db {
class Dataset;
}
class PreviewWindow;

namespace reports {

// Prepares `layout` over every row of `table` and shows it in `preview` until the user closes
// it. The table's views are suspended meanwhile; a failure shows the print failure box first.
// A report whose build did not finish says so on every page.
void previewPageReport(db::Dataset& table, const print::Template& layout, PreviewWindow& preview);

}  // namespace reports
