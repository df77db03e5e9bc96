#pragma once

#include <QByteArray>
#include <QHash>
#include <QRawFont>
#include <memory>
#include <stdexcept>
#include <vector>

#include "print/TrueTypeFont.h"

namespace print {

class PdfObjects;

// A font that cannot go into the PDF as it is drawn: of PostScript outlines, or made bold or
// slanted by the renderer from a plain face. A report that needs one is written another way.
class UnembeddableFont : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One face embedded in the PDF as a composite font: glyphs named by their numbers in the face
// (two bytes each), their widths, and a map from glyphs back to characters, so that the text
// can be searched and copied. Only the glyphs drawn go into the embedded font file.
class PdfFont {
public:
    PdfFont(const QRawFont& font, int object, int index);

    int object() const { return object_; }
    // The name of the font in a page's resources ("F0").
    const QByteArray& resourceName() const { return resourceName_; }
    // The advance of a glyph as written in the PDF, in thousandths of the font size.
    double width(quint32 glyph) const;
    // Marks a glyph drawn; the first character given for a glyph is the one text extraction
    // reads for it (0: none known).
    void use(quint32 glyph, char32_t character);
    bool isUsed(quint32 glyph) const { return glyph < used_.size() && used_[glyph]; }

    void write(PdfObjects& objects) const;

private:
    QByteArray baseName() const;
    QByteArray widths() const;
    QByteArray toUnicode() const;
    QByteArray descriptor(int fontFile) const;

    QRawFont raw_;
    TrueTypeFont outlines_;
    int object_;
    int index_;
    QByteArray resourceName_;
    mutable std::vector<double> widths_;  // by glyph, filled as met
    std::vector<bool> used_;
    std::vector<char32_t> characters_;
};

// The faces a PDF uses, each embedded once whatever sizes it is drawn at.
class PdfFonts {
public:
    explicit PdfFonts(PdfObjects& objects) : objects_(objects) {}

    // The face of a drawn font, added when new; raises UnembeddableFont for a face of other
    // than TrueType outlines.
    int faceOf(const QRawFont& font);
    PdfFont& at(int face) { return *faces_[size_t(face)]; }
    // The /Font dictionary of the pages' resources.
    QByteArray resources() const;
    void write() const;

private:
    PdfObjects& objects_;
    std::vector<std::unique_ptr<PdfFont>> faces_;
    QHash<QRawFont, int> byFont_;
    QHash<QByteArray, int> byIdentity_;
};

}  // namespace print
