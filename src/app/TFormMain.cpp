/*
 * Builds the main window in two stages and routes its commands to the objects that carry them out.
 * The constructor makes the actions, tool bar, search panel, menus and status bar; bindDataModule
 * later adds the item grid, masses and bottom panel, which need datasets, and the other bind
 * methods connect actions to further windows. The browse and report code calls back through the
 * host interfaces to read the controls and write the panes. Look and place are kept in Settings:
 * showAsKept reads them, keepPlace writes them, and clearing them leads to takeDefaultLook.
 */
#include "app/TFormMain.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/TFormSplash.h"
#include "browse/MarkCommands.h"
#include "browse/SearchControls.h"
#include "browse/TFormEditPost.h"
#include "catalogue/TDM.h"
#include "dbui/Navigator.h"
#include "dbui/RecordView.h"
#include "exchange/TFormExportCatalogue.h"
#include "groups/TFormGroups.h"
#include "import/TFormImport.h"
#include "import/TFormSheetImport.h"
#include "maintain/MaintainActions.h"
#include "reports/TFormReport1v.h"
#include "reports/TFormReport2v.h"
#include "seams/Dialogs.h"
#include "seams/Failure.h"
#include "seams/Guards.h"
#include "seams/Settings.h"
#include "widgets/Icons.h"
#include "widgets/Placement.h"
#include "widgets/SizingPanel.h"
#include "widgets/StatusClock.h"
#include "widgets/StatusPane.h"

namespace {

// The window's restored size at a first start.
constexpr QSize kRestoredSize(640, 561);
// The open height of the bottom panel when none is kept, and again after a reset. It has to stay
// within kBottomMaximum, which also bounds the kept value when it is read.
constexpr int kBottomHeight = 197;
constexpr int kBottomMaximum = 212;

// These keys are written by keepPlace and read by showAsKept and createBottomPanel. Changing a
// string makes every installation fall back to the default for that value.
const QString kGeometryKey = QStringLiteral("MainWindow/geometry");
const QString kMaximizedKey = QStringLiteral("MainWindow/maximized");
const QString kBottomHeightKey = QStringLiteral("MainWindow/bottomPanel.height");
const QString kBottomCollapsedKey = QStringLiteral("MainWindow/bottomPanel.collapsed");

// The key is made from the entry's object name: panelSearch gives "MainWindow/panelSearch.shown".
// The names given in createMenu are therefore part of the stored settings, must differ from each
// other, and lose the user's choice when renamed.
QString panelKey(const QAction* entry) {
    return QStringLiteral("MainWindow/%1.shown").arg(entry->objectName());
}

// The fields and captions of the seven masses. One list serves both the current item, in
// createRightColumn, and the kit, in createBottomPanel, so both datasets must have all these
// fields.
QList<dbui::RecordView::Item> massItems() {
    return {{QStringLiteral("QTY_ZL"), QStringLiteral("Золото"), 10},
            {QStringLiteral("QTY_SR"), QStringLiteral("Серебро"), 10},
            {QStringLiteral("QTY_PL"), QStringLiteral("Платина"), 10},
            {QStringLiteral("QTY_PD"), QStringLiteral("Палладий"), 10},
            {QStringLiteral("QTY_RY"), QStringLiteral("Рутений"), 10},
            {QStringLiteral("QTY_RO"), QStringLiteral("Родий"), 10},
            {QStringLiteral("QTY_IR"), QStringLiteral("Иридий"), 10}};
}

// A tool bar drawn over its background picture.
class PicturedToolBar : public QToolBar {
public:
    using QToolBar::QToolBar;

protected:
    // The base class is not called, so the style's own tool bar background is not drawn; the
    // buttons are child widgets and paint themselves over the picture. The picture is requested
    // for the current size and pixel ratio, so it follows a resize or a move to another screen.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(rect(), toolBarBackground(size(), devicePixelRatioF()));
    }
};

}  // namespace

const QString TFormMain::kHelpTopic = QStringLiteral("hpad10");

