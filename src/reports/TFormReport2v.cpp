#include "reports/TFormReport2v.h"

#include "catalogue/TDM.h"

const QString TFormReport2v::kCaption = QStringLiteral("Опись лома и отходов драгоценных металлов");

TFormReport2v::TFormReport2v(QWidget* parent) : ReportWindow("TFormReport2v", kCaption, parent) {}

TFormReport2v::~TFormReport2v() = default;

void TFormReport2v::bindDataModule(TDM& dm, reports::ReportHost& main, ProgressDisplay& progress) {
    builder_ = std::make_unique<reports::Report2Builder>(dm, main, progress);
    bindGrid(dm.tReport2, true);
    connect(ABuild, &QAction::triggered, this, [this] { builder_->build(); });
}
