/*
 * Finds text in prepared lines and measures where it stands: find() records positions only, and
 * box() turns one into millimetres with a font measure that is built once and kept.
 */
#include "print/TextSearch.h"

namespace print {

std::vector<TextHit> TextSearch::find(const QString& needle) const {
    std::vector<TextHit> hits;
    // An empty needle matches without moving on, so the loop below would never end.
    if (needle.isEmpty()) {
        return hits;
    }
    for (int page = 0; page < report_.pageCount(); ++page) {
        const std::vector<PreparedText>& texts = report_.page(page).texts;
        for (int text = 0; text < int(texts.size()); ++text) {
            const QString& line = texts[size_t(text)].text;
            // The next search starts behind the hit, so hits do not overlap: "aa" in "aaaa" gives
            // 0 and 2.
            for (qsizetype at = line.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
                 at = line.indexOf(needle, at + needle.size(), Qt::CaseInsensitive)) {
                hits.push_back({page, text, at, needle.size()});
            }
        }
    }
    return hits;
}

const FontMeasure& TextSearch::measure(quint16 font) {
    if (measures_.size() <= font) {
        measures_.resize(size_t(font) + 1);
    }
    // Held by pointer, so references returned earlier survive a resize.
    auto& measure = measures_[font];
    if (!measure) {
        measure = std::make_unique<FontMeasure>(report_.fonts().at(font));
    }
    return *measure;
}

QRectF TextSearch::box(const TextHit& hit) {
    const PreparedText& text = report_.page(hit.page).texts.at(size_t(hit.text));
    const FontMeasure& font = measure(text.font);
    const double left = text.textLeft() + font.width(text.text.left(hit.from));
    const double width = font.width(text.text.mid(hit.from, hit.length));
    return QRectF(left, text.box.top(), width, text.box.height());
}

}  // namespace print
