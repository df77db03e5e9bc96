#include "app/TFormGroups.h"

#include <QStatusBar>
#include <QVBoxLayout>

#include "catalogue/TDM.h"

namespace {

QLabel* addPanel(QStatusBar* bar, const QString& name, int width) {
    auto* panel = new QLabel(bar);
    panel->setObjectName(name);
    panel->setAccessibleName(name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    if (width > 0) {
        panel->setFixedWidth(width);
        bar->addWidget(panel);
    } else {
        bar->addWidget(panel, 1);
    }
    return panel;
}

}  // namespace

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
    panelPosition = addPanel(bar, QStringLiteral("panelPosition"), 140);
    panelSelected = addPanel(bar, QStringLiteral("panelSelected"), 140);
    panelStatus = addPanel(bar, QStringLiteral("panelStatus"), 0);
    panelStatus->setText(QStringLiteral("Пометьте группы для работы"));
    layout->addWidget(bar);
}

void TFormGroups::bindDataModule(TDM& dm) {
    auto* model = new dbui::DatasetModel(dm.dsGr.dataset(), this);
    model->setCheckBoxColumn(QStringLiteral("SEL"));
    grid->setDatasetModel(model);
}

void TFormGroups::ShowSelectedGroupCount() {
    panelSelected->setText(QStringLiteral("Помечено записей: ") +
                           QString::number(SelectedGroupCount));
}
