/*
 * Measures text in millimetres with a font laid out at a fixed reference resolution, and breaks it
 * into lines by those widths. breakLines splits at line feeds and hands each paragraph to
 * breakParagraph when wrapping, which falls back to charactersThatFit for a word wider than the
 * line. All of them rely on width(), which fills a table of advances as it goes, so even const
 * calls change the object.
 */
#include "print/TextMeasure.h"

#include <cmath>

namespace print {

namespace {

// Liberation fonts have the same character widths as the families they replace here, so line
// breaks stay the same. Other families pass unchanged.
QString drawnFamily(const QString& family) {
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("Liberation Sans");
    }
    if (family.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("Liberation Serif");
    }
    if (family.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("Liberation Mono");
    }
    return family;
}

constexpr double kMmPerDot = 1 / kDotsPerMm;
constexpr char16_t kSimpleScriptsEnd = 0x0530;  // Latin, Greek, Cyrillic and their supplements

bool isCombiningMark(char16_t c) {
    return c >= 0x0300 && c < 0x0370;
}

}  // namespace

QFont referenceFont(const FontSpec& wanted) {
    QFont font(drawnFamily(wanted.family));
    // Rounded to whole pixels and kept at 1 or more, since Qt refuses a pixel size of zero.
    font.setPixelSize(std::max(1, int(std::lround(wanted.pointSize * kReferenceDpi / 72))));
    font.setBold(wanted.bold);
    font.setItalic(wanted.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    // Without kerning or hinting, a character's advance does not depend on its neighbours, which
    // width() needs to add up single advances.
    font.setKerning(false);
    return font;
}

// An advance of -1 marks a character not measured yet.
FontMeasure::FontMeasure(const FontSpec& wanted)
    : font_(referenceFont(wanted)), metrics_(font_), advances_(kSimpleScriptsEnd, -1) {
    lineHeight_ = metrics_.lineSpacing() * kMmPerDot;
    ascent_ = metrics_.ascent() * kMmPerDot;
}

double FontMeasure::width(const QString& text) const {
    double dots = 0;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // Here single advances need not add up, so the whole text is measured at once. Surrogates
        // lie above the limit and come this way too.
        if (code >= kSimpleScriptsEnd || isCombiningMark(code)) {
            return metrics_.horizontalAdvance(text) * kMmPerDot;
        }
        double& advance = advances_[code];
        if (advance < 0) {
            advance = metrics_.horizontalAdvance(c);
        }
        dots += advance;
    }
    return dots * kMmPerDot;
}

std::vector<TextLine> FontMeasure::breakLines(const QString& text, double width, bool wrap) const {
    std::vector<TextLine> lines;
    // An empty text has no lines, but "a" followed by a line feed has two, the second one empty.
    if (text.isEmpty()) {
        return lines;
    }
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        const QString paragraph = text.mid(start, end < 0 ? -1 : end - start);
        if (wrap) {
            breakParagraph(paragraph, width, lines);
        } else {
            lines.push_back({paragraph, this->width(paragraph)});
        }
        if (end < 0) {
            return lines;
        }
        start = end + 1;
    }
}

void FontMeasure::breakParagraph(const QString& text, double width,
                                 std::vector<TextLine>& lines) const {
    qsizetype start = 0;
    while (true) {
        const QString rest = text.mid(start);
        const double restWidth = this->width(rest);
        if (restWidth <= width || rest.isEmpty()) {
            lines.push_back({rest, restWidth});
            return;
        }
        // The longest run of whole words that fits; the spaces at the break are dropped.
        qsizetype lastFit = -1;
        double lastFitWidth = 0;
        for (qsizetype space = text.indexOf(QLatin1Char(' '), start + 1); space > 0;
             space = text.indexOf(QLatin1Char(' '), space + 1)) {
            const double candidate = this->width(text.mid(start, space - start));
            if (candidate > width) {
                break;
            }
            lastFit = space;
            lastFitWidth = candidate;
        }
        // With characters 1 mm wide and a width of 6, "aaa bb cc" breaks at the space at index 6
        // into "aaa bb" and "cc".
        if (lastFit > start) {
            lines.push_back({text.mid(start, lastFit - start), lastFitWidth});
            start = lastFit;
        } else {
            const qsizetype count = charactersThatFit(text, start, width);
            const QString piece = text.mid(start, count);
            lines.push_back({piece, this->width(piece)});
            start += count;
        }
        while (start < text.size() && text.at(start) == QLatin1Char(' ')) {
            ++start;
        }
        if (start >= text.size()) {
            return;
        }
    }
}

qsizetype FontMeasure::charactersThatFit(const QString& text, qsizetype start, double width) const {
    // At least one character is taken even if it is too wide; otherwise breakParagraph would not
    // advance and would loop forever.
    qsizetype count = 1;
    while (start + count < text.size() && text.at(start + count) != QLatin1Char(' ') &&
           this->width(text.mid(start, count + 1)) <= width) {
        ++count;
    }
    return count;
}

}  // namespace print