// The order of the calls matters. The actions come first because the tool bar and the menus take
// them, and the tool bar and search panel must exist before createMenu connects their ticks to
// them. The rest of work_ stays empty until bindDataModule fills it below the search panel.
TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TFormMain"));
    setWindowTitle(QStringLiteral("Tarvix"));
    setMinimumSize(640, 462);
    resize(kRestoredSize);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    keepDisabledTextReadable(white);
    setPalette(white);
    createCommands();
    createToolBar();
    work_ = new QWidget(this);
    auto* layout = new QVBoxLayout(work_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    searchPanel = createSearchPanel();
    layout->addWidget(searchPanel);
    setCentralWidget(work_);
    createMenu();
    createStatusBar();
    // The window is also the context of the callback. The defaults are applied at once after a
    // clear, so the user sees the reset without a restart.
    Settings::whenCleared(this, [this] { takeDefaultLook(); });
}

// Defined here rather than in the header because marks_ holds a MarkCommands that the header only
// declares, and unique_ptr needs the complete type to delete it.
TFormMain::~TFormMain() = default;

// Makes an action owned by the window. An empty hint falls back to the caption, so ARep1 shows its
// full title as its tool tip.
QAction* TFormMain::command(const char* name, const QString& caption, const QString& hint,
                            int icon) {
    auto* action = new QAction(commandIcon(icon), caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint.isEmpty() ? caption : hint);
    return action;
}

// Of these commands only AClose gets its handler here. The others do nothing when triggered until
// the bind method for their window or for the data module has connected them.
void TFormMain::createCommands() {
    AViewGroups = command("AViewGroups", QStringLiteral("Выбор групп"),
                          QStringLiteral("Выбор групп объектов учета"), 1);
    ASetOtmet = command("ASetOtmet", QStringLiteral("Отметить"),
                        QStringLiteral("Отметить/снять отметку (для печати)"), 31);
    ASetAllOtmet = command("ASetAllOtmet", QStringLiteral("Отметить все"),
                           QStringLiteral("Отметить все (для печати)"), 32);
    AClearAllOtmet = command("AClearAllOtmet", QStringLiteral("Снять все"),
                             QStringLiteral("Снять все отметки (для печати)"), 30);
    ASetQty = command("ASetQty", QStringLiteral("Количество"),
                      QStringLiteral("Ввод количества изделий для печати"), 28);
    ANullQty = command("ANullQty", QStringLiteral("Обнулить количество"),
                       QStringLiteral("Обнулить количество для печати у всех изделий"), 43);
    AClose = command("AClose", QStringLiteral("Выход"),
                     QStringLiteral("Завершение работы программы"), 2);
    ARep1 = command("ARep1", QStringLiteral("Перечень изделий, содержащих драгоценные металлы"),
                    QString(), 45);
    ARep2 = command("ARep2", QStringLiteral("Опись лома и отходов драгоценных металлов"), QString(),
                    45);
    // close() sends a close event, so leaving through the menu or the tool bar passes the same
    // query in closeEvent as the window's own close button.
    connect(AClose, &QAction::triggered, this, [this] { runGuarded([this] { close(); }); });
    AImport = command("AImport", QStringLiteral("Импорт данных"), QString(), 36);
    ASheetImport = command("ASheetImport", QStringLiteral("Импорт из таблиц (CSV, XLSX)…"),
                           QStringLiteral("Загрузить каталог из файлов CSV или книги XLSX"), 36);
    AExportCatalogue =
        command("AExportCatalogue", QStringLiteral("Экспорт каталога…"),
                QStringLiteral("Выгрузить изделия или весь каталог в XLSX или CSV"), 36);
}

void TFormMain::createToolBar() {
    toolBar = new PicturedToolBar(QStringLiteral("Основная"), this);
    fixToolBar(*toolBar, 16);
    toolBar->setFixedHeight(42);
    // Six buttons of 85 pixels take 510, before margins and spacing, which fits the window's
    // minimum width of 640. Another button of this size would bring the row to 595 and leave
    // little room for the rest.
    for (QAction* action :
         {AViewGroups, ASetOtmet, ASetAllOtmet, AClearAllOtmet, ASetQty, AClose}) {
        toolBar->addAction(action);
        if (QWidget* button = toolBar->widgetForAction(action)) {
            button->setFixedSize(85, 38);
        }
    }
    addToolBar(Qt::TopToolBarArea, toolBar);
}

