#pragma once

#include <memory>

#include "reports/FormExport.h"
#include "reports/Report2Builder.h"
#include "reports/ReportWindow.h"

class ProgressDisplay;
class TDM;
class TFormReport2p;

// The inventory of scrap and waste of precious metals: the grid over Report2.DAT and its build.
class TFormReport2v : public ReportWindow {
    Q_OBJECT
public:
    static const QString kCaption;
    static const QString kPrintHint;  // the tool tip of "Печатать"

    explicit TFormReport2v(QWidget* parent = nullptr);
    ~TFormReport2v() override;

    void bindDataModule(TDM& dm, reports::ReportHost& main, ProgressDisplay& progress);
    // "Печатать" shows the inventory form of the work table in `preview`.
    void bindPreview(TFormReport2p& preview);
    reports::Report2Builder& builder() { return *builder_; }
    reports::FormExport& formExport() { return *export_; }

private:
    TDM* dm_ = nullptr;
    std::unique_ptr<reports::Report2Builder> builder_;
    std::unique_ptr<reports::FormExport> export_;

    QAction* APrint = nullptr;
};
