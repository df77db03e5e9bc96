/*
 * Runs the dataset-bound model, grid, record view and navigator against a real SQLite database
 * built in a fixture folder, not against mocks. Before each test a fresh folder, connection and
 * three-row group dataset are made; tests that need more rows insert items by SQL and open a
 * second dataset with a supplier lookup. The dataset's cursor is the state the widgets share: a
 * test moves it through the dataset, a key, a click or a button, then checks that the other sides
 * followed. Record numbers count from 1 while model and grid rows count from 0, so record 2 is row
 * 1. Datasets must be destroyed before the connection, and the connection before the folder.
 */
#include <sqlite3.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>
#include <functional>

#include "catalogue/Schema.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Error.h"
#include "dbui/DatasetGrid.h"
#include "dbui/DatasetModel.h"
#include "dbui/Navigator.h"
#include "dbui/RecordView.h"
#include "support/FixtureFolder.h"

// Test data tables keep their values in QVariant, so both enums must be known to the meta-type
// system before addColumn and QFETCH use them. The macro specialises a Qt template and has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(dbui::Navigator::Button)
Q_DECLARE_METATYPE(dbui::RecordView::Layout)

namespace {

using Nav = dbui::Navigator;
using Tester = QAbstractItemModelTester;
// The tester rechecks the model's contract as the model emits its signals. In this mode a broken
// rule, such as a wrong row count after an insert, fails the test that is running.
constexpr auto kReport = QAbstractItemModelTester::FailureReportingMode::QtTest;

// Number of SQL statements that `work` runs on `connection`.
int statementsRunBy(db::Connection& connection, const std::function<void()>& work) {
    int count = 0;
    // SQLite reports a statement when it starts to run, so a query counts once however many rows
    // are stepped through. A connection holds a single trace callback; this call replaces one set
    // earlier.
    sqlite3_trace_v2(
        connection.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* counter, void*, void*) {
            // The context pointer handed over at registration comes back as the second argument,
            // which lets a captureless lambda, as a C callback requires, reach the local counter.
            ++*static_cast<int*>(counter);
            return 0;
        },
        &count);
    work();
    // The trace must be taken off before returning: the callback holds the address of `count`,
    // which dies with this call, and later statements on the connection would write through it.
    sqlite3_trace_v2(connection.handle(), 0, nullptr, nullptr);
    return count;
}

// Pixels of the row marker's yellow inside `area` of `image`.
int yellowPixels(const QImage& image, const QRect& area) {
    int count = 0;
    // QRect's bottom and right are the last pixels inside the rectangle, hence `<=` in both loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits accept a range of yellows, so blended edge pixels may count too. A colour
            // of (255, 210, 0) counts; white fails on its blue of 255 and a dark text pixel fails
            // on red.
            count += c.red() > 200 && c.green() > 170 && c.blue() < 90 ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

// Qt Test runs the private slots as tests and takes the rows for a test from the slot of the same
// name ending in `_data`. init and cleanup run around each data row as well, so no row sees the
// database changes of the one before.
class TestDbui : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void modelShowsTheViewWithTitlesAndCheckBoxes();
    void modelFollowsReopenFilterAndPost();
    void gridAndCursorMoveTogether();
    void rowsOnEveryPageAreRead();
    void modelFollowsRowsWrittenPastTheDataset();

    void recordViewShowsDisplayTexts_data();
    void recordViewShowsDisplayTexts();
    void recordViewFollowsMovesReopenAndPost();
    void recordViewOfADetailFollowsItsMaster();
    void recordViewLaysOutNamedBoxes_data();
    void recordViewLaysOutNamedBoxes();

    void navigatorButtonsMoveTheCursor_data();
    void navigatorButtonsMoveTheCursor();
    void navigatorEnablesWhatCanMove_data();
    void navigatorEnablesWhatCanMove();
    void navigatorButtonsHaveHintsSizesAndRepeat_data();
    void navigatorButtonsHaveHintsSizesAndRepeat();
    void navigatorPicturesDiffer();
    void navigatorReturnsToTheBookmark();
    void bookmarkOfARenumberedRowIsNotFollowed();
    void visibleButtonsAreExactlyTheGivenOnes();

    void gridKeysBecomeSignals_data();
    void gridKeysBecomeSignals();
    void spaceAndEnterReachTheWindowOnAnEmptyGrid();
    void gridDoubleClickActivatesARow();
    void rowIndicatorMarksTheCurrentRowOnly();
    void titlePicturesAndTitleClicks();
    void gridSelectionAndTitlesLook();
    void millionRowsScrollWithoutReadingEveryRow();

private:
    // Items "Изделие 01" ... in name order, year 2000 + number, supplier 1 "Завод".
    void fillItems(int count);
    // The caller owns the result, which keeps a pointer to `suppliers_` for its lookup. Tests hold
    // it in a local, so it is gone before cleanup drops the suppliers.
    std::unique_ptr<db::Dataset> openItems();

    // Declared in order of dependence: the connection opens files in the folder and the datasets
    // work on the connection. Members are destroyed in reverse, which keeps that order right even
    // without cleanup.
    std::unique_ptr<FixtureFolder> folder_;
    std::unique_ptr<db::Connection> connection_;
    std::unique_ptr<db::Dataset> groups_;
    // Null until the first openItems call of a test; later calls in that test share it.
    std::unique_ptr<db::Dataset> suppliers_;
};

void TestDbui::init() {
    folder_ = std::make_unique<FixtureFolder>();
    // Inserted as 3, 1, 2, while the tests expect rows in the order 1 Диоды, 2 Микросхемы, 3 Реле.
    // The last column covers the three cases of the check box: set, zero and NULL.
    folder_->exec(QStringLiteral(
        "INSERT INTO groups VALUES (3, 'Реле', 1), (1, 'Диоды', 0), (2, 'Микросхемы', NULL)"));
    connection_ = std::make_unique<db::Connection>();
    catalogue::openDataFolder(*connection_, folder_->data());
    groups_ = std::make_unique<db::Dataset>(*connection_, catalogue::groupsTable(), "tGr");
    // The tilde marks where a title breaks: the header shows "Код" and "группы" on two lines, and
    // accessible text has a space there.
    groups_->setPresentation("KGR", {QStringLiteral("Код~группы"), 10, true, {}, false});
    groups_->setPresentation("NGR", {QStringLiteral("Наименование~группы"), 54, true, {}, false});
    groups_->setPresentation("SEL", {QStringLiteral("Выбрать?"), 8, true, {}, true});
    groups_->open();
}

void TestDbui::cleanup() {
    // Released from the most dependent object to the least. Resetting `suppliers_` does nothing in
    // tests that opened no items.
    suppliers_.reset();
    groups_.reset();
    connection_.reset();
    folder_.reset();
}

