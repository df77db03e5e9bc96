#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>

#include "dbui/DatasetGrid.h"
#include "dbui/DatasetModel.h"

class TDM;
class QAction;

// The main window: the filtered item grid, the menu and the status bar.
class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);

    // Binds the grids to the data module's sources once it exists (it is created later).
    void bindDataModule(TDM& dm);

    void ShowMarkedCount();
    void RefreshItemCursor();
    // Sets the search field chooser to its first entry.
    void SelectFirstSearchField();

    bool FirstActivation = true;
    int MarkedCount = 0;
    bool SupplierFilterOn = false;
    int FilterSupplierCode = 0;
    bool SearchFromStart = false;

    QLabel* paneRecordCount = nullptr;
    QLabel* paneMarked = nullptr;
    QLabel* paneSearch = nullptr;
    QComboBox* cbFindField = nullptr;
    QLineEdit* edFindText = nullptr;
    dbui::DatasetGrid* gridMain = nullptr;
    QAction* AClose = nullptr;

    // Runs before every close: true when the program may end.
    std::function<bool()> onCloseQuery;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* createSearchPanel();
    void createMenu();
    void createStatusBar();
    void onFirstActivation();

    TDM* dm_ = nullptr;
};
