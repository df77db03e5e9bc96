/*
 * Reads the sfnt tables of a TrueType font into metrics and writes a smaller font file with chosen
 * glyph outlines. The constructor takes the tables and checks the sizes that later reads depend
 * on; advance() and glyph() then look values up by glyph number. subset() marks the used glyphs,
 * lets addComponents() mark the glyphs these are built from, has glyphTable() rebuild glyf and
 * loca together, and lays out the directory and the tables. Numbers are big-endian, and a read
 * through u16() past a table's end raises db::AppError.
 */
#include "print/TrueTypeFont.h"

#include <QString>
#include <algorithm>
#include <array>
#include <map>

#include "db/Error.h"

namespace print {

namespace {

quint16 u16(const QByteArray& table, qsizetype at) {
    if (at < 0 || at + 2 > table.size()) {
        throw db::AppError(QStringLiteral("Таблица шрифта короче, чем нужно"));
    }
    return quint16((quint8(table[at]) << 8) | quint8(table[at + 1]));
}

// The same 16 bits read as two's complement: 0xFFFE gives -2.
qint16 s16(const QByteArray& table, qsizetype at) {
    return qint16(u16(table, at));
}

quint32 u32(const QByteArray& table, qsizetype at) {
    return (quint32(u16(table, at)) << 16) | u16(table, at + 2);
}

void put16(QByteArray& out, quint16 value) {
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

void put32(QByteArray& out, quint32 value) {
    put16(out, quint16(value >> 16));
    put16(out, quint16(value & 0xFFFF));
}

// Overwrites four bytes already in `out`, so at + 4 must not exceed its size.
void set32(QByteArray& out, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    }
}

// Adds the table up as big-endian 32-bit words, wrapping on overflow. A last word cut short is
// filled with zeros, matching the padding in subset(): a 54-byte table ends in two data bytes and
// two zeros.
quint32 checksum(const QByteArray& table) {
    quint32 sum = 0;
    for (qsizetype at = 0; at < table.size(); at += 4) {
        quint32 word = 0;
        for (int i = 0; i < 4; ++i) {
            word = (word << 8) | (at + i < table.size() ? quint8(table[at + i]) : 0);
        }
        sum += word;
    }
    return sum;
}

// The tables a renderer needs of a font in a PDF; the hinting ones are kept when the font has
// them.
constexpr std::array<const char*, 6> kRequired = {"head", "hhea", "maxp", "hmtx", "loca", "glyf"};
constexpr std::array<const char*, 3> kHinting = {"cvt ", "fpgm", "prep"};

// Composite glyph flags.
constexpr quint16 kArgsAreWords = 0x0001;
constexpr quint16 kHaveScale = 0x0008;
constexpr quint16 kMoreComponents = 0x0020;
constexpr quint16 kHaveXYScale = 0x0040;
constexpr quint16 kHaveTwoByTwo = 0x0080;

}  // namespace

bool TrueTypeFont::hasOutlines(const QRawFont& font) {
    if (!font.isValid()) {
        return false;
    }
    return std::all_of(kRequired.begin(), kRequired.end(),
                       [&font](const char* tag) { return !font.fontTable(tag).isEmpty(); });
}

namespace {

constexpr quint16 kMacBold = 0x0001;
constexpr quint16 kMacItalic = 0x0002;
constexpr quint16 kSelectionItalic = 0x0001;
constexpr quint16 kSelectionBold = 0x0020;
constexpr quint16 kSelectionOblique = 0x0200;
constexpr int kSemiBoldWeight = 600;

// A head table shorter than 54 bytes gives 0, so it sets no style instead of raising an error.
quint16 macStyle(const QRawFont& font) {
    const QByteArray head = font.fontTable("head");
    return head.size() >= 54 ? u16(head, 44) : 0;
}

quint16 selection(const QRawFont& font) {
    const QByteArray os2 = font.fontTable("OS/2");
    return os2.size() >= 64 ? u16(os2, 62) : 0;
}

}  // namespace

// One sign is enough: a weight of 600 or more, or the bold bit in either head or OS/2.
bool TrueTypeFont::isBoldFace(const QRawFont& font) {
    const QByteArray os2 = font.fontTable("OS/2");
    return (os2.size() >= 6 && u16(os2, 4) >= kSemiBoldWeight) || (macStyle(font) & kMacBold) ||
           (selection(font) & kSelectionBold);
}

bool TrueTypeFont::isItalicFace(const QRawFont& font) {
    const QByteArray post = font.fontTable("post");
    // The angle in post counts too, so a slanted face is found even when both style fields leave
    // it unmarked.
    return (macStyle(font) & kMacItalic) ||
           (selection(font) & (kSelectionItalic | kSelectionOblique)) ||
           (post.size() >= 8 && u32(post, 4) != 0);
}

TrueTypeFont::TrueTypeFont(const QRawFont& font)
    : font_(font),
      head_(font.fontTable("head")),
      hhea_(font.fontTable("hhea")),
      maxp_(font.fontTable("maxp")),
      hmtx_(font.fontTable("hmtx")),
      loca_(font.fontTable("loca")),
      glyf_(font.fontTable("glyf")) {
    if (head_.size() < 54 || hhea_.size() < 36 || maxp_.size() < 6) {
        throw db::AppError(
            QStringLiteral("В шрифте «%1» нет таблиц контуров TrueType").arg(font.familyName()));
    }
    unitsPerEm_ = std::max<int>(16, u16(head_, 18));
    // y grows upwards in the font, so the top of this QRect holds the lowest y and its bottom the
    // highest.
    box_ = QRect(QPoint(s16(head_, 36), s16(head_, 38)), QPoint(s16(head_, 40), s16(head_, 42)));
    longOffsets_ = s16(head_, 50) != 0;
    glyphCount_ = u16(maxp_, 4);
    ascent_ = s16(hhea_, 4);
    descent_ = s16(hhea_, 6);
    metricCount_ = std::max<int>(1, u16(hhea_, 34));
    // loca has one entry more than there are glyphs, since a glyph ends where the next one begins:
    // 100 glyphs need 202 bytes with short offsets and 404 with long ones.
    if (hmtx_.size() < 4 * qsizetype(metricCount_) ||
        loca_.size() < (glyphCount_ + 1) * (longOffsets_ ? 4 : 2)) {
        throw db::AppError(QStringLiteral("Таблицы шрифта «%1» повреждены").arg(font.familyName()));
    }
    const QByteArray os2 = font.fontTable("OS/2");
    // OS/2 has a cap height from version 2 on; without it the ascent stands in.
    capHeight_ = os2.size() >= 90 && u16(os2, 0) >= 2 ? s16(os2, 88) : ascent_;
    const QByteArray post = font.fontTable("post");
    if (post.size() >= 16) {
        // A signed 16.16 number: 0xFFF40000 is -786432, which divided by 65536 gives -12 degrees.
        italicAngle_ = double(qint32(u32(post, 4))) / 65536;
        fixedPitch_ = u32(post, 12) != 0;
    }
}

int TrueTypeFont::advance(quint32 glyph) const {
    // hmtx may list fewer advances than there are glyphs, and the rest share the last one: with
    // metricCount_ 3, glyphs 2, 3 and 50 all use entry 2.
    const int metric = std::min<int>(int(glyph), metricCount_ - 1);
    return u16(hmtx_, 4 * qsizetype(metric));
}

QByteArray TrueTypeFont::glyph(int index) const {
    if (index < 0 || index >= glyphCount_) {
        return {};
    }
    const auto offset = [this](int i) -> qsizetype {
        return longOffsets_ ? qsizetype(u32(loca_, 4 * qsizetype(i)))
                            : 2 * qsizetype(u16(loca_, 2 * qsizetype(i)));
    };
    const qsizetype start = offset(index);
    const qsizetype end = offset(index + 1);
    // Equal offsets mean a glyph without an outline, such as a space; a range that is reversed or
    // runs past glyf is also returned as empty.
    if (end <= start || end > glyf_.size()) {
        return {};
    }
    return glyf_.mid(start, end - start);
}

void TrueTypeFont::addComponents(int index, std::vector<bool>& kept) const {
    const QByteArray data = glyph(index);
    if (data.size() < 10 || s16(data, 0) >= 0) {
        return;  // empty or simple
    }
    qsizetype at = 10;
    quint16 flags = 0;
    do {
        flags = u16(data, at);
        const int component = u16(data, at + 2);
        // Flags and glyph number take 4 bytes, the arguments 2 or 4, the scale 0, 2, 4 or 8: word
        // arguments with a single scale make 4 + 4 + 2 = 10.
        at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
        at += (flags & kHaveScale)      ? 2
              : (flags & kHaveXYScale)  ? 4
              : (flags & kHaveTwoByTwo) ? 8
                                        : 0;
        // Marked before the recursion, so a shared component is walked once and glyphs that refer
        // to each other cannot recurse for ever.
        if (component < glyphCount_ && !kept[size_t(component)]) {
            kept[size_t(component)] = true;
            addComponents(component, kept);
        }
    } while ((flags & kMoreComponents) && at + 4 <= data.size());
}

QByteArray TrueTypeFont::glyphTable(const std::vector<bool>& kept, QByteArray& loca) const {
    QByteArray glyf;
    loca.clear();
    // Runs to glyphCount_ inclusive for the closing offset. A glyph left out adds no bytes, so its
    // two offsets are equal and the numbers of the others do not shift. With short offsets a
    // 13-byte first glyph is padded to 14 and the next entry is 7.
    for (int i = 0; i <= glyphCount_; ++i) {
        if (longOffsets_) {
            put32(loca, quint32(glyf.size()));
        } else {
            put16(loca, quint16(glyf.size() / 2));
        }
        if (i < glyphCount_ && kept[size_t(i)]) {
            glyf += glyph(i);
            // Short offsets count in pairs of bytes.
            while (glyf.size() % (longOffsets_ ? 4 : 2) != 0) {
                glyf.append('\0');
            }
        }
    }
    return glyf;
}

QByteArray TrueTypeFont::subset(const std::vector<bool>& used) const {
    std::vector<bool> kept(size_t(glyphCount_), false);
    kept[0] = true;  // the glyph of a missing character, which a font must have
    for (size_t i = 0; i < used.size() && i < kept.size(); ++i) {
        if (used[i] && !kept[i]) {
            kept[i] = true;
            addComponents(int(i), kept);
        }
    }
    std::map<QByteArray, QByteArray> tables;  // sorted by tag, as the directory must be
    QByteArray loca;
    tables["glyf"] = glyphTable(kept, loca);
    tables["loca"] = loca;
    QByteArray head = head_;
    set32(head, 8, 0);  // checkSumAdjustment, set below over the whole file
    tables["head"] = head;
    // These go in unchanged because the glyph count and numbering stay the same.
    tables["hhea"] = hhea_;
    tables["maxp"] = maxp_;
    tables["hmtx"] = hmtx_;
    for (const char* tag : kHinting) {
        if (const QByteArray table = font_.fontTable(tag); !table.isEmpty()) {
            tables[tag] = table;
        }
    }
    // Search fields of the directory, from the largest power of two within the count: nine tables
    // give 8 and 3, so 128, 3 and 144 - 128 = 16 are written.
    const auto count = quint16(tables.size());
    quint16 power = 1;
    quint16 log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    QByteArray file;
    put32(file, 0x00010000);
    put16(file, count);
    put16(file, quint16(power * 16));
    put16(file, log2);
    put16(file, quint16(count * 16 - power * 16));
    qsizetype offset = 12 + 16 * qsizetype(count);
    qsizetype headAt = 0;
    for (const auto& [tag, table] : tables) {
        file += tag;
        put32(file, checksum(table));
        put32(file, quint32(offset));
        put32(file, quint32(table.size()));
        if (tag == "head") {
            headAt = offset;
        }
        // Rounded up to match the padding written below: a 54-byte table takes 56 bytes, while its
        // directory record says 54.
        offset += (table.size() + 3) / 4 * 4;
    }
    for (const auto& [tag, table] : tables) {
        file += table;
        while (file.size() % 4 != 0) {
            file.append('\0');
        }
    }
    // The field is still zero here, so storing the constant less the sum makes the words of the
    // finished file add up to 0xB1B0AFBA.
    set32(file, headAt + 8, 0xB1B0AFBA - checksum(file));
    return file;
}

}  // namespace print
