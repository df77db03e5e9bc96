#pragma once

#include "print/Template.h"

namespace reports {

// The page layouts of the two reports, read once from the program's resources.
const print::Template& inventoryLayout();  // the inventory of scrap and waste (Report2.DAT)
const print::Template& listLayout();       // the list of items (Report1.DAT)

}  // namespace reports
