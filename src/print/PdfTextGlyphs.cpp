#include "print/PdfTextGlyphs.h"

#include <QFontMetricsF>
#include <algorithm>

#include "print/PdfFonts.h"
#include "print/PdfTextRows.h"
#include "print/ShapedTexts.h"
#include "print/TextMeasure.h"
#include "print/TrueTypeFont.h"

namespace print {

namespace {

constexpr qsizetype kMaxShapedTexts = 20'000;

bool isPlainCharacter(char16_t c) {
    if (c < 0x0530) {
        // Controls, the soft hyphen and combining marks are the layout's to handle.
        return c >= 0x20 && !(c >= 0x7F && c < 0xA0) && c != 0xAD && !(c >= 0x0300 && c < 0x0370);
    }
    // Dashes, quotes, bullets, the ellipsis, primes; currency; letterlike signs ("№"), number
    // forms, arrows and mathematical operators.
    return (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) ||
           (c >= 0x20A0 && c <= 0x20BF) || (c >= 0x2100 && c <= 0x22FF);
}

// A bold or italic face the renderer makes from a plain one is not in any font file. (The
// raw font's own weight and style are those asked for, not the face's.)
void checkFace(const FontSpec& wanted, const QRawFont& raw) {
    if (!TrueTypeFont::hasOutlines(raw)) {
        throw UnembeddableFont("the font has no TrueType outlines");
    }
    if ((wanted.bold && !TrueTypeFont::isBoldFace(raw)) ||
        (wanted.italic && !TrueTypeFont::isItalicFace(raw))) {
        throw UnembeddableFont("the bold or italic face is made by the renderer");
    }
}

}  // namespace

PdfTextGlyphs::PdfTextGlyphs(const PreparedReport& report, PdfFonts& fonts)
    : report_(report), fonts_(fonts) {
    for (const FontSpec& spec : report.fonts()) {
        ReportFont font;
        font.font = referenceFont(spec);
        font.raw = QRawFont::fromFont(font.font);
        checkFace(spec, font.raw);
        font.ascent = QFontMetricsF(font.font).ascent();
        font.face = fonts_.faceOf(font.raw);
        font.simple.resize(kSimpleTableEnd);
        reportFonts_.push_back(std::move(font));
    }
}

const PdfTextGlyphs::CharGlyph* PdfTextGlyphs::charGlyph(ReportFont& font, char16_t c) {
    if (!isPlainCharacter(c)) {
        return nullptr;
    }
    CharGlyph& known = c < kSimpleTableEnd ? font.simple[c] : font.signs[c];
    if (known.advance < 0) {
        const QChar character(c);
        int count = 1;
        if (!font.raw.glyphIndexesForChars(&character, 1, &known.glyph, &count) || count != 1) {
            known.glyph = 0;
        }
        // The advance the text was measured with.
        known.advance = QFontMetricsF(font.font).horizontalAdvance(character);
        if (known.glyph != 0) {
            fonts_.at(font.face).use(known.glyph, c);
        }
    }
    return known.glyph == 0 ? nullptr : &known;
}

void PdfTextGlyphs::place(const PreparedText& text, PdfTextRows& rows) {
    if (text.text.isEmpty()) {
        return;
    }
    ReportFont& font = reportFonts_.at(text.font);
    const QPointF origin(text.textLeft() * kDotsPerMm, text.box.top() * kDotsPerMm + font.ascent);
    if (!placeSimple(font, text, origin, rows)) {
        placeShaped(text.font, text, origin, rows);
    }
}

bool PdfTextGlyphs::placeSimple(ReportFont& font, const PreparedText& text, const QPointF& origin,
                                PdfTextRows& rows) {
    for (const QChar c : text.text) {
        if (!charGlyph(font, c.unicode())) {
            return false;
        }
    }
    const double pixelSize = font.raw.pixelSize();
    double x = origin.x();
    for (const QChar c : text.text) {
        const CharGlyph& glyph = *charGlyph(font, c.unicode());
        rows.add(font.face, pixelSize, origin.y(), glyph.glyph, x);
        x += glyph.advance;
    }
    return true;
}

void PdfTextGlyphs::placeShaped(quint16 index, const PreparedText& text, const QPointF& origin,
                                PdfTextRows& rows) {
    const std::pair<quint16, QString> key(index, text.text);
    auto shaped = shaped_.constFind(key);
    if (shaped == shaped_.constEnd()) {
        if (shaped_.size() >= kMaxShapedTexts) {
            shaped_.clear();
        }
        shaped = shaped_.insert(key, shapedRuns(text.text, reportFonts_[index].font, nullptr));
    }
    for (const QGlyphRun& run : *shaped) {
        const int face = fonts_.faceOf(run.rawFont());
        if (face != reportFonts_[index].face && checkedFallbacks_.insert({index, face}).second) {
            checkFace(report_.fonts()[index], run.rawFont());
        }
        noteCharacters(face, run, text.text, shaped->size() == 1);
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const double pixelSize = run.rawFont().pixelSize();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            rows.add(face, pixelSize, origin.y() + positions[i].y(), glyphs[i],
                     origin.x() + positions[i].x());
        }
    }
}

// Tells the face which characters the glyphs of a shaped run stand for: those the face maps
// to them one to one (the text's or their composed forms), or, when the run is the whole text with
// a glyph for each character, the one in its place.
void PdfTextGlyphs::noteCharacters(int face, const QGlyphRun& run, const QString& text,
                                   bool wholeText) {
    PdfFont& font = fonts_.at(face);
    const QList<quint32> glyphs = run.glyphIndexes();
    if (std::all_of(glyphs.begin(), glyphs.end(),
                    [&font](quint32 glyph) { return font.isUsed(glyph); })) {
        return;
    }
    const QList<uint> characters = text.toUcs4();
    QHash<quint32, char32_t> mapped;
    // A letter and its marks may have been drawn as the one glyph of the composed letter.
    QList<uint> looked = characters;
    looked += text.normalized(QString::NormalizationForm_C).toUcs4();
    for (const uint character : looked) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&character), 1);
        const QList<quint32> found = run.rawFont().glyphIndexesForString(one);
        if (found.size() == 1 && found.front() != 0 && !mapped.contains(found.front())) {
            mapped.insert(found.front(), char32_t(character));
        }
    }
    const bool oneToOne = wholeText && glyphs.size() == characters.size();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        char32_t character = mapped.value(glyphs[i], 0);
        if (character == 0 && oneToOne) {
            character = char32_t(characters[i]);
        }
        font.use(glyphs[i], character);
    }
}

}  // namespace print