void TestDbui::modelShowsTheViewWithTitlesAndCheckBoxes() {
    dbui::DatasetModel model(groups_.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The order given here is the column order: column 0 is the check box, 1 the code and 2 the
    // name. The indexes below depend on it.
    model.setColumns({"SEL", "KGR", "NGR"});
    model.setCheckBoxColumn("SEL");
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Код\nгруппы"));
    QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
             QStringLiteral("Код группы"));
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("Диоды"));
    QCOMPARE(model.index(2, 2).data().toString(), QStringLiteral("Реле"));
    // Row 2 is Реле with SEL 1. Row 1 is Микросхемы with SEL NULL, which has to show as unchecked
    // rather than as a third state.
    QCOMPARE(model.index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // The check box column gives no display text; otherwise the stored number would be drawn
    // beside the box.
    QVERIFY(model.index(0, 0).data(Qt::DisplayRole).isNull());
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
}

void TestDbui::modelFollowsReopenFilterAndPost() {
    dbui::DatasetModel model(groups_.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setColumns({"KGR", "NGR"});
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // The model stays attached while the dataset closes, takes a filter and opens again. It must
    // drop to no rows at once, so that a view cannot ask for records that are no longer there.
    groups_->close();
    QCOMPARE(model.rowCount(), 0);
    groups_->setFilterExpression(QStringLiteral("sel = 1"));
    groups_->setFiltered(true);
    groups_->open();
    QCOMPARE(model.rowCount(), 1);
    // Closing and reopening each replace the whole row set, so at least two resets are due. A
    // lower bound leaves room for further ones.
    QVERIFY(resets.count() >= 2);
    groups_->edit();
    groups_->setValue("NGR", QStringLiteral("Реле и контакторы"));
    groups_->post();
    // A post that leaves the row in its place is announced as one data change, not as a reset, so
    // views keep their selection and scroll position. SEL is still 1, so the row also stays within
    // the filter.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Реле и контакторы"));
}

void TestDbui::gridAndCursorMoveTogether() {
    dbui::DatasetModel model(groups_.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    dbui::DatasetGrid grid;
    grid.setDatasetModel(&model);
    grid.resize(400, 300);
    grid.show();
    // The dataset was already open on its first record when the grid was attached, so the grid has
    // to pick up the cursor without waiting for a move.
    QCOMPARE(grid.currentIndex().row(), 0);
    groups_->last();
    QCOMPARE(grid.currentIndex().row(), 2);
    // The opposite direction: the grid's current index drives the dataset. Row 1 becomes record 2,
    // and the whole row is selected although one cell was made current.
    grid.setCurrentIndex(model.index(1, 0));
    QCOMPARE(groups_->recNo(), 2);
    QCOMPARE(groups_->value("KGR").toInt(), 2);
    QVERIFY(grid.selectionModel()->isRowSelected(1, QModelIndex()));
}

void TestDbui::rowsOnEveryPageAreRead() {
    QStringList rows;
    for (int i = 0; i < 5000; ++i) {
        // Five-digit padding makes text order equal to number order, so the name expected at row r
        // is simply r padded: row 99 holds "Изделие 00099".
        rows << QStringLiteral("('Изделие %1', 3, 2000, 1)").arg(i, 5, 10, QLatin1Char('0'));
    }
    connection_->exec(QStringLiteral("INSERT INTO main (nizd, kgr, year, kpost) VALUES ") +
                      rows.join(QLatin1Char(',')));
    db::Dataset items(*connection_, catalogue::mainTable(), "tM");
    items.open();
    dbui::DatasetModel model(&items);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setColumns({"NIZD"});
    dbui::DatasetGrid grid;
    grid.setDatasetModel(&model);
    grid.resize(400, 300);
    grid.show();
    QCOMPARE(model.rowCount(), 5000);
    // Rows are read page by page; rows on both sides of page boundaries come out right.
    grid.scrollToBottom();
    // The rows are asked for out of order, from the end to the start and then into the middle, so
    // a page kept from an earlier request must not answer for another. Each name carries its row
    // number, so an error of one row shows.
    for (int row : {4999, 0, 99, 100, 101, 2500, 4900}) {
        QCOMPARE(model.index(row, 0).data().toString(),
                 QStringLiteral("Изделие %1").arg(row, 5, 10, QLatin1Char('0')));
    }
    // Walks read one field by chunks: the same values, in view order, clipped at the end.
    const int name = items.fieldIndex("NIZD");
    // The cases are a long run from the start, one that passes the end, a short one from an uneven
    // offset, and one that begins just past the last row.
    for (const auto& [first, count] : {std::pair{0, 250}, {4890, 250}, {123, 7}, {5000, 10}}) {
        const QVector<QVariant> chunk = items.valuesAt(first, count, name);
        // The expected length is clipped to the rows that remain: from 4890 there are 5000 - 4890
        // = 110 of the 250 asked for, and from 5000 there are none, so the result is empty.
        QCOMPARE(chunk.size(), std::max(0, std::min(count, 5000 - first)));
        for (int i = 0; i < chunk.size(); ++i) {
            QCOMPARE(chunk.at(i).toString(),
                     QStringLiteral("Изделие %1").arg(first + i, 5, 10, QLatin1Char('0')));
        }
    }
    const QVector<QVariant> years = items.valuesAt(10, 3, items.fieldIndex("YEAR"));
    QCOMPARE(years, (QVector<QVariant>{qint64(2000), qint64(2000), qint64(2000)}));
}

void TestDbui::modelFollowsRowsWrittenPastTheDataset() {
    // Five items, then a cursor on the second. The SQL below goes straight to the connection, so
    // the dataset learns of a change when refreshRows is given the row ids. It must then turn each
    // into a move, an insert or a removal.
    fillItems(5);
    std::unique_ptr<db::Dataset> items = openItems();
    dbui::DatasetModel model(items.get());
    Tester tester(&model, kReport);
    model.setColumns({"NIZD", "POST_NAME"});
    dbui::DatasetGrid grid;
    grid.setDatasetModel(&model);
    grid.resize(400, 300);
    grid.show();
    dbui::RecordView record(items.get(), {{"POST_NAME", "Поставщик", 20}},
                            dbui::RecordView::Layout::Column);
    Nav navigator(items.get());
    items->setRecNo(2);
    QCOMPARE(grid.currentIndex().row(), 1);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Reads the row id by name, so it has to be called while a row of that name exists: after a
    // rename or an insert, but before a delete.
    const auto idOf = [&](const QString& name) {
        return connection_->scalar(QStringLiteral("SELECT rowid FROM main WHERE nizd = ?"), {name})
            .toLongLong();
    };
    // The current item renamed to the end of the order: the grid's row moves with it.
    const QPersistentModelIndex held = model.index(1, 0);
    // "Я" sorts after "И", so the renamed item goes from row 1 to the end, row 4, and the item 03
    // closes up into row 1.
    connection_->exec(QStringLiteral("UPDATE main SET nizd = 'Якорь' WHERE nizd = 'Изделие 02'"));
    items->refreshRows({idOf(QStringLiteral("Якорь"))});
    QCOMPARE(moves.count(), 1);
    // The arguments of rowsMoved are the source parent, first row, last row, target parent and
    // target row, so 1 is where the row came from and 4 is where it goes.
    QCOMPARE(moves.at(0).at(1).toInt(), 1);
    QCOMPARE(moves.at(0).at(4).toInt(), 5);  // before the end, counted before the move
    QCOMPARE(held.row(), 4);
    QCOMPARE(model.index(4, 0).data().toString(), QStringLiteral("Якорь"));
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Изделие 03"));
    QCOMPARE(grid.currentIndex().row(), 4);
    // The marker in the row header must move with the current record: present at row 4, gone from
    // row 1.
    QCOMPARE(model.headerData(4, Qt::Vertical, Qt::DecorationRole).isNull(), false);
    QVERIFY(model.headerData(1, Qt::Vertical, Qt::DecorationRole).isNull());
    // An added row is inserted in its place, a deleted one removed; the count follows.
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    connection_->exec(QStringLiteral(
        "INSERT INTO main (nizd, kgr, year, kpost) VALUES ('Изделие 00', 3, 2000, 1)"));
    items->refreshRows({idOf(QStringLiteral("Изделие 00"))});
    QCOMPARE(inserts.count(), 1);
    // "Изделие 00" sorts before the others, so it enters at row 0 and pushes the current record
    // from row 4 to row 5. The cursor stays on its record, not on its row number.
    QCOMPARE(inserts.at(0).at(1).toInt(), 0);
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Изделие 00"));
    QCOMPARE(grid.currentIndex().row(), 5);
    // Fetched before the delete, since afterwards the name no longer leads to an id.
    const qint64 third = idOf(QStringLiteral("Изделие 03"));
    connection_->exec(QStringLiteral("DELETE FROM main WHERE nizd = 'Изделие 03'"));
    items->refreshRows({third});
    QCOMPARE(removals.count(), 1);
    // The order is now 00, 01, 03, 04, 05, Якорь, because item 02 was renamed, so item 03 leaves
    // from row 2 and the current record goes back from row 5 to row 4.
    QCOMPARE(removals.at(0).at(1).toInt(), 2);
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.index(4, 0).data().toString(), QStringLiteral("Якорь"));
    QCOMPARE(items->value("NIZD").toString(), QStringLiteral("Якорь"));
    // A supplier renamed: every row is drawn again with the new name, the rows unchanged.
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    connection_->exec(QStringLiteral("UPDATE post SET npost = 'Комбинат' WHERE kpost = 1"));
    // The names come from the suppliers' own dataset, so it is reopened first to read the new one.
    // refreshValues then has the items look it up again; in the reverse order they could still
    // show the old name.
    suppliers_->close();
    suppliers_->open();
    items->refreshValues();
    QCOMPARE(changes.count(), 1);
    // The second argument of dataChanged is the bottom right index. Row 4 is the last of five, so
    // one signal reaches down to the end instead of one signal for each row.
    QCOMPARE(changes.at(0).at(1).value<QModelIndex>().row(), 4);
    QCOMPARE(model.index(2, 1).data().toString(), QStringLiteral("Комбинат"));
    QCOMPARE(record.box("POST_NAME")->text(), QStringLiteral("Комбинат"));
    // A row joining after the last, current one: the cursor can go on.
    QVERIFY(!navigator.button(Nav::Next)->isEnabled());
    connection_->exec(
        QStringLiteral("INSERT INTO main (nizd, kgr, year, kpost) VALUES ('Ящик', 3, 2000, 1)"));
    // "Ящик" sorts after "Якорь" because щ follows к, so the current record stops being the last
    // one. The cursor does not move here, so the navigator has to update its buttons on the row
    // change itself.
    items->refreshRows({idOf(QStringLiteral("Ящик"))});
    QCOMPARE(items->value("NIZD").toString(), QStringLiteral("Якорь"));
    QVERIFY(navigator.button(Nav::Next)->isEnabled());
    // Counted since before the first change: no step above may fall back to a reset, which would
    // lose the persistent indexes held by views.
    QCOMPARE(resets.count(), 0);
}

// ---------------------------------------------------------------- fixtures of items

void TestDbui::fillItems(int count) {
    QStringList rows;
    for (int i = 1; i <= count; ++i) {
        // The first arg fills %1 with the padded number and the second fills %2 with the year: 7
        // gives ('Изделие 07', 3, 2007, 1). Two digits keep name order equal to number order up to
        // 99 items, and the distinct years let filters pick out single items.
        rows << QStringLiteral("('Изделие %1', 3, %2, 1)")
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .arg(2000 + i);
    }
    // The supplier goes in even when no items are asked for, so the lookup has its row in tests
    // that add items later.
    QStringList statements{QStringLiteral("INSERT INTO post (kpost, npost) VALUES (1, 'Завод')")};
    // VALUES with no rows is a syntax error in SQL, so for a count of 0 the item statement is left
    // out. The test of an empty navigator depends on this.
    if (!rows.isEmpty()) {
        statements << QStringLiteral("INSERT INTO main (nizd, kgr, year, kpost) VALUES ") +
                          rows.join(QLatin1Char(','));
    }
    connection_->exec(statements.join(QLatin1Char(';')));
}

// The item table as the windows see it: masses in their display format, a return norm of 0
// shown empty, the supplier's name looked up.
std::unique_ptr<db::Dataset> TestDbui::openItems() {
    // Opened on first use and then shared. The items keep the raw pointer passed to
    // addLookupField, so this dataset has to outlive them.
    if (!suppliers_) {
        suppliers_ = std::make_unique<db::Dataset>(*connection_, catalogue::postTable(), "tPost");
        suppliers_->open();
    }
    auto items = std::make_unique<db::Dataset>(*connection_, catalogue::mainTable(), "tM");
    // Name, then year, then supplier. The tests count on this order when they equate a record
    // number with an item number.
    items->setIndexFieldNames(QStringLiteral("NIZD;YEAR;KPOST"));
    for (const char* mass : {"QTY_ZL", "QTY_SR", "QTY_PL"}) {
        // The format gives up to eight decimals and drops trailing zeros: 1.5 stays "1.5", and
        // 0.00012345 is written in full, not with an exponent.
        items->setPresentation(QString::fromLatin1(mass),
                               {QString::fromLatin1(mass), 10, false, "0.########", false});
    }
    items->setGetText("NV", [](const QVariant& v) {
        // NULL and 0 both become empty text, so a reader cannot tell them apart on screen; the
        // stored value is not altered.
        return v.isNull() || v.toLongLong() == 0 ? QString() : QString::number(v.toLongLong());
    });
    // The item's KPOST is matched with the suppliers' KPOST, and the NPOST found there appears as
    // the field POST_NAME.
    items->addLookupField("POST_NAME", "KPOST", suppliers_.get(), "KPOST", "NPOST", 50);
    items->open();
    return items;
}

// ---------------------------------------------------------------- record view

void TestDbui::recordViewShowsDisplayTexts_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("small mass") << "QTY_ZL"
                                << "0.00012345";
    QTest::newRow("whole and fraction") << "QTY_SR"
                                        << "1.5";
    QTest::newRow("empty mass") << "QTY_PL"
                                << "";
    QTest::newRow("norm 0 shows empty") << "NV"
                                        << "";
    QTest::newRow("year") << "YEAR"
                          << "2001";
    QTest::newRow("looked-up supplier") << "POST_NAME"
                                        << "Завод";
}

