/*
 * Shows the suppliers in a modal list whose current record is the result: the search, the
 * navigator and the grid all work on the data module's supplier table, and the supplier filter
 * reads that table's current record after the list closes. Setup has two stages. The constructor
 * builds the widgets without data, then bindDataModule attaches the table, the search and the
 * title sorting, which needs the filter pointer and the grid's model in place. The button, the
 * close box and Escape all end in accept().
 */
#include "browse/TFormEditPost.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include "browse/SearchControls.h"
#include "browse/SupplierFilter.h"
#include "catalogue/TDM.h"
#include "dbui/Navigator.h"
#include "widgets/Icons.h"
#include "widgets/Placement.h"
#include "widgets/StatusPane.h"

const QString TFormEditPost::kCaption = QStringLiteral("Поставщики");

namespace {

// These are field names of the supplier table as well as grid columns: a clicked title passes its
// name on as the ordering text, and the sort marker is found by comparing with that text.
const QStringList kColumns{QStringLiteral("KPOST"), QStringLiteral("NPOST")};

}  // namespace

TFormEditPost::TFormEditPost(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFormEditPost"));
    setWindowTitle(kCaption);
    // This replaces the whole set of flags, so the title bar is asked for a system menu and a
    // close button but no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    resize(632, 423);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    createToolBar();
    layout->addWidget(toolBar);
    createSearchStrip();
    layout->addWidget(searchStrip);
    grid = new dbui::DatasetGrid(this);
    grid->setObjectName(QStringLiteral("gridPost"));
    grid->setAccessibleName(QStringLiteral("Поставщики"));
    layout->addWidget(grid, 1);
    auto* bar = new QStatusBar(this);
    bar->setSizeGripEnabled(false);
    paneLeft = addStatusPane(bar, QStringLiteral("paneLeft"), 119);
    paneMiddle = addStatusPane(bar, QStringLiteral("paneMiddle"), 118);
    paneSearch = addStatusPane(bar, QStringLiteral("paneSearch"), 0);
    layout->addWidget(bar);
}

TFormEditPost::~TFormEditPost() = default;

void TFormEditPost::createToolBar() {
    toolBar = new QWidget(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    paintSilver(toolBar);
    auto* row = new QHBoxLayout(toolBar);
    row->setContentsMargins(2, 2, 2, 2);
    // The stretch keeps "Вернуться" at the right edge; bindDataModule later inserts the navigator
    // before it, at the left.
    row->addStretch(1);
    btnReturn = new QToolButton(toolBar);
    btnReturn->setObjectName(QStringLiteral("btnReturn"));
    btnReturn->setText(QStringLiteral("Вернуться"));
    btnReturn->setIcon(commandIcon(36));
    btnReturn->setIconSize(QSize(16, 16));
    btnReturn->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnReturn->setFixedSize(100, 34);
    // Goes through close() and so through closeEvent(), which gives the button and the close box
    // one path.
    connect(btnReturn, &QToolButton::clicked, this, [this] { close(); });
    row->addWidget(btnReturn);
}

void TFormEditPost::createSearchStrip() {
    // Must be the same member as the one given to the search in bindDataModule, because
    // searchEntry() reports only a position in this field list.
    const browse::SearchMember member = browse::SearchMember::suppliers();
    searchStrip = new QWidget(this);
    searchStrip->setObjectName(QStringLiteral("searchStrip"));
    searchStrip->setFixedHeight(28);
    paintSilver(searchStrip);
    auto* row = new QHBoxLayout(searchStrip);
    row->setContentsMargins(4, 1, 4, 1);
    const SearchControls controls = createSearchControls(searchStrip, member);
    cbFindField = controls.cbFindField;
    edFindText = controls.edFindText;
    btnFindDo = controls.btnFindDo;
    edFindText->setFixedWidth(139);
    btnFindDo->setFixedWidth(120);
    row->addWidget(controls.fieldLabel);
    row->addWidget(cbFindField);
    row->addSpacing(8);
    row->addWidget(controls.textLabel);
    row->addWidget(edFindText);
    row->addWidget(btnFindDo);
    row->addStretch(1);
}

// Meant to be called once, before the list is first shown: a second call would add another
// navigator and connect the signals again. The table, the filter and the progress display are used
// by reference or pointer afterwards, so they must outlive their use by this window.
void TFormEditPost::bindDataModule(TDM& dm, browse::SupplierFilter& filter,
                                   ProgressDisplay& progress) {
    filter_ = &filter;
    search_ =
        std::make_unique<browse::RecordSearch>(browse::SearchMember::suppliers(), dm.tPost,
                                               dm.StopRequested, progress, *this, searchFromStart_);
    // Restoring the kept field can restart the search at once, so `search_` and the widgets behind
    // the SearchHost methods must already exist here.
    connectSearch(this, *search_, btnFindDo, edFindText, cbFindField);
    navigator = new dbui::Navigator(dm.dsPost.dataset(), toolBar);
    navigator->setObjectName(QStringLiteral("navigatorPost"));
    static_cast<QHBoxLayout*>(toolBar->layout())->insertWidget(0, navigator);
    auto* model = new dbui::DatasetModel(dm.dsPost.dataset(), this);
    model->setColumns(kColumns);
    grid->setDatasetModel(model);
    // Sorting finishes before the marker is drawn. SortByTitle does not throw, so the marker is
    // refreshed even after a failed sort and shows the ordering the table then reports.
    connect(grid, &dbui::DatasetGrid::titleClicked, this, [this](const QString& field) {
        filter_->SortByTitle(field);
        showSortMarker();
    });
    setBrowseMode();
    showSortMarker();
}

void TFormEditPost::setBrowseMode() {
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The navigator exists only after bindDataModule; before that, just the grid is switched.
    if (navigator) {
        navigator->setVisibleButtons(dbui::Navigator::movementButtons());
    }
}

void TFormEditPost::showSortMarker() {
    dbui::DatasetModel* model = grid->datasetModel();
    const QPixmap marker = sortMarker(devicePixelRatioF());
    for (const QString& field : model->columns()) {
        // Each column is set on every call, an empty pixmap clearing the old marker. Ordered by
        // NPOST, KPOST gets the empty one and NPOST the marker; an ordering text equal to neither
        // name leaves both bare.
        model->setTitlePicture(field, filter_->showsSortMarker(field) ? marker : QPixmap());
    }
}

void TFormEditPost::showEvent(QShowEvent* event) {
    // Runs at each show, so a position the user dragged the list to is not kept for the next time.
    centreOnDesktop(*this);
    QDialog::showEvent(event);
}

void TFormEditPost::reject() {
    // Escape closes the list like "Вернуться": the list has no cancel.
    accept();
}

void TFormEditPost::closeEvent(QCloseEvent* event) {
    // The close box closes the list like "Вернуться": the current supplier is taken.
    event->accept();
    // Accepting the event alone would not set an accepted result; this does, and it ends the modal
    // loop.
    accept();
}
