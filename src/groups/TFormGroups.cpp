/*
 * Builds the group selection window in two stages: the constructor lays out the widgets without
 * data, and bindDataModule later attaches the model, the navigator, the commands and the search.
 * ViewGroups uses the commands without a check, so binding has to come first. User actions go to
 * GroupCommands, which works on the group table and reports the count and the changed flag back
 * through the GroupHost side of this window. Closing passes through done, which hands over to the
 * commands once more before the dialog ends.
 */
#include "groups/TFormGroups.h"

#include <QHBoxLayout>
#include <QStatusBar>
#include <QVBoxLayout>

#include "browse/SearchControls.h"
#include "catalogue/TDM.h"
#include "dbui/Navigator.h"
#include "groups/GroupCommands.h"
#include "seams/Dialogs.h"
#include "seams/Failure.h"
#include "seams/Guards.h"
#include "widgets/Icons.h"
#include "widgets/Placement.h"
#include "widgets/StatusPane.h"

const QString TFormGroups::kCaption = QStringLiteral("Выбор групп объектов учета");
const QString TFormGroups::kHelpStatus = QStringLiteral("Пометьте группы для работы");

namespace {

// Field names in grid order. SEL is drawn as a check box, and a click on the QTY_REC title leaves
// the order unchanged because SortByTitle turns that field away.
const QStringList kColumns{QStringLiteral("SEL"), QStringLiteral("KGR"), QStringLiteral("NGR"),
                           QStringLiteral("QTY_REC")};

}  // namespace

TFormGroups::TFormGroups(QWidget* parent) : QDialog(parent) {
    QVBoxLayout* layout = frameResizableWindow(*this, "TFormGroups", kCaption, QSize(632, 423));
    createToolBar();
    layout->addWidget(toolBar);
    searchStrip = new QWidget(this);
    searchStrip->setObjectName(QStringLiteral("searchStrip"));
    searchStrip->setFixedHeight(28);
    paintSilver(searchStrip);
    // The strip widget must exist by now: its layout, navigator and search controls are all
    // created as its children.
    createSearchStrip();
    layout->addWidget(searchStrip);
    grid = new dbui::DatasetGrid(this);
    grid->setObjectName(QStringLiteral("gridGroups"));
    grid->setAccessibleName(QStringLiteral("Группы"));
    layout->addWidget(grid, 1);
    auto* bar = new QStatusBar(this);
    bar->setSizeGripEnabled(false);
    panelPosition = addStatusPane(bar, QStringLiteral("panelPosition"), 140);
    panelSelected = addStatusPane(bar, QStringLiteral("panelSelected"), 140);
    panelStatus = addStatusPane(bar, QStringLiteral("panelStatus"), 0);
    panelStatus->setText(kHelpStatus);
    layout->addWidget(bar);
}

// Defined here because the header only declares GroupCommands, and unique_ptr needs the complete
// type to delete it.
TFormGroups::~TFormGroups() = default;

