#pragma once

#include <QDialog>
#include <QLabel>

#include "dbui/DatasetGrid.h"

class TDM;

// The group selection window: for now its grid and status bar, which the data module writes.
class TFormGroups : public QDialog {
    Q_OBJECT
public:
    explicit TFormGroups(QWidget* parent = nullptr);

    void bindDataModule(TDM& dm);
    void ShowSelectedGroupCount();

    QString SelectedGroupKeys;
    int SelectedGroupCount = 0;
    bool GroupsChanged = false;

    QLabel* panelPosition = nullptr;
    QLabel* panelSelected = nullptr;
    QLabel* panelStatus = nullptr;
    dbui::DatasetGrid* grid = nullptr;
};
