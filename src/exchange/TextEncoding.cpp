#include "exchange/TextEncoding.h"

#include "print/Cp866.h"

namespace exchange {

namespace {

// The characters of bytes 80 to BF of Windows-1251; C0 to FF are А to я in order.
constexpr char16_t k1251From80[64] = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',  // 80
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',  // 88
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',  // 90
    u'\uFFFD', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',  // 98
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',  // A0
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',  // A8
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',  // B0
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',  // B8
};

// The length of the UTF-8 sequence a lead byte starts, 0 for a byte that starts none.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// Whether the continuation bytes after `lead` are valid: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool validSecond(unsigned char lead, unsigned char second) {
    switch (lead) {
        case 0xE0:
            return second >= 0xA0 && second <= 0xBF;
        case 0xED:
            return second >= 0x80 && second <= 0x9F;
        case 0xF0:
            return second >= 0x90 && second <= 0xBF;
        case 0xF4:
            return second >= 0x80 && second <= 0x8F;
        default:
            return second >= 0x80 && second <= 0xBF;
    }
}

}  // namespace

bool isUtf8(QByteArrayView bytes, bool cutTail) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const int length = sequenceLength(lead);
        if (length == 0) {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            if (i + k >= size) {
                return cutTail;
            }
            const unsigned char next = data[i + k];
            const bool valid = k == 1 ? validSecond(lead, next) : next >= 0x80 && next <= 0xBF;
            if (!valid) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

Encoding guessEncoding(QByteArrayView start) {
    if (isUtf8(start, true)) {
        return Encoding::Utf8;
    }
    // Both code pages put р to я (or most lower-case letters) at E0 to EF. Windows-1251 has
    // its other letters at C0 to DF and F0 to FF, where CP866 has box drawing; CP866 has its
    // other letters at 80 to AF, where Windows-1251 has signs and rare letters.
    qsizetype only1251 = 0;
    qsizetype only866 = 0;
    for (const char c : start) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 0xC0 && b <= 0xDF) || b >= 0xF0) {
            ++only1251;
        } else if (b >= 0x80 && b <= 0xAF) {
            ++only866;
        }
    }
    return only866 > only1251 ? Encoding::Cp866 : Encoding::Windows1251;
}

QString fromWindows1251(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = b < 0x80   ? QChar(b)
                 : b < 0xC0 ? QChar(k1251From80[b - 0x80])
                            : QChar(char16_t(0x0410 + (b - 0xC0)));
    }
    return text;
}

QString fromCp866(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = b < 0x80 ? QChar(b) : print::fromCp866(b);
    }
    return text;
}

QString encodingName(Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8:
            return QStringLiteral("UTF-8");
        case Encoding::Windows1251:
            return QStringLiteral("Windows-1251");
        case Encoding::Cp866:
            return QStringLiteral("CP866 (DOS)");
    }
    return {};
}

}  // namespace exchange
