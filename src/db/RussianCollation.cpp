/*
 * Gives SQLite and the program the same Russian ordering and case conversion, both built on ICU.
 * registerRussianText() attaches them to a connection: the collation calls compareUtf8() on a
 * collator that SQLite holds, and lower() and upper() go through changeCase(). Case conversion
 * first tries a character table that keeps the length and turns to ICU for the whole text at the
 * first character the table does not cover. sortKey() gives bytes whose plain order matches
 * compare().
 */
#include "db/RussianCollation.h"

#include <sqlite3.h>
#include <unicode/ucasemap.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include "db/Error.h"

namespace db {

RussianCollator::RussianCollator() {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open("ru", &status);
    if (U_FAILURE(status)) {
        throw AppError(QStringLiteral("Не удалось загрузить правила сравнения русского текста (%1)")
                           .arg(QString::fromLatin1(u_errorName(status))));
    }
    // Secondary strength ignores case, so words that differ only in capitals compare as equal,
    // while accents still tell them apart.
    ucol_setStrength(collator_, UCOL_SECONDARY);
}

RussianCollator::~RussianCollator() {
    ucol_close(collator_);
}

int RussianCollator::compareUtf8(const char* a, int lengthA, const char* b, int lengthB) const {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(collator_, a, lengthA, b, lengthB, &status);
    if (U_FAILURE(status)) {
        // Invalid UTF-8 cannot come from the program; fall back to byte order to stay consistent.
        const int common = std::min(lengthA, lengthB);
        const int bytes = memcmp(a, b, static_cast<size_t>(common));
        return bytes != 0 ? bytes : lengthA - lengthB;
    }
    return static_cast<int>(result);
}

int RussianCollator::compare(const QString& a, const QString& b) const {
    const QByteArray ua = a.toUtf8();
    const QByteArray ub = b.toUtf8();
    return compareUtf8(ua.constData(), int(ua.size()), ub.constData(), int(ub.size()));
}

QByteArray RussianCollator::sortKey(const QString& text) const {
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const int32_t length = int32_t(text.size());
    QByteArray key(64, Qt::Uninitialized);
    int32_t needed = ucol_getSortKey(collator_, source, length,
                                     reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    // ICU returns the full length needed even when the buffer is too small, so one more call is
    // enough. A key needing 81 bytes is written on the second call and cut to 80 below; a failure
    // returns 0 and gives an empty key.
    if (needed > key.size()) {
        key.resize(needed);
        needed = ucol_getSortKey(collator_, source, length, reinterpret_cast<uint8_t*>(key.data()),
                                 int32_t(key.size()));
    }
    key.resize(std::max(needed - 1, 0));  // without the closing zero byte
    return key;
}

quint32 RussianCollator::version() {
    RussianCollator probe;
    UVersionInfo info;
    ucol_getVersion(probe.collator_, info);
    return (quint32(info[0]) << 24) | (quint32(info[1]) << 16) | (quint32(info[2]) << 8) |
           quint32(info[3]);
}

namespace {

// Latin letters and the basic Cyrillic block change case one to one in the Russian rules; any
// other character beyond ASCII leaves the text to ICU. Returns -1 when ICU is needed.
int changeCharSimply(char16_t c, bool upper) {
    if (c < 0x80) {
        if (upper ? (c >= u'a' && c <= u'z') : (c >= u'A' && c <= u'Z')) {
            return upper ? c - 32 : c + 32;
        }
        return c;
    }
    // Two distances apply: U+0400..U+040F pair with U+0450..U+045F, 80 apart, and U+0410..U+042F
    // with U+0430..U+044F, 32 apart. Thus U+0451 goes up to U+0401, and U+044F to U+042F. A
    // character already in the wanted case is returned unchanged.
    if (c >= 0x0400 && c <= 0x045F) {
        if (upper) {
            return c >= 0x0450 ? c - 80 : c >= 0x0430 ? c - 32 : c;
        }
        return c < 0x0410 ? c + 80 : c < 0x0430 ? c + 32 : c;
    }
    return -1;
}

// The whole text by changeCharSimply; false when ICU is needed.
bool changeCaseSimply(const QString& text, bool upper, QString& result) {
    const qsizetype length = text.size();
    result.resize(length);
    const QChar* in = text.constData();
    QChar* out = result.data();
    for (qsizetype i = 0; i < length; ++i) {
        const int c = changeCharSimply(in[i].unicode(), upper);
        if (c < 0) {
            // The result is only partly written at this point, so callers must replace or ignore
            // it.
            return false;
        }
        out[i] = QChar(char16_t(c));
    }
    return true;
}

QString changeCase(const QString& text, bool upper) {
    QString simple;
    if (changeCaseSimply(text, upper, simple)) {
        return simple;
    }
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const int32_t length = int32_t(text.size());
    QString result(length + 8, Qt::Uninitialized);
    // Case conversion can lengthen a text: twenty ß become forty letters in upper case, more than
    // the 28 reserved. The first attempt then reports the length needed and the second one fits.
    // On any other failure the text is returned unchanged.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        auto* target = reinterpret_cast<UChar*>(result.data());
        const int32_t capacity = int32_t(result.size());
        const int32_t needed = upper
                                   ? u_strToUpper(target, capacity, source, length, "ru", &status)
                                   : u_strToLower(target, capacity, source, length, "ru", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            result.resize(needed);
            continue;
        }
        if (U_FAILURE(status)) {
            return text;
        }
        result.resize(needed);
        return result;
    }
    return text;
}

// SQLite passes each length before its pointer, and the texts need not end in a zero byte.
int collate(void* context, int lengthA, const void* a, int lengthB, const void* b) {
    return static_cast<RussianCollator*>(context)->compareUtf8(
        static_cast<const char*>(a), lengthA, static_cast<const char*>(b), lengthB);
}

void destroyCollator(void* context) {
    delete static_cast<RussianCollator*>(context);
}

void caseFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text must be fetched before its size: this call may convert the value to UTF-8, and the
    // byte count has to be that of the converted text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QString source = QString::fromUtf8(text, sqlite3_value_bytes(argv[0]));
    const bool upper = sqlite3_user_data(context) != nullptr;
    const QByteArray converted = changeCase(source, upper).toUtf8();
    // SQLite has to take its own copy, because the converted bytes are freed when this function
    // returns.
    sqlite3_result_text(context, converted.constData(), int(converted.size()), SQLITE_TRANSIENT);
}

}  // namespace

