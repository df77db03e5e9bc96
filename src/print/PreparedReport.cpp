/*
 * Places a text line within its box and keeps a report's fonts and pages. Fonts are numbered in
 * the order first met, while pages are rebuilt from the compact store on demand into a short list,
 * latest first. Replacing texts goes through that same list and then back to the store.
 */
#include "print/PreparedReport.h"

#include <QHashFunctions>
#include <iterator>
#include <stdexcept>

#include "db/Error.h"

namespace print {

// In a box from 10 to 60 mm, text 20 mm wide starts at 10, 25 or 40 for left, centre and right.
double PreparedText::textLeft() const {
    switch (align) {
        case HAlign::Centre:
            return box.left() + (box.width() - textWidth) / 2;
        case HAlign::Right:
            return box.right() - textWidth;
        case HAlign::Left:
            break;
    }
    return box.left();
}

size_t FontSpecHash::operator()(const FontSpec& font) const {
    return qHashMulti(0, font.family, font.pointSize, font.bold, font.italic);
}

quint16 PreparedReport::fontIndex(const FontSpec& font) {
    if (const auto known = fontIndexes_.find(font); known != fontIndexes_.end()) {
        return known->second;
    }
    // A known font has returned above, so a full table still serves it.
    if (fonts_.size() >= kMaxFonts) {
        throw db::AppError(QStringLiteral("В отчёте больше %1 разных шрифтов").arg(kMaxFonts));
    }
    const auto index = quint16(fonts_.size());
    fonts_.push_back(font);
    fontIndexes_.emplace(font, index);
    return index;
}

PreparedPage& PreparedReport::wholePage(int index) const {
    if (index < 0 || index >= pages_.size()) {
        throw std::out_of_range("PreparedReport::page");
    }
    for (auto it = whole_.begin(); it != whole_.end(); ++it) {
        if (it->first == index) {
            // Relinks the node without copying it, so references to the page hold.
            whole_.splice(whole_.begin(), whole_, it);
            return it->second;
        }
    }
    if (whole_.size() >= kWholePages) {
        whole_.pop_back();
    }
    whole_.emplace_front(index, pages_.page(index));
    return whole_.front().second;
}

void PreparedReport::replaceTexts(int page, size_t first, size_t count,
                                  std::vector<PreparedText> texts) {
    // Changed in its whole copy too, so that a reference to the page stays valid.
    PreparedPage& whole = wholePage(page);
    std::vector<PreparedText>& all = whole.texts;
    const auto from = all.begin() + qsizetype(first);
    const auto at = all.erase(from, from + qsizetype(count));
    all.insert(at, std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
    // Without this the change would be lost once the whole copy is dropped.
    pages_.replace(page, whole);
}

}  // namespace print
