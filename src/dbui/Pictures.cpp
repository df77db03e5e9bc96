#include "dbui/Pictures.h"

#include <QPixmap>
#include <QPolygonF>

namespace dbui {

QIcon drawnIcon(QSize size, const std::function<void(QPainter&)>& draw) {
    QIcon icon;
    for (const int ratio : {1, 2}) {
        QPixmap pixmap(size * ratio);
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

}  // namespace dbui
