/*
 * Keeps each report's page layout in a function-local static, read at its first request; a read
 * that throws is tried again at the next.
 */
#include "reports/Layouts.h"

#include "print/TemplateReader.h"

namespace reports {

const print::Template& inventoryLayout() {
    static const print::Template layout =
        print::readTemplateFile(QStringLiteral(":/templates/inventory.json"));
    return layout;
}

const print::Template& listLayout() {
    static const print::Template layout =
        print::readTemplateFile(QStringLiteral(":/templates/list.json"));
    return layout;
}

}  // namespace reports
