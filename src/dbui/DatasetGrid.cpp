#include "dbui/DatasetGrid.h"

#include <QHeaderView>

#include "dbui/Guard.h"

namespace dbui {

DatasetGrid::DatasetGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
    setAlternatingRowColors(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(fontMetrics().height());
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumHeight(fontMetrics().height() * 2 + 8);
}

void DatasetGrid::setDatasetModel(DatasetModel* model) {
    model_ = model;
    setModel(model);
    connect(model, &DatasetModel::currentRowChanged, this, &DatasetGrid::followDataset);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (model_->dataset()->isOpen() && !model_->dataset()->isEmpty()) {
            followDataset(model_->dataset()->recNo() - 1);
        }
    });
    applyColumnWidths();
    if (model_->dataset()->isOpen() && !model_->dataset()->isEmpty()) {
        followDataset(model_->dataset()->recNo() - 1);
    }
}

void DatasetGrid::applyColumnWidths() {
    const int charWidth = fontMetrics().averageCharWidth();
    for (int column = 0; column < model_->columnCount(); ++column) {
        const int field = model_->fieldIndexOfColumn(column);
        if (field < 0) {
            continue;
        }
        const int width = model_->dataset()->fields().at(field).presentation.width;
        // A title wider than its column's characters still shows whole.
        int title = 0;
        const QString label = model_->headerData(column, Qt::Horizontal).toString();
        for (const QString& line : label.split(QLatin1Char('\n'))) {
            title = std::max(title, horizontalHeader()->fontMetrics().horizontalAdvance(line));
        }
        setColumnWidth(column, std::max(width * charWidth, title) + 12);
    }
}

void DatasetGrid::followDataset(int row) {
    if (following_ || row < 0 || row >= model_->rowCount()) {
        return;
    }
    following_ = true;
    const QModelIndex target = model_->index(row, std::max(currentIndex().column(), 0));
    setCurrentIndex(target);
    scrollTo(target);
    following_ = false;
}

void DatasetGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (following_ || !current.isValid() || !model_ || !model_->dataset()->isOpen()) {
        return;
    }
    if (current.row() == previous.row() && previous.isValid()) {
        return;
    }
    following_ = true;
    guarded([&] { model_->dataset()->setRecNo(current.row() + 1); });
    following_ = false;
}

}  // namespace dbui
