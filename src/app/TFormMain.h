#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <functional>
#include <memory>

#include "browse/MarkHost.h"
#include "browse/RecordSearch.h"
#include "browse/SupplierFilter.h"
#include "dbui/DatasetGrid.h"
#include "dbui/DatasetModel.h"
#include "reports/ReportBuild.h"

class TDM;
class TFormGroups;
class TFormEditPost;
class TFormReport1v;
class TFormReport2v;
class TFormImport;
class TFormSheetImport;
class TFormExportCatalogue;
class TFormSplash;
class SizingPanel;
class ProgressDisplay;
namespace maintain {
class MaintainActions;
}
namespace browse {
class MarkCommands;
}

// The main window: tool bar, search panel, the item grid with its navigator, the current item's
// masses, details and kit, the menu and the status bar.
class TFormMain : public QMainWindow,
                  public browse::MarkHost,
                  public browse::SearchHost,
                  public browse::SupplierFilterHost,
                  public reports::ReportHost {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // Binds the grids, views and commands to the data module once it exists (it comes later).
    void bindDataModule(TDM& dm, ProgressDisplay& progress);
    // Binds AViewGroups to the group selection window.
    void bindGroupWindow(TFormGroups& groups);
    // Binds AImport to the import window.
    void bindImportWindow(TFormImport& window);
    // Binds ASheetImport to the window of the import from table files.
    void bindSheetImportWindow(TFormSheetImport& window);
    // Binds AExportCatalogue to the catalogue export window.
    void bindExportWindow(TFormExportCatalogue& window);
    // Binds "О программе" to the About window.
    void bindAboutWindow(TFormSplash& about);

    // browse::MarkHost
    int MarkedCount() const override { return markedCount_; }
    void setMarkedCount(int count) override { markedCount_ = count; }
    // Writes "Отмечено: " and the count into paneMarked.
    void ShowMarkedCount() override;
    void setMainWindowEnabled(bool enabled) override { setEnabled(enabled); }

    // Binds ARep1 and ARep2 to the report windows.
    void bindReportWindows(TFormReport1v& report1, TFormReport2v& report2);
    // reports::ReportHost
    void setItemGridAttached(bool attached) override;

    // Binds the supplier-filter check box and menu entry to the supplier list.
    void bindSupplierList(TFormEditPost& list);
    // AFilterOnPost and AClearFilter; exists once the data module is bound.
    browse::SupplierFilter& supplierFilter() { return *supplierFilter_; }

    // browse::SupplierFilterHost
    bool SupplierFilterOn() const override { return supplierFilterOn_; }
    int FilterSupplierCode() const override { return filterSupplierCode_; }
    void setSupplierFilter(bool on, int code) override;
    bool filterBoxTicked() const override { return chbFilter->isChecked(); }
    void setFilterBoxTicked(bool ticked) override;
    QString filterLabel() const override { return edFilter->text(); }
    void setFilterLabel(const QString& text) override { edFilter->setText(text); }
    void setFilterMenuTicked(bool ticked) override { menuFilter->setChecked(ticked); }
    void showSupplierList() override;

    // browse::SearchHost: the search panel and paneSearch
    QString searchText() const override { return edFindText->text(); }
    int searchEntry() const override { return cbFindField->currentIndex(); }
    void setSearchStatus(const QString& text) override { paneSearch->setText(text); }
    void setFindCaption(const QString& caption) override { btnFindDo->setText(caption); }
    // Whether the next search starts at the first item rather than after the current one.
    bool SearchFromStart() const { return searchFromStart_; }
    // True until the window is first activated, which makes the item table read-only but for
    // the mark and the quantity.
    bool FirstActivation() const { return firstActivation_; }

    // None: the panels are shown and hidden through "Файл → Панели" alone.
    QMenu* createPopupMenu() override { return nullptr; }

    void RefreshItemCursor();
    // Sets the search field chooser to the entry the user chose last, the first at a first start.
    void SelectStartSearchField();

    // Shows the window at the place, size and state kept in the settings, with the panels kept
    // shown or hidden; maximised over a restored size of 640 x 561 at a first start. A place
    // off every screen comes back on the primary screen.
    void showAsKept();
    // Keeps the window's place, size and state and the bottom panel's height and collapse in
    // the settings.
    void keepPlace();
    // Writes the position in the item table into paneRecordCount.
    void setRecordCountText(const QString& text) { paneRecordCount->setText(text); }

    // Runs before every close: true when the program may end.
    void setCloseQuery(std::function<bool()> query) { onCloseQuery_ = std::move(query); }
    // Opens a topic of the application's help file.
    void setHelpHandler(std::function<void(const QString& topic)> help) {
        onHelp_ = std::move(help);
    }

    // The help topic that "Помощь" opens.
    static const QString kHelpTopic;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QAction* command(const char* name, const QString& caption, const QString& hint, int icon);
    void createCommands();
    void createToolBar();
    QWidget* createSearchPanel();
    void createMenu();
    void createHelpMenu();
    void createStatusBar();
    QWidget* createRightColumn(TDM& dm);
    QWidget* createItemArea(TDM& dm);
    QWidget* createBottomPanel(TDM& dm);
    void onFirstActivation();
    void applyKeptPanels();
    // After a reset of the settings: the panels, the bottom panel and the place of a first start.
    void takeDefaultLook();

    TDM* dm_ = nullptr;
    std::unique_ptr<browse::MarkCommands> marks_;
    maintain::MaintainActions* maintenance_ = nullptr;
    std::unique_ptr<browse::SupplierFilter> supplierFilter_;
    TFormEditPost* supplierList_ = nullptr;
    TFormSplash* about_ = nullptr;
    dbui::DatasetModel* itemModel_ = nullptr;
    std::unique_ptr<browse::RecordSearch> search_;
    QWidget* work_ = nullptr;

    bool firstActivation_ = true;
    int markedCount_ = 0;
    bool supplierFilterOn_ = false;
    int filterSupplierCode_ = 0;
    bool searchFromStart_ = false;

    // Commands.
    QAction* AViewGroups = nullptr;
    QAction* ASetOtmet = nullptr;
    QAction* ASetAllOtmet = nullptr;
    QAction* AClearAllOtmet = nullptr;
    QAction* ASetQty = nullptr;
    QAction* ANullQty = nullptr;
    QAction* AClose = nullptr;
    QAction* ARep1 = nullptr;
    QAction* ARep2 = nullptr;
    QAction* AImport = nullptr;
    QAction* ASheetImport = nullptr;
    QAction* AExportCatalogue = nullptr;

    // Panel entries of the menu.
    QAction* panelToolBar = nullptr;
    QAction* panelSearch = nullptr;
    QAction* panelNavigator = nullptr;
    // "Фильтр по поставщику" at the end of "Действия": inverts chbFilter, ticked as it is.
    QAction* menuFilter = nullptr;
    // "Сбросить настройки" in "Файл".
    QAction* menuResetSettings = nullptr;

    QToolBar* toolBar = nullptr;
    QWidget* searchPanel = nullptr;
    QComboBox* cbFindField = nullptr;
    QLineEdit* edFindText = nullptr;
    QPushButton* btnFindDo = nullptr;
    QWidget* navigatorStrip = nullptr;
    dbui::DatasetGrid* gridMain = nullptr;
    dbui::DatasetGrid* gridKit = nullptr;
    QTabWidget* bottomTabs = nullptr;
    SizingPanel* bottomPanel = nullptr;
    QCheckBox* chbFilter = nullptr;
    // A label, not an edit box: the filter's supplier. Its name is the form's name for it.
    QLabel* edFilter = nullptr;

    QLabel* paneRecordCount = nullptr;
    QLabel* paneMarked = nullptr;
    QLabel* paneSearch = nullptr;
    QLabel* paneMemory = nullptr;
    QLabel* paneClock = nullptr;

    // "Помощь" (F1, application-wide) and "О программе" in the menu "?".
    QAction* menuHelp = nullptr;
    QAction* menuAbout = nullptr;
    std::function<bool()> onCloseQuery_;
    std::function<void(const QString& topic)> onHelp_;
};
