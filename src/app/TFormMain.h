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
class TFormSplash;
class SizingPanel;
class ProgressDisplay;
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
    // Binds "О программе" to the About window.
    void bindAboutWindow(TFormSplash& about);

    // browse::MarkHost
    int markedCount() const override { return MarkedCount; }
    void setMarkedCount(int count) override { MarkedCount = count; }
    void showMarkedCount() override { ShowMarkedCount(); }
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
    bool supplierFilterOn() const override { return SupplierFilterOn; }
    int filterSupplierCode() const override { return FilterSupplierCode; }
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

    // None: the panels are shown and hidden through "Файл → Панели" alone.
    QMenu* createPopupMenu() override { return nullptr; }

    void ShowMarkedCount();
    void RefreshItemCursor();
    // Sets the search field chooser to its first entry.
    void SelectFirstSearchField();

    bool FirstActivation = true;
    int MarkedCount = 0;
    bool SupplierFilterOn = false;
    int FilterSupplierCode = 0;
    bool SearchFromStart = false;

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

    // Panel entries of the menu.
    QAction* panelToolBar = nullptr;
    QAction* panelSearch = nullptr;
    QAction* panelNavigator = nullptr;
    // "Фильтр по поставщику" at the end of "Действия": inverts chbFilter, ticked as it is.
    QAction* menuFilter = nullptr;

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
    QLabel* edFilter = nullptr;

    QLabel* paneRecordCount = nullptr;
    QLabel* paneMarked = nullptr;
    QLabel* paneSearch = nullptr;
    QLabel* paneMemory = nullptr;
    QLabel* paneClock = nullptr;

    // "Помощь" (F1, application-wide) and "О программе" in the menu "?".
    QAction* menuHelp = nullptr;
    QAction* menuAbout = nullptr;
    // The help topic that "Помощь" opens.
    static const QString kHelpTopic;

    // Runs before every close: true when the program may end.
    std::function<bool()> onCloseQuery;
    // Opens a topic of the application's help file.
    std::function<void(const QString& topic)> onHelp;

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

    TDM* dm_ = nullptr;
    std::unique_ptr<browse::MarkCommands> marks_;
    std::unique_ptr<browse::SupplierFilter> supplierFilter_;
    TFormEditPost* supplierList_ = nullptr;
    TFormSplash* about_ = nullptr;
    dbui::DatasetModel* itemModel_ = nullptr;
    std::unique_ptr<browse::RecordSearch> search_;
    QWidget* work_ = nullptr;
};
