#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <memory>

#include "browse/RecordSearch.h"
#include "dbui/DatasetGrid.h"

class TDM;
class ProgressDisplay;
namespace browse {
class SupplierFilter;
}
namespace dbui {
class Navigator;
}

// The supplier list: a tool bar with the navigator over the supplier table and the button
// "Вернуться", the search strip, the read-only supplier grid whose titles order the table, and
// a status bar of three panes. "Вернуться" and the close box close it with the supplier then
// current; Escape cancels it.
class TFormEditPost : public QDialog, public browse::SearchHost {
    Q_OBJECT
public:
    static const QString kCaption;  // "Поставщики"

    explicit TFormEditPost(QWidget* parent = nullptr);
    ~TFormEditPost() override;

    // Binds the navigator, the search and the grid to the supplier table and the titles to
    // `filter`.
    void bindDataModule(TDM& dm, browse::SupplierFilter& filter, ProgressDisplay& progress);
    // Browse mode: grid read-only with whole-row selection and no cell editing, only the six
    // movement buttons of the navigator.
    void setBrowseMode();

    // browse::SearchHost
    QString searchText() const override { return edFindText->text(); }
    int searchEntry() const override { return cbFindField->currentIndex(); }
    void setSearchStatus(const QString& text) override { paneSearch->setText(text); }
    void setFindCaption(const QString& caption) override { btnFindDo->setText(caption); }

    // Whether the next search starts at the first supplier rather than after the current one.
    bool SearchFromStart() const { return searchFromStart_; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createToolBar();
    void createSearchStrip();
    // Puts the sort marker into the title of the column by which the supplier table is ordered.
    void showSortMarker();

    browse::SupplierFilter* filter_ = nullptr;
    std::unique_ptr<browse::RecordSearch> search_;

    bool searchFromStart_ = true;

    QWidget* toolBar = nullptr;
    QWidget* searchStrip = nullptr;
    QComboBox* cbFindField = nullptr;
    QLineEdit* edFindText = nullptr;
    QPushButton* btnFindDo = nullptr;
    dbui::Navigator* navigator = nullptr;
    QToolButton* btnReturn = nullptr;
    dbui::DatasetGrid* grid = nullptr;
    QLabel* paneLeft = nullptr;
    QLabel* paneMiddle = nullptr;
    QLabel* paneSearch = nullptr;
};
