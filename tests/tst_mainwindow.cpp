/*
 * Drives the program's main window on a small catalogue folder and checks what a user sees, clicks
 * and hears from it. Each test builds a Started, which fills the folder, starts an Application on
 * it and shows its TFormMain; the test then finds widgets by object name, sends keys, clicks or
 * actions, and compares the widgets with the tM cursor of the data module. Answers to dialogs are
 * scripted and must be queued before the command that asks for them. The last two tests take the
 * window as a whole: one walks the accessible names of the widgets, the other disables the window
 * and measures the contrast of its texts on drawn pixels.
 */
#include <QAccessible>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QtTest>
#include <cmath>

#include "app/Application.h"
#include "app/TFormMain.h"
#include "app/TProgress.h"
#include "catalogue/TDM.h"
#include "dbui/RecordView.h"
#include "support/Find.h"
#include "support/FixtureFolder.h"
#include "support/ScriptedDialogs.h"
#include "widgets/SizingPanel.h"
#include "widgets/StatusClock.h"

namespace {

// Gives each Application its own instance key. The process id keeps test programs running side by
// side apart, the counter the successive Applications of one run: in process 4321 the first two
// keys are TFormMain-window-4321-1 and TFormMain-window-4321-2.
QString uniqueKey() {
    static int counter = 0;
    return QStringLiteral("TFormMain-window-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

// Two items of a selected group, the second a kit of two components.
void fillCatalogue(const FixtureFolder& folder) {
    // The values sit on edges that the tests read back. A qty_sr of 0.0000001 would read 1e-07 in
    // default number formatting, an nv of 0 must leave its box empty while 95 is shown, and the
    // first component names its kit as 'БЛОК бп-1', so that both components turn up only when the
    // kit name is matched without regard to letter case. Changing a number here means changing the
    // expected texts below.
    folder.exec({
        QStringLiteral("INSERT INTO groups VALUES (7, 'Реле', 1)"),
        QStringLiteral("INSERT INTO post VALUES (1, 'Завод «Реле»')"),
        QStringLiteral("INSERT INTO edizm VALUES (1, 'шт', 'штука')"),
        QStringLiteral(
            "INSERT INTO main (nizd, kgr, year, kpost, kei, qty_zl, qty_sr, nv, kold) VALUES "
            "('Блок БП-1', 7, 1990, 1, 1, 0.5, 0.0000001, 0, 2), "
            "('Реле РЭС-9', 7, 1985, 1, 1, 0.0125, NULL, 95, NULL)"),
        QStringLiteral("INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd, kold, nv, qty_zl) VALUES "
                       "('БЛОК бп-1', 1990, 1, 'Контакт', 4, 0, 0.01), "
                       "('Блок БП-1', 1990, 1, 'Плата', 1, 90, 0.2)"),
    });
}

// The running program as the tests need it: rows in the tables, window shown, dialogs scripted. It
// lives on the stack of one test, so the program ends and the folder goes when that test returns.
class Started {
public:
    // The rows go in before start(), so that the window already has two items and its first record
    // when a test looks at it.
    Started() {
        fillCatalogue(folder);
        program = std::make_unique<Application>(folder.root(), uniqueKey());
        QVERIFY(program->start());
        window = program->formMain();
        window->show();
    }
    // Members are destroyed in reverse order: the Application goes first, while its data folder
    // and the dialog script still exist. Moving program above folder would delete the folder under
    // a running program.
    ScriptedDialogs dialogs;
    FixtureFolder folder;
    std::unique_ptr<Application> program;
    // Borrowed from program, which owns the window; it must not be used once program is reset.
    TFormMain* window = nullptr;
};

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void layoutHasItsPanesAndMenus();
    void panelEntriesHideAndRestorePanels();
    void detailsAndKitFollowTheItemCursor();
    void bottomPanelCollapsesAtItsHotSpot();
    void clockAndMemoryPanesShowText();
    void gridKeysAndButtonsRunTheCommands();
    void toolBarRightClickOpensNoMenu_data();
    void toolBarRightClickOpensNoMenu();
    void toolBarTickFollowsTheBar();
    void screenReaderHearsTheTexts();
    void disabledWindowStaysReadable();
};

// Checks the window as it stands right after the start, before any command: counts from the two
// fixture items, captions, and the columns and tabs by position. The texts are compared to the
// letter, including the two spaces after "Всего:" and the line break in the third column's header.
void TestMainWindow::layoutHasItsPanesAndMenus() {
    Started s;
    TFormMain& w = *s.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Tarvix"));
    QCOMPARE(child<QLabel>(w, "paneRecordCount")->text(), QStringLiteral("Всего:  2"));
    QCOMPARE(child<QLabel>(w, "paneMarked")->text(), QStringLiteral("Отмечено: 0"));
    QVERIFY(child<QLabel>(w, "paneSearch")->text().isEmpty());
    QStringList menus;
    for (QAction* menu : w.menuBar()->actions()) {
        menus << menu->text();
    }
    // Just the first two menus are pinned, so menus added after them do not break the test.
    QCOMPARE(menus.mid(0, 2), QStringList({"Файл", "Действия"}));
    QStringList buttons;
    for (QAction* action : child<QToolBar>(w, "toolBar")->actions()) {
        buttons << action->text();
    }
    QVERIFY(buttons.contains(QStringLiteral("Отметить")));
    QVERIFY(buttons.contains(QStringLiteral("Выход")));
    QCOMPARE(child<QAction>(w, "ASetOtmet")->toolTip(),
             QStringLiteral("Отметить/снять отметку (для печати)"));
    QVERIFY(!child<QAction>(w, "ASetOtmet")->icon().isNull());
    QCOMPARE(child<dbui::DatasetGrid>(w, "gridMain")->model()->columnCount(), 3);
    QCOMPARE(
        child<dbui::DatasetGrid>(w, "gridMain")->model()->headerData(2, Qt::Horizontal).toString(),
        QStringLiteral("Кол-во\n(для описи)"));
    QTabWidget* bottomTabs = child<QTabWidget>(w, "bottomTabs");
    QCOMPARE(bottomTabs->count(), 2);
    QCOMPARE(bottomTabs->tabText(0), QStringLiteral("Дополнительные реквизиты"));
    QCOMPARE(bottomTabs->tabText(1), QStringLiteral("Комплектация"));
}

// Triggers the three panel entries twice. The first pass expects each tick to go off and its panel
// to vanish, the second brings all three back; in between, the grid, the bottom panel and the
// status bar must still be there, which shows that an entry hides its own panel and not the layout
// around it.
void TestMainWindow::panelEntriesHideAndRestorePanels() {
    Started s;
    TFormMain& w = *s.window;
    for (QAction* entry : {child<QAction>(w, "panelToolBar"), child<QAction>(w, "panelSearch"),
                           child<QAction>(w, "panelNavigator")}) {
        QVERIFY(entry->isChecked());
        entry->trigger();
        QVERIFY(!entry->isChecked());
    }
    QVERIFY(!child<QToolBar>(w, "toolBar")->isVisible());
    QVERIFY(!child<QWidget>(w, "searchPanel")->isVisible());
    QVERIFY(!child<QWidget>(w, "navigatorStrip")->isVisible());
    QVERIFY(child<dbui::DatasetGrid>(w, "gridMain")->isVisible());
    QVERIFY(child<SizingPanel>(w, "bottomPanel")->isVisible());
    QVERIFY(w.statusBar()->isVisible());
    for (QAction* entry : {child<QAction>(w, "panelToolBar"), child<QAction>(w, "panelSearch"),
                           child<QAction>(w, "panelNavigator")}) {
        entry->trigger();
    }
    QVERIFY(child<QToolBar>(w, "toolBar")->isVisible());
    QVERIFY(child<QWidget>(w, "searchPanel")->isVisible());
    QVERIFY(child<QWidget>(w, "navigatorStrip")->isVisible());
}

// Checks that the boxes and the kit grid follow tM. The expected texts come from the rows of
// fillCatalogue, first for the kit with its two components, then for a plain item that has none.
void TestMainWindow::detailsAndKitFollowTheItemCursor() {
    Started s;
    TFormMain& w = *s.window;
    TDM& dm = *s.program->dm();
    auto* masses = w.findChild<dbui::RecordView*>(QStringLiteral("itemMasses"));
    auto* details = w.findChild<dbui::RecordView*>(QStringLiteral("itemDetails"));
    auto* kitMasses = w.findChild<dbui::RecordView*>(QStringLiteral("kitMasses"));
    // findChild returns null for a name that is not there, so this line must come before the first
    // use of the three views.
    QVERIFY(masses && details && kitMasses);
    // First item: the kit "Блок БП-1".
    QCOMPARE(dm.tM.value("NIZD").toString(), QStringLiteral("Блок БП-1"));
    // QLocale builds the expected number, so the test passes with a decimal comma as well as with
    // a point.
    QCOMPARE(masses->box("QTY_ZL")->text(), QLocale().toString(0.5));
    // Spelt out digit by digit because the box must show the small mass in full and not in
    // exponent form.
    QCOMPARE(masses->box("QTY_SR")->text(),
             QStringLiteral("0") + QLocale().decimalPoint() + QStringLiteral("0000001"));
    QCOMPARE(details->box("POST_NAME")->text(), QStringLiteral("Завод «Реле»"));
    // The item's nv is 0 and its box stays empty, whereas the kit grid further down shows a plain
    // 0 in its third column.
    QCOMPARE(details->box("NV")->text(), QString());
    dbui::DatasetGrid* gridKit = child<dbui::DatasetGrid>(w, "gridKit");
    QCOMPARE(gridKit->model()->rowCount(), 2);
    QCOMPARE(gridKit->model()->index(0, 0).data().toString(), QStringLiteral("Контакт"));
    QCOMPARE(gridKit->model()->index(0, 2).data().toString(), QStringLiteral("0"));
    QCOMPARE(kitMasses->box("QTY_ZL")->text(), QLocale().toString(0.01));
    // The test moves the grid's current cell, not tM itself, so the next line proves that the grid
    // drives the cursor and the rest that the views follow it.
    child<dbui::DatasetGrid>(w, "gridMain")
        ->setCurrentIndex(child<dbui::DatasetGrid>(w, "gridMain")->model()->index(1, 0));
    QCOMPARE(dm.tM.value("NIZD").toString(), QStringLiteral("Реле РЭС-9"));
    QCOMPARE(details->box("NV")->text(), QStringLiteral("95"));
    // The second item has no components: the kit grid must empty itself and the kit's mass box
    // must lose the 0.01 of the item before.
    QCOMPARE(gridKit->model()->rowCount(), 0);
    QCOMPARE(kitMasses->box("QTY_ZL")->text(), QString());
}

// Clicks the panel's hot spot twice. The first click shrinks the panel to its bar, the second must
// bring back the height it had, 197, and not some default or minimum.
void TestMainWindow::bottomPanelCollapsesAtItsHotSpot() {
    Started s;
    SizingPanel& panel = *child<SizingPanel>(*s.window, "bottomPanel");
    QCOMPARE(panel.height(), 197);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.hotSpot().center());
    QVERIFY(panel.isCollapsed());
    QCOMPARE(panel.height(), SizingPanel::kBarHeight);
    // The hot spot is asked for again because the collapsed panel has another height, and the old
    // point could lie outside it.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.hotSpot().center());
    QVERIFY(!panel.isCollapsed());
    QCOMPARE(panel.height(), 197);
    panel.setOpenHeight(400);
    QCOMPARE(panel.height(), 212);  // no higher than its maximum
}

void TestMainWindow::clockAndMemoryPanesShowText() {
    Started s;
    // The percentage is a live reading of the machine, so just its range is checked, and the
    // pane's text by its pattern and not by its number.
    const int percent = FreeMemoryPane::freeMemoryPercent();
    QVERIFY(percent >= 0 && percent <= 100);
    const QRegularExpression memoryText(QStringLiteral("^Свободно памяти: \\d{1,3}%$"));
    QVERIFY2(memoryText.match(child<QLabel>(*s.window, "paneMemory")->text()).hasMatch(),
             qPrintable(child<QLabel>(*s.window, "paneMemory")->text()));
    // The year alone is looked for, which holds whatever the time of day and the order of day and
    // month.
    QVERIFY(child<QLabel>(*s.window, "paneClock")
                ->text()
                .contains(QString::number(QDate::currentDate().year())));
}

// Runs commands the way a user reaches them, by keys on the focused grid and by a click on a tool
// bar button, and reads the result both from tM and from the panes.
void TestMainWindow::gridKeysAndButtonsRunTheCommands() {
    Started s;
    TFormMain& w = *s.window;
    TDM& dm = *s.program->dm();
    dbui::DatasetGrid* gridMain = child<dbui::DatasetGrid>(w, "gridMain");
    gridMain->setFocus();
    QTest::keyClick(gridMain, Qt::Key_Space);
    QCOMPARE(dm.tM.value("OTMET").toInt(), 1);
    QCOMPARE(child<QLabel>(w, "paneMarked")->text(), QStringLiteral("Отмечено: 1"));
    // The answer is queued before the key press that opens the input box. Its blanks are
    // deliberate: " 12 " has to arrive in KOL as 12.
    s.dialogs.answer(QStringLiteral(" 12 "));
    QTest::keyClick(gridMain, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(s.dialogs.texts(QStringLiteral("input")),
             QStringList{QStringLiteral("Ввод|Введите количество|")});
    QCOMPARE(s.dialogs.lastInputMaxLength(), 255);
    QCOMPARE(dm.tM.value("KOL").toInt(), 12);
    // The tool bar button of "Отметить все" marks both items; the grid returns to its first row.
    gridMain->setCurrentIndex(gridMain->model()->index(1, 0));
    auto* markAll =
        child<QToolBar>(w, "toolBar")->widgetForAction(child<QAction>(w, "ASetAllOtmet"));
    QVERIFY(markAll);
    QTest::mouseClick(markAll, Qt::LeftButton);
    QCOMPARE(child<QLabel>(w, "paneMarked")->text(), QStringLiteral("Отмечено: 2"));
    // The second row was current before the click, so record 1 shows that the command moved the
    // cursor back.
    QCOMPARE(dm.tM.recNo(), 1);
    // Marking everything must leave the window usable: enabled again, with the progress window out
    // of sight.
    QVERIFY(w.isEnabled());
    QVERIFY(!s.program->progress()->isVisible());
}

void TestMainWindow::toolBarRightClickOpensNoMenu_data() {
    QTest::addColumn<bool>("onButton");
    QTest::newRow("free part of the bar") << false;
    QTest::newRow("button") << true;
}

// Runs once per row of its data function, on the bare bar and on a button, because the request
// goes to a different widget in each case. Afterwards the bar must still be visible and its menu
// entry ticked.
void TestMainWindow::toolBarRightClickOpensNoMenu() {
    QFETCH(bool, onButton);
    Started s;
    TFormMain& w = *s.window;
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // QMainWindow builds its list of tool bars and docks here and shows it on a right click; a
    // null return is what stops that menu.
    QVERIFY(!w.createPopupMenu());
    QWidget* target =
        onButton ? child<QToolBar>(w, "toolBar")->widgetForAction(child<QAction>(w, "AClose"))
                 : child<QToolBar>(w, "toolBar");
    // Five pixels from the right edge lies past the last button, provided the window is wide
    // enough to leave the bar some free room.
    const QPoint at = onButton ? target->rect().center()
                               : QPoint(child<QToolBar>(w, "toolBar")->width() - 5,
                                        child<QToolBar>(w, "toolBar")->height() / 2);
    // A right click as the window system delivers it: press, then the context menu request.
    QTest::mouseClick(target, Qt::RightButton, {}, at);
    // QTest::mouseClick sends just press and release. The window system would add the context menu
    // request, so the test has to send it itself, with the same point in widget and in screen
    // coordinates.
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QCoreApplication::sendEvent(target, &request);
    QCoreApplication::processEvents();
    QVERIFY2(!QApplication::activePopupWidget(), "a context menu opened");
    // A second look besides activePopupWidget: it finds a visible menu even if that menu is not
    // the active popup.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QVERIFY2(!(qobject_cast<QMenu*>(top) && top->isVisible()), "a context menu opened");
    }
    QVERIFY(child<QToolBar>(w, "toolBar")->isVisible());
    QVERIFY(child<QAction>(w, "panelToolBar")->isChecked());
}

// The bar's visibility has two switches, Qt's toggleViewAction and the program's panelToolBar
// entry. The test flips each one and expects the other to agree, since a stale tick would make the
// next click on the entry do the opposite of what it shows.
void TestMainWindow::toolBarTickFollowsTheBar() {
    Started s;
    TFormMain& w = *s.window;
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Hidden by its own toggle (what Qt's menu would run): the tick goes off, and back on.
    child<QToolBar>(w, "toolBar")->toggleViewAction()->trigger();
    QVERIFY(!child<QToolBar>(w, "toolBar")->isVisible());
    QAction* panelToolBar = child<QAction>(w, "panelToolBar");
    QVERIFY(!panelToolBar->isChecked());
    child<QToolBar>(w, "toolBar")->toggleViewAction()->trigger();
    QVERIFY(child<QToolBar>(w, "toolBar")->isVisible());
    QVERIFY(panelToolBar->isChecked());
    // The menu entry still rules the bar.
    panelToolBar->trigger();
    QVERIFY(!child<QToolBar>(w, "toolBar")->isVisible());
    QVERIFY(!child<QToolBar>(w, "toolBar")->toggleViewAction()->isChecked());
    panelToolBar->trigger();
    QVERIFY(child<QToolBar>(w, "toolBar")->isVisible());
}

namespace {

// An internal name: one word of Latin letters, digits and underscores ("paneMarked").
bool looksLikeIdentifier(const QString& text) {
    // Static, so the pattern is compiled once although it is tried on many widgets and menu
    // entries.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(text).hasMatch();
}

// Drops the "&" that marks a shortcut letter. An "&" followed by another is kept and the second
// one removed, so "&Файл" gives "Файл" and "A&&B" gives "A&B", as Qt draws them.
QString withoutMnemonic(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// What the screen reader announces of every widget and menu entry of every window: for each, a
// line when it is wrong.
QStringList announcementFaults() {
    QStringList faults;
    for (QWidget* widget : QApplication::allWidgets()) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        // Some widgets have no accessible interface; a screen reader gets nothing from them, so
        // there is nothing to judge.
        if (!face) {
            continue;
        }
        const QString name = face->text(QAccessible::Name);
        // Says where the fault is in the form window/widget (class): "name", so that one line of
        // the log is enough to find the widget.
        const QString where = widget->window()->objectName() + QLatin1Char('/') +
                              widget->objectName() + QStringLiteral(" (") +
                              QLatin1String(widget->metaObject()->className()) +
                              QStringLiteral("): \"") + name + QLatin1Char('"');
        if (!widget->objectName().isEmpty() && name == widget->objectName() &&
            looksLikeIdentifier(name)) {
            faults << QStringLiteral("announced by its object name: ") + where;
        }
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            // Rich text is left out because its text() holds markup, which the announced name need
            // not repeat.
            if (!label->text().isEmpty() && label->textFormat() != Qt::RichText &&
                name != withoutMnemonic(label->text())) {
                faults << QStringLiteral("label text hidden: ") + where;
            }
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            // A caption without a word ("...") may give way to a name that says what it does.
            const QString caption = withoutMnemonic(button->text());
            const bool hasWord = caption.contains(QRegularExpression(QStringLiteral("\\w")));
            if (hasWord && !name.contains(caption)) {
                faults << QStringLiteral("button caption hidden: ") + where;
            }
        }
        // Menu entries are actions and not widgets, so allWidgets() misses them; they are reached
        // as accessible children of their menu.
        if (qobject_cast<const QMenu*>(widget)) {
            for (int i = 0; i < face->childCount(); ++i) {
                const QString entry = face->child(i)->text(QAccessible::Name);
                // The window title is itself a single Latin word and fits the pattern of an
                // internal name, so it is let through by hand.
                if (looksLikeIdentifier(entry) && entry != QLatin1String("Tarvix")) {
                    faults << QStringLiteral("menu entry announced as ") + entry;
                }
            }
        }
    }
    return faults;
}

}  // namespace

void TestMainWindow::screenReaderHearsTheTexts() {
    Started s;
    TFormMain& w = *s.window;
    // The writers of the panes have run: their texts are what is announced.
    w.setSearchStatus(QStringLiteral("Найдено"));
    w.setFilterLabel(QStringLiteral("Завод «Реле»"));
    const auto name = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    QCOMPARE(name(child<QLabel>(w, "paneRecordCount")), QStringLiteral("Всего:  2"));
    QCOMPARE(name(child<QLabel>(w, "paneMarked")), QStringLiteral("Отмечено: 0"));
    QCOMPARE(name(child<QLabel>(w, "paneSearch")), QStringLiteral("Найдено"));
    QCOMPARE(name(child<QLabel>(w, "edFilter")), QStringLiteral("Завод «Реле»"));
    QVERIFY(name(child<QLabel>(w, "paneMemory")).startsWith(QStringLiteral("Свободно памяти: ")));
    QCOMPARE(name(child<QLabel>(w, "paneClock")), child<QLabel>(w, "paneClock")->text());
    const QStringList faults = announcementFaults();
    // All faults are logged first, since QVERIFY2 ends the test and its message has room for the
    // first one alone.
    for (const QString& fault : faults) {
        qWarning().noquote() << fault;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 wrong announcements, the first: %2")
                                              .arg(faults.size())
                                              .arg(faults.value(0))));
}