QWidget* TFormMain::createSearchPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("searchPanel"));
    panel->setFixedHeight(26);
    paintSilver(panel);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 1, 4, 1);
    // The controls come ready-made with the labels that belong to them; this method only sizes and
    // places them. Their pointers are kept because the SearchHost methods read and write them
    // directly. The fixed widths add up to 169 + 139 + 120 = 428, and with the two gaps of 8 and
    // the side margins of 4 to 452, which leaves 188 of the minimum 640 for the labels and the
    // layout's spacing.
    const SearchControls controls = createSearchControls(panel, browse::SearchMember::mainWindow());
    cbFindField = controls.cbFindField;
    edFindText = controls.edFindText;
    btnFindDo = controls.btnFindDo;
    cbFindField->setFixedWidth(169);
    edFindText->setFixedWidth(139);
    btnFindDo->setFixedWidth(120);
    row->addWidget(controls.fieldLabel);
    row->addWidget(cbFindField);
    row->addSpacing(8);
    row->addWidget(controls.textLabel);
    row->addWidget(edFindText);
    row->addSpacing(8);
    row->addWidget(btnFindDo);
    row->addStretch(1);
    return panel;
}

void TFormMain::createMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    QMenu* panels = file->addMenu(QStringLiteral("Панели"));
    // Each entry starts ticked because its panel starts shown. The tick is set before any
    // connection is made, so it neither moves a panel nor writes a setting.
    const auto panelEntry = [&](const QString& caption, const char* name) {
        QAction* entry = panels->addAction(caption);
        entry->setObjectName(QString::fromLatin1(name));
        entry->setCheckable(true);
        entry->setChecked(true);
        return entry;
    };
    panelToolBar = panelEntry(QStringLiteral("Основная"), "panelToolBar");
    panelSearch = panelEntry(QStringLiteral("Поиск"), "panelSearch");
    panelNavigator = panelEntry(QStringLiteral("Навигатор"), "panelNavigator");
    for (QAction* entry : {panelToolBar, panelSearch, panelNavigator}) {
        // The user's choice alone is kept: the bar's tick also follows a hidden window.
        connect(entry, &QAction::triggered, this,
                [entry](bool on) { Settings::setValue(panelKey(entry), on); });
    }
    // Each entry's tick says whether its panel is shown; the neighbours take the room.
    connect(panelToolBar, &QAction::toggled, this, [this](bool on) { toolBar->setVisible(on); });
    // Whatever shows or hides the bar, the tick follows.
    connect(toolBar, &QToolBar::visibilityChanged, panelToolBar, &QAction::setChecked);
    // setVisible runs on toggled, not on triggered, so a tick set from code, as in
    // applyKeptPanels, moves the panel just as a click does.
    connect(panelSearch, &QAction::toggled, this, [this](bool on) { searchPanel->setVisible(on); });
    connect(panelNavigator, &QAction::toggled, this, [this](bool on) {
        // The strip is made only in bindDataModule. A tick changed before that is not lost, since
        // createItemArea reads it when it builds the strip.
        if (navigatorStrip) {
            navigatorStrip->setVisible(on);
        }
    });
    file->addSeparator();
    file->addAction(AImport);
    file->addAction(ASheetImport);
    file->addAction(AExportCatalogue);
    file->addSeparator();
    menuResetSettings = file->addAction(QStringLiteral("Сбросить настройки"));
    menuResetSettings->setObjectName(QStringLiteral("menuResetSettings"));
    menuResetSettings->setToolTip(
        QStringLiteral("Вернуть размеры и положение окон, панели, ширину столбцов и другие "
                       "настройки к первоначальным"));
    // Clearing is all that happens here; the window's own look is restored by the callback
    // registered in the constructor.
    connect(menuResetSettings, &QAction::triggered, this,
            [] { runGuarded([] { Settings::clear(); }); });
    file->addSeparator();
    file->addAction(AClose);

    QMenu* actions = menuBar()->addMenu(QStringLiteral("Действия"));
    actions->addAction(AViewGroups);
    actions->addSeparator();
    actions->addAction(ASetOtmet);
    actions->addAction(ASetAllOtmet);
    actions->addAction(AClearAllOtmet);
    actions->addSeparator();
    // A separate action, because the menu words the command differently from the tool bar. It
    // passes the click on to ASetQty, so the work is connected in one place and both ways run it;
    // the zeroing entry below does the same with ANullQty.
    QAction* enterQuantity =
        actions->addAction(ASetQty->icon(), QStringLiteral("Ввести количество"));
    enterQuantity->setObjectName(QStringLiteral("menuSetQty"));
    connect(enterQuantity, &QAction::triggered, ASetQty, &QAction::trigger);
    QAction* zeroQuantity =
        actions->addAction(ANullQty->icon(), QStringLiteral("Обнулить количество для всех"));
    zeroQuantity->setObjectName(QStringLiteral("menuNullQty"));
    connect(zeroQuantity, &QAction::triggered, ANullQty, &QAction::trigger);
    actions->addSeparator();
    menuFilter = actions->addAction(commandIcon(8), QStringLiteral("Фильтр по поставщику"));
    QMenu* print = menuBar()->addMenu(QStringLiteral("Печать"));
    print->addAction(ARep1);
    print->addAction(ARep2);
    createHelpMenu();
    menuFilter->setObjectName(QStringLiteral("menuFilter"));
    menuFilter->setCheckable(true);
    // The entry inverts the check box, whose handler does the work and sets this tick.
    connect(menuFilter, &QAction::triggered, this, [this] {
        // A click has already flipped the entry's own tick, so it is first put back to the state
        // of the box. With the box off, the click ticks the entry, this line clears it, and the
        // next step turns the box on, which starts the filter's handler. Without a box, before
        // bindDataModule, the entry just stays unticked.
        menuFilter->setChecked(chbFilter && chbFilter->isChecked());
        if (chbFilter) {
            chbFilter->setChecked(!chbFilter->isChecked());
        }
    });
}

