#pragma once

#include <QByteArray>
#include <QRawFont>
#include <QRectF>
#include <vector>

namespace print {

// The glyph outlines and metrics of a font of TrueType outlines, read from its sfnt tables, and
// a font file of only the glyphs a document draws. Glyph numbers stay as in the font, so a
// document can name glyphs by their numbers in it; the glyphs not drawn are left empty.
class TrueTypeFont {
public:
    // Whether `font` has TrueType outlines and the tables a font file is made of: a font of
    // PostScript outlines (CFF, Type 1) has not.
    static bool hasOutlines(const QRawFont& font);
    // Whether the face itself is bold or italic (slanted), as its tables say: a face that the
    // renderer makes bold or slanted from a plain one is drawn so only on the screen.
    static bool isBoldFace(const QRawFont& font);
    static bool isItalicFace(const QRawFont& font);

    // Raises db::AppError when the tables are missing or damaged.
    explicit TrueTypeFont(const QRawFont& font);

    int glyphCount() const { return glyphCount_; }
    int unitsPerEm() const { return unitsPerEm_; }
    // The advance of a glyph, in font units.
    int advance(quint32 glyph) const;
    // In font units, y upwards.
    QRect boundingBox() const { return box_; }
    int ascent() const { return ascent_; }
    int descent() const { return descent_; }
    int capHeight() const { return capHeight_; }
    double italicAngle() const { return italicAngle_; }
    bool fixedPitch() const { return fixedPitch_; }

    // A font file holding the outlines of `used` (a flag by glyph number) and of the glyphs they
    // are made of, all glyph numbers kept.
    QByteArray subset(const std::vector<bool>& used) const;

private:
    QByteArray glyph(int index) const;
    void addComponents(int index, std::vector<bool>& kept) const;
    QByteArray glyphTable(const std::vector<bool>& kept, QByteArray& loca) const;

    QRawFont font_;
    QByteArray head_, hhea_, maxp_, hmtx_, loca_, glyf_;
    int glyphCount_ = 0;
    int unitsPerEm_ = 1000;
    int metricCount_ = 0;
    bool longOffsets_ = false;
    QRect box_;
    int ascent_ = 0;
    int descent_ = 0;
    int capHeight_ = 0;
    double italicAngle_ = 0;
    bool fixedPitch_ = false;
};

}  // namespace print