void TestDbui::recordViewShowsDisplayTexts() {
    QFETCH(QString, field);
    QFETCH(QString, expected);
    fillItems(2);
    // Changes the first item, which is the current record after opening. QTY_PL is left unset,
    // which gives the "empty mass" row its NULL.
    connection_->exec(QStringLiteral(
        "UPDATE main SET qty_zl = 0.00012345, qty_sr = 1.5, nv = 0 WHERE nizd = 'Изделие 01'"));
    auto items = openItems();
    dbui::RecordView view(items.get(), {{field, QStringLiteral("Поле"), 10}},
                          dbui::RecordView::Layout::Column);
    QCOMPARE(view.box(field)->text(), expected);
}

void TestDbui::recordViewFollowsMovesReopenAndPost() {
    fillItems(3);
    connection_->exec(QStringLiteral("UPDATE main SET nv = 5 WHERE nizd = 'Изделие 02'"));
    auto items = openItems();
    dbui::RecordView view(items.get(), {{"NIZD", "Наименование", 30}, {"NV", "Норма", 3}},
                          dbui::RecordView::Layout::Column);
    QLineEdit* name = view.box("NIZD");
    // Asked for in lower case though the item was given as "NV": boxes are found without regard to
    // case.
    QLineEdit* norm = view.box("nv");
    QCOMPARE(name->text(), QStringLiteral("Изделие 01"));
    QCOMPARE(norm->text(), QString());
    // Item 02 has the norm 5, while item 01 has none and shows an empty box, so both boxes must be
    // refilled on the move, not just the name.
    items->next();
    QCOMPARE(name->text(), QStringLiteral("Изделие 02"));
    QCOMPARE(norm->text(), QStringLiteral("5"));
    items->last();
    QCOMPARE(name->text(), QStringLiteral("Изделие 03"));

    // Held still while the controls are disabled, shown again when they are enabled.
    items->disableControls();
    items->first();
    QCOMPARE(name->text(), QStringLiteral("Изделие 03"));
    items->enableControls();
    QCOMPARE(name->text(), QStringLiteral("Изделие 01"));

    // Closing empties the boxes but keeps the widgets, so the pointers taken at the start remain
    // usable through the reopen.
    items->close();
    QCOMPARE(name->text(), QString());
    QCOMPARE(norm->text(), QString());
    items->open();
    QCOMPARE(name->text(), QStringLiteral("Изделие 01"));

    items->setRecNo(2);
    items->edit();
    items->setValue("NV", 12);
    items->post();
    // The cursor has not moved since the edit, so the new text can come only from the view
    // reacting to the change itself.
    QCOMPARE(norm->text(), QStringLiteral("12"));

    items->close();
    // An open dataset with no records must look like a closed one: the boxes are cleared and do
    // not keep the values of the last record shown.
    items->setFilterExpression(QStringLiteral("year > 3000"));
    items->setFiltered(true);
    items->open();
    QVERIFY(items->isEmpty());
    QCOMPARE(name->text(), QString());
}