void TFormMain::createHelpMenu() {
    QMenu* help = menuBar()->addMenu(QStringLiteral("?"));
    menuHelp = help->addAction(QStringLiteral("Помощь"));
    menuHelp->setObjectName(QStringLiteral("menuHelp"));
    menuHelp->setShortcut(QKeySequence(Qt::Key_F1));
    // Whatever control of the window has the focus.
    menuHelp->setShortcutContext(Qt::ApplicationShortcut);
    connect(menuHelp, &QAction::triggered, this, [this] {
        runGuarded([this] {
            // The handler is set from outside through setHelpHandler; until then F1 and the entry
            // do nothing.
            if (onHelp_) {
                onHelp_(kHelpTopic);
            }
        });
    });
    menuAbout = help->addAction(QStringLiteral("О программе"));
    menuAbout->setObjectName(QStringLiteral("menuAbout"));
    connect(menuAbout, &QAction::triggered, this, [this] {
        runGuarded([this] {
            if (about_) {
                // The same window also serves as the splash, so it is switched to its About form
                // before it is shown modally.
                about_->showAsAbout();
                Dialogs::instance().showModal(about_);
            }
        });
    });
}

void TFormMain::bindAboutWindow(TFormSplash& about) {
    about_ = &about;
}

void TFormMain::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    paintSilver(bar);
    paneRecordCount = addStatusPane(bar, QStringLiteral("paneRecordCount"), 119);
    paneMarked = addStatusPane(bar, QStringLiteral("paneMarked"), 120);
    paneSearch = addStatusPane(bar, QStringLiteral("paneSearch"), 120);
    auto* memory = new FreeMemoryPane(bar);
    memory->setFrameShape(QFrame::Panel);
    memory->setFrameShadow(QFrame::Sunken);
    // The stretch lets this pane take up spare width, while the clock after it is added without
    // one and so stays at the right end.
    bar->addWidget(memory, 1);
    paneMemory = memory;
    auto* clock = new ClockPane(bar);
    clock->setFrameShape(QFrame::Panel);
    clock->setFrameShadow(QFrame::Sunken);
    clock->setMinimumWidth(169);
    bar->addWidget(clock);
    paneClock = clock;
}

