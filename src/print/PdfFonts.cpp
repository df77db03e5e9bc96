/*
 * Gathers the faces and glyphs that drawn text needs and writes them as embedded PDF fonts. faceOf
 * turns a font into a face number and reserves the face's object at once, so that it can be named
 * before it is written; use then marks the glyphs drawn. Writing must come after the last page,
 * because the widths, the character map and the font file are all made from the marked glyphs, and
 * one marked later would be missing from them.
 */
#include "print/PdfFonts.h"

#include <cmath>

#include "print/PdfObjects.h"

namespace print {

namespace {

// A PDF name of letters, digits and hyphens only.
QByteArray nameOf(const QString& text) {
    QByteArray name;
    for (const QChar c : text) {
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')) {
            name.append(char(c.unicode()));
        }
    }
    return name;
}

// Six capital letters before the name of a font that holds only some of its glyphs.
QByteArray subsetTag(int index) {
    QByteArray tag(6, 'A');
    // The index is written in base 26 from the right: 0 gives AAAAAA+, 1 gives AAAAAB+ and 26
    // gives AAAABA+. The tag keeps apart two faces whose names come out the same.
    for (int i = 5; i >= 0 && index > 0; --i, index /= 26) {
        tag[i] = char('A' + index % 26);
    }
    return tag + '+';
}

void appendHex4(QByteArray& out, unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out.append(digits[(value >> shift) & 0xF]);
    }
}

// A character in UTF-16, as hexadecimal digits.
void appendUtf16(QByteArray& out, char32_t character) {
    // Characters above U+FFFF take a surrogate pair: U+1F600 leaves 0xF600, which gives D83D and
    // DE00.
    if (character >= 0x10000) {
        const char32_t rest = character - 0x10000;
        appendHex4(out, unsigned(0xD800 + (rest >> 10)));
        appendHex4(out, unsigned(0xDC00 + (rest & 0x3FF)));
    } else {
        appendHex4(out, unsigned(character));
    }
}

// Bits of the /Flags entry in a font descriptor, joined with OR.
constexpr int kFixedPitch = 1;
constexpr int kSymbolic = 4;
constexpr int kItalic = 64;

}  // namespace

// The three tables are indexed by glyph number, so they are as long as the face has glyphs. A
// width of -1 means not worked out yet, and a character of 0 means none known.
PdfFont::PdfFont(const QRawFont& font, int object, int index)
    : raw_(font),
      outlines_(font),
      object_(object),
      index_(index),
      resourceName_("F" + QByteArray::number(index)),
      widths_(size_t(outlines_.glyphCount()), -1),
      used_(size_t(outlines_.glyphCount()), false),
      characters_(size_t(outlines_.glyphCount()), 0) {}

double PdfFont::width(quint32 glyph) const {
    if (glyph >= widths_.size()) {
        return 0;
    }
    // An advance of 1139 in an em of 2048 units becomes 556.15. The rounded value is what is kept,
    // so a caller adding up widths gets the same sum as a reader of the PDF.
    double& width = widths_[glyph];
    if (width < 0) {
        // As written: in thousandths, to two decimals.
        width = std::round(outlines_.advance(glyph) * 100000.0 / outlines_.unitsPerEm()) / 100;
    }
    return width;
}

void PdfFont::use(quint32 glyph, char32_t character) {
    if (glyph >= used_.size()) {
        return;
    }
    if (!used_[glyph]) {
        used_[glyph] = true;
        // The first known character wins: a glyph shared by Latin and Cyrillic A keeps whichever
        // was drawn first. Only a glyph marked with 0 can still be given a character later.
        characters_[glyph] = character;
    } else if (characters_[glyph] == 0) {
        characters_[glyph] = character;
    }
}

QByteArray PdfFont::baseName() const {
    QByteArray name = nameOf(raw_.familyName());
    // A family name written wholly in Cyrillic, for one, loses every character in nameOf, and
    // something must follow the tag.
    if (name.isEmpty()) {
        name = "Font";
    }
    const QByteArray style = nameOf(raw_.styleName());
    if (!style.isEmpty()) {
        name += '-' + style;
    }
    return subsetTag(index_) + name;
}

QByteArray PdfFont::widths() const {
    QByteArray out = "[";
    for (size_t glyph = 0; glyph < used_.size(); ++glyph) {
        if (!used_[glyph]) {
            continue;
        }
        out += QByteArray::number(qulonglong(glyph)) + " [";
        // Neighbouring glyphs share one bracket after the number of the first: glyphs 3, 4 and 7
        // give "3 [w w]" and "7 [w]". The run ends on an unused glyph or past the end, so the
        // outer step skips nothing that is used.
        for (bool first = true; glyph < used_.size() && used_[glyph]; ++glyph, first = false) {
            if (!first) {
                out += ' ';
            }
            appendNumber(out, width(quint32(glyph)), 2);
        }
        out += "]\n";
    }
    return out + ']';
}

