#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <utility>

class QPaintDevice;

namespace print {

// The runs of one line of text laid out as QPainter::drawText lays it out, placed from the
// text's origin on its baseline.
QList<QGlyphRun> shapedRuns(const QString& text, const QFont& font, const QPaintDevice* device);

// The glyphs of texts as the painter shapes them, kept for the texts that come again on every
// page (headings, captions, group names, common values), so that these are shaped once. Each
// text gives its runs of glyphs (more than one when a character falls back to another font),
// placed from the text's origin on its baseline. A text is shaped and kept only when it comes
// the second time: laying a text out into runs costs several times what drawing it once does,
// and most values of a report come only once.
class ShapedTexts {
public:
    // Texts kept at most: past them the kept ones are let go of and shaping starts afresh.
    static constexpr qsizetype kMaxTexts = 20'000;

    explicit ShapedTexts(const QPaintDevice* device) : device_(device) {}
    const QPaintDevice* device() const { return device_; }
    // `font` is the drawn font of the report's font `fontIndex`. Null for a text met the first
    // time, which is best drawn as it is.
    const QList<QGlyphRun>* runs(quint16 fontIndex, const QFont& font, const QString& text);

private:
    const QPaintDevice* device_;
    QHash<std::pair<quint16, QString>, QList<QGlyphRun>> shaped_;
    QSet<std::pair<quint16, QString>> metOnce_;
};

}  // namespace print
