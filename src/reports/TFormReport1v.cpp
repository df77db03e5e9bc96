#include "reports/TFormReport1v.h"

#include "catalogue/TDM.h"
#include "reports/TFormParams.h"

const QString TFormReport1v::kCaption =
    QStringLiteral("Перечень изделий, содержащих драгоценные металлы");

TFormReport1v::TFormReport1v(QWidget* parent) : ReportWindow("TFormReport1v", kCaption, parent) {}

TFormReport1v::~TFormReport1v() = default;

void TFormReport1v::bindDataModule(TDM& dm, reports::ReportHost& main, TFormParams& params,
                                   ProgressDisplay& progress) {
    main_ = &main;
    params_ = &params;
    builder_ = std::make_unique<reports::Report1Builder>(dm, *this, progress);
    bindGrid(dm.tReport1, false);
    connect(ABuild, &QAction::triggered, this, [this] { builder_->build(); });
}

reports::Report1Options TFormReport1v::askReport1Options() {
    return params_->ask();
}