void TestDbui::recordViewOfADetailFollowsItsMaster() {
    fillItems(3);
    // Item 01 gets two parts, item 03 one and item 02 none. The masses are powers of one half,
    // exact in binary, so their texts carry no rounding.
    connection_->exec(QStringLiteral(
        "INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd, year, kpost, qty_zl) VALUES "
        "('Изделие 01', 2001, 1, 'Диод', 1990, 1, 0.5),"
        "('Изделие 01', 2001, 1, 'Реле', 1990, 1, 0.25),"
        "('Изделие 03', 2003, 1, 'Резистор', 1990, 1, 0.125)"));
    auto items = openItems();
    db::Dataset kit(*connection_, catalogue::mainSubTable(), "tMS");
    kit.setIndexFieldNames(QStringLiteral("NSB;YEARSB;KPOSTSB"));
    // The fields pair up by position: NSB with NIZD, YEARSB with YEAR, KPOSTSB with KPOST. The kit
    // then holds the parts of whichever item is current.
    kit.setMasterLink(items.get(), {"NSB", "YEARSB", "KPOSTSB"}, {"NIZD", "YEAR", "KPOST"});
    kit.setPresentation("QTY_ZL", {"Золото", 10, false, "0.########", false});
    kit.open();
    dbui::RecordView view(&kit, {{"QTY_ZL", "Золото", 10}, {"NIZD", "Изделие", 20}},
                          dbui::RecordView::Layout::Column);
    QLineEdit* gold = view.box("QTY_ZL");
    QCOMPARE(gold->text(), QStringLiteral("0.5"));
    kit.next();
    QCOMPARE(gold->text(), QStringLiteral("0.25"));
    items->next();  // not a kit
    QVERIFY(kit.isEmpty());
    QCOMPARE(gold->text(), QString());
    QCOMPARE(view.box("NIZD")->text(), QString());
    // Only the master is moved; the view is bound to the kit. The text changes because the move
    // refills the kit with the rows of item 03, and the kit tells its view.
    items->last();
    QCOMPARE(gold->text(), QStringLiteral("0.125"));
    QCOMPARE(view.box("NIZD")->text(), QStringLiteral("Резистор"));
    // Closing the master leaves the kit without a record to follow, and its view goes empty as
    // well.
    items->close();
    QCOMPARE(gold->text(), QString());
}

void TestDbui::recordViewLaysOutNamedBoxes_data() {
    QTest::addColumn<dbui::RecordView::Layout>("layout");
    QTest::newRow("column") << dbui::RecordView::Layout::Column;
    QTest::newRow("flow") << dbui::RecordView::Layout::Flow;
}