// Also creates chbFilter and edFilter, which the SupplierFilterHost methods use without a null
// check. Those methods may therefore be called only after bindDataModule.
QWidget* TFormMain::createRightColumn(TDM& dm) {
    auto* column = new QWidget(work_);
    column->setObjectName(QStringLiteral("rightColumn"));
    // Less the margins of 2 on each side, 154 leaves 150 for the masses, the same width that
    // kitMasses gets in the bottom panel.
    column->setFixedWidth(154);
    paintSilver(column);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* masses = new dbui::RecordView(dm.dsM.dataset(), massItems(),
                                        dbui::RecordView::Layout::Column, column);
    masses->setObjectName(QStringLiteral("itemMasses"));
    masses->setFixedHeight(157);
    layout->addWidget(masses);
    chbFilter = new QCheckBox(QStringLiteral("Фильтр по поставщику"), column);
    chbFilter->setObjectName(QStringLiteral("chbFilter"));
    layout->addWidget(chbFilter);
    edFilter = new QLabel(column);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    // The supplier is the label's name (its text); what it is goes in the description.
    edFilter->setAccessibleDescription(QStringLiteral("Поставщик фильтра"));
    edFilter->setAlignment(Qt::AlignCenter);
    edFilter->setWordWrap(true);
    // A label normally lets its parent show through, here the silver column. Filling the
    // background is what makes the white set in the palette visible.
    edFilter->setAutoFillBackground(true);
    QPalette white = edFilter->palette();
    white.setColor(QPalette::Window, Qt::white);
    keepDisabledTextReadable(white);
    edFilter->setPalette(white);
    edFilter->setMinimumHeight(40);
    layout->addWidget(edFilter);
    layout->addStretch(1);
    return column;
}

