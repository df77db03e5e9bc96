/*
 * Builds labels and read-only boxes once, then refills the boxes from the current record whenever
 * the bound dataset signals a change. The constructor lays out the widgets before it binds the
 * dataset, because binding ends in a refresh that writes to the boxes. Items, labels and boxes are
 * parallel lists, so one index serves all three. Values flow one way, from the dataset's display
 * texts into the boxes.
 */
#include "dbui/RecordView.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QStyleOptionFrame>

#include "dbui/FlowLayout.h"
#include "seams/Failure.h"

namespace dbui {

namespace {

// Width of a line edit whose text area holds `chars` digits, frame and margins included.
int boxWidth(const QLineEdit* box, int chars) {
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    const QFontMetrics metrics = box->fontMetrics();
    // Text width is measured in the digit 0 of the box's own font, plus 4 pixels to spare; the
    // style then adds its frame and margins. Ten characters of 7 pixels ask for a text area of 74
    // pixels.
    const QSize text(metrics.horizontalAdvance(QLatin1Char('0')) * chars + 4, metrics.height());
    return box->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, box).width();
}

}  // namespace

RecordView::RecordView(db::Dataset* dataset, const QList<Item>& items, Layout layout,
                       QWidget* parent)
    : QWidget(parent), items_(items), layout_(layout) {
    build(layout);
    setDataset(dataset);
}

void RecordView::build(Layout layout) {
    QGridLayout* grid = nullptr;
    FlowLayout* flow = nullptr;
    if (layout == Layout::Column) {
        grid = new QGridLayout(this);
        // Tight rows: seven masses fit a panel of about 157 pixels.
        grid->setContentsMargins(2, 2, 2, 2);
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(1);
    } else {
        flow = new FlowLayout(this, 8);
        flow->setContentsMargins(4, 4, 4, 4);
    }
    for (int i = 0; i < items_.size(); ++i) {
        const QString text =
            QString(items_.at(i).label).replace(QLatin1Char('~'), QLatin1Char(' '));
        auto* label = new QLabel(text, this);
        auto* box = new QLineEdit(this);
        box->setObjectName(items_.at(i).field);
        box->setReadOnly(true);
        box->setAccessibleName(text);
        label->setAccessibleName(text);
        label->setBuddy(box);
        labels_ << label;
        boxes_ << box;
        if (grid) {
            grid->addWidget(label, i, 0);
            grid->addWidget(box, i, 1);
            continue;
        }
        // A pair stays together on one line of the flow.
        auto* pair = new QWidget(this);
        auto* row = new QHBoxLayout(pair);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(label);
        row->addWidget(box);
        flow->addWidget(pair);
    }
    if (grid) {
        // An empty third column and an empty row below the last item take the spare space, so the
        // pairs stay packed at the top left.
        grid->setColumnStretch(2, 1);
        grid->setRowStretch(int(items_.size()), 1);
    }
    applyWidths();
}

// Fixed sizes do not follow the font or the style by themselves, so changeEvent() calls this again
// after either changes.
void RecordView::applyWidths() {
    for (int i = 0; i < boxes_.size(); ++i) {
        QLineEdit* box = boxes_.at(i);
        box->setFixedWidth(boxWidth(box, items_.at(i).widthChars));
        if (layout_ == Layout::Column) {
            box->setFixedHeight(box->minimumSizeHint().height());  // the style's least for a line
        }
    }
}

void RecordView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        applyWidths();
    }
}

void RecordView::setDataset(db::Dataset* dataset) {
    // Without this the former dataset would go on refreshing a view that no longer shows it.
    if (dataset_) {
        disconnect(dataset_, nullptr, this, nullptr);
    }
    if (dataset) {
        for (const Item& item : items_) {
            (void)dataset->field(item.field);  // an unknown field fails here, not at every move
        }
    }
    dataset_ = dataset;
    if (dataset_) {
        const auto update = [this] { refresh(); };
        connect(dataset_, &db::Dataset::currentChanged, this, update);
        connect(dataset_, &db::Dataset::viewReset, this, update);
        connect(dataset_, &db::Dataset::opened, this, update);
        connect(dataset_, &db::Dataset::closed, this, update);
        connect(dataset_, &db::Dataset::rowMoved, this, update);
        connect(dataset_, &db::Dataset::valuesChanged, this, update);
        // A change to another record needs no refresh. Rows count from 0 and recNo() from 1, so
        // row 4 is the current one when recNo() is 5.
        connect(dataset_, &db::Dataset::rowChanged, this, [this](int row) {
            if (dataset_ && row == dataset_->recNo() - 1) {
                refresh();
            }
        });
    }
    refresh();
}

void RecordView::refresh() {
    QStringList texts;
    // One empty text per item to start with, so boxes that get no value are cleared instead of
    // keeping the previous record's.
    for (int i = 0; i < items_.size(); ++i) {
        texts << QString();
    }
    // An empty dataset still fills the boxes while its state is not Browse.
    if (dataset_ && dataset_->isOpen() &&
        (!dataset_->isEmpty() || dataset_->state() != db::Dataset::State::Browse)) {
        runGuarded([&] {
            for (int i = 0; i < items_.size(); ++i) {
                texts[i] = dataset_->displayText(items_.at(i).field);
            }
        });
    }
    for (int i = 0; i < boxes_.size(); ++i) {
        boxes_.at(i)->setText(texts.at(i));
        boxes_.at(i)->setCursorPosition(0);  // long texts show their beginning
    }
}

// Finds the first item of that field, ignoring case, or gives -1, which box() and label() turn
// into nullptr.
int RecordView::indexOf(const QString& field) const {
    for (int i = 0; i < items_.size(); ++i) {
        if (items_.at(i).field.compare(field, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

QLineEdit* RecordView::box(const QString& field) const {
    const int i = indexOf(field);
    return i < 0 ? nullptr : boxes_.at(i);
}

QLabel* RecordView::label(const QString& field) const {
    const int i = indexOf(field);
    return i < 0 ? nullptr : labels_.at(i);
}

}  // namespace dbui
