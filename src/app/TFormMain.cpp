#include "app/TFormMain.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QStatusBar>

#include "app/Failure.h"
#include "app/StatusPane.h"
#include "catalogue/TDM.h"

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TFormMain"));
    setWindowTitle(QStringLiteral("Tarvix"));
    setMinimumSize(640, 462);
    resize(640, 561);
    auto* work = new QWidget(this);
    auto* layout = new QVBoxLayout(work);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(createSearchPanel());
    gridMain = new dbui::DatasetGrid(work);
    gridMain->setObjectName(QStringLiteral("gridMain"));
    gridMain->setAccessibleName(QStringLiteral("Изделия"));
    layout->addWidget(gridMain, 1);
    setCentralWidget(work);
    createMenu();
    createStatusBar();
}

QWidget* TFormMain::createSearchPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("searchPanel"));
    panel->setAutoFillBackground(true);
    QPalette silver = panel->palette();
    silver.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
    panel->setPalette(silver);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 2);
    auto* fieldLabel = new QLabel(QStringLiteral("Реквизит поиска"), panel);
    cbFindField = new QComboBox(panel);
    cbFindField->setObjectName(QStringLiteral("cbFindField"));
    cbFindField->addItems({QStringLiteral("Наименование"), QStringLiteral("Год"),
                           QStringLiteral("Предприятие"), QStringLiteral("Серия (для микросхем)")});
    cbFindField->setFixedWidth(169);
    fieldLabel->setBuddy(cbFindField);
    auto* textLabel = new QLabel(QStringLiteral("Строка поиска"), panel);
    edFindText = new QLineEdit(panel);
    edFindText->setObjectName(QStringLiteral("edFindText"));
    edFindText->setFixedWidth(139);
    textLabel->setBuddy(edFindText);
    row->addWidget(fieldLabel);
    row->addWidget(cbFindField);
    row->addWidget(textLabel);
    row->addWidget(edFindText);
    row->addStretch(1);
    return panel;
}

void TFormMain::createMenu() {
    AClose = new QAction(QStringLiteral("Выход"), this);
    AClose->setObjectName(QStringLiteral("AClose"));
    AClose->setToolTip(QStringLiteral("Завершение работы программы"));
    connect(AClose, &QAction::triggered, this, [this] { runGuarded([this] { close(); }); });
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    file->addAction(AClose);
}

void TFormMain::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    paneRecordCount = addStatusPane(bar, QStringLiteral("paneRecordCount"), 119);
    paneMarked = addStatusPane(bar, QStringLiteral("paneMarked"), 120);
    paneSearch = addStatusPane(bar, QStringLiteral("paneSearch"), 0);
}

void TFormMain::bindDataModule(TDM& dm) {
    dm_ = &dm;
    auto* model = new dbui::DatasetModel(dm.dsM.dataset(), this);
    model->setColumns({QStringLiteral("NIZD"), QStringLiteral("OTMET"), QStringLiteral("KOL")});
    model->setCheckBoxColumn(QStringLiteral("OTMET"));
    gridMain->setDatasetModel(model);
}

void TFormMain::ShowMarkedCount() {
    paneMarked->setText(QStringLiteral("Отмечено: ") + QString::number(MarkedCount));
}

void TFormMain::RefreshItemCursor() {
    db::Dataset& items = *dm_->dsM.dataset();
    items.disableControls();
    try {
        items.next();
        if (!items.eof()) {
            items.prior();
        }
    } catch (...) {
        items.enableControls();
        throw;
    }
    items.enableControls();
}

void TFormMain::SelectFirstSearchField() {
    cbFindField->setCurrentIndex(0);
}

bool TFormMain::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && FirstActivation) {
        runGuarded([this] { onFirstActivation(); });
    }
    return QMainWindow::event(e);
}

void TFormMain::onFirstActivation() {
    FirstActivation = false;
    if (!dm_) {
        return;
    }
    // From now on the item grid may change only the mark and the quantity of an item.
    dm_->tM.setAllFieldsReadOnly(true);
    dm_->tM.setFieldReadOnly(QStringLiteral("OTMET"), false);
    dm_->tM.setFieldReadOnly(QStringLiteral("KOL"), false);
}

void TFormMain::closeEvent(QCloseEvent* event) {
    bool mayClose = true;
    runGuarded([&] { mayClose = !onCloseQuery || onCloseQuery(); });
    if (mayClose) {
        event->accept();
    } else {
        event->ignore();
    }
}
