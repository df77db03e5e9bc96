/*
 * Shows a page report over its table, opening the table first if needed, and returns when the
 * preview does.
 */
#include "reports/PagePrint.h"

#include "print/PrintFailure.h"
#include "print/ReportData.h"
#include "reports/BuildState.h"
#include "reports/PreviewWindow.h"
#include "seams/Guards.h"

namespace reports {

void previewPageReport(db::Dataset& table, const print::Template& layout, PreviewWindow& preview) {
    const ViewsSuspended suspended(table);
    print::runPrintCommand([&] {
        if (!table.isOpen()) {
            table.open();
        }
        const print::DatasetReportData rows(table);
        if (BuildState::isFinished(table)) {
            preview.showPreview(layout, rows);
            return;
        }
        // `layout` may be a shared static object, so the notice goes into a copy, which lives
        // until showPreview() returns.
        print::Template unfinished = layout;
        unfinished.pageNotice = BuildState::kPageLine;
        preview.showPreview(unfinished, rows);
    });
}

}  // namespace reports
