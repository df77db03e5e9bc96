/*
 * Paints small icons with QPainter at run time, as one pixmap per screen ratio.
 */
#include "dbui/Pictures.h"

#include <QPixmap>
#include <QPolygonF>

namespace dbui {

QIcon drawnIcon(QSize size, const std::function<void(QPainter&)>& draw) {
    QIcon icon;
    for (const int ratio : {1, 2}) {
        QPixmap pixmap(size * ratio);
        // Set before painting, so that `draw` keeps to the same logical coordinates: for a 10x10
        // icon the second pixmap has 20x20 pixels.
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon rowIndicatorIcon() {
    return drawnIcon(QSize(10, 10), [](QPainter& p) {
        p.setPen(QPen(QColor(0x70, 0x5c, 0x00), 1));
        p.setBrush(QColor(0xff, 0xd8, 0x00));
        p.drawPolygon(QPolygonF({QPointF(2.5, 0.5), QPointF(9, 5), QPointF(2.5, 9.5)}));
    });
}

}  // namespace dbui
