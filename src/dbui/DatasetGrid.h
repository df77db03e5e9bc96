#pragma once

#include <QTableView>

#include "dbui/DatasetModel.h"

namespace dbui {

// A read-only grid over a dataset: whole-row selection kept in step with the dataset's cursor,
// two-line centred titles, column widths given in characters, fixed row height (so that a
// million rows need no measuring).
class DatasetGrid : public QTableView {
    Q_OBJECT
public:
    explicit DatasetGrid(QWidget* parent = nullptr);

    void setDatasetModel(DatasetModel* model);
    DatasetModel* datasetModel() const { return model_; }
    // Applies the fields' widths in characters to the columns.
    void applyColumnWidths();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void followDataset(int row);

    DatasetModel* model_ = nullptr;
    bool following_ = false;
};

}  // namespace dbui
