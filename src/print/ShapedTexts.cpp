/*
 * Lays a text out as one unwrapped left-to-right line and caches its glyph runs by font index and
 * text. A key goes from unknown to met once to shaped, so the first call returns null and the
 * second shapes. The returned pointer leads into the hash and must be used before the next call.
 */
#include "print/ShapedTexts.h"

#include <QTextLayout>
#include <QTextOption>

namespace print {

QList<QGlyphRun> shapedRuns(const QString& text, const QFont& font, const QPaintDevice* device) {
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) {
        return {};
    }
    // Subtracting the line's left edge and ascent moves the origin to the baseline: a glyph at y
    // equal to the ascent ends at 0.
    const QPointF baseline(line.x(), line.y() + line.ascent());
    QList<QGlyphRun> runs = layout.glyphRuns();
    for (QGlyphRun& run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& position : positions) {
            position -= baseline;
        }
        run.setPositions(positions);
    }
    return runs;
}

const QList<QGlyphRun>* ShapedTexts::runs(quint16 fontIndex, const QFont& font,
                                          const QString& text) {
    const std::pair<quint16, QString> key(fontIndex, text);
    if (const auto known = shaped_.constFind(key); known != shaped_.constEnd()) {
        return &*known;
    }
    if (shaped_.size() >= kMaxTexts || metOnce_.size() >= kMaxTexts) {
        shaped_.clear();
        metOnce_.clear();
    }
    if (!metOnce_.contains(key)) {
        metOnce_.insert(key);
        return nullptr;
    }
    metOnce_.remove(key);
    return &*shaped_.insert(key, shapedRuns(text, font, device_));
}

}  // namespace print
