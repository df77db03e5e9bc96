#pragma once

#include "print/CharLayout.h"

namespace reports {

// The character-cell layout of the list of items (Report1.DAT) for dot-matrix printers:
// 120 columns by 63 lines, two lines per row.
const print::CharLayout& listCharLayout();

}  // namespace reports
