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
// other character leaves the text to ICU. Returns false when ICU is needed.
bool changeCaseSimply(const QString& text, bool upper, QString& result) {
    const qsizetype length = text.size();
    result.resize(length);
    const QChar* in = text.constData();
    QChar* out = result.data();
    for (qsizetype i = 0; i < length; ++i) {
        char16_t c = in[i].unicode();
        if (c < 0x80) {
            if (upper ? (c >= u'a' && c <= u'z') : (c >= u'A' && c <= u'Z')) {
                c = upper ? c - 32 : c + 32;
            }
        } else if (c >= 0x0400 && c <= 0x045F) {
            if (upper) {
                c = c >= 0x0450 ? c - 80 : c >= 0x0430 ? c - 32 : c;
            } else {
                c = c < 0x0410 ? c + 80 : c < 0x0430 ? c + 32 : c;
            }
        } else {
            return false;
        }
        out[i] = QChar(c);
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
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QString source = QString::fromUtf8(text, sqlite3_value_bytes(argv[0]));
    const bool upper = sqlite3_user_data(context) != nullptr;
    const QByteArray converted = changeCase(source, upper).toUtf8();
    sqlite3_result_text(context, converted.constData(), int(converted.size()), SQLITE_TRANSIENT);
}

}  // namespace

QString russianLower(const QString& text) {
    return changeCase(text, false);
}
void russianLower(const QString& text, QString& result) {
    if (!changeCaseSimply(text, false, result)) {
        result = changeCase(text, false);
    }
}
QString russianUpper(const QString& text) {
    return changeCase(text, true);
}

bool russianLowerUtf8(std::string_view text, std::string& result) {
    result.resize(text.size());
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    auto* out = reinterpret_cast<unsigned char*>(result.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = in[i];
        if (c < 0x80) {
            out[i] = c >= 'A' && c <= 'Z' ? c + 32 : c;
            continue;
        }
        // U+0400..U+045F: D0 80..D0 BF and D1 80..D1 9F.
        if (i + 1 >= size || (c != 0xD0 && c != 0xD1)) {
            return false;
        }
        const unsigned char next = in[i + 1];
        if (next < 0x80 || next > (c == 0xD0 ? 0xBF : 0x9F)) {
            return false;
        }
        unsigned char lead = c;
        unsigned char tail = next;
        if (c == 0xD0 && next < 0x90) {  // Ѐ..Џ -> ѐ..џ
            lead = 0xD1;
            tail = next + 0x10;
        } else if (c == 0xD0 && next < 0xA0) {  // А..П -> а..п
            tail = next + 0x20;
        } else if (c == 0xD0 && next < 0xB0) {  // Р..Я -> р..я
            lead = 0xD1;
            tail = next - 0x20;
        }
        out[i] = lead;
        out[i + 1] = tail;
        ++i;
    }
    return true;
}

void registerRussianText(sqlite3* handle) {
    auto* collator = new RussianCollator();
    sqlite3_create_collation_v2(handle, kRussianCollation, SQLITE_UTF8, collator, collate,
                                destroyCollator);
    static int upperTag = 1;
    // Called from the program's statements only: no trigger or view of a file may call them.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    sqlite3_create_function(handle, "lower", 1, flags, nullptr, caseFunction, nullptr, nullptr);
    sqlite3_create_function(handle, "upper", 1, flags, &upperTag, caseFunction, nullptr, nullptr);
}

}  // namespace db
