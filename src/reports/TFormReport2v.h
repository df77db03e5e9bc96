#pragma once

#include <memory>

#include "reports/Report2Builder.h"
#include "reports/ReportWindow.h"

class ProgressDisplay;
class TDM;

// The inventory of scrap and waste of precious metals: the grid over Report2.DAT and its build.
class TFormReport2v : public ReportWindow {
    Q_OBJECT
public:
    static const QString kCaption;

    explicit TFormReport2v(QWidget* parent = nullptr);
    ~TFormReport2v() override;

    void bindDataModule(TDM& dm, reports::ReportHost& main, ProgressDisplay& progress);
    reports::Report2Builder& builder() { return *builder_; }

private:
    std::unique_ptr<reports::Report2Builder> builder_;
};
