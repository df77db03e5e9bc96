#pragma once

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <memory>

#include "browse/RecordSearch.h"
#include "dbui/DatasetGrid.h"
#include "groups/GroupHost.h"

class TDM;
class ProgressDisplay;
namespace dbui {
class Navigator;
}
namespace groups {
class GroupCommands;
}

// The group selection window: the tool bar of its commands, the navigator strip, the group grid
// with its check-box column and title sorting, and the status bar of three panels.
class TFormGroups : public QDialog, public groups::GroupHost, public browse::SearchHost {
    Q_OBJECT
public:
    static const QString kCaption;     // "Выбор групп объектов учета"
    static const QString kHelpStatus;  // "Пометьте группы для работы"

    explicit TFormGroups(QWidget* parent = nullptr);
    ~TFormGroups() override;

    // Binds the grid, the navigator and the commands to the data module once it exists.
    void bindDataModule(TDM& dm, ProgressDisplay& progress);
    // The main window's AViewGroups: opens the group table, shows this window modally, closes
    // the table again.
    void ViewGroups();

    // The keys of the selected groups, as the data module built them: "0007,0012".
    const QString& SelectedGroupKeys() const { return selectedGroupKeys_; }
    void setSelectedGroupKeys(const QString& keys) { selectedGroupKeys_ = keys; }
    // Writes the position in the group table into panelPosition.
    void setPositionText(const QString& text) { panelPosition->setText(text); }

    // groups::GroupHost
    int SelectedGroupCount() const override { return selectedGroupCount_; }
    void setSelectedGroupCount(int count) override { selectedGroupCount_ = count; }
    void ShowSelectedGroupCount() override;
    bool GroupsChanged() const override { return groupsChanged_; }
    void setGroupsChanged(bool changed) override { groupsChanged_ = changed; }

    // browse::SearchHost: the search strip, and the third status panel for the search status
    QString searchText() const override { return edFindText->text(); }
    int searchEntry() const override { return cbFindField->currentIndex(); }
    void setSearchStatus(const QString& text) override { panelStatus->setText(text); }
    void setFindCaption(const QString& caption) override { btnFindDo->setText(caption); }
    // Whether the next search starts at the first group rather than after the current one.
    bool SearchFromStart() const { return searchFromStart_; }

public slots:
    // Every way of closing ends here; the closing steps run first.
    void done(int result) override;

private:
    QAction* command(const char* name, const QString& caption, int icon);
    void createToolBar();
    void createSearchStrip();
    void bindSearch(TDM& dm, ProgressDisplay& progress);
    // Puts the sort marker into the title of the column by which the group table is ordered.
    void showSortMarker();

    TDM* dm_ = nullptr;
    std::unique_ptr<groups::GroupCommands> commands_;
    std::unique_ptr<browse::RecordSearch> search_;
    bool closing_ = false;

    QString selectedGroupKeys_;
    int selectedGroupCount_ = 0;
    bool groupsChanged_ = false;
    bool searchFromStart_ = true;

    QAction* ACheck = nullptr;
    QAction* ACheckAll = nullptr;
    QAction* AUncheckAll = nullptr;
    QAction* AClose = nullptr;

    QToolBar* toolBar = nullptr;
    QWidget* searchStrip = nullptr;
    dbui::Navigator* navigator = nullptr;
    QComboBox* cbFindField = nullptr;
    QLineEdit* edFindText = nullptr;
    QPushButton* btnFindDo = nullptr;
    QLabel* panelPosition = nullptr;
    QLabel* panelSelected = nullptr;
    QLabel* panelStatus = nullptr;
    dbui::DatasetGrid* grid = nullptr;
};
