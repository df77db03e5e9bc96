#pragma once

#include "print/CharLayout.h"

namespace reports {

// The character-cell layout of the list of items (Report1.DAT) for dot-matrix printers:
// 120 columns by 63 lines, two lines per row.
const print::CharLayout& listCharLayout();
// The same layout with `notice` in bold on every page, in its header line between the date and
// the sheet number: for a report that was built only in part.
print::CharLayout listCharLayoutWithNotice(const QString& notice);

}  // namespace reports
