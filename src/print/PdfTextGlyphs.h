#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>
#include <set>
#include <utility>
#include <vector>

#include "print/PreparedReport.h"

namespace print {

class PdfFonts;
class PdfTextRows;

// Turns the texts of prepared pages into glyphs placed as the painter places them. Text of the
// simple scripts (Latin, Greek, Cyrillic and common signs) is placed character by character with
// the advances the layout measured it with; other text, or text of a character the face lacks,
// is shaped as the painter shapes it (and may then draw from a fallback face).
class PdfTextGlyphs {
public:
    // Raises UnembeddableFont when a font of the report is not one that can go into a PDF as it
    // is drawn; place() does when a fallback face is not.
    PdfTextGlyphs(const PreparedReport& report, PdfFonts& fonts);

    // Adds the glyphs of a text line to the rows of its page.
    void place(const PreparedText& text, PdfTextRows& rows);

private:
    struct CharGlyph {
        quint32 glyph = 0;
        double advance = -1;  // dots; -1 while not looked up
    };
    struct ReportFont {
        QFont font;
        QRawFont raw;
        double ascent = 0;  // dots
        int face = 0;
        std::vector<CharGlyph> simple;  // by character below kSimpleTableEnd
        QHash<char16_t, CharGlyph> signs;
    };
    static constexpr char16_t kSimpleTableEnd = 0x0530;

    // Null when the face has no glyph for the character or it needs shaping.
    const CharGlyph* charGlyph(ReportFont& font, char16_t c);
    bool placeSimple(ReportFont& font, const PreparedText& text, const QPointF& origin,
                     PdfTextRows& rows);
    void placeShaped(quint16 index, const PreparedText& text, const QPointF& origin,
                     PdfTextRows& rows);
    void noteCharacters(int face, const QGlyphRun& run, const QString& text, bool wholeText);

    const PreparedReport& report_;
    PdfFonts& fonts_;
    std::vector<ReportFont> reportFonts_;
    // Shaped texts, kept for those that come on every page; let go of past a bound.
    QHash<std::pair<quint16, QString>, QList<QGlyphRun>> shaped_;
    // The fallback faces met in each font of the report, checked to be drawn as they are.
    std::set<std::pair<quint16, int>> checkedFallbacks_;
};

}  // namespace print
