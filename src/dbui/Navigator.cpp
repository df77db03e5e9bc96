/*
 * A row of buttons that moves a dataset's cursor and keeps one bookmark. A click goes through
 * press() to the dataset, whose signals come back to updateStates(), which enables the buttons
 * that still have somewhere to go. The bookmark is held as a row id together with the record's
 * primary key values, and both must match before the cursor jumps to it. buttons_ is indexed by
 * the Button value, so the enum must start at 0 and run without gaps in the order of the loop that
 * fills it.
 */
#include "dbui/Navigator.h"

#include <QHBoxLayout>
#include <QPainterPath>
#include <QPolygonF>

#include "dbui/Pictures.h"
#include "seams/Failure.h"

namespace dbui {

namespace {

constexpr int kButtonSize = 25;
constexpr int kIconSize = 16;
const QColor kArrow(0x1d, 0x2f, 0x55);
const QColor kFlag(0xc6, 0x28, 0x28);

// A triangle 10 high whose point lies at x `tip` and whose back edge lies at x `back`.
QPolygonF triangle(qreal tip, qreal back) {
    return QPolygonF({QPointF(tip, 8), QPointF(back, 3), QPointF(back, 13)});
}

// Triangles with their points at `tips`, `width` wide (pointing left; a negative width points
// right), and a bar at x `bar` unless it is negative.
void drawArrows(QPainter& p, const QList<qreal>& tips, qreal width, qreal bar = -1) {
    p.setPen(Qt::NoPen);
    p.setBrush(kArrow);
    for (const qreal tip : tips) {
        p.drawPolygon(triangle(tip, tip + width));
    }
    if (bar >= 0) {
        p.drawRect(QRectF(bar, 3, 2, 10));
    }
}

// A pole 2 wide at x `pole` from `top` down to 13, with a pennant at its top.
void drawFlag(QPainter& p, qreal pole, qreal top) {
    p.setPen(Qt::NoPen);
    p.setBrush(kArrow);
    p.drawRect(QRectF(pole, top, 2, 13 - top));
    p.setBrush(kFlag);
    p.drawPolygon(QPolygonF(
        {QPointF(pole + 2, top), QPointF(pole + 8, top + 3), QPointF(pole + 2, top + 6)}));
}

// Coordinates are pixels of the 16 by 16 icon. Forward pictures mirror the backward ones about x
// 8: the bar of First covers 4 to 6, that of Last 10 to 12.
QIcon pictureOf(Navigator::Button which) {
    return drawnIcon(QSize(kIconSize, kIconSize), [which](QPainter& p) {
        switch (which) {
            case Navigator::First:
                drawArrows(p, {7}, 5, 4);
                break;
            case Navigator::Back10:
                drawArrows(p, {3, 8}, 5);
                break;
            case Navigator::Prior:
                drawArrows(p, {5}, 6);
                break;
            case Navigator::Next:
                drawArrows(p, {11}, -6);
                break;
            case Navigator::Forward10:
                drawArrows(p, {8, 13}, -5);
                break;
            case Navigator::Last:
                drawArrows(p, {9}, -5, 10);
                break;
            case Navigator::SetBookmark:
                drawFlag(p, 4, 2);
                // drawFlag leaves the pennant's colour in the brush, so it is set back before the
                // base is drawn.
                p.setBrush(kArrow);
                p.drawRect(QRectF(2, 13, 6, 2));
                break;
            case Navigator::GotoBookmark: {
                drawFlag(p, 8, 2);
                p.setBrush(kArrow);
                p.drawRect(QRectF(1, 10, 4, 2));
                // The arrow's tip at x 8 touches the left edge of the pole.
                p.drawPolygon(QPolygonF({QPointF(8, 11), QPointF(5, 8), QPointF(5, 14)}));
                break;
            }
        }
    });
}

const char* hintOf(Navigator::Button which) {
    switch (which) {
        case Navigator::First:
            return "Перейти на первую запись";
        case Navigator::Back10:
            return "Перейти назад на 10 записей";
        case Navigator::Prior:
            return "Перейти на предыдущую запись";
        case Navigator::Next:
            return "Перейти на следующую запись";
        case Navigator::Forward10:
            return "Перейти вперед на 10 записей";
        case Navigator::Last:
            return "Перейти на последнюю запись";
        case Navigator::SetBookmark:
            return "Поставить закладку на текущей записи";
        case Navigator::GotoBookmark:
            return "Перейти на последнюю закладку";
    }
    // Reached only by a value outside the enum.
    return "";
}

}  // namespace

Navigator::Navigator(db::Dataset* dataset, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = First; i <= GotoBookmark; ++i) {
        const auto which = Button(i);
        auto* button = new QToolButton(this);
        const QString hint = QString::fromUtf8(hintOf(which));
        button->setToolTip(hint);
        // The buttons show no text, so the hint also serves as the name for accessibility tools.
        button->setAccessibleName(hint);
        button->setIcon(pictureOf(which));
        button->setIconSize(QSize(kIconSize, kIconSize));
        button->setFixedSize(kButtonSize, kButtonSize);
        // A button held down clicks again after 500 ms and then every 100 ms, so the cursor keeps
        // moving.
        button->setAutoRepeat(true);
        button->setAutoRepeatDelay(500);
        button->setAutoRepeatInterval(100);
        connect(button, &QToolButton::clicked, this, [this, which] { press(which); });
        row->addWidget(button);
        buttons_ << button;
    }
    row->addStretch(1);
    // Called last, because it ends in updateStates(), which needs all the buttons to exist.
    setDataset(dataset);
}

