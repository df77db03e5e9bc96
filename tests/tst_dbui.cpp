#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "catalogue/Schema.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "dbui/DatasetGrid.h"
#include "dbui/DatasetModel.h"
#include "support/FixtureFolder.h"

class TestDbui : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void modelShowsTheViewWithTitlesAndCheckBoxes();
    void modelFollowsReopenFilterAndPost();
    void gridAndCursorMoveTogether();
    void rowsOnEveryPageAreRead();

private:
    std::unique_ptr<FixtureFolder> folder_;
    std::unique_ptr<db::Connection> connection_;
    std::unique_ptr<db::Dataset> groups_;
};

void TestDbui::init() {
    folder_ = std::make_unique<FixtureFolder>();
    folder_->exec(QStringLiteral(
        "INSERT INTO groups VALUES (3, 'Реле', 1), (1, 'Диоды', 0), (2, 'Микросхемы', NULL)"));
    connection_ = std::make_unique<db::Connection>();
    catalogue::openDataFolder(*connection_, folder_->data());
    groups_ = std::make_unique<db::Dataset>(*connection_, catalogue::groupsTable(), "tGr");
    groups_->setPresentation("KGR", {QStringLiteral("Код~группы"), 10, true, {}, false});
    groups_->setPresentation("NGR", {QStringLiteral("Наименование~группы"), 54, true, {}, false});
    groups_->setPresentation("SEL", {QStringLiteral("Выбрать?"), 8, true, {}, true});
    groups_->open();
}

void TestDbui::cleanup() {
    groups_.reset();
    connection_.reset();
    folder_.reset();
}

void TestDbui::modelShowsTheViewWithTitlesAndCheckBoxes() {
    dbui::DatasetModel model(groups_.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setColumns({"SEL", "KGR", "NGR"});
    model.setCheckBoxColumn("SEL");
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Код\nгруппы"));
    QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
             QStringLiteral("Код группы"));
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("Диоды"));
    QCOMPARE(model.index(2, 2).data().toString(), QStringLiteral("Реле"));
    QCOMPARE(model.index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(model.index(0, 0).data(Qt::DisplayRole).isNull());
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
}

void TestDbui::modelFollowsReopenFilterAndPost() {
    dbui::DatasetModel model(groups_.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setColumns({"KGR", "NGR"});
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    groups_->close();
    QCOMPARE(model.rowCount(), 0);
    groups_->setFilterExpression(QStringLiteral("sel = 1"));
    groups_->setFiltered(true);
    groups_->open();
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(resets.count() >= 2);
    groups_->edit();
    groups_->setValue("NGR", QStringLiteral("Реле и контакторы"));
    groups_->post();
    QCOMPARE(changes.count(), 1);
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Реле и контакторы"));
}

void TestDbui::gridAndCursorMoveTogether() {
    dbui::DatasetModel model(groups_.get());
    dbui::DatasetGrid grid;
    grid.setDatasetModel(&model);
    grid.resize(400, 300);
    grid.show();
    QCOMPARE(grid.currentIndex().row(), 0);
    groups_->last();
    QCOMPARE(grid.currentIndex().row(), 2);
    grid.setCurrentIndex(model.index(1, 0));
    QCOMPARE(groups_->recNo(), 2);
    QCOMPARE(groups_->value("KGR").toInt(), 2);
    QVERIFY(grid.selectionModel()->isRowSelected(1, QModelIndex()));
}

void TestDbui::rowsOnEveryPageAreRead() {
    QStringList rows;
    for (int i = 0; i < 5000; ++i) {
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
    for (int row : {4999, 0, 99, 100, 101, 2500, 4900}) {
        QCOMPARE(model.index(row, 0).data().toString(),
                 QStringLiteral("Изделие %1").arg(row, 5, 10, QLatin1Char('0')));
    }
}

QTEST_MAIN(TestDbui)
#include "tst_dbui.moc"
