/*
 * Runs the dot-matrix printout as one command: parameters window, table, pages, preview. The
 * report is prepared from the open table before CharPreviewWindow exists, then moved into it;
 * printing itself starts from that window. The function returns once the preview is closed.
 */
#include "reports/DotMatrixPrint.h"

#include "print/CharPreparer.h"
#include "print/PrintFailure.h"
#include "print/ReportData.h"
#include "reports/BuildState.h"
#include "reports/CharLayouts.h"
#include "reports/CharPreviewWindow.h"
#include "reports/TFormParams.h"
#include "reports/TFormReport1.h"
#include "seams/Guards.h"

namespace reports {

namespace {

const QString kPreviewCaption =
    QStringLiteral("Перечень изделий, содержащих драгоценные металлы (матричный принтер)");

}  // namespace

const QString kDotMatrixCaption = QStringLiteral("Печатать (матр)");
const QString kDotMatrixHint =
    QStringLiteral("Предварительный просмотр и печать отчета для матричного принтера");

void printListForDotMatrix(db::Dataset& table, TFormParams& params, QWidget* parent,
                           const PrintProgress& progress) {
    // Stands outside the command, so the views are resumed after runPrintCommand() has returned,
    // its failure box included.
    ViewsSuspended suspended(table);
    print::runPrintCommand([&] {
        params.ask();
        // Opening comes before the build state and the rows are read.
        if (!table.isOpen()) {
            table.open();
        }
        const print::DatasetReportData data(table);
        print::CharReport report = print::prepareCharReport(
            BuildState::isFinished(table) ? listCharLayout()
                                          : listCharLayoutWithNotice(BuildState::kPageLine),
            data);
        CharPreviewWindow preview(kPreviewCaption, TFormReport1::kFormName, parent);
        preview.setProgress(progress);
        preview.showPreview(std::move(report));
    });
}

}  // namespace reports
