#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <memory>
#include <vector>

#include "print/Template.h"

namespace print {

// Text is measured at one reference resolution, whatever the device, so that the preview, the
// printer and the PDF break lines and pages alike: 720 dots per inch, ten dots to the point.
constexpr double kReferenceDpi = 720;
constexpr double kDotsPerMm = kReferenceDpi / 25.4;

// The font drawn for a template font: Arial, Times New Roman and Courier New are replaced by
// their metric twins of the Liberation family, which carry Cyrillic; sized at the reference
// resolution.
QFont referenceFont(const FontSpec& wanted);

struct TextLine {
    QString text;
    double width = 0;  // millimetres
};

// Measures and breaks text in one font, in millimetres.
class FontMeasure {
public:
    explicit FontMeasure(const FontSpec& wanted);
    double lineHeight() const { return lineHeight_; }
    double ascent() const { return ascent_; }
    double width(const QString& text) const;
    // Breaks at spaces (and inside a word that is wider than the line by itself) so that every
    // line fits `width`; "\n" always breaks. Without wrapping only "\n" breaks.
    std::vector<TextLine> breakLines(const QString& text, double width, bool wrap) const;

private:
    void breakParagraph(const QString& text, double width, std::vector<TextLine>& lines) const;
    qsizetype charactersThatFit(const QString& text, qsizetype start, double width) const;

    QFont font_;
    QFontMetricsF metrics_;
    // Advances of the characters of simple scripts (Latin, Greek, Cyrillic), in dots, filled as
    // they are met; text of these alone is measured by adding them up, which is what the
    // painter draws with kerning off.
    mutable std::vector<double> advances_;
    double lineHeight_ = 0;
    double ascent_ = 0;
};

}  // namespace print
