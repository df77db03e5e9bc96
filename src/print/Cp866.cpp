/*
 * Converts text to and from the bytes of code page 866. Text is first spelt with characters the
 * code page has, and only the spelt text is turned into bytes, so a preview of the spelling and
 * the printed bytes agree. One table of the upper 128 characters serves both directions: read by
 * position for decoding, and through a hash built from it for encoding. Both lookup hashes are
 * built on first use and then shared by later calls.
 */
#include "print/Cp866.h"

#include <QHash>

namespace print {

namespace {

// The characters of bytes 80 to FF: Cyrillic letters, box drawing, Ё ё Є є Ї ї Ў ў, signs.
constexpr char16_t kUpperHalf[128] = {
    u'\u0410', u'\u0411', u'\u0412', u'\u0413', u'\u0414', u'\u0415', u'\u0416', u'\u0417',  // 80
    u'\u0418', u'\u0419', u'\u041A', u'\u041B', u'\u041C', u'\u041D', u'\u041E', u'\u041F',  // 88
    u'\u0420', u'\u0421', u'\u0422', u'\u0423', u'\u0424', u'\u0425', u'\u0426', u'\u0427',  // 90
    u'\u0428', u'\u0429', u'\u042A', u'\u042B', u'\u042C', u'\u042D', u'\u042E', u'\u042F',  // 98
    u'\u0430', u'\u0431', u'\u0432', u'\u0433', u'\u0434', u'\u0435', u'\u0436', u'\u0437',  // A0
    u'\u0438', u'\u0439', u'\u043A', u'\u043B', u'\u043C', u'\u043D', u'\u043E', u'\u043F',  // A8
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',  // B0
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',  // B8
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',  // C0
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',  // C8
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',  // D0
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',  // D8
    u'\u0440', u'\u0441', u'\u0442', u'\u0443', u'\u0444', u'\u0445', u'\u0446', u'\u0447',  // E0
    u'\u0448', u'\u0449', u'\u044A', u'\u044B', u'\u044C', u'\u044D', u'\u044E', u'\u044F',  // E8
    u'\u0401', u'\u0451', u'\u0404', u'\u0454', u'\u0407', u'\u0457', u'\u040E', u'\u045E',  // F0
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u2116', u'\u00A4', u'\u25A0', u'\u00A0',  // F8
};

// Characters the code page lacks, spelt with characters it has. The no-break space has a byte
// of its own, but the layout breaks and strips lines at blanks only, so it prints as a blank.
struct Spelling {
    char32_t code;
    const char* text;
};
constexpr Spelling kSpellings[] = {
    {U'\u00AB', "\""}, {U'\u00BB', "\""},  {U'\u201E', "\""}, {U'\u201C', "\""}, {U'\u201D', "\""},
    {U'\u2018', "'"},  {U'\u2019', "'"},   {U'\u00B1', "+-"}, {U'\u00D7', "x"},  {U'\u2013', "-"},
    {U'\u2014', "-"},  {U'\u2026', "..."}, {U'\u00A0', " "},  {U'\u202F', " "},
};

QHash<char32_t, char> buildIndex() {
    QHash<char32_t, char> index;
    for (int i = 0; i < 128; ++i) {
        // The position gives the byte: U+0410 at 0 becomes 80, and U+00B0 at 120 becomes F8.
        index.insert(kUpperHalf[i], char(0x80 + i));
    }
    return index;
}

const QHash<char32_t, char>& upperHalfIndex() {
    static const QHash<char32_t, char> index = buildIndex();
    return index;
}

const QHash<char32_t, QString>& spellings() {
    static const QHash<char32_t, QString> map = [] {
        QHash<char32_t, QString> built;
        for (const Spelling& spelling : kSpellings) {
            built.insert(spelling.code, QString::fromLatin1(spelling.text));
        }
        return built;
    }();
    return map;
}

bool isControl(char32_t code) {
    return code < 0x20 || code == 0x7F;
}

bool isLineBreakOrTab(char32_t code) {
    return code == U'\n' || code == U'\r' || code == U'\t';
}

}  // namespace

QString cp866Text(const QString& text) {
    QString spelt;
    spelt.reserve(text.size());
    // Going by code points turns a character outside the 16-bit range into one "?", not one for
    // each surrogate.
    for (const char32_t code : text.toUcs4()) {
        if (code < 0x80) {
            spelt += isControl(code) && !isLineBreakOrTab(code) ? QChar(u'?') : QChar(code);
        } else if (const auto spelling = spellings().constFind(code);
                   spelling != spellings().constEnd()) {
            // Spellings are tried before the code page because U+00A0 is in both and has to end as
            // a blank, not as byte FF. The replacements are plain ASCII, so a second pass leaves
            // them as they are. They can lengthen the text: U+2026 gives three characters, which
            // matters to a caller counting columns.
            spelt += *spelling;
        } else if (upperHalfIndex().contains(code)) {
            spelt += QChar(code);
        } else {
            spelt += QLatin1Char('?');
        }
    }
    return spelt;
}

QByteArray toCp866(const QString& text) {
    const QString spelt = cp866Text(text);
    QByteArray bytes;
    bytes.reserve(spelt.size());
    // Whatever cp866Text lets through fits one QChar, so no surrogate pairs have to be joined
    // here.
    for (const QChar c : spelt) {
        const char16_t code = c.unicode();
        if (code < 0x80) {
            // Of the control characters only line breaks and tabs can still be here, and they are
            // replaced as well, so no control byte gets into the result.
            bytes.append(isControl(code) ? '?' : char(code));
        } else {
            bytes.append(upperHalfIndex().value(code, '?'));
        }
    }
    return bytes;
}

// This does not fully undo toCp866: byte FF gives U+00A0, which toCp866 turns into byte 20, and a
// control byte gives U+FFFD, which comes back as "?".
QChar fromCp866(unsigned char byte) {
    if (byte >= 0x80) {
        return QChar(kUpperHalf[byte - 0x80]);
    }
    return isControl(byte) ? QChar(QChar::ReplacementCharacter) : QChar(byte);
}

}  // namespace print