// Switches to another dataset, or to none when null, which disables all the buttons. The old
// dataset is disconnected first so that its signals no longer reach this widget.
void Navigator::setDataset(db::Dataset* dataset) {
    if (dataset_) {
        disconnect(dataset_, nullptr, this, nullptr);
    }
    dataset_ = dataset;
    // Row id and key belong to the old dataset and mean nothing in the new one.
    bookmark_.reset();
    bookmarkKey_.clear();
    if (dataset_) {
        const auto update = [this] { updateStates(); };
        connect(dataset_, &db::Dataset::currentChanged, this, update);
        connect(dataset_, &db::Dataset::viewReset, this, update);
        // A row that joins or leaves the view changes where the cursor can go.
        connect(dataset_, &db::Dataset::rowMoved, this, update);
        connect(dataset_, &db::Dataset::opened, this, update);
        connect(dataset_, &db::Dataset::closed, this, update);
    }
    updateStates();
}

void Navigator::setVisibleButtons(const QList<Button>& buttons) {
    for (int i = 0; i < buttons_.size(); ++i) {
        // Position i in the list is the Button of the same value.
        buttons_.at(i)->setVisible(buttons.contains(Button(i)));
    }
}

QToolButton* Navigator::button(Button which) const {
    return buttons_.value(which);
}

// Does nothing to a missing or closed dataset, but refreshes the buttons either way.
void Navigator::press(Button which) {
    runGuarded([&] {
        if (!dataset_ || !dataset_->isOpen()) {
            return;
        }
        switch (which) {
            case First:
                dataset_->first();
                break;
            case Back10:
                dataset_->moveBy(-10);
                break;
            case Prior:
                dataset_->prior();
                break;
            case Next:
                dataset_->next();
                break;
            case Forward10:
                dataset_->moveBy(10);
                break;
            case Last:
                dataset_->last();
                break;
            case SetBookmark:
                if (!dataset_->isEmpty()) {
                    // Id and key are taken from the same row, recNo() counting from 1 and keyAt()
                    // from 0. A new bookmark replaces the previous one.
                    bookmark_ = dataset_->currentRowId();
                    bookmarkKey_ = keyAt(dataset_->recNo() - 1);
                }
                break;
            case GotoBookmark:
                gotoBookmark();
                break;
        }
    });
    // Setting a bookmark does not move the cursor, yet it has to enable GotoBookmark, so the
    // states are refreshed here too.
    updateStates();
}

void Navigator::gotoBookmark() {
    if (!bookmark_) {
        return;
    }
    // The row must still be in the view and still be the same record.
    const int row = dataset_->rowOfId(*bookmark_);
    // An id found again with other key values is taken for a different record, and the cursor
    // stays where it is.
    if (row >= 0 && keyAt(row) == bookmarkKey_) {
        dataset_->setRecNo(row + 1);
    }
}

// Collects the primary key values of a row, counted from 0, in the order of the index's fields. A
// table without indexes gives an empty list each time; two empty lists are equal, so the bookmark
// then rests on the row id alone.
QVariantList Navigator::keyAt(int row) const {
    QVariantList key;
    if (dataset_->table().indexes.isEmpty()) {
        return key;
    }
    for (const QString& field : dataset_->table().primaryIndex().fields) {
        key << dataset_->valueAt(row, dataset_->fieldIndex(field));
    }
    return key;
}

// In a view of one record both ends are reached, so all six movement buttons go off while
// SetBookmark stays on.
void Navigator::updateStates() {
    const bool live = dataset_ && dataset_->isOpen() && !dataset_->isEmpty();
    // Record 1 counts as the start even before bof() is true, so Prior goes off on reaching it and
    // not one press later; the end works the same way.
    const bool atFirst = live && (dataset_->bof() || dataset_->recNo() == 1);
    const bool atLast = live && (dataset_->eof() || dataset_->recNo() == dataset_->recordCount());
    for (const Button b : {First, Back10, Prior}) {
        buttons_.at(b)->setEnabled(live && !atFirst);
    }
    for (const Button b : {Next, Forward10, Last}) {
        // Forward10 goes off only at the very end: on record 95 of 100 it is still enabled and
        // asks for 10 records.
        buttons_.at(b)->setEnabled(live && !atLast);
    }
    buttons_.at(SetBookmark)->setEnabled(live);
    buttons_.at(GotoBookmark)->setEnabled(live && bookmark_.has_value());
}

}  // namespace dbui
