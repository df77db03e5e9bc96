#include "print/PreparedReport.h"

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

}  // namespace print