void TestDbui::recordViewLaysOutNamedBoxes() {
    QFETCH(dbui::RecordView::Layout, layout);
    fillItems(1);
    auto items = openItems();
    const QList<dbui::RecordView::Item> fields = {
        {"QTY_ZL", "Золото", 10}, {"NV", "Норма~возвр.", 3}, {"TU", "ТУ", 20}};
    dbui::RecordView view(items.get(), fields, layout);
    view.resize(900, 300);
    view.show();
    // Positions are settled once the window is laid out and shown; measured earlier they would be
    // defaults.
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QList<QRect> boxes;
    for (const auto& item : fields) {
        QLineEdit* box = view.box(item.field);
        QLabel* label = view.label(item.field);
        QVERIFY(box && label);
        // A label is one line, so the tilde becomes a space: "Норма~возвр." reads "Норма возвр.".
        // A header title would break at the same mark.
        const QString name = QString(item.label).replace('~', ' ');
        QCOMPARE(label->text(), name);
        QCOMPARE(label->accessibleName(), name);
        QCOMPARE(box->accessibleName(), name);
        QCOMPARE(label->buddy(), box);
        QVERIFY(box->isReadOnly());
        QVERIFY(box->width() >= item.widthChars * box->fontMetrics().horizontalAdvance('0'));
        // Both rectangles are mapped into the view's coordinates, since a box or label may sit
        // inside a nested widget with an origin of its own.
        const QRect boxAt(box->mapTo(&view, QPoint()), box->size());
        const QRect labelAt(label->mapTo(&view, QPoint()), label->size());
        QVERIFY(labelAt.right() < boxAt.left());  // the label stands left of its box
        // The two vertical ranges overlap, which is what standing on one line means here; label
        // and box may differ in height.
        QVERIFY(labelAt.top() < boxAt.bottom() && boxAt.top() < labelAt.bottom());
        boxes << boxAt;
    }
    // The widths asked for are 3, 10 and 20 characters, so the boxes must grow in the order NV,
    // QTY_ZL, TU.
    QVERIFY(boxes[1].width() < boxes[0].width() && boxes[0].width() < boxes[2].width());
    if (layout == dbui::RecordView::Layout::Column) {
        for (int i = 1; i < boxes.size(); ++i) {
            QCOMPARE(boxes[i].left(), boxes[0].left());
            QVERIFY(boxes[i].top() > boxes[i - 1].bottom());
        }
        // The checks below are about wrapping, which a single column does not do.
        return;
    }
    // Across the width while there is room, wrapping when there is not.
    for (const QRect& box : boxes) {
        QCOMPARE(box.top(), boxes[0].top());
    }
    // The new width spans from the second box to the end of the third plus 40 pixels. That leaves
    // out the first box and its label, so three pairs no longer fit in one line.
    view.resize(boxes[2].right() - boxes[1].left() + 40, 300);
    QCoreApplication::processEvents();
    // Measured again after the events are handled, because `boxes` still holds the positions from
    // before the resize.
    const QRect last(view.box("TU")->mapTo(&view, QPoint()), view.box("TU")->size());
    QVERIFY(last.top() > boxes[0].bottom());
    QVERIFY(last.right() <= view.width());
}

// ---------------------------------------------------------------- navigator

void TestDbui::navigatorButtonsMoveTheCursor_data() {
    QTest::addColumn<Nav::Button>("button");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");
    // Each row gives a button, the record to start from and the record expected among 25. Steps of
    // 10 are clipped at the ends: from 5 back gives 1, from 20 forward gives 25. From 11 and 15
    // they land exactly on the end, where an error of one would show.
    QTest::newRow("first") << Nav::First << 12 << 1;
    QTest::newRow("back 10") << Nav::Back10 << 12 << 2;
    QTest::newRow("back 10 to the first") << Nav::Back10 << 11 << 1;
    QTest::newRow("back 10 stops at the first") << Nav::Back10 << 5 << 1;
    QTest::newRow("prior") << Nav::Prior << 12 << 11;
    QTest::newRow("prior at the first") << Nav::Prior << 1 << 1;
    QTest::newRow("next") << Nav::Next << 12 << 13;
    QTest::newRow("next at the last") << Nav::Next << 25 << 25;
    QTest::newRow("forward 10") << Nav::Forward10 << 12 << 22;
    QTest::newRow("forward 10 to the last") << Nav::Forward10 << 15 << 25;
    QTest::newRow("forward 10 stops at the last") << Nav::Forward10 << 20 << 25;
    QTest::newRow("last") << Nav::Last << 12 << 25;
}

void TestDbui::navigatorButtonsMoveTheCursor() {
    QFETCH(Nav::Button, button);
    QFETCH(int, start);
    QFETCH(int, expected);
    fillItems(25);
    auto items = openItems();
    Nav navigator(items.get());
    navigator.show();
    // Set after the navigator exists, so its buttons have to follow this move. For "prior at the
    // first" and "next at the last" the button is then disabled and the click must leave the
    // cursor alone.
    items->setRecNo(start);
    QTest::mouseClick(navigator.button(button), Qt::LeftButton);
    QCOMPARE(items->recNo(), expected);
    // The value is compared too: a right record number with the wrong record behind it would pass
    // the first check.
    QCOMPARE(items->value("NIZD").toString(),
             QStringLiteral("Изделие %1").arg(expected, 2, 10, QLatin1Char('0')));
}

void TestDbui::navigatorEnablesWhatCanMove_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("moves");  // record numbers, "last" or "close", in turn
    // First, Back10, Prior, Next, Forward10, Last, SetBookmark, GotoBookmark
    QTest::addColumn<QString>("enabled");
    // One digit for each button in the order above. "00011110" on the first record means that the
    // three backward buttons are off, the three forward ones and SetBookmark are on, and
    // GotoBookmark is off since these cases set no bookmark.
    QTest::newRow("opened") << 25 << ""
                            << "00011110";
    // Reaches the first record by number instead of by opening; the buttons must not depend on how
    // the cursor got there. "last by number" does the same for the other end.
    QTest::newRow("first by number") << 25 << "5 1"
                                     << "00011110";
    QTest::newRow("middle") << 25 << "12"
                            << "11111110";
    QTest::newRow("last") << 25 << "last"
                          << "11100010";
    QTest::newRow("last by number") << 25 << "3 25"
                                    << "11100010";
    // A single record is both first and last, so no move is possible, but it can still be
    // bookmarked.
    QTest::newRow("one record") << 1 << ""
                                << "00000010";
    QTest::newRow("empty") << 0 << ""
                           << "00000000";
    QTest::newRow("closed") << 25 << "12 close"
                            << "00000000";
}

void TestDbui::navigatorEnablesWhatCanMove() {
    QFETCH(int, rows);
    QFETCH(QString, moves);
    QFETCH(QString, enabled);
    fillItems(rows);
    auto items = openItems();
    Nav navigator(items.get());
    // Skipping empty parts turns "" into no moves at all instead of one move to record 0.
    for (const QString& move : moves.split(' ', Qt::SkipEmptyParts)) {
        if (move == QLatin1String("last")) {
            items->last();
        } else if (move == QLatin1String("close")) {
            items->close();
        } else {
            items->setRecNo(move.toInt());
        }
    }
    QString states;
    // Walks the enum by number, so its values must run without gaps from First to GotoBookmark, in
    // the order of the digits.
    for (int b = Nav::First; b <= Nav::GotoBookmark; ++b) {
        states += navigator.button(Nav::Button(b))->isEnabled() ? '1' : '0';
    }
    QCOMPARE(states, enabled);
}

void TestDbui::navigatorButtonsHaveHintsSizesAndRepeat_data() {
    QTest::addColumn<Nav::Button>("button");
    QTest::addColumn<QString>("hint");
    QTest::newRow("first") << Nav::First << "Перейти на первую запись";
    QTest::newRow("back 10") << Nav::Back10 << "Перейти назад на 10 записей";
    QTest::newRow("prior") << Nav::Prior << "Перейти на предыдущую запись";
    QTest::newRow("next") << Nav::Next << "Перейти на следующую запись";
    QTest::newRow("forward 10") << Nav::Forward10 << "Перейти вперед на 10 записей";
    QTest::newRow("last") << Nav::Last << "Перейти на последнюю запись";
    QTest::newRow("set bookmark") << Nav::SetBookmark << "Поставить закладку на текущей записи";
    QTest::newRow("goto bookmark") << Nav::GotoBookmark << "Перейти на последнюю закладку";
}

