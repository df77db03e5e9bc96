/*
 * Shows a dataset model as a grid of whole rows and keeps the grid's current row and the dataset's
 * cursor together. A move in the grid goes through currentChanged to the dataset; a move of the
 * dataset comes back as the model's currentRowChanged and ends in followDataset, and following_
 * keeps either path from starting the other. Column widths are computed from the fields and then
 * overridden by those kept in the settings, while applyingWidths_ tells widths set by code from
 * widths dragged by the user.
 */
#include "dbui/DatasetGrid.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <algorithm>

#include "seams/Failure.h"
#include "seams/Guards.h"
#include "seams/Settings.h"

namespace dbui {

RowIndicatorHeader::RowIndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
}

// Lets the style draw a blank section, then asks the model for the row's decoration and paints it
// on top.
void RowIndicatorHeader::paintSection(QPainter* painter, const QRect& rect,
                                      int logicalIndex) const {
    if (!rect.isValid()) {
        return;
    }
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    option.text.clear();
    option.icon = QIcon();
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    const QIcon marker =
        model()->headerData(logicalIndex, Qt::Vertical, Qt::DecorationRole).value<QIcon>();
    if (!marker.isNull()) {
        // At most 10 pixels, and no larger than the section: one of 16 by 22 gives 10, one only 8
        // wide gives 8.
        const int side = std::min({rect.width(), rect.height(), 10});
        QRect target(0, 0, side, side);
        target.moveCenter(rect.center());
        marker.paint(painter, target);
    }
}

DatasetGrid::DatasetGrid(QWidget* parent) : QTableView(parent) {
    // Must come before applyMetrics, which sizes the vertical header in place at that moment.
    setVerticalHeader(new RowIndicatorHeader(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
    setAlternatingRowColors(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (model_ && section >= 0 && section < model_->columns().size()) {
            const QString field = model_->columns().at(section);
            runGuarded([&] { emit titleClicked(field); });
        }
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            runGuarded([&] { emit rowActivated(); });
        }
    });
    // A column the user resizes keeps its width from run to run.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        // Widths set by code arrive here too; the flag keeps them from being stored as the user's
        // choice.
        if (!applyingWidths_ && model_) {
            rememberColumnWidths();
        }
    });
    // With the kept widths gone, the columns return to the widths computed from the fields.
    Settings::whenCleared(this, [this] {
        if (model_) {
            applyColumnWidths();
        }
    });
    applyMetrics();
    keepSelectionColours();
}

// Builds a key such as "Columns/main.list" from the two object names as they are now. Both names
// must be set before the model is, or the kept widths are not found then; without either name
// nothing is stored or read.
QString DatasetGrid::widthsKey() const {
    const QString windowName = window()->objectName();
    if (windowName.isEmpty() || objectName().isEmpty()) {
        return QString();
    }
    return QStringLiteral("Columns/%1.%2").arg(windowName, objectName());
}

void DatasetGrid::rememberColumnWidths() {
    const QString key = widthsKey();
    if (key.isEmpty()) {
        return;
    }
    // The widths are stored by position, without field names, so one resize rewrites the whole
    // list.
    QStringList widths;
    for (int column = 0; column < model_->columnCount(); ++column) {
        widths << QString::number(columnWidth(column));
    }
    Settings::setValue(key, widths);
}

void DatasetGrid::applyRememberedWidths() {
    const QString key = widthsKey();
    if (key.isEmpty()) {
        return;
    }
    const QList<int> widths = Settings::intListValue(key, kMinimumColumnWidth, kMaximumColumnWidth);
    if (widths.size() != model_->columnCount()) {
        return;  // none kept, or kept for other columns
    }
    for (int column = 0; column < widths.size(); ++column) {
        setColumnWidth(column, widths[column]);
    }
}