QByteArray PdfFont::toUnicode() const {
    std::vector<quint32> mapped;
    for (size_t glyph = 0; glyph < used_.size(); ++glyph) {
        // A glyph with no known character is still drawn and embedded; it only has no entry for
        // searching and copying.
        if (used_[glyph] && characters_[glyph] != 0) {
            mapped.push_back(quint32(glyph));
        }
    }
    QByteArray out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // At most a hundred entries to a block.
    for (size_t start = 0; start < mapped.size(); start += 100) {
        // Each block states its own count first: 250 glyphs go as 100, 100 and 50.
        const size_t end = std::min(mapped.size(), start + 100);
        out += QByteArray::number(qulonglong(end - start)) + " beginbfchar\n";
        for (size_t i = start; i < end; ++i) {
            out += '<';
            appendHex4(out, mapped[i]);
            out += "> <";
            appendUtf16(out, characters_[mapped[i]]);
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    return out + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

QByteArray PdfFont::descriptor(int fontFile) const {
    // A descriptor is in thousandths of the em whatever the face's own units: an ascent of 1854 in
    // an em of 2048 is written as 905.
    const double scale = 1000.0 / outlines_.unitsPerEm();
    const auto units = [scale](int value) { return QByteArray::number(qRound(value * scale)); };
    const QRect box = outlines_.boundingBox();
    int flags = kSymbolic;
    if (outlines_.fixedPitch()) {
        flags |= kFixedPitch;
    }
    if (outlines_.italicAngle() != 0 || raw_.style() != QFont::StyleNormal) {
        flags |= kItalic;
    }
    // The stem width is not read from the face; the weight picks one of two fixed values.
    const int stem = raw_.weight() >= QFont::DemiBold ? 120 : 80;
    return "<< /Type /FontDescriptor /FontName /" + baseName() + " /Flags " +
           QByteArray::number(flags) + " /FontBBox [" + units(box.left()) + ' ' + units(box.top()) +
           ' ' + units(box.right()) + ' ' + units(box.bottom()) + "] /ItalicAngle " +
           QByteArray::number(outlines_.italicAngle(), 'f', 2) + " /Ascent " +
           units(outlines_.ascent()) + " /Descent " + units(outlines_.descent()) + " /CapHeight " +
           units(outlines_.capHeight()) + " /StemV " + QByteArray::number(stem) + " /FontFile2 " +
           QByteArray::number(fontFile) + " 0 R >>";
}

void PdfFont::write(PdfObjects& objects) const {
    // All four numbers are reserved before anything is written, since each dictionary names
    // objects that come after it.
    const int cidFont = objects.reserve();
    const int descriptorObject = objects.reserve();
    const int fontFile = objects.reserve();
    const int cmap = objects.reserve();
    const QByteArray name = baseName();
    objects.write(object_, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                               " /Encoding /Identity-H /DescendantFonts [" +
                               QByteArray::number(cidFont) + " 0 R] /ToUnicode " +
                               QByteArray::number(cmap) + " 0 R >>");
    // Identity-H and the Identity map together make the two-byte codes in the text the glyph
    // numbers of the font file, so the subset has to keep the face's numbering. /DW covers only
    // glyphs absent from /W, which lists each one marked.
    objects.write(cidFont,
                  "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                      " /FontDescriptor " +
                      QByteArray::number(descriptorObject) +
                      " 0 R /CIDToGIDMap /Identity /DW 1000 /W " + widths() + " >>");
    objects.write(descriptorObject, descriptor(fontFile));
    const QByteArray file = outlines_.subset(used_);
    // /Length1 is the size of the font file before packing; /Length, added by writeStream, is the
    // size after.
    objects.writeStream(fontFile, file, "/Length1 " + QByteArray::number(file.size()));
    objects.writeStream(cmap, toUnicode());
}

int PdfFonts::faceOf(const QRawFont& font) {
    if (const auto known = byFont_.constFind(font); known != byFont_.constEnd()) {
        return *known;
    }
    // Refused before an object is reserved or a face added, so the tables hold only faces that can
    // be embedded.
    if (!TrueTypeFont::hasOutlines(font)) {
        throw UnembeddableFont("the font has no TrueType outlines");
    }
    // The same face at another size is another QRawFont; its tables tell it.
    const QByteArray identity = font.familyName().toUtf8() + '\n' + font.styleName().toUtf8() +
                                '\n' + font.fontTable("head") + font.fontTable("name");
    int face = byIdentity_.value(identity, -1);
    if (face < 0) {
        face = int(faces_.size());
        // The object is reserved only for a new face, because a number reserved and never written
        // would make PdfObjects::finish fail.
        faces_.push_back(std::make_unique<PdfFont>(font, objects_.reserve(), face));
        byIdentity_.insert(identity, face);
    }
    // Remembers this size too, so that its next lookup need not read the font tables again.
    byFont_.insert(font, face);
    return face;
}

QByteArray PdfFonts::resources() const {
    QByteArray out = "<< ";
    for (const auto& face : faces_) {
        out += '/' + face->resourceName() + ' ' + QByteArray::number(face->object()) + " 0 R ";
    }
    return out + ">>";
}

void PdfFonts::write() const {
    for (const auto& face : faces_) {
        face->write(objects_);
    }
}

}  // namespace print