void TestDbui::navigatorButtonsHaveHintsSizesAndRepeat() {
    QFETCH(Nav::Button, button);
    QFETCH(QString, hint);
    Nav navigator(groups_.get());
    QToolButton* b = navigator.button(button);
    QCOMPARE(b->toolTip(), hint);
    QCOMPARE(b->accessibleName(), hint);
    QCOMPARE(b->size(), QSize(25, 25));
    // A button held down repeats its click: the first repeat comes after half a second and then
    // ten follow in a second.
    QVERIFY(b->autoRepeat());
    QCOMPARE(b->autoRepeatDelay(), 500);
    QCOMPARE(b->autoRepeatInterval(), 100);
    // At ratio 2 the picture must have twice the pixels along each side for the same size on
    // screen. A small pixmap merely enlarged by the icon would fail the size check.
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap picture = b->icon().pixmap(b->iconSize(), ratio);
        QCOMPARE(picture.devicePixelRatio(), ratio);
        QCOMPARE(picture.size(), b->iconSize() * ratio);
        // Drawn, not blank: some pixels are opaque and some are clear.
        const QImage image = picture.toImage();
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                opaque += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
            }
        }
        // Less than half of the pixels may be opaque, so a filled square fails just as a blank
        // picture does.
        QVERIFY(opaque > 0 && opaque < image.width() * image.height() / 2);
    }
}

void TestDbui::navigatorPicturesDiffer() {
    Nav navigator(groups_.get());
    QList<QImage> pictures;
    for (int b = Nav::First; b <= Nav::GotoBookmark; ++b) {
        const QImage picture = navigator.button(Nav::Button(b))->icon().pixmap(16, 16).toImage();
        // Each picture is compared with those before it, which covers each pair once: 28
        // comparisons for eight buttons.
        for (const QImage& other : pictures) {
            QVERIFY(picture != other);
        }
        pictures << picture;
    }
}

void TestDbui::navigatorReturnsToTheBookmark() {
    fillItems(25);
    auto items = openItems();
    Nav navigator(items.get());
    navigator.show();
    const auto press = [&](Nav::Button b) {
        QTest::mouseClick(navigator.button(b), Qt::LeftButton);
    };
    QVERIFY(!navigator.button(Nav::GotoBookmark)->isEnabled());
    // Record 7 is the item of the year 2007, which the filters below first leave out and then let
    // back in.
    items->setRecNo(7);
    press(Nav::SetBookmark);
    QVERIFY(navigator.button(Nav::GotoBookmark)->isEnabled());
    press(Nav::Last);
    press(Nav::GotoBookmark);
    QCOMPARE(items->recNo(), 7);

    // Out of the view: going there leaves the cursor where it is.
    items->close();
    items->setFilterExpression(QStringLiteral("year <> 2007"));
    items->setFiltered(true);
    items->open();
    items->setRecNo(3);
    // The navigator still holds the bookmark after the reopen, but its record is not in the view.
    // The cursor must stay on 3 rather than go to the old position 7.
    press(Nav::GotoBookmark);
    QCOMPARE(items->recNo(), 3);

    // Back in the view after a reopen: found again at its new place.
    items->close();
    // Leaves the items 05 to 25, so item 07 is now the third record. The bookmark must find the
    // record itself, since its old number 7 would lead to item 11.
    items->setFilterExpression(QStringLiteral("year > 2004"));
    items->open();
    // Moves away first; otherwise a button that did nothing could not be told from one that
    // worked.
    press(Nav::Last);
    press(Nav::GotoBookmark);
    QCOMPARE(items->recNo(), 3);
    QCOMPARE(items->value("NIZD").toString(), QStringLiteral("Изделие 07"));
}

void TestDbui::bookmarkOfARenumberedRowIsNotFollowed() {
    fillItems(25);
    auto items = openItems();
    // rowOfId answers with a row counted from 0, one less than recNo, and with -1 for an id that
    // is not in the view or when the dataset is closed.
    QCOMPARE(items->rowOfId(items->currentRowId()), 0);
    items->setRecNo(9);
    QCOMPARE(items->rowOfId(items->currentRowId()), 8);
    QCOMPARE(items->rowOfId(-5), -1);

    Nav navigator(items.get());
    items->last();
    const qint64 id = items->currentRowId();
    navigator.button(Nav::SetBookmark)->click();
    items->close();
    QCOMPARE(items->rowOfId(id), -1);
    // The last row deleted, its row id goes to the next new row: another record.
    connection_->exec(QStringLiteral("DELETE FROM main WHERE nizd = 'Изделие 25'"));
    connection_->exec(QStringLiteral(
        "INSERT INTO main (nizd, kgr, year, kpost) VALUES ('Изделие 00', 3, 1999, 1)"));
    // SQLite gives a new row the highest row id plus one when the table does not reserve used ids,
    // so deleting the highest frees it for the next insert. The test rests on that reuse and
    // checks it before going on.
    QCOMPARE(connection_->scalar(QStringLiteral("SELECT rowid FROM main WHERE year = 1999"))
                 .toLongLong(),
             id);
    items->open();
    // The id is found again, at row 0, because "Изделие 00" sorts first. A bookmark that compared
    // the id alone would therefore jump to record 1.
    QCOMPARE(items->rowOfId(id), 0);
    // Any place other than record 1 would do; it lets a wrong jump show itself.
    items->setRecNo(10);
    navigator.button(Nav::GotoBookmark)->click();
    QCOMPARE(items->recNo(), 10);
}

void TestDbui::visibleButtonsAreExactlyTheGivenOnes() {
    Nav navigator(groups_.get());
    // isVisible is true just for widgets whose parents are shown as well, so the navigator must be
    // on screen before the buttons are asked.
    navigator.show();
    navigator.setVisibleButtons({Nav::Prior, Nav::Next, Nav::GotoBookmark});
    for (int b = Nav::First; b <= Nav::GotoBookmark; ++b) {
        const bool shown = b == Nav::Prior || b == Nav::Next || b == Nav::GotoBookmark;
        QCOMPARE(navigator.button(Nav::Button(b))->isVisible(), shown);
    }
    QVERIFY(navigator.button(Nav::Prior)->x() < navigator.button(Nav::Next)->x());
}

// ---------------------------------------------------------------- grid