// Derives the fixed sizes from the font: a font height of 16 gives rows of 22 and a marker column
// 16 wide.
void DatasetGrid::applyMetrics() {
    const QFontMetrics metrics = fontMetrics();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
    verticalHeader()->setFixedWidth(metrics.height());
    // Titles take two lines: the header is as high as a title of two lines needs.
    QStyleOptionHeader option;
    option.initFrom(horizontalHeader());
    option.text = QStringLiteral("X\nX");
    option.fontMetrics = horizontalHeader()->fontMetrics();
    const QSize two = horizontalHeader()->style()->sizeFromContents(
        QStyle::CT_HeaderSection, &option, QSize(), horizontalHeader());
    // The style's answer counts only when it exceeds two lines of text plus 4 pixels.
    horizontalHeader()->setFixedHeight(
        std::max(two.height(), 2 * horizontalHeader()->fontMetrics().lineSpacing() + 4));
}

void DatasetGrid::keepSelectionColours() {
    // The selected row stays as visible when another control has the focus.
    QPalette colours = palette();
    bool same = true;
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        same = same &&
               colours.color(QPalette::Inactive, role) == colours.color(QPalette::Active, role);
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    }
    // setPalette raises another PaletteChange and so a second call, which finds the colours equal
    // and ends here instead of looping.
    if (!same) {
        setPalette(colours);
    }
}

void DatasetGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        keepSelectionColours();  // also when the application or the window sets new colours
    }
    if (event->type() == QEvent::FontChange) {
        // Row height, header height and computed widths all come from the font, so they are worked
        // out again.
        applyMetrics();
        if (model_) {
            applyColumnWidths();
        }
    }
}

// Swaps the model, or takes it away when null. The old model's connections to the grid go first,
// so it can no longer move the selection.
void DatasetGrid::setDatasetModel(DatasetModel* model) {
    if (model_) {
        disconnect(model_, nullptr, this, nullptr);
    }
    // Raised before setModel, so that sections resized during the swap do not overwrite the kept
    // widths.
    const FlagRaised applying(applyingWidths_);
    model_ = model;
    setModel(model);
    if (!model_) {
        return;
    }
    connect(model, &DatasetModel::currentRowChanged, this, &DatasetGrid::followDataset);
    // Connected after setModel, so the view's own reset handling, which drops the current index,
    // runs before the row is selected again.
    connect(model, &QAbstractItemModel::modelReset, this,
            [this] { followDataset(model_->currentRow()); });
    applyColumnWidths();
    followDataset(model_->currentRow());
}

// Needs a model: callers in this class check model_ first.
void DatasetGrid::applyColumnWidths() {
    const FlagRaised applying(applyingWidths_);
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
        // The wider of the two wins, plus 12 pixels: 10 characters of 7 pixels make 70, but a
        // title line of 85 makes the column 97.
        setColumnWidth(column, std::max(width * charWidth, title) + 12);
    }
    applyRememberedWidths();
}

// Selects and scrolls to the dataset's row, keeping the current column, or column 0 when there is
// none. A row of -1, for a closed or empty view, leaves the selection alone.
void DatasetGrid::followDataset(int row) {
    if (following_ || row < 0 || row >= model_->rowCount()) {
        return;
    }
    const FlagRaised following(following_);
    const QModelIndex target = model_->index(row, std::max(currentIndex().column(), 0));
    setCurrentIndex(target);
    scrollTo(target);
}

void DatasetGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (following_ || !current.isValid() || !model_ || !model_->dataset()->isOpen()) {
        return;
    }
    // A move between cells of one row does not concern the dataset.
    if (current.row() == previous.row() && previous.isValid()) {
        return;
    }
    const FlagRaised following(following_);
    // Grid rows count from 0, record numbers from 1. The cursor's own signal returns to
    // followDataset while following_ is raised and is ignored there.
    runGuarded([&] { model_->dataset()->setRecNo(current.row() + 1); });
}

void DatasetGrid::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
            runGuarded([&] { emit spacePressed(); });
            // Accepted, so that the key does not travel on to a parent, such as a dialog whose
            // default button answers Enter.
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            runGuarded([&] { emit enterPressed(); });
            event->accept();
            return;
        default:
            QTableView::keyPressEvent(event);
    }
}

}  // namespace dbui
