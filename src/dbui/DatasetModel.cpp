/*
 * Presents a dataset's view as a flat, read-only table and turns the dataset's signals into the
 * model signals Qt views expect. Cell values are not copied: data() asks the dataset for them,
 * while rows_ holds the row count last announced to the views. That count changes only inside a
 * reset or between the begin and end calls of an insert or removal, because views rely on the two
 * agreeing. columns_ and fieldIndexes_ run in parallel and are rebuilt together.
 */
#include "dbui/DatasetModel.h"

#include "dbui/Pictures.h"

namespace dbui {

DatasetModel::DatasetModel(db::Dataset* dataset, QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset), indicator_(rowIndicatorIcon()) {
    rebuildFieldIndexes();
    rows_ = dataset_->isOpen() ? dataset_->recordCount() : 0;
    // Comes after rows_ is set, since currentRow() rejects rows beyond that count.
    indicatorRow_ = currentRow();
    connect(dataset_, &db::Dataset::viewReset, this, &DatasetModel::resetFromDataset);
    connect(dataset_, &db::Dataset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rows_) {
            emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
        }
    });
    connect(dataset_, &db::Dataset::rowAboutToMove, this, &DatasetModel::beginRowMove);
    connect(dataset_, &db::Dataset::rowMoved, this, &DatasetModel::endRowMove);
    connect(dataset_, &db::Dataset::valuesChanged, this, [this] {
        if (rows_ > 0 && !columns_.isEmpty()) {
            emit dataChanged(index(0, 0), index(rows_ - 1, int(columns_.size()) - 1));
        }
    });
    connect(dataset_, &db::Dataset::currentChanged, this, [this](int row) {
        // The marker moves first, so whoever handles currentRowChanged already finds it on the new
        // row.
        moveIndicator(row);
        emit currentRowChanged(row);
    });
}

// Turns the record number, counted from 1, into a row. The dataset may already have more records
// than the views were told of; a cursor on such a row gives -1.
int DatasetModel::currentRow() const {
    if (!dataset_ || !dataset_->isOpen() || dataset_->isEmpty()) {
        return -1;
    }
    const int row = dataset_->recNo() - 1;
    return row < rows_ ? row : -1;
}

// Both the old and the new row are announced, so a move from row 4 to row 7 repaints those two
// headers and no others.
void DatasetModel::moveIndicator(int row) {
    const int previous = indicatorRow_;
    indicatorRow_ = row >= 0 && row < rows_ ? row : -1;
    for (const int changed : {previous, indicatorRow_}) {
        if (changed >= 0 && changed < rows_) {
            emit headerDataChanged(Qt::Vertical, changed, changed);
        }
    }
}

void DatasetModel::setTitlePicture(const QString& field, const QPixmap& picture) {
    // Stored and compared in upper case, so the case in which a caller writes the field name does
    // not matter.
    const QString key = field.toUpper();
    if (picture.isNull()) {
        titlePictures_.remove(key);
    } else {
        titlePictures_.insert(key, picture);
    }
    for (int column = 0; column < columns_.size(); ++column) {
        if (columns_.at(column).toUpper() == key) {
            emit headerDataChanged(Qt::Horizontal, column, column);
        }
    }
}

QPixmap DatasetModel::titlePicture(const QString& field) const {
    return titlePictures_.value(field.toUpper());
}

// Replaces the column set inside a reset, as the number of columns may change.
void DatasetModel::setColumns(const QStringList& fields) {
    beginResetModel();
    columns_ = fields;
    rebuildFieldIndexes();
    endResetModel();
}

void DatasetModel::setCheckBoxColumn(const QString& field) {
    checkBoxField_ = field;
    if (!rows_ || columns_.isEmpty()) {
        return;
    }
    emit dataChanged(index(0, 0), index(rows_ - 1, int(columns_.size()) - 1));
}

// Looks up each column's field once, so that painting a cell needs no search by name. Default
// columns are written into columns_ itself, so later dataset resets keep them. A negative index
// leaves the column in place but empty.
void DatasetModel::rebuildFieldIndexes() {
    if (columns_.isEmpty()) {
        columns_ = dataset_->defaultColumns();
    }
    fieldIndexes_.clear();
    for (const QString& name : columns_) {
        fieldIndexes_ << dataset_->fieldIndex(name);
    }
}

