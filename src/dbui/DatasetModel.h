#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

#include "db/Dataset.h"

namespace dbui {

// A grid model over a dataset: rows are the dataset's view, read on demand page by page, so a
// view of a million rows shows at once. Columns are field names; boolean fields can be drawn
// as check boxes. Titles take the fields' labels, "~" breaking the line, and may carry a
// picture. The vertical header shows no numbers, only a marker at the dataset's current row.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(db::Dataset* dataset, QObject* parent = nullptr);

    db::Dataset* dataset() const { return dataset_; }
    // The columns shown; empty means the dataset's default column set.
    void setColumns(const QStringList& fields);
    const QStringList& columns() const { return columns_; }
    void setCheckBoxColumn(const QString& field);
    int fieldIndexOfColumn(int column) const { return fieldIndexes_.value(column, -1); }
    // The picture shown in the titles of the columns of `field`; a null pixmap removes it.
    void setTitlePicture(const QString& field, const QPixmap& picture);
    QPixmap titlePicture(const QString& field) const;
    // The row of the dataset's cursor, -1 when the view is closed or empty.
    int currentRow() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The dataset's cursor moved to `row` (from 0).
    void currentRowChanged(int row);

private:
    void resetFromDataset();
    // The one row the dataset moves, adds or removes (-1: not in the view), before and after.
    void beginRowMove(int from, int to);
    void endRowMove(int from, int to);
    void rebuildFieldIndexes();
    void moveIndicator(int row);

    QPointer<db::Dataset> dataset_;
    QStringList columns_;
    QVector<int> fieldIndexes_;
    QString checkBoxField_;
    int rows_ = 0;
    QHash<QString, QPixmap> titlePictures_;  // by upper-case field name
    QIcon indicator_;
    int indicatorRow_ = -1;  // row whose header shows the marker
    bool moving_ = false;    // a row move announced to the views, not yet ended
};

}  // namespace dbui