void TestDbui::gridKeysBecomeSignals_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("spaces");
    QTest::addColumn<int>("enters");
    QTest::addColumn<int>("recNo");
    // Each test row starts on record 2 of 3, so both Up and Down have somewhere to go. The numbers
    // are the expected space signals, enter signals and final record. Modifiers must not change
    // the outcome, though Qt views treat Ctrl+Space as a selection command of their own.
    QTest::newRow("space") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << 1 << 0 << 2;
    QTest::newRow("shift space") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                 << 1 << 0 << 2;
    QTest::newRow("ctrl space") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << 1 << 0 << 2;
    QTest::newRow("alt space") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::AltModifier) << 1
                               << 0 << 2;
    QTest::newRow("ctrl shift space")
        << int(Qt::Key_Space) << (Qt::ControlModifier | Qt::ShiftModifier) << 1 << 0 << 2;
    QTest::newRow("return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 0 << 1 << 2;
    QTest::newRow("shift return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                  << 0 << 1 << 2;
    QTest::newRow("ctrl return") << int(Qt::Key_Return)
                                 << Qt::KeyboardModifiers(Qt::ControlModifier) << 0 << 1 << 2;
    QTest::newRow("alt return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::AltModifier)
                                << 0 << 1 << 2;
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << 0 << 1 << 2;
    QTest::newRow("down moves") << int(Qt::Key_Down) << Qt::KeyboardModifiers() << 0 << 0 << 3;
    QTest::newRow("up moves") << int(Qt::Key_Up) << Qt::KeyboardModifiers() << 0 << 0 << 1;
    // In a Qt table End alone goes to the last column; with Ctrl it goes to the last row.
    QTest::newRow("end moves") << int(Qt::Key_End) << Qt::KeyboardModifiers(Qt::ControlModifier)
                               << 0 << 0 << 3;
}

void TestDbui::gridKeysBecomeSignals() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, spaces);
    QFETCH(int, enters);
    QFETCH(int, recNo);
    dbui::DatasetModel model(groups_.get());
    Tester tester(&model, kReport);
    dbui::DatasetGrid grid;
    grid.setDatasetModel(&model);
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    groups_->setRecNo(2);
    QSignalSpy spacePressed(&grid, &dbui::DatasetGrid::spacePressed);
    QSignalSpy enterPressed(&grid, &dbui::DatasetGrid::enterPressed);
    QSignalSpy activated(&grid, &dbui::DatasetGrid::rowActivated);
    QTest::keyClick(&grid, Qt::Key(key), modifiers);
    QCOMPARE(spacePressed.count(), spaces);
    QCOMPARE(enterPressed.count(), enters);
    // Enter from the keyboard has its own signal. If it also raised rowActivated, a window
    // connected to both would act twice on one key.
    QCOMPARE(activated.count(), 0);
    QCOMPARE(groups_->recNo(), recNo);
    // Row selection has to survive the key: a Ctrl+Space left to the view could have deselected
    // the current row.
    QVERIFY(grid.selectionModel()->isRowSelected(recNo - 1, QModelIndex()));
}

void TestDbui::spaceAndEnterReachTheWindowOnAnEmptyGrid() {
    groups_->close();
    // No group has a code above 100, so the dataset is open but empty and the grid has no current
    // index. The keys must be signalled all the same.
    groups_->setFilterExpression(QStringLiteral("kgr > 100"));
    groups_->setFiltered(true);
    groups_->open();
    dbui::DatasetModel model(groups_.get());
    Tester tester(&model, kReport);
    dbui::DatasetGrid grid;
    grid.setDatasetModel(&model);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(model.rowCount(), 0);
    QSignalSpy spacePressed(&grid, &dbui::DatasetGrid::spacePressed);
    QSignalSpy enterPressed(&grid, &dbui::DatasetGrid::enterPressed);
    QTest::keyClick(&grid, Qt::Key_Space);
    QTest::keyClick(&grid, Qt::Key_Return);
    QCOMPARE(spacePressed.count(), 1);
    QCOMPARE(enterPressed.count(), 1);
}

void TestDbui::gridDoubleClickActivatesARow() {
    dbui::DatasetModel model(groups_.get());
    Tester tester(&model, kReport);
    dbui::DatasetGrid grid;
    grid.setDatasetModel(&model);
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy activated(&grid, &dbui::DatasetGrid::rowActivated);
    // A window system sends the first click of a double-click as a click of its own.
    const auto doubleClick = [&](QPoint at) {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
    };
    // visualRect gives viewport coordinates, and the clicks below go to the viewport, so the point
    // needs no mapping.
    const QRect cell = grid.visualRect(model.index(2, 1));
    doubleClick(cell.center());
    QCOMPARE(activated.count(), 1);
    // The click moved the cursor before the activation, so whoever handles rowActivated can read
    // the record from the dataset.
    QCOMPARE(groups_->recNo(), 3);
    // Below the last row there is no row to activate.
    const QPoint below(cell.center().x(), grid.viewport()->height() - 4);
    // Confirms that three rows leave free space at the bottom of the grid; without it the next
    // check would prove nothing.
    QVERIFY(!grid.indexAt(below).isValid());
    doubleClick(below);
    QCOMPARE(activated.count(), 1);
}

void TestDbui::rowIndicatorMarksTheCurrentRowOnly() {
    dbui::DatasetModel model(groups_.get());
    Tester tester(&model, kReport);
    dbui::DatasetGrid grid;
    grid.setDatasetModel(&model);
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Two views of the same rule: `marked` asks the model which rows have a decoration, and
    // `painted` looks for the marker's colour in a picture of the header. A model that is right
    // but has not caused a repaint differs in the second.
    const auto marked = [&] {
        QList<int> rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (!model.headerData(row, Qt::Vertical, Qt::DecorationRole).isNull()) {
                rows << row;
            }
        }
        return rows;
    };
    const auto painted = [&] {
        QList<int> rows;
        QHeaderView* header = grid.verticalHeader();
        const QImage image = header->grab().toImage();
        for (int row = 0; row < model.rowCount(); ++row) {
            const QRect section(0, header->sectionViewportPosition(row), header->width(),
                                header->sectionSize(row));
            // A few yellowish pixels, such as blended edges, are not taken for a marker.
            if (yellowPixels(image, section) > 4) {
                rows << row;
            }
        }
        return rows;
    };
    for (int row = 0; row < model.rowCount(); ++row) {
        QVERIFY(model.headerData(row, Qt::Vertical).toString().isEmpty());  // no row numbers
    }
    QCOMPARE(marked(), QList<int>{0});
    QCOMPARE(painted(), QList<int>{0});
    QSignalSpy changes(&model, &QAbstractItemModel::headerDataChanged);
    groups_->setRecNo(3);
    QCOMPARE(marked(), QList<int>{2});
    QCOMPARE(painted(), QList<int>{2});
    QList<int> repainted;
    for (const auto& change : changes) {
        QCOMPARE(change.at(0).value<Qt::Orientation>(), Qt::Vertical);
        repainted << change.at(1).toInt() << change.at(2).toInt();
    }
    // The row left and the row entered must both be announced; without the first the old marker
    // would stay on screen. They may come as separate signals or as one range ending on them, so
    // both ends of each range are collected.
    QVERIFY(repainted.contains(0) && repainted.contains(2));
    grid.setCurrentIndex(model.index(1, 0));
    QCOMPARE(marked(), QList<int>{1});
    groups_->close();
    // A closed dataset has no rows, so neither the model nor the header has one to mark. Reopening
    // puts the cursor and the marker on the first row.
    QCOMPARE(marked(), QList<int>{});
    QCOMPARE(painted(), QList<int>{});
    groups_->open();
    QCOMPARE(marked(), QList<int>{0});
}

