/*
 * Builds the dialog in which the user ticks groups: a dataset grid above a status bar of three
 * panes. The constructor leaves the grid empty until bindDataModule gives it a model.
 * ShowSelectedGroupCount only displays SelectedGroupCount, so the count has to be stored before
 * the call.
 */
#include "app/TFormGroups.h"

#include <QStatusBar>
#include <QVBoxLayout>

#include "app/StatusPane.h"
#include "catalogue/TDM.h"

TFormGroups::TFormGroups(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFormGroups"));
    setWindowTitle(QStringLiteral("Выбор групп объектов учета"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(632, 423);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid = new dbui::DatasetGrid(this);
    grid->setAccessibleName(QStringLiteral("Группы"));
    layout->addWidget(grid, 1);
    auto* bar = new QStatusBar(this);
    bar->setSizeGripEnabled(false);
    panelPosition = addStatusPane(bar, QStringLiteral("panelPosition"), 140);
    panelSelected = addStatusPane(bar, QStringLiteral("panelSelected"), 140);
    panelStatus = addStatusPane(bar, QStringLiteral("panelStatus"), 0);
    panelStatus->setText(QStringLiteral("Пометьте группы для работы"));
    layout->addWidget(bar);
}

void TFormGroups::bindDataModule(TDM& dm) {
    // The dialog is the model's parent and destroys it. SEL is the column shown as check boxes,
    // which is where a group gets ticked.
    auto* model = new dbui::DatasetModel(dm.dsGr.dataset(), this);
    model->setCheckBoxColumn(QStringLiteral("SEL"));
    grid->setDatasetModel(model);
}

void TFormGroups::ShowSelectedGroupCount() {
    panelSelected->setText(QStringLiteral("Помечено записей: ") +
                           QString::number(SelectedGroupCount));
}