namespace {

// Relative luminance of a colour, as the contrast rules of readable text define it.
double luminance(const QColor& colour) {
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The lighter colour goes on top whatever the order of the arguments, so the result is at least 1.
// Black on white gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1; the 0.05 also keeps
// the divisor off zero.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour drawn most often in a part of a widget: the background its text stands on.
QColor drawnBackground(QWidget& widget, const QRect& part) {
    // Real pixels are grabbed and not a palette colour read, because a style or style sheet may
    // paint something else.
    const QImage image = widget.grab(part).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb most = 0;
    // Starting below zero lets the first colour win at once. An empty image leaves the loop
    // without a winner and yields black.
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    }
    return QColor(most);
}

}  // namespace

// Disables the window, gathers the texts it shows and compares each one's disabled ink colour with
// the paper it is drawn on. A ratio of at least 3 is demanded.
void TestMainWindow::disabledWindowStaysReadable() {
    Started s;
    TFormMain& w = *s.window;
    w.setSearchStatus(QStringLiteral("Найдено"));
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // As while an operation runs.
    w.setEnabled(false);
    struct Text {
        QWidget* widget;
        QRect part;
        QString what;
    };
    QList<Text> texts;
    const auto addAll = [&](QWidget* area, const QString& what) {
        for (QWidget* child : area->findChildren<QWidget*>()) {
            // Hidden labels and boxes are passed over: nobody reads them, and their size may not
            // be laid out yet.
            if ((qobject_cast<QLabel*>(child) || qobject_cast<QLineEdit*>(child)) &&
                child->isVisible()) {
                texts << Text{child, child->rect(), what + QLatin1Char(' ') + child->objectName()};
            }
        }
    };
    addAll(child<QWidget>(w, "searchPanel"), QStringLiteral("search panel"));
    addAll(w.findChild<QWidget*>(QStringLiteral("itemMasses")), QStringLiteral("masses"));
    addAll(w.findChild<QWidget*>(QStringLiteral("itemDetails")), QStringLiteral("details"));
    addAll(w.statusBar(), QStringLiteral("status bar"));
    texts << Text{child<QCheckBox>(w, "chbFilter"), child<QCheckBox>(w, "chbFilter")->rect(),
                  QStringLiteral("filter check box")};
    QTabBar* tabs = child<QTabWidget>(w, "bottomTabs")->tabBar();
    // The tabs are parts of one widget, so each is entered with its own rectangle; the current tab
    // may have another background than the rest.
    for (int i = 0; i < tabs->count(); ++i) {
        texts << Text{tabs, tabs->tabRect(i), tabs->tabText(i)};
    }
    // Guards against a hollow pass: if the lookups above found next to nothing, the loop below
    // would have nothing to fail on.
    QVERIFY(texts.size() > 20);
    for (const Text& text : texts) {
        // The Disabled colours below mean something only if setEnabled(false) on the window really
        // reached this widget.
        QVERIFY(!text.widget->isEnabled());
        const QColor ink =
            text.widget->palette().color(QPalette::Disabled, text.widget->foregroundRole());
        const QColor paper = drawnBackground(*text.widget, text.part);
        const double ratio = contrast(ink, paper);
        QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1: %2 on %3, contrast %4")
                                              .arg(text.what, ink.name(), paper.name())
                                              .arg(ratio, 0, 'f', 2)));
    }
}

// Supplies main() with a QApplication, which the widgets here need before the first of them is
// built.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