void TestDbui::titlePicturesAndTitleClicks() {
    dbui::DatasetModel model(groups_.get());
    Tester tester(&model, kReport);
    model.setColumns({"SEL", "KGR", "NGR"});
    QPixmap marker(8, 8);
    marker.fill(Qt::red);
    QSignalSpy changes(&model, &QAbstractItemModel::headerDataChanged);
    // The field is named in lower case and found as NGR in column 2. One signal limited to that
    // section is expected, not a change of the whole header.
    model.setTitlePicture("ngr", marker);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).value<Qt::Orientation>(), Qt::Horizontal);
    QCOMPARE(changes.at(0).at(1).toInt(), 2);
    QCOMPARE(changes.at(0).at(2).toInt(), 2);
    // Copies of a pixmap share a cache key, so equal keys show that this very picture comes back
    // without comparing pixels.
    QCOMPARE(model.headerData(2, Qt::Horizontal, Qt::DecorationRole).value<QPixmap>().cacheKey(),
             marker.cacheKey());
    QVERIFY(model.headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());
    model.setTitlePicture("KGR", marker);
    // A null pixmap takes the picture away from its own title; the one on KGR stays.
    model.setTitlePicture("NGR", QPixmap());
    QVERIFY(model.headerData(2, Qt::Horizontal, Qt::DecorationRole).isNull());
    QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());

    dbui::DatasetGrid grid;
    grid.setDatasetModel(&model);
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    groups_->setRecNo(2);
    QSignalSpy clicks(&grid, &dbui::DatasetGrid::titleClicked);
    QHeaderView* header = grid.horizontalHeader();
    for (const int column : {2, 0}) {
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    QCOMPARE(clicks.count(), 2);
    // The signal carries the field name, not the column number, so its receivers do not depend on
    // the order of the columns.
    QCOMPARE(clicks.at(0).at(0).toString(), QStringLiteral("NGR"));
    QCOMPARE(clicks.at(1).at(0).toString(), QStringLiteral("SEL"));
    QCOMPARE(groups_->recNo(), 2);  // a title click moves no cursor
    QVERIFY(grid.selectionModel()->isRowSelected(1, QModelIndex()));
}

void TestDbui::gridSelectionAndTitlesLook() {
    dbui::DatasetModel model(groups_.get());
    Tester tester(&model, kReport);
    model.setColumns({"KGR", "NGR"});
    // Declared after the model, so the window and the grid it owns are destroyed while the model
    // still exists.
    QWidget window;
    auto* grid = new dbui::DatasetGrid(&window);
    auto* other = new QLineEdit(&window);
    grid->setDatasetModel(&model);
    grid->setGeometry(0, 0, 600, 300);
    other->setGeometry(0, 310, 100, 20);
    window.resize(600, 340);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Focus goes to another widget, so what is checked below is the look of a grid that does not
    // have the keyboard.
    other->setFocus();
    groups_->setRecNo(2);

    // Colours whose inactive highlight differs, as some desktop themes have.
    QPalette theme = grid->palette();
    theme.setColor(QPalette::Active, QPalette::Highlight, QColor(0x20, 0x40, 0xa0));
    theme.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xd0, 0xd0, 0xd0));
    theme.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0x30, 0x30, 0x30));
    // The palette is set on the window and reaches the grid by inheritance, as a theme change
    // would. The grid has to apply its own rule again after that, not just once when it is
    // created.
    window.setPalette(theme);
    const QPalette colours = grid->palette();
    QCOMPARE(colours.color(QPalette::Active, QPalette::Highlight), QColor(0x20, 0x40, 0xa0));
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        // Inactive must equal active for background and text alike. If just one were carried over,
        // the pale theme's grey text could land on the dark highlight.
        QCOMPARE(colours.color(QPalette::Inactive, role), colours.color(QPalette::Active, role));
    }
    // The selected row, seen without focus, is drawn in the highlight colour across the row.
    const QRect cell = grid->visualRect(model.index(1, 1));
    const QImage image = grid->viewport()->grab().toImage();
    // The sample is taken near the right end of the name cell, four pixels in from the edge, to
    // keep off the text and the grid line.
    QCOMPARE(image.pixelColor(cell.right() - 4, cell.center().y()),
             colours.color(QPalette::Active, QPalette::Highlight));
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);

    // Two-line centred titles, and a header high enough for two lines.
    QHeaderView* header = grid->horizontalHeader();
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("Наименование\nгруппы"));
    QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignCenter));
    QVERIFY(header->height() >= 2 * header->fontMetrics().lineSpacing());
    // Fixed sections mean that the user cannot drag the row heights.
    QCOMPARE(grid->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

void TestDbui::millionRowsScrollWithoutReadingEveryRow() {
    // The work table of report 2 fills fastest: its only index is on an integer.
    constexpr int kRows = 1000000;
    // The recursive query counts from 1 to a million inside SQLite, so no list of rows is built in
    // memory here. The names are not padded; the view goes by ID, and row r holds the number r +
    // 1.
    connection_->exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "%1) INSERT INTO report2 (id, nizd) SELECT i, 'Изделие ' || i FROM n")
            .arg(kRows));
    db::Dataset items(*connection_, catalogue::report2Table(), "tReport2");
    items.open();
    dbui::DatasetModel model(&items);
    model.setColumns({"ID", "NIZD"});
    Tester tester(&model, kReport);
    dbui::DatasetGrid grid;
    grid.setDatasetModel(&model);
    grid.resize(500, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(model.rowCount(), kRows);
    // Going to the last row and drawing it reads a page or two, not the rows in between.
    const int statements = statementsRunBy(*connection_, [&] {
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        // Painting normally waits for the event loop. Grabbing forces it now, so the reads it
        // needs fall within the counted work.
        grid.viewport()->grab();
    });
    // The limit is independent of the number of rows: reading through the million page by page
    // would take thousands of statements. The message gives the real count on failure.
    QVERIFY2(statements <= 3, qPrintable(QString::number(statements)));
    QCOMPARE(items.recNo(), kRows);
    const int lastShown = grid.rowAt(grid.viewport()->height() - 2);
    // rowAt gives -1 where no row lies, which happens when the last row ends above the bottom of
    // the viewport. Both answers mean that the grid is scrolled to the end.
    QVERIFY(lastShown == kRows - 1 || lastShown == -1);
    // The top row must be among the last 50, so the grid really scrolled and did not just move its
    // current index.
    QVERIFY(grid.rowAt(0) > kRows - 50);
    QCOMPARE(model.index(kRows - 1, 1).data().toString(), QStringLiteral("Изделие 1000000"));
}

// Creates the application object that widgets need and runs the tests. The include after it brings
// in the meta-object code, which a Q_OBJECT class declared in a source file requires.
QTEST_MAIN(TestDbui)
#include "tst_dbui.moc"
