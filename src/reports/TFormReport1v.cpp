/*
 * Connects the list window's commands to its table, builder, export and print routines. The
 * constructor only creates the actions; bindDataModule supplies the data and creates the builder
 * and export, and bindPreview then shares that export with the preview and enables the page print.
 * Keep this order, because bindPreview dereferences export_.
 */
#include "reports/TFormReport1v.h"

#include "catalogue/TDM.h"
#include "reports/DotMatrixPrint.h"
#include "reports/Layouts.h"
#include "reports/PagePrint.h"
#include "reports/TFormParams.h"
#include "reports/TFormReport1.h"

const QString TFormReport1v::kCaption =
    QStringLiteral("Перечень изделий, содержащих драгоценные металлы");

const QString TFormReport1v::kPagePrintHint =
    QStringLiteral("Предварительный просмотр и печать отчета для лазерного или струйного принтера");

TFormReport1v::TFormReport1v(QWidget* parent) : ReportWindow("TFormReport1v", kCaption, parent) {
    BtnPrint = addCommand("BtnPrint", QStringLiteral("Печатать (стр/лаз)"), kPagePrintHint, 45);
    BtnPrint->setEnabled(false);  // until the preview is bound
    APrintMatrix =
        addCommand("APrintMatrix", reports::kDotMatrixCaption, reports::kDotMatrixHint, 45);
}

TFormReport1v::~TFormReport1v() = default;

void TFormReport1v::bindDataModule(TDM& dm, reports::ReportHost& main, TFormParams& params,
                                   ProgressDisplay& progress) {
    dm_ = &dm;
    main_ = &main;
    params_ = &params;
    // The window passes itself as the build's host, so host calls come back here and go on to
    // main_ and params_, which are set first.
    builder_ = std::make_unique<reports::Report1Builder>(dm, *this, progress);
    bindGrid(dm.tReport1, false);
    export_ = std::make_unique<reports::FormExport>(reports::listExport(dm.tReport1));
    export_->bindProgress(progress, dm.StopRequested);
    addExportCommands(*export_);
    connect(ABuild, &QAction::triggered, this, [this] {
        builder_->build();
        showBuildState();
    });
    connect(APrintMatrix, &QAction::triggered, this, [this, &dm, &progress] {
        // The flag is read through a lambda each time it is asked for, so a stop requested during
        // printing is seen.
        reports::printListForDotMatrix(dm.tReport1, *params_, this,
                                       {&progress, [&dm] { return dm.StopRequested; }});
    });
}

void TFormReport1v::bindPreview(TFormReport1& preview) {
    BtnPrint->setEnabled(true);
    preview.bindExport(*export_);
    connect(BtnPrint, &QAction::triggered, this, [this, &preview] {
        reports::previewPageReport(dm_->tReport1, reports::listLayout(), preview);
    });
}

// Needs bindDataModule to have run, since params_ is null before it.
reports::Report1Options TFormReport1v::askReport1Options() {
    return params_->ask();
}