QString russianLower(const QString& text) {
    return changeCase(text, false);
}
void russianLower(const QString& text, QString& result) {
    // On the table path this overload writes into the caller's string, so a string reused over
    // many calls can keep its buffer.
    if (!changeCaseSimply(text, false, result)) {
        result = changeCase(text, false);
    }
}
QString russianUpper(const QString& text) {
    return changeCase(text, true);
}

bool russianLowerUtf8(std::string_view text, std::string& result) {
    // The table's characters take one or two bytes: ASCII, and U+0080..U+07FF as a lead byte
    // C2..DF and one continuation byte; anything else leaves the text to ICU.
    result.resize(text.size());
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    auto* out = reinterpret_cast<unsigned char*>(result.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        if (in[i] < 0x80) {
            out[i] = static_cast<unsigned char>(changeCharSimply(in[i], false));
            continue;
        }
        // Rejects stray continuation bytes, overlong leads C0 and C1, longer sequences, and a lead
        // byte cut off at the end of the text.
        if (in[i] < 0xC2 || in[i] > 0xDF || i + 1 >= size || (in[i + 1] & 0xC0) != 0x80) {
            return false;
        }
        // For example, D0 AF decodes to U+042F, becomes U+044F and is written as D1 8F. Lower case
        // stays within the two-byte range, so the output length set at the start holds.
        const int c = changeCharSimply(char16_t(((in[i] & 0x1F) << 6) | (in[i + 1] & 0x3F)), false);
        if (c < 0) {
            return false;
        }
        out[i] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[i + 1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        ++i;
    }
    return true;
}

void registerRussianText(sqlite3* handle) {
    auto* collator = new RussianCollator();
    // SQLite keeps the collator for as long as the collation is registered and then deletes it
    // through destroyCollator().
    sqlite3_create_collation_v2(handle, kRussianCollation, SQLITE_UTF8, collator, collate,
                                destroyCollator);
    // Only its address matters: a non-null user pointer selects upper case in caseFunction(). It
    // is static because the connection keeps the pointer after this function returns.
    static int upperTag = 1;
    // Called from the program's statements only: no trigger or view of a file may call them.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    // These replace SQLite's built-in functions of the same names, which by default change only
    // ASCII letters.
    sqlite3_create_function(handle, "lower", 1, flags, nullptr, caseFunction, nullptr, nullptr);
    sqlite3_create_function(handle, "upper", 1, flags, &upperTag, caseFunction, nullptr, nullptr);
}

}  // namespace db
