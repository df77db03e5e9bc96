/*
 * Connects the inventory window's commands to its table, builder, export and page preview.
 * bindDataModule must come before bindPreview, which hands on the export created there; the print
 * command stays disabled until both the data and a preview are present.
 */
#include "reports/TFormReport2v.h"

#include "catalogue/TDM.h"
#include "reports/Layouts.h"
#include "reports/PagePrint.h"
#include "reports/TFormReport2p.h"

const QString TFormReport2v::kCaption = QStringLiteral("Опись лома и отходов драгоценных металлов");

const QString TFormReport2v::kPrintHint =
    QStringLiteral("Предварительный просмотр и печать отчета");

TFormReport2v::TFormReport2v(QWidget* parent) : ReportWindow("TFormReport2v", kCaption, parent) {
    APrint = addCommand("APrint", QStringLiteral("Печатать"), kPrintHint, 45);
    APrint->setEnabled(false);  // until the preview is bound
}

TFormReport2v::~TFormReport2v() = default;

// Call once: a second call would replace the builder and export and connect ABuild again, so that
// one click built twice.
void TFormReport2v::bindDataModule(TDM& dm, reports::ReportHost& main, ProgressDisplay& progress) {
    dm_ = &dm;
    builder_ = std::make_unique<reports::Report2Builder>(dm, main, progress);
    bindGrid(dm.tReport2, true);
    export_ = std::make_unique<reports::FormExport>(reports::inventoryExport(dm.tReport2));
    export_->bindProgress(progress, dm.StopRequested);
    addExportCommands(*export_);
    connect(ABuild, &QAction::triggered, this, [this] {
        builder_->build();
        showBuildState();
    });
}

void TFormReport2v::bindPreview(TFormReport2p& preview) {
    APrint->setEnabled(true);
    preview.bindExport(*export_);
    // The preview is captured by reference, so it must live as long as this action can be
    // triggered.
    connect(APrint, &QAction::triggered, this, [this, &preview] {
        reports::previewPageReport(dm_->tReport2, reports::inventoryLayout(), preview);
    });
}