QWidget* TFormMain::createItemArea(TDM& dm) {
    auto* area = new QWidget(work_);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    navigatorStrip = new QWidget(area);
    navigatorStrip->setObjectName(QStringLiteral("navigatorStrip"));
    navigatorStrip->setFixedHeight(26);
    paintSilver(navigatorStrip);
    auto* strip = new QHBoxLayout(navigatorStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    auto* navigator = new dbui::Navigator(dm.dsM.dataset(), navigatorStrip);
    navigator->setObjectName(QStringLiteral("navigatorMain"));
    QList<dbui::Navigator::Button> buttons = dbui::Navigator::movementButtons();
    buttons << dbui::Navigator::SetBookmark << dbui::Navigator::GotoBookmark;
    navigator->setVisibleButtons(buttons);
    strip->addWidget(navigator);
    strip->addStretch(1);
    // Takes over a tick that was changed while the strip did not exist yet; later changes arrive
    // through the toggled connection in createMenu.
    navigatorStrip->setVisible(panelNavigator->isChecked());
    layout->addWidget(navigatorStrip);

    gridMain = new dbui::DatasetGrid(area);
    gridMain->setObjectName(QStringLiteral("gridMain"));
    gridMain->setAccessibleName(QStringLiteral("Изделия"));
    auto* model = new dbui::DatasetModel(dm.dsM.dataset(), gridMain);
    model->setColumns({QStringLiteral("NIZD"), QStringLiteral("OTMET"), QStringLiteral("KOL")});
    model->setCheckBoxColumn(QStringLiteral("OTMET"));
    gridMain->setDatasetModel(model);
    // Kept so that setItemGridAttached can give the grid the same model back, with its columns and
    // check boxes already set up.
    itemModel_ = model;
    // A double-click marks the item; with Ctrl it opens the item's form.
    connect(gridMain, &dbui::DatasetGrid::rowActivated, this, [this] {
        // Without maintenance_ a Ctrl double-click falls through to marking, the same as a plain
        // one. Triggering the action, rather than calling MarkCommands, keeps the grid, the menu
        // and the tool bar on one path.
        if ((QGuiApplication::keyboardModifiers() & Qt::ControlModifier) && maintenance_) {
            maintenance_->editItem();
        } else {
            ASetOtmet->trigger();
        }
    });
    connect(gridMain, &dbui::DatasetGrid::spacePressed, ASetOtmet, &QAction::trigger);
    connect(gridMain, &dbui::DatasetGrid::enterPressed, ASetQty, &QAction::trigger);
    layout->addWidget(gridMain, 1);
    return area;
}

QWidget* TFormMain::createBottomPanel(TDM& dm) {
    bottomPanel = new SizingPanel(kBottomHeight, kBottomMaximum, work_);
    // The kept height is read with three bar heights as its lower bound and kBottomMaximum as its
    // upper one; kBottomHeight is used when nothing is kept. keepPlace stores the open height and
    // the collapse separately, so a collapsed panel still remembers how high to open.
    bottomPanel->setOpenHeight(Settings::intValue(kBottomHeightKey, kBottomHeight,
                                                  SizingPanel::kBarHeight * 3, kBottomMaximum));
    bottomPanel->setCollapsed(Settings::boolValue(kBottomCollapsedKey, false));
    bottomTabs = new QTabWidget(bottomPanel);
    bottomTabs->setObjectName(QStringLiteral("bottomTabs"));
    bottomTabs->setDocumentMode(true);
    bottomTabs->tabBar()->setExpanding(false);
    // Tabs drawn as buttons. The style sheet goes on the tab bar alone: on the tab control it
    // would replace the window's palette of the pages (their greyed texts among them).
    bottomTabs->tabBar()->setStyleSheet(QStringLiteral(
        "QTabBar::tab { border: 1px solid #808080; border-radius: 3px; padding: 2px 10px;"
        " margin: 2px; background: #e4e4e4; }"
        "QTabBar::tab:selected { background: #c0c0c0; border-style: inset; }"));
    // The style sheet leaves the texts to the palette, which it takes from the application.
    QPalette captions = bottomTabs->tabBar()->palette();
    keepDisabledTextReadable(captions);
    bottomTabs->tabBar()->setPalette(captions);

    const QList<dbui::RecordView::Item> details = {
        {QStringLiteral("GR_NAME"), QStringLiteral("Группа"), 100},
        {QStringLiteral("POST_NAME"), QStringLiteral("Поставщик"), 50},
        {QStringLiteral("YEAR"), QStringLiteral("Год"), 4},
        {QStringLiteral("EI_NAME"), QStringLiteral("Ед. изм."), 6},
        {QStringLiteral("NV"), QStringLiteral("Норма возвр."), 3},
        {QStringLiteral("KOLD"), QStringLiteral("Кол-во комплектующ."), 10},
        {QStringLiteral("IST_NAME"), QStringLiteral("Источник"), 30},
        {QStringLiteral("SER"), QStringLiteral("Серия"), 20},
        {QStringLiteral("TIPK"), QStringLiteral("Тип корпуса"), 20},
        {QStringLiteral("TU"), QStringLiteral("ТУ"), 20}};
    auto* detailView =
        new dbui::RecordView(dm.dsM.dataset(), details, dbui::RecordView::Layout::Flow, bottomTabs);
    detailView->setObjectName(QStringLiteral("itemDetails"));
    bottomTabs->addTab(detailView, QStringLiteral("Дополнительные реквизиты"));

    // The kit page reads dm.dsMS, not the item dataset. Its grid and its masses share that
    // dataset, so both describe the same current component.
    auto* kit = new QWidget(bottomTabs);
    auto* kitLayout = new QHBoxLayout(kit);
    kitLayout->setContentsMargins(0, 0, 0, 0);
    gridKit = new dbui::DatasetGrid(kit);
    gridKit->setObjectName(QStringLiteral("gridKit"));
    gridKit->setAccessibleName(QStringLiteral("Комплектация"));
    auto* kitModel = new dbui::DatasetModel(dm.dsMS.dataset(), gridKit);
    kitModel->setColumns({QStringLiteral("NIZD"), QStringLiteral("KOLD"), QStringLiteral("NV"),
                          QStringLiteral("YEAR"), QStringLiteral("POST_NAME"),
                          QStringLiteral("EI_NAME"), QStringLiteral("TIPK"), QStringLiteral("SER"),
                          QStringLiteral("TU")});
    gridKit->setDatasetModel(kitModel);
    kitLayout->addWidget(gridKit, 1);
    auto* kitMasses =
        new dbui::RecordView(dm.dsMS.dataset(), massItems(), dbui::RecordView::Layout::Column, kit);
    kitMasses->setObjectName(QStringLiteral("kitMasses"));
    kitMasses->setFixedWidth(150);
    kitLayout->addWidget(kitMasses);
    bottomTabs->addTab(kit, QStringLiteral("Комплектация"));
    bottomPanel->setContent(bottomTabs);
    return bottomPanel;
}

// Call this once, after the constructor and before the window is first activated: a second call
// would connect every command twice and add a second set of panels. It must also come before
// bindSupplierList, which needs the check box made here. The data module is kept by address and
// has to outlive its use by the window.
void TFormMain::bindDataModule(TDM& dm, ProgressDisplay& progress) {
    dm_ = &dm;
    marks_ = std::make_unique<browse::MarkCommands>(dm, *this, progress);
    connect(ASetOtmet, &QAction::triggered, this, [this] { marks_->ASetOtmet(); });
    connect(ASetAllOtmet, &QAction::triggered, this, [this] { marks_->ASetAllOtmet(); });
    connect(AClearAllOtmet, &QAction::triggered, this, [this] { marks_->AClearAllOtmet(); });
    connect(ASetQty, &QAction::triggered, this, [this] { marks_->ASetQty(); });
    connect(ANullQty, &QAction::triggered, this, [this] { marks_->ANullQty(); });
    supplierFilter_ = std::make_unique<browse::SupplierFilter>(dm, *this, progress);
    search_ =
        std::make_unique<browse::RecordSearch>(browse::SearchMember::mainWindow(), dm.tM,
                                               dm.StopRequested, progress, *this, searchFromStart_);
    connectSearch(this, *search_, btnFindDo, edFindText, cbFindField);
    maintenance_ = new maintain::MaintainActions(dm, *this);
    // Index 2 is "Печать", since createMenu adds "Файл" as 0, "Действия" as 1, "Печать" as 2 and
    // "?" as 3. A menu added ahead of it there would shift this index.
    maintenance_->addMenus(*menuBar(), menuBar()->actions().value(2));
    auto* middle = new QWidget(work_);
    auto* row = new QHBoxLayout(middle);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The item area gets all the extra width, as the right column is fixed at 154 pixels.
    row->addWidget(createItemArea(dm), 1);
    row->addWidget(createRightColumn(dm));
    // The cast holds because the constructor gives work_ a QVBoxLayout. The search panel is
    // already in it, so the middle part and then the bottom panel are placed below; only the
    // middle one stretches.
    auto* layout = static_cast<QVBoxLayout*>(work_->layout());
    layout->addWidget(middle, 1);
    layout->addWidget(createBottomPanel(dm));
}

// The lambda holds a reference, so the group window must live as long as this connection can fire.
// The same goes for the windows passed to the import, export and report bind methods.
void TFormMain::bindGroupWindow(TFormGroups& groups) {
    connect(AViewGroups, &QAction::triggered, this, [&groups] { groups.ViewGroups(); });
}

void TFormMain::bindImportWindow(TFormImport& window) {
    connect(AImport, &QAction::triggered, this,
            [&window] { runGuarded([&window] { Dialogs::instance().showModal(&window); }); });
}

void TFormMain::bindSheetImportWindow(TFormSheetImport& window) {
    connect(ASheetImport, &QAction::triggered, this,
            [&window] { runGuarded([&window] { window.ImportSheets(); }); });
}

void TFormMain::bindExportWindow(TFormExportCatalogue& window) {
    connect(AExportCatalogue, &QAction::triggered, this,
            [&window] { runGuarded([&window] { window.ExportCatalogue(); }); });
}

// Requires bindDataModule to have run: chbFilter is null before it, and the handler uses
// supplierFilter_. The connection is to toggled, so a change of the box from code, as by the menu
// entry, also starts the filter.
void TFormMain::bindSupplierList(TFormEditPost& list) {
    supplierList_ = &list;
    connect(chbFilter, &QCheckBox::toggled, this, [this] { supplierFilter_->FilterBoxChanged(); });
}

// Only records the state that SupplierFilterOn and FilterSupplierCode report. The item table, the
// label and the ticks are not touched.
void TFormMain::setSupplierFilter(bool on, int code) {
    supplierFilterOn_ = on;
    filterSupplierCode_ = code;
}

void TFormMain::setFilterBoxTicked(bool ticked) {
    // With the box's signals blocked, the toggled connection does not fire. Otherwise setting the
    // tick from the filter code would run FilterBoxChanged again.
    const QSignalBlocker quiet(chbFilter);
    chbFilter->setChecked(ticked);
}

void TFormMain::showSupplierList() {
    // The mode is set on every showing, before the modal call, so the list does not open in a mode
    // left over from another use.
    supplierList_->setBrowseMode();
    Dialogs::instance().showModal(supplierList_);
}

// setMarkedCount only stores the number, so the pane keeps its old text until this is called.
void TFormMain::ShowMarkedCount() {
    paneMarked->setText(QStringLiteral("Отмечено: ") + QString::number(markedCount_));
}

// Leaves the current item and returns to it with the views suspended, so the two moves are not
// shown. The step back is taken only if next() did not reach the end; after the last item there is
// no next one to come back from, and prior() would end up one item too high. Needs dm_ to be set.
void TFormMain::RefreshItemCursor() {
    db::Dataset& items = *dm_->dsM.dataset();
    const ViewsSuspended suspended(items);
    items.next();
    if (!items.eof()) {
        items.prior();
    }
}

void TFormMain::SelectStartSearchField() {
    cbFindField->setCurrentIndex(rememberedSearchField(this, *cbFindField, 0));
}

void TFormMain::applyKeptPanels() {
    for (QAction* entry : {panelToolBar, panelSearch, panelNavigator}) {
        // setChecked emits toggled, which shows or hides the panel, but not triggered, which would
        // write the setting. Applying the kept state therefore never stores anything, and a
        // missing key means shown.
        entry->setChecked(Settings::boolValue(panelKey(entry), true));
    }
}

void TFormMain::showAsKept() {
    applyKeptPanels();
    const QRect kept = Settings::rectValue(kGeometryKey, QRect());
    // Without a kept place the rectangle is null, hence invalid, and the size from the constructor
    // stays. The geometry is set before the window is maximised so that it becomes the size to
    // which the window is restored.
    if (kept.isValid()) {
        setGeometry(keptOnScreen(kept));
    }
    if (Settings::boolValue(kMaximizedKey, true)) {
        showMaximized();
    } else {
        showNormal();
    }
}

void TFormMain::keepPlace() {
    // normalGeometry() gives the restored place even while the window is maximised. Keeping
    // geometry() instead would make the restored window as large as the screen at the next start.
    Settings::setValue(kGeometryKey, normalGeometry());
    Settings::setValue(kMaximizedKey, isMaximized());
    // Before bindDataModule there is no bottom panel, and the values kept earlier are left as they
    // are.
    if (bottomPanel) {
        Settings::setValue(kBottomHeightKey, bottomPanel->openHeight());
        Settings::setValue(kBottomCollapsedKey, bottomPanel->isCollapsed());
    }
}

void TFormMain::takeDefaultLook() {
    // The settings are already empty at this point, so every panel reads its default and is shown.
    applyKeptPanels();
    if (bottomPanel) {
        bottomPanel->setOpenHeight(kBottomHeight);
        bottomPanel->setCollapsed(false);
    }
    // The window is first taken out of the maximised state so that the size and the centring apply
    // to its restored place, then maximised over it. A hidden window is skipped, because these
    // calls would show it.
    if (isVisible()) {
        showNormal();
        resize(kRestoredSize);
        centreOnDesktop(*this);
        showMaximized();
    }
}

bool TFormMain::event(QEvent* e) {
    // Activation comes each time the user returns to the window; the flag lets the setup run only
    // the first time. The event is still passed to the base class in each case.
    if (e->type() == QEvent::WindowActivate && firstActivation_) {
        runGuarded([this] { onFirstActivation(); });
    }
    return QMainWindow::event(e);
}

void TFormMain::onFirstActivation() {
    // Cleared before anything else, so the setup is not tried again if it fails or if dm_ is still
    // null. That is why the data module has to be bound before the window is activated.
    firstActivation_ = false;
    if (!dm_) {
        return;
    }
    // From now on the item grid may change only the mark and the quantity of an item.
    dm_->tM.setAllFieldsReadOnly(true);
    // The two exceptions must follow the call that closes all fields, which would otherwise close
    // them again.
    dm_->tM.setFieldReadOnly(QStringLiteral("OTMET"), false);
    dm_->tM.setFieldReadOnly(QStringLiteral("KOL"), false);
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // No query counts as consent. The value changes only when the query returns, so one that
    // throws leaves it at true and does not hold the window open.
    bool mayClose = true;
    runGuarded([&] { mayClose = !onCloseQuery_ || onCloseQuery_(); });
    if (mayClose) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TFormMain::bindReportWindows(TFormReport1v& report1, TFormReport2v& report2) {
    connect(ARep1, &QAction::triggered, this, [&report1] { report1.showReport(); });
    connect(ARep2, &QAction::triggered, this, [&report2] { report2.showReport(); });
}

void TFormMain::setItemGridAttached(bool attached) {
    // Without a model the grid does not follow the item dataset. The model itself belongs to
    // gridMain as its child and waits in itemModel_ for the grid to be attached again.
    gridMain->setDatasetModel(attached ? itemModel_ : nullptr);
}