QAction* TFormGroups::command(const char* name, const QString& caption, int icon) {
    auto* action = new QAction(commandIcon(icon), caption, this);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

void TFormGroups::createToolBar() {
    ACheck = command("ACheck", QStringLiteral("Отметить/снять"), 31);
    ACheckAll = command("ACheckAll", QStringLiteral("Отметить все"), 32);
    AUncheckAll = command("AUncheckAll", QStringLiteral("Снять все отметки"), 30);
    AClose = command("AClose", QStringLiteral("Вернуться"), 36);
    // close() on a visible dialog leads through reject() to done(), so this action runs the
    // closing steps too.
    connect(AClose, &QAction::triggered, this, [this] { close(); });
    toolBar = new QToolBar(this);
    fixToolBar(*toolBar, 24);
    for (QAction* action : {ACheck, ACheckAll, AUncheckAll, AClose}) {
        if (action == AClose) {
            toolBar->addSeparator();
        }
        toolBar->addAction(action);
        if (QWidget* button = toolBar->widgetForAction(action)) {
            button->setFixedSize(120, 40);
        }
    }
}

void TFormGroups::createSearchStrip() {
    auto* strip = new QHBoxLayout(searchStrip);
    strip->setContentsMargins(2, 1, 2, 1);
    // The navigator comes first; it is bound with the data module.
    navigator = new dbui::Navigator(nullptr, searchStrip);
    navigator->setObjectName(QStringLiteral("navigatorGroups"));
    navigator->setVisibleButtons(dbui::Navigator::movementButtons());
    strip->addWidget(navigator);
    strip->addSpacing(8);
    const browse::SearchMember member = browse::SearchMember::groups();
    const SearchControls controls = createSearchControls(searchStrip, member);
    cbFindField = controls.cbFindField;
    edFindText = controls.edFindText;
    btnFindDo = controls.btnFindDo;
    btnFindDo->setMinimumWidth(100);
    strip->addWidget(controls.fieldLabel);
    strip->addWidget(cbFindField);
    strip->addSpacing(8);
    strip->addWidget(controls.textLabel);
    strip->addWidget(edFindText, 1);
    strip->addWidget(btnFindDo);
}

void TFormGroups::bindSearch(TDM& dm, ProgressDisplay& progress) {
    search_ =
        std::make_unique<browse::RecordSearch>(browse::SearchMember::groups(), dm.tGr,
                                               dm.StopRequested, progress, *this, searchFromStart_);
    connectSearch(this, *search_, btnFindDo, edFindText, cbFindField);
}

// Meant to be called once: a second call would connect the actions again, and one click would then
// toggle a group twice.
void TFormGroups::bindDataModule(TDM& dm, ProgressDisplay& progress) {
    dm_ = &dm;
    commands_ = std::make_unique<groups::GroupCommands>(dm, *this, progress);
    auto* model = new dbui::DatasetModel(dm.dsGr.dataset(), this);
    model->setColumns(kColumns);
    model->setCheckBoxColumn(QStringLiteral("SEL"));
    grid->setDatasetModel(model);
    navigator->setDataset(dm.dsGr.dataset());
    bindSearch(dm, progress);
    connect(ACheck, &QAction::triggered, this, [this] { commands_->ACheck(); });
    connect(ACheckAll, &QAction::triggered, this, [this] { commands_->ACheckAll(); });
    connect(AUncheckAll, &QAction::triggered, this, [this] { commands_->AUncheckAll(); });
    // Row activation and the space key trigger the same action as the tool button, so all three
    // share one path.
    connect(grid, &dbui::DatasetGrid::rowActivated, ACheck, &QAction::trigger);
    connect(grid, &dbui::DatasetGrid::spacePressed, ACheck, &QAction::trigger);
    connect(grid, &dbui::DatasetGrid::titleClicked, this, [this](const QString& field) {
        commands_->SortByTitle(field);
        // The marker follows the table's actual ordering, not the clicked title: after a refused
        // sort it stays where it was.
        showSortMarker();
    });
    showSortMarker();
}

// Needs the model to be set on the grid. Every column is visited, since the empty pixmap is what
// removes the marker from the previously sorted title.
void TFormGroups::showSortMarker() {
    dbui::DatasetModel* model = grid->datasetModel();
    const QPixmap marker = sortMarker(devicePixelRatioF());
    for (const QString& field : model->columns()) {
        model->setTitlePicture(field, commands_->showsSortMarker(field) ? marker : QPixmap());
    }
}

void TFormGroups::ViewGroups() {
    // The callback runs with the table open and the changed flag cleared; if opening fails, the
    // failure is handled inside and the window is not shown.
    commands_->ViewGroups([this] {
        setWindowState(windowState() | Qt::WindowMaximized);
        Dialogs::instance().showModal(this);
    });
}

// Shows the stored count, so callers set it first: selecting all of 12 groups stores 12, then this
// writes 12.
void TFormGroups::ShowSelectedGroupCount() {
    panelSelected->setText(QStringLiteral("Помечено записей: ") +
                           QString::number(selectedGroupCount_));
}

void TFormGroups::done(int result) {
    // The closing steps can show progress while they reopen the item table; a further close
    // request arriving meanwhile is dropped here instead of starting them again.
    if (closing_) {
        return;
    }
    {
        const FlagRaised closing(closing_);
        // A window that was never bound has no commands and simply closes. CloseSteps does not
        // throw, so a failure in it still lets the dialog end.
        if (commands_) {
            commands_->CloseSteps();
        }
    }
    QDialog::done(result);
}
