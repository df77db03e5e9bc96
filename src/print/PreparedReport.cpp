#include "print/PreparedReport.h"

#include <iterator>

#include "db/Error.h"

namespace print {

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

quint16 PreparedReport::fontIndex(const FontSpec& font) {
    for (size_t i = 0; i < fonts_.size(); ++i) {
        if (fonts_[i] == font) {
            return quint16(i);
        }
    }
    if (fonts_.size() >= 0xffff) {
        throw db::AppError(QStringLiteral("В отчёте слишком много разных шрифтов"));
    }
    fonts_.push_back(font);
    return quint16(fonts_.size() - 1);
}

void PreparedReport::replaceTexts(int page, size_t first, size_t count,
                                  std::vector<PreparedText> texts) {
    std::vector<PreparedText>& all = pages_.at(size_t(page)).texts;
    const auto from = all.begin() + qsizetype(first);
    const auto at = all.erase(from, from + qsizetype(count));
    all.insert(at, std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
}

}  // namespace print
