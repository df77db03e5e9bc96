#pragma once

#include <memory>

#include "reports/FormExport.h"
#include "reports/Report1Builder.h"
#include "reports/ReportWindow.h"

class ProgressDisplay;
class TDM;
class TFormParams;
class TFormReport1;

// The list of items containing precious metals: the grid over Report1.DAT and its build.
class TFormReport1v : public ReportWindow, public reports::Report1Host {
    Q_OBJECT
public:
    static const QString kCaption;
    static const QString kPagePrintHint;  // the tool tip of "Печатать (стр/лаз)"

    explicit TFormReport1v(QWidget* parent = nullptr);
    ~TFormReport1v() override;

    // `main` is the main window's side of a build; `params` the report parameters window.
    void bindDataModule(TDM& dm, reports::ReportHost& main, TFormParams& params,
                        ProgressDisplay& progress);
    // "Печатать (стр/лаз)" shows the list of the work table in `preview`.
    void bindPreview(TFormReport1& preview);
    reports::Report1Builder& builder() { return *builder_; }
    reports::FormExport& formExport() { return *export_; }

    // reports::Report1Host
    void setMainWindowEnabled(bool enabled) override { main_->setMainWindowEnabled(enabled); }
    void setItemGridAttached(bool attached) override { main_->setItemGridAttached(attached); }
    reports::Report1Options askReport1Options() override;

private:
    TDM* dm_ = nullptr;
    reports::ReportHost* main_ = nullptr;
    TFormParams* params_ = nullptr;
    std::unique_ptr<reports::Report1Builder> builder_;
    std::unique_ptr<reports::FormExport> export_;

    // "Печатать (стр/лаз)": an action, not a button; the name is the form's name for it.
    QAction* BtnPrint = nullptr;
    QAction* APrintMatrix = nullptr;  // "Печатать (матр)"
};