// Announces the change before the dataset makes it: both places given is a move, only `to` an
// insertion, only `from` a removal. Each call must be followed by endRowMove with the same places.
void DatasetModel::beginRowMove(int from, int to) {
    // A place the model does not have: it is made again once the row moved.
    moving_ = (from < 0 || from < rows_) && to <= rows_ && (from >= 0 || to >= 0);
    if (!moving_) {
        return;
    }
    if (from >= 0 && to >= 0) {
        // Qt names the place before which the row goes, counted before it left.
        moving_ = beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    } else if (to >= 0) {
        beginInsertRows(QModelIndex(), to, to);
    } else {
        beginRemoveRows(QModelIndex(), from, from);
    }
}

// Closes what beginRowMove opened, or resets the whole model if nothing was announced.
void DatasetModel::endRowMove(int from, int to) {
    if (!moving_) {
        resetFromDataset();
        return;
    }
    moving_ = false;
    if (from >= 0 && to >= 0) {
        endMoveRows();
        // The row that moved may also have new values, so it is redrawn in its new place.
        emit dataChanged(index(to, 0), index(to, int(columns_.size()) - 1));
    } else if (to >= 0) {
        // Changed before endInsertRows, because views ask for the new count during that call.
        ++rows_;
        endInsertRows();
    } else {
        --rows_;
        // With 5 rows and the marker on row 4, a removal leaves rows 0 to 3, so the marker is
        // taken off.
        if (indicatorRow_ >= rows_) {
            indicatorRow_ = -1;
        }
        endRemoveRows();
    }
}

// The count is read before the marker's row, which is checked against it.
void DatasetModel::resetFromDataset() {
    beginResetModel();
    rows_ = dataset_ && dataset_->isOpen() ? dataset_->recordCount() : 0;
    indicatorRow_ = currentRow();
    endResetModel();
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    // Items have no children, so a valid parent has neither rows nor columns.
    return parent.isValid() ? 0 : rows_;
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || !dataset_ || !dataset_->isOpen()) {
        return {};
    }
    const int field = fieldIndexes_.value(index.column(), -1);
    if (field < 0) {
        return {};
    }
    const bool checkBox =
        columns_.at(index.column()).compare(checkBoxField_, Qt::CaseInsensitive) == 0;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // The box stands alone in the cell, while accessibility tools still get the text.
            if (checkBox && role == Qt::DisplayRole) {
                return {};
            }
            return dataset_->displayTextAt(index.row(), field);
        case Qt::CheckStateRole:
            if (!checkBox) {
                return {};
            }
            // A null value converts to 0 and so shows unchecked.
            return dataset_->valueAt(index.row(), field).toLongLong() != 0 ? Qt::Checked
                                                                           : Qt::Unchecked;
        case Qt::TextAlignmentRole: {
            const db::DatasetField& f = dataset_->fields().at(field);
            if (f.presentation.centred || checkBox) {
                return int(Qt::AlignCenter);
            }
            // Every type other than text and date counts as a number here and goes to the right.
            const bool number = f.type != db::FieldType::Text && f.type != db::FieldType::Date;
            return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
        default:
            return {};
    }
}

// Titles need the dataset but not an open view, so they also show while it is closed.
QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // No row numbers: only the current row is marked.
        if (role == Qt::DecorationRole && section >= 0 && section == indicatorRow_) {
            return indicator_;
        }
        return {};
    }
    if (section < 0 || section >= columns_.size()) {
        return {};
    }
    const int field = fieldIndexes_.value(section, -1);
    // A header may still ask while its window goes down after the data module.
    if (field < 0 || !dataset_) {
        return {};
    }
    const QString label = dataset_->fields().at(field).presentation.label;
    switch (role) {
        case Qt::DisplayRole:
            // The label is copied first because replace() changes the string in place:
            // "Unit~price" becomes two lines here and "Unit price" in the tooltip.
            return QString(label).replace(QLatin1Char('~'), QLatin1Char('\n'));
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole:
            return QString(label).replace(QLatin1Char('~'), QLatin1Char(' '));
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::DecorationRole: {
            const QPixmap picture = titlePicture(columns_.at(section));
            return picture.isNull() ? QVariant() : QVariant(picture);
        }
        default:
            return {};
    }
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Neither editable nor user-checkable, so check boxes only display their value.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace dbui
