// The supplier list and the supplier filter of the main window: the filter on and off through
// the check box and the menu entry, every way of closing the list, the counts, the title sorting
// and the failure paths.

#include <QMenuBar>
#include <QStatusBar>
#include <QtTest>

#include "app/Application.h"
#include "app/TFormMain.h"
#include "app/TProgress.h"
#include "browse/TFormEditPost.h"
#include "catalogue/TDM.h"
#include "db/Error.h"
#include "dbui/Navigator.h"
#include "support/Find.h"
#include "support/FixtureFolder.h"
#include "support/ScriptedDialogs.h"

namespace {

// The process id keeps keys apart between test programs running at the same time, and the counter
// keeps them apart within one, where every Started object asks for a new key.
QString uniqueKey() {
    static int counter = 0;
    return QStringLiteral("TFormMain-supplier-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

// Group 7 is selected, group 8 is not. Suppliers 1 and 2 have items, 3 has none; one item of
// group 7 has no supplier code. Marked for print: one item of supplier 1, one of supplier 2 and
// the item of the unselected group.
void fillCatalogue(const FixtureFolder& folder) {
    // Groups, suppliers and units go in before the items whose kgr, kpost and kei columns refer to
    // them. Of the three rows with otmet 1, two lie in group 7, which gives the marked count of 2
    // expected below.
    folder.exec({
        QStringLiteral("INSERT INTO groups VALUES (7, 'Реле', 1), (8, 'Диоды', 0)"),
        QStringLiteral("INSERT INTO post VALUES (1, 'Завод «Реле»'), (2, 'Оптрон'), "
                       "(3, 'Ателье без изделий')"),
        QStringLiteral("INSERT INTO edizm VALUES (1, 'шт', 'штука')"),
        QStringLiteral("INSERT INTO main (nizd, kgr, year, kpost, kei, otmet) VALUES "
                       "('Реле РЭС-9', 7, 1985, 1, 1, 1), "
                       "('Реле РЭС-10', 7, 1986, 1, 1, 0), "
                       "('Оптопара АОТ-101', 7, 1990, 2, 1, 1), "
                       "('Диод Д9', 8, 1970, 2, 1, 1), "
                       "('Реле безымянное', 7, 1991, NULL, 1, 0)"),
    });
}

// The order counts, as the tests compare whole lists: "безымянное" stands before "РЭС" although
// capitals have lower character codes, and "РЭС-10" before "РЭС-9" because '1' sorts before '9'.
const QStringList kAllOfGroup7{"Оптопара АОТ-101", "Реле безымянное", "Реле РЭС-10", "Реле РЭС-9"};

enum class Via { Box, Menu };

// A whole program running on a catalogue of its own. Each test builds a new one, so a filter, a
// sort order or a deleted table in one test does not carry over to the next.
class Started {
public:
    Started() {
        // The tables are filled before the program starts on the folder, so its first opening of
        // them already finds the rows.
        fillCatalogue(folder);
        program = std::make_unique<Application>(folder.root(), uniqueKey());
        QVERIFY(program->start());
        window = program->formMain();
        list = program->formEditPost();
        dm = program->dm();
        progress = program->progress();
        window->show();
        // What the progress window shows while the item table is reopened.
        QObject::connect(&dm->tM, &db::Dataset::opened, [this] {
            // Connected after start(), so the openings made while starting are not recorded. The
            // booleans print as 1 or 0: a running progress window with a disabled stop button
            // gives "1|Ждите...|0".
            reopens << QStringLiteral("%1|%2|%3")
                           .arg(progress->isRunning())
                           .arg(progress->text())
                           .arg(child<QPushButton>(*progress, "btnStop")->isEnabled());
        });
    }
    // The filter takes the supplier the table stands on, and the scripted answer picks no row, so
    // a test calls this before it switches the filter on.
    void moveToSupplier(const QString& name) {
        QVERIFY(dm->tPost.locate({QStringLiteral("NPOST")}, {name}));
    }
    // Both branches act as a user would: click() and trigger() toggle the control and send its
    // signals, so the same call switches the filter on or off depending on where it stood.
    void flip(Via via) {
        if (via == Via::Box) {
            child<QCheckBox>(*window, "chbFilter")->click();
        } else {
            child<QAction>(*window, "menuFilter")->trigger();
        }
    }
    QStringList items() const {
        QStringList names;
        // Rows are read by number instead of stepping the dataset through them, since tests
        // compare recNo() after calling this.
        for (int row = 0; row < dm->tM.recordCount(); ++row) {
            names << dm->tM.valueAt(row, dm->tM.fieldIndex(QStringLiteral("NIZD"))).toString();
        }
        return names;
    }
    // The filter, the check box, the menu tick and the label in one text.
    QString state() const {
        // For example "1|2|1|1|Оптрон" means filter on, supplier code 2, box and menu entry both
        // ticked, and the name in the label; "0|0|0|0|" is everything off with an empty label. One
        // comparison thus catches a control that falls out of step with the others.
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(window->SupplierFilterOn())
            .arg(window->FilterSupplierCode())
            .arg(child<QCheckBox>(*window, "chbFilter")->isChecked())
            .arg(child<QAction>(*window, "menuFilter")->isChecked())
            .arg(child<QLabel>(*window, "edFilter")->text());
    }
    // Members are destroyed in reverse order, so the program goes before the folder it works in
    // and before the dialogs. Keep both declared above it.
    ScriptedDialogs dialogs;
    FixtureFolder folder;
    std::unique_ptr<Application> program;
    // These four pointers are borrowed from the program, which must outlive their use.
    TFormMain* window = nullptr;
    TFormEditPost* list = nullptr;
    TDM* dm = nullptr;
    TProgress* progress = nullptr;
    // One entry for each opening of the item table. Tests that first switch the filter on clear it
    // before the step they measure.
    QStringList reopens;
};

const QString kWaitShown = QStringLiteral("1|Ждите...|0");

}  // namespace

// The macro specialises a Qt template, so it stands at global scope, outside the unnamed
// namespace. Via travels through the test tables as a column value.
Q_DECLARE_METATYPE(Via)

class TestSupplier : public QObject {
    Q_OBJECT
private slots:
    void supplierListLayout();
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row that one adds.
    void listClosesWithItsResult_data();
    void listClosesWithItsResult();
    void filterOnShowsTheSuppliersItems_data();
    void filterOnShowsTheSuppliersItems();
    void filterOffRestoresTheView_data();
    void filterOffRestoresTheView();
    void markedCountIgnoresTheSupplierFilter();
    void emptySupplierTableFiltersByCodeZero();
    void titlesOrderTheSupplierTable();
    void searchStripFindsASupplier();
    void failureRestoresTheFormerState_data();
    void failureRestoresTheFormerState();
};

void TestSupplier::supplierListLayout() {
    Started s;
    TFormEditPost& list = *s.list;
    QCOMPARE(list.windowTitle(), QStringLiteral("Поставщики"));
    QCOMPARE(list.size(), QSize(632, 423));
    QStringList hints;
    for (int b = dbui::Navigator::First; b <= dbui::Navigator::GotoBookmark; ++b) {
        QToolButton* button =
            child<dbui::Navigator>(list, "navigatorPost")->button(dbui::Navigator::Button(b));
        // The list is not shown here, so isVisible() would be false for every button. isHidden()
        // tells apart the buttons that were hidden on purpose, and six are expected to remain, all
        // of them for moving about.
        if (!button->isHidden()) {
            hints << button->toolTip();
        }
    }
    QCOMPARE(hints, QStringList({"Перейти на первую запись", "Перейти назад на 10 записей",
                                 "Перейти на предыдущую запись", "Перейти на следующую запись",
                                 "Перейти вперед на 10 записей", "Перейти на последнюю запись"}));
    QCOMPARE(child<QToolButton>(list, "btnReturn")->text(), QStringLiteral("Вернуться"));
    QCOMPARE(child<QToolButton>(list, "btnReturn")->size(), QSize(100, 34));
    QStringList entries;
    QComboBox* cbFindField = child<QComboBox>(list, "cbFindField");
    for (int i = 0; i < cbFindField->count(); ++i) {
        entries << cbFindField->itemText(i);
    }
    QCOMPARE(entries, QStringList({"Наименование", "Код"}));
    QCOMPARE(cbFindField->currentText(), QStringLiteral("Наименование"));
    QVERIFY(list.SearchFromStart());
    QCOMPARE(child<QPushButton>(list, "btnFindDo")->text(), QStringLiteral("Найти"));
    dbui::DatasetGrid* gridPost = child<dbui::DatasetGrid>(list, "gridPost");
    QAbstractItemModel* model = gridPost->model();
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Код\nпоставщика"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("Наименование\nпоставщика"));
    QCOMPARE(gridPost->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(gridPost->selectionBehavior(), QAbstractItemView::SelectRows);
    // Editing is shut off twice: the view has no trigger that opens an editor, and the model does
    // not offer the cell as editable.
    QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
    QCOMPARE(child<QLabel>(list, "paneLeft")->minimumWidth(), 119);
    QCOMPARE(child<QLabel>(list, "paneMiddle")->minimumWidth(), 118);
    QVERIFY(child<QLabel>(list, "paneLeft")->text().isEmpty() &&
            child<QLabel>(list, "paneMiddle")->text().isEmpty());
    // The table starts ordered by name: the name column carries the marker.
    const QPixmap marker = gridPost->datasetModel()->titlePicture(QStringLiteral("NPOST"));
    QVERIFY(!marker.isNull());
    QVERIFY(gridPost->datasetModel()->titlePicture(QStringLiteral("KPOST")).isNull());

    // The main window's part: the check box, the label and the last entry of "Действия".
    TFormMain& w = *s.window;
    QCOMPARE(child<QCheckBox>(w, "chbFilter")->text(), QStringLiteral("Фильтр по поставщику"));
    QVERIFY(!child<QCheckBox>(w, "chbFilter")->isChecked());
    QLabel* edFilter = child<QLabel>(w, "edFilter");
    QVERIFY(edFilter->wordWrap());
    QCOMPARE(edFilter->alignment(), Qt::AlignCenter);
    QCOMPARE(edFilter->palette().color(QPalette::Window), QColor(Qt::white));
    QMenu* actions = w.menuBar()->actions().at(1)->menu();
    const QList<QAction*> entries2 = actions->actions();
    QAction* menuFilter = child<QAction>(w, "menuFilter");
    QCOMPARE(entries2.last(), menuFilter);
    // With n entries the filter is at n - 1, so n - 2 is the entry directly above it.
    QVERIFY(entries2.at(entries2.size() - 2)->isSeparator());
    QCOMPARE(menuFilter->text(), QStringLiteral("Фильтр по поставщику"));
    QVERIFY(menuFilter->isCheckable() && !menuFilter->isChecked());
}

void TestSupplier::listClosesWithItsResult_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("result");
    QTest::newRow("Вернуться") << "return" << int(QDialog::Accepted);
    QTest::newRow("close box") << "close" << int(QDialog::Accepted);
    // A plain QDialog answers Escape with Rejected; this list is expected to report Accepted, as
    // it does for the other two ways.
    QTest::newRow("Escape") << "escape" << int(QDialog::Accepted);
}

void TestSupplier::listClosesWithItsResult() {
    QFETCH(QString, way);
    QFETCH(int, result);
    Started s;
    TFormEditPost& list = *s.list;
    // -1 is neither Accepted (1) nor Rejected (0), so a list that hides without setting a result
    // fails the comparison at the end.
    list.setResult(-1);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    if (way == QLatin1String("return")) {
        child<QToolButton>(list, "btnReturn")->click();
    } else if (way == QLatin1String("close")) {
        list.close();
    } else {
        // The key goes to the grid and not to the list itself, which also covers the way from the
        // grid to the closing.
        QTest::keyClick(child<dbui::DatasetGrid>(list, "gridPost"), Qt::Key_Escape);
    }
    QVERIFY(list.isHidden());
    QCOMPARE(list.result(), result);
}

void TestSupplier::filterOnShowsTheSuppliersItems_data() {
    QTest::addColumn<Via>("via");
    QTest::addColumn<QString>("supplier");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("items");
    const QStringList relays{"Реле РЭС-10", "Реле РЭС-9"};
    const QStringList optron{"Оптопара АОТ-101"};
    for (const Via via : {Via::Box, Via::Menu}) {
        const char* by = via == Via::Box ? "box" : "menu";
        QTest::addRow("%s, supplier 1", by) << via << "Завод «Реле»" << 1 << relays;
        // The item of the same supplier in an unselected group stays out.
        QTest::addRow("%s, supplier 2", by) << via << "Оптрон" << 2 << optron;
        // The empty result is a case of its own: the count label reads 0 and recNo() is 0 instead
        // of 1.
        QTest::addRow("%s, no items", by) << via << "Ателье без изделий" << 3 << QStringList();
    }
}

void TestSupplier::filterOnShowsTheSuppliersItems() {
    QFETCH(Via, via);
    QFETCH(QString, supplier);
    QFETCH(int, code);
    QFETCH(QStringList, items);
    Started s;
    s.moveToSupplier(supplier);
    // The answer has to be queued before the flip, because the modal list is asked for while the
    // click or trigger is still being handled.
    s.dialogs.answer(int(QDialog::Accepted));
    s.flip(via);
    QCOMPARE(s.dialogs.log(), QStringList{QStringLiteral("modal")});
    // Whichever control was used, both must end up ticked. Supplier 2 makes the expected text
    // "1|2|1|1|Оптрон".
    QCOMPARE(s.state(), QStringLiteral("1|%1|1|1|%2").arg(code).arg(supplier));
    QCOMPARE(s.items(), items);
    QCOMPARE(child<QLabel>(*s.window, "paneRecordCount")->text(),
             QStringLiteral("Всего:  %1").arg(items.size()));
    // A single entry proves that the item table was reopened once, not once for each control
    // brought into step.
    QCOMPARE(s.reopens, QStringList{kWaitShown});
    QVERIFY(!s.progress->isRunning());
    // A disabling of the controls left unbalanced by the reopening would show here.
    QVERIFY(!s.dm->tM.controlsDisabled());
    QCOMPARE(s.dm->tM.recNo(), items.isEmpty() ? 0 : 1);
}

void TestSupplier::filterOffRestoresTheView_data() {
    QTest::addColumn<Via>("via");
    QTest::newRow("box") << Via::Box;
    QTest::newRow("menu") << Via::Menu;
}

void TestSupplier::filterOffRestoresTheView() {
    QFETCH(Via, via);
    Started s;
    s.moveToSupplier(QStringLiteral("Оптрон"));
    s.dialogs.answer(int(QDialog::Accepted));
    // Switching on goes through the box in both rows, so the menu row also covers a filter set by
    // one control and cleared by the other.
    child<QCheckBox>(*s.window, "chbFilter")->click();
    QCOMPARE(s.items(), QStringList{"Оптопара АОТ-101"});
    s.dm->tM.last();
    // Drops the entry from switching on, so that the comparison below counts the switching off
    // alone.
    s.reopens.clear();
    s.flip(via);
    QCOMPARE(s.state(), QStringLiteral("0|0|0|0|"));
    QCOMPARE(s.items(), kAllOfGroup7);
    QCOMPARE(s.dm->tM.recNo(), 1);
    QCOMPARE(child<QLabel>(*s.window, "paneRecordCount")->text(), QStringLiteral("Всего:  4"));
    QCOMPARE(s.reopens, QStringList{kWaitShown});
    QVERIFY(!s.progress->isRunning());
    // The list was shown once only; a new tick shows it again at the supplier chosen last.
    QCOMPARE(s.dialogs.log(), QStringList{QStringLiteral("modal")});
    // Only switching on asks for the list, so this second answer is queued just before the new
    // tick. The supplier table still stands on "Оптрон", hence code 2 again.
    s.dialogs.answer(int(QDialog::Accepted));
    s.flip(via);
    QCOMPARE(s.state(), QStringLiteral("1|2|1|1|Оптрон"));
}

void TestSupplier::markedCountIgnoresTheSupplierFilter() {
    Started s;
    QCOMPARE(s.window->MarkedCount(), 2);
    for (const QString& supplier : {QStringLiteral("Завод «Реле»"), QStringLiteral("Оптрон"),
                                    QStringLiteral("Ателье без изделий")}) {
        s.moveToSupplier(supplier);
        s.dialogs.answer(int(QDialog::Accepted));
        child<QCheckBox>(*s.window, "chbFilter")->click();
        // Filtered to supplier 1 or 2, one marked item is in view, and for the third supplier
        // none, yet the count stays at the 2 marked items of group 7.
        QCOMPARE(s.window->MarkedCount(), 2);
        QCOMPARE(child<QLabel>(*s.window, "paneMarked")->text(), QStringLiteral("Отмечено: 2"));
        // This click switches the filter off and needs no answer. It also makes the next pass of
        // the loop begin with the filter off.
        child<QCheckBox>(*s.window, "chbFilter")->click();
        QCOMPARE(s.window->MarkedCount(), 2);
    }
}

void TestSupplier::emptySupplierTableFiltersByCodeZero() {
    Started s;
    s.dm->db1.exec(QStringLiteral("DELETE FROM post"));
    // The rows were deleted straight in the database, past the dataset, so it is reopened to take
    // up the empty table.
    s.dm->tPost.close();
    s.dm->tPost.open();
    s.dialogs.answer(int(QDialog::Accepted));
    child<QCheckBox>(*s.window, "chbFilter")->click();
    QCOMPARE(s.state(), QStringLiteral("1|0|1|1|"));
    // Only the item without a supplier code is shown.
    QCOMPARE(s.items(), QStringList{"Реле безымянное"});
}

void TestSupplier::titlesOrderTheSupplierTable() {
    Started s;
    dbui::DatasetModel* model = child<dbui::DatasetGrid>(*s.list, "gridPost")->datasetModel();
    QHeaderView* header = child<dbui::DatasetGrid>(*s.list, "gridPost")->horizontalHeader();
    s.moveToSupplier(QStringLiteral("Оптрон"));
    // The signal is emitted directly because the list is not on screen to be clicked. Section 0 is
    // the code column and section 1 the name column.
    emit header->sectionClicked(0);
    QCOMPARE(s.dm->tPost.indexFieldNames(), QStringLiteral("KPOST"));
    QVERIFY(!model->titlePicture(QStringLiteral("KPOST")).isNull());
    QVERIFY(model->titlePicture(QStringLiteral("NPOST")).isNull());
    QCOMPARE(s.dm->tPost.valueAt(0, s.dm->tPost.fieldIndex(QStringLiteral("KPOST"))).toInt(), 1);
    // Sorting must keep the current supplier: "Оптрон" is the second row by code and the third by
    // name, so staying at the same row number would fail one of the two checks.
    QCOMPARE(s.dm->tPost.value(QStringLiteral("NPOST")).toString(), QStringLiteral("Оптрон"));
    emit header->sectionClicked(1);
    QCOMPARE(s.dm->tPost.indexFieldNames(), QStringLiteral("NPOST"));
    QVERIFY(!model->titlePicture(QStringLiteral("NPOST")).isNull());
    QVERIFY(model->titlePicture(QStringLiteral("KPOST")).isNull());
    QCOMPARE(s.dm->tPost.valueAt(0, s.dm->tPost.fieldIndex(QStringLiteral("NPOST"))).toString(),
             QStringLiteral("Ателье без изделий"));
    QCOMPARE(s.dm->tPost.value(QStringLiteral("NPOST")).toString(), QStringLiteral("Оптрон"));
}

void TestSupplier::searchStripFindsASupplier() {
    Started s;
    TFormEditPost& list = *s.list;
    // In the starting order by name the first row is "Ателье без изделий" with code 3, so finding
    // code 2 has to move the table.
    s.dm->tPost.first();
    child<QComboBox>(list, "cbFindField")->setCurrentIndex(1);  // "Код"
    child<QLineEdit>(list, "edFindText")->setText(QStringLiteral("2"));
    child<QPushButton>(list, "btnFindDo")->click();
    QCOMPARE(s.dm->tPost.value(QStringLiteral("NPOST")).toString(), QStringLiteral("Оптрон"));
    QCOMPARE(child<QLabel>(list, "paneSearch")->text(), QStringLiteral("Найдено"));
    QCOMPARE(child<QPushButton>(list, "btnFindDo")->text(), QStringLiteral("Найти далее"));
    QVERIFY(!s.progress->isRunning());
}

void TestSupplier::failureRestoresTheFormerState_data() {
    QTest::addColumn<bool>("startOn");
    QTest::addColumn<QString>("former");
    QTest::addColumn<QStringList>("items");
    // The second column is the text of state() before the failing click, which must be back
    // afterwards.
    QTest::newRow("filter on fails") << false << "0|0|0|0|" << kAllOfGroup7;
    QTest::newRow("filter off fails")
        << true << "1|1|1|1|Завод «Реле»" << QStringList{"Реле РЭС-10", "Реле РЭС-9"};
}

void TestSupplier::failureRestoresTheFormerState() {
    QFETCH(bool, startOn);
    QFETCH(QString, former);
    QFETCH(QStringList, items);
    Started s;
    s.moveToSupplier(QStringLiteral("Завод «Реле»"));
    if (startOn) {
        s.dialogs.answer(int(QDialog::Accepted));
        // This first click succeeds, so in the second row the failing click is the one that
        // switches the filter off.
        child<QCheckBox>(*s.window, "chbFilter")->click();
    }
    s.dialogs.answer(int(QDialog::Accepted));
    s.dialogs.clear();
    // Without this the opening made by the first click would be counted in the 2 expected below.
    s.reopens.clear();
    // The next opening of the item table fails once.
    db::Dataset& tM = s.dm->tM;
    std::function<void()> afterOpen = tM.afterOpen;
    tM.afterOpen = [&tM, afterOpen] {
        // Putting the former handler back before the throw limits the failure to one opening;
        // otherwise the reopening under the former filter would fail too. The assignment replaces
        // the function now running together with its captures, so nothing captured is used after
        // it.
        tM.afterOpen = afterOpen;
        throw db::AppError(QStringLiteral("Таблица Main.dat занята"));
    };
    child<QCheckBox>(*s.window, "chbFilter")->click();
    // Exactly one error is expected, carrying the text of the exception unchanged.
    QCOMPARE(s.dialogs.texts(QStringLiteral("error")),
             QStringList{QStringLiteral("Таблица Main.dat занята")});
    QCOMPARE(s.state(), former);
    QVERIFY(!s.progress->isRunning());
    QVERIFY(!tM.controlsDisabled());
    // The failed reopen under the progress, then the reopen under the former filter.
    QCOMPARE(s.reopens.size(), 2);
    // Just the first entry is compared; what the progress window shows during the restoring reopen
    // is left open.
    QCOMPARE(s.reopens.first(), kWaitShown);
    QVERIFY(tM.isOpen());
    QCOMPARE(s.items(), items);
}

// Supplies main() with the application object that the widgets need, then runs the test slots in
// the order of their declaration.
QTEST_MAIN(TestSupplier)
#include "tst_supplier.moc"
