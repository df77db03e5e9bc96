#pragma once

#include <QHeaderView>
#include <QTableView>

#include "dbui/DatasetModel.h"

namespace dbui {

// The row header of a grid: blank sections, the model's marker picture centred in its row.
class RowIndicatorHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit RowIndicatorHeader(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// A read-only grid over a dataset: whole-row selection kept in step with the dataset's cursor
// and visible without focus, a marker at the current row, two-line centred titles that act as
// buttons, column widths given in characters, fixed row height (so that a million rows need no
// measuring). Space, Enter and double-click are handed to the window as signals.
class DatasetGrid : public QTableView {
    Q_OBJECT
public:
    explicit DatasetGrid(QWidget* parent = nullptr);

    void setDatasetModel(DatasetModel* model);
    DatasetModel* datasetModel() const { return model_; }
    // Applies the fields' widths in characters to the columns, then the widths the user gave
    // them, kept in the settings under the names of the window and the grid.
    void applyColumnWidths();

    static constexpr int kMinimumColumnWidth = 4;
    static constexpr int kMaximumColumnWidth = 4000;

signals:
    void titleClicked(const QString& field);
    void rowActivated();  // double-click on a row
    void spacePressed();  // with any modifiers
    void enterPressed();  // Enter or Return, with any modifiers

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followDataset(int row);
    void applyMetrics();
    void keepSelectionColours();
    QString widthsKey() const;
    void rememberColumnWidths();
    void applyRememberedWidths();

    DatasetModel* model_ = nullptr;
    bool following_ = false;
    bool applyingWidths_ = false;
};

}  // namespace dbui
