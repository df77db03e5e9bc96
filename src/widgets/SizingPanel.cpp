/*
 * Paints a bar above a content widget and turns mouse events on it into a new panel height. A
 * press decides between click and drag, moves resize only while a drag is on, and the release
 * toggles the panel or just ends the drag. Height changes go through applyHeight, which fixes the
 * widget's height for the surrounding layout to follow.
 */
#include "widgets/SizingPanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

SizingPanel::SizingPanel(int height, int maximumHeight, QWidget* parent)
    : QWidget(parent), openHeight_(height), maximumHeight_(maximumHeight) {
    setObjectName(QStringLiteral("bottomPanel"));
    auto* layout = new QVBoxLayout(this);
    // The top margin keeps the content off the bar, which would otherwise be covered and miss its
    // mouse events.
    layout->setContentsMargins(0, kBarHeight, 0, 0);
    layout->setSpacing(0);
    setMouseTracking(true);
    applyHeight();
}

void SizingPanel::setContent(QWidget* content) {
    content_ = content;
    layout()->addWidget(content);
    content_->setVisible(!collapsed_);
}

void SizingPanel::setCollapsed(bool collapsed) {
    // openHeight_ is left alone, so opening again restores the height from before the collapse.
    collapsed_ = collapsed;
    if (content_) {
        content_->setVisible(!collapsed_);
    }
    applyHeight();
}

void SizingPanel::setOpenHeight(int height) {
    // The lower bound is 30 pixels. maximumHeight_ must not be less, since std::clamp needs
    // ordered bounds.
    openHeight_ = std::clamp(height, kBarHeight * 3, maximumHeight_);
    applyHeight();
}

void SizingPanel::applyHeight() {
    setFixedHeight(collapsed_ ? kBarHeight : openHeight_);
}

QRect SizingPanel::hotSpot() const {
    // A panel 500 wide gets a spot 100 wide from x 200.
    const int width = std::max(1, this->width() / 5);
    return QRect((this->width() - width) / 2, 0, width, kBarHeight);
}

void SizingPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect bar(0, 0, width(), kBarHeight);
    painter.fillRect(bar, palette().button());
    painter.setPen(palette().dark().color());
    painter.drawLine(bar.bottomLeft(), bar.bottomRight());
    // The hot spot: a raised strip with a small arrow saying where a click takes the panel.
    const QRect spot = hotSpot().adjusted(0, 1, 0, -2);
    painter.fillRect(spot, palette().midlight());
    painter.setPen(palette().mid().color());
    painter.drawRect(spot.adjusted(0, 0, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(palette().windowText());
    painter.setPen(Qt::NoPen);
    const QPointF c = QRectF(spot).center();
    const qreal d = collapsed_ ? -2.5 : 2.5;  // up when collapsed, down when open
    const QPointF arrow[3] = {{c.x() - 4, c.y() - d}, {c.x() + 4, c.y() - d}, {c.x(), c.y() + d}};
    painter.drawPolygon(arrow, 3);
}

void SizingPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || event->position().y() >= kBarHeight) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressedOnHotSpot_ = hotSpot().contains(event->position().toPoint());
    dragging_ = !pressedOnHotSpot_ && !collapsed_;
    // Global coordinates, because the panel's top edge moves during the drag and local ones would
    // shift with it.
    dragStartY_ = int(event->globalPosition().y());
    dragStartHeight_ = openHeight_;
}

void SizingPanel::mouseMoveEvent(QMouseEvent* event) {
    const bool onBar = event->position().y() < kBarHeight;
    setCursor(onBar && !hotSpot().contains(event->position().toPoint()) && !collapsed_
                  ? Qt::SizeVerCursor
                  : Qt::ArrowCursor);
    if (dragging_) {
        // Moving up enlarges the panel: from height 200, going from y 600 to 570 gives 200 - (-30)
        // = 230.
        setOpenHeight(dragStartHeight_ - (int(event->globalPosition().y()) - dragStartY_));
    }
}

void SizingPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (pressedOnHotSpot_ && hotSpot().contains(event->position().toPoint())) {
        setCollapsed(!collapsed_);
    }
    pressedOnHotSpot_ = false;
    dragging_ = false;
}
