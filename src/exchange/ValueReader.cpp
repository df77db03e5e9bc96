/*
 * Turns a sheet cell into the value stored for a field, or into a fault text for the user.
 * readValue() picks a helper by the field's type; the helpers for numbers, yes/no values and dates
 * then look at the kind of the cell, since the same value may arrive typed or as text, and pass
 * text on to parseNumber(), parseDate() or parseBoolean(). Those parsers report failure by an
 * empty optional or an invalid date, and the helper supplies the words.
 */
#include "exchange/ValueReader.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace exchange {

using db::FieldType;

namespace {

const QString kWrongType = QStringLiteral("значение неверного типа");

bool isGroupSpace(QChar c) {
    return c == u' ' || c == u'\u00A0' || c == u'\u202F' || c == u'\u2009';
}

FieldValue wholeNumber(const db::FieldDef& field, const Cell& cell) {
    double number = 0;
    if (cell.kind() == Cell::Kind::Number) {
        number = cell.number();
    } else if (cell.kind() == Cell::Kind::Text) {
        const std::optional<double> parsed = parseNumber(cell.text());
        if (!parsed) {
            return {{}, QStringLiteral("не целое число")};
        }
        number = *parsed;
    } else {
        return {{}, kWrongType};
    }
    // A whole number may be written with decimals: 5.0 passes, 5.5 does not. Infinity equals its
    // own floor, so it needs the separate test.
    if (!std::isfinite(number) || number != std::floor(number)) {
        return {{}, QStringLiteral("не целое число")};
    }
    const auto [low, high] = db::valueRange(field);
    // Both bounds are allowed values. The test is made on the double, before the cast below,
    // because casting a double that qint64 cannot hold is undefined.
    if (number < double(low) || number > double(high)) {
        return {
            {},
            QStringLiteral("значение вне допустимого диапазона (от %1 до %2)").arg(low).arg(high)};
    }
    return {QVariant::fromValue(qint64(number)), {}};
}

FieldValue yesNo(const Cell& cell) {
    switch (cell.kind()) {
        case Cell::Kind::Boolean:
            return {QVariant::fromValue(qint64(cell.boolean() ? 1 : 0)), {}};
        case Cell::Kind::Number:
            // Only exactly 0 and 1 count; 2 or 0.5 leaves the switch and gets the fault at the
            // end.
            if (cell.number() == 0.0 || cell.number() == 1.0) {
                return {QVariant::fromValue(qint64(cell.number())), {}};
            }
            break;
        case Cell::Kind::Text:
            if (const std::optional<bool> value = parseBoolean(cell.text())) {
                return {QVariant::fromValue(qint64(*value ? 1 : 0)), {}};
            }
            break;
        default:
            break;
    }
    return {{}, QStringLiteral("ожидается да или нет")};
}

FieldValue floatNumber(const Cell& cell) {
    if (cell.kind() == Cell::Kind::Number) {
        return {cell.number(), {}};
    }
    if (cell.kind() == Cell::Kind::Text) {
        if (const std::optional<double> number = parseNumber(cell.text())) {
            return {*number, {}};
        }
        return {{}, QStringLiteral("не число")};
    }
    return {{}, kWrongType};
}

// The date as ГГГГ-ММ-ДД, as the tables store dates (QDate::toString is slow for millions).
QString isoText(QDate date) {
    // The text starts as ten hyphens and the digits are written over it, so positions 4 and 7 stay
    // as the separators: 5 March 2024 becomes 2024-03-05.
    QString text(10, u'-');
    const auto put = [&text](qsizetype at, int value, int digits) {
        // Digits go in from the right, and a short number is filled up with zeros: 5 in two places
        // is written as 5, then 0.
        for (int i = digits - 1; i >= 0; --i, value /= 10) {
            text[at + i] = QChar(u'0' + value % 10);
        }
    };
    put(0, date.year(), 4);
    put(5, date.month(), 2);
    put(8, date.day(), 2);
    return text;
}

FieldValue dateValue(const Cell& cell) {
    QDate date;
    if (cell.kind() == Cell::Kind::Date) {
        date = cell.date();
    } else if (cell.kind() == Cell::Kind::Text) {
        date = parseDate(cell.text());
    } else {
        return {{}, QStringLiteral("ожидается дата")};
    }
    if (!date.isValid()) {
        return {{}, QStringLiteral("неверная дата")};
    }
    return {isoText(date), {}};
}

FieldValue textValue(const db::FieldDef& field, const Cell& cell) {
    // Any kind of cell is accepted here in its shown form, so a number can fill a text field. Text
    // of blanks alone counts as an empty value, and the length is measured after trimming.
    const QString text = cell.shown().trimmed();
    if (text.isEmpty()) {
        return {};
    }
    if (text.size() > field.size) {
        return {{},
                QStringLiteral("текст длиннее %1 знаков (%2)").arg(field.size).arg(text.size())};
    }
    return {text, {}};
}

}  // namespace

std::optional<double> parseNumber(QStringView text) {
    // The text without its blanks, with a point for the decimals, checked to be
    // [+-] (digits [. [digits]] | . digits) [e [+-] 1 to 3 digits].
    constexpr int kLongest = 64;
    char plain[kLongest];
    int length = 0;
    bool comma = false;
    bool point = false;
    for (const QChar c : text) {
        // Blanks are dropped wherever they stand, without checking the size of the groups: "1
        // 234,5" and "12 34,5" both read as 1234.5. They do not count towards kLongest.
        if (isGroupSpace(c) || c.isSpace()) {
            continue;
        }
        const char16_t u = c.unicode();
        if (u > 0x7F || length == kLongest) {
            return std::nullopt;
        }
        comma = comma || u == u',';
        point = point || u == u'.';
        // A repeated comma is caught later: "1,234,5" becomes "1.234.5", the scan stops at the
        // second point, and the test for leftover characters refuses it.
        plain[length++] = u == u',' ? '.' : char(u);
    }
    if (length == 0 || (comma && point)) {
        return std::nullopt;  // "1.234,5": which one parts the decimals is not for us to guess
    }
    int i = plain[0] == '+' || plain[0] == '-' ? 1 : 0;
    // from_chars accepts a leading minus but not a plus, so parsing starts after a plus.
    const int start = plain[0] == '+' ? 1 : 0;
    int digits = 0;
    for (; i < length && std::isdigit(static_cast<unsigned char>(plain[i])); ++i) {
        ++digits;
    }
    if (i < length && plain[i] == '.') {
        for (++i; i < length && std::isdigit(static_cast<unsigned char>(plain[i])); ++i) {
            ++digits;
        }
    }
    // One digit on either side of the point is enough, so "5." and ".5" pass and "." does not.
    // This also keeps out "inf" and "nan", which from_chars would accept.
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < length && (plain[i] == 'e' || plain[i] == 'E')) {
        ++i;
        if (i < length && (plain[i] == '+' || plain[i] == '-')) {
            ++i;
        }
        int exponent = 0;
        for (; i < length && std::isdigit(static_cast<unsigned char>(plain[i])); ++i) {
            ++exponent;
        }
        if (exponent == 0 || exponent > 3) {
            return std::nullopt;
        }
    }
    if (i != length) {
        return std::nullopt;
    }
    double number = 0;
    const auto [end, error] = std::from_chars(plain + start, plain + length, number);
    if (error != std::errc() || end != plain + length) {
        return std::nullopt;  // beyond the doubles
    }
    return number;
}

QDate parseDate(const QString& text) {
    const QStringView t = QStringView(text).trimmed();
    // Reads `count` digits (or, with `shorter`, one less) from `at`; -1 when they are not there.
    qsizetype at = 0;
    const auto number = [&](int count, bool shorter) {
        int value = 0;
        int digits = 0;
        // isDigit() is also true for the digits of other scripts, for which subtracting '0' would
        // give a wrong value; hence the ASCII test.
        while (digits < count && at < t.size() && t.at(at).isDigit() && t.at(at).unicode() < 0x80) {
            value = value * 10 + (t.at(at).unicode() - u'0');
            ++digits;
            ++at;
        }
        // Failure is -1, not 0, so that a written 00 goes on to QDate, which makes an invalid date
        // of it.
        return digits == count || (shorter && digits == count - 1 && digits > 0) ? value : -1;
    };
    const auto separator = [&](char16_t c) { return at < t.size() && t.at(at++) == c; };
    // A hyphen after four characters marks the ISO form, which needs both digits of month and day:
    // 2024-03-05 is read, 2024-3-05 is not. In both forms the whole text must be used up, so a
    // time after the date makes it invalid.
    if (t.size() >= 5 && t.at(4) == u'-') {
        const int year = number(4, false);
        const int month = separator(u'-') ? number(2, false) : -1;
        const int day = separator(u'-') ? number(2, false) : -1;
        return year >= 0 && month >= 0 && day >= 0 && at == t.size() ? QDate(year, month, day)
                                                                     : QDate();
    }
    const int day = number(2, true);
    const int month = separator(u'.') ? number(2, true) : -1;
    const int year = separator(u'.') ? number(4, false) : -1;
    return day >= 0 && month >= 0 && year >= 0 && at == t.size() ? QDate(year, month, day)
                                                                 : QDate();
}

std::optional<bool> parseBoolean(const QString& text) {
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("1") || word == QLatin1String("true") ||
        word == QStringLiteral("да")) {
        return true;
    }
    if (word == QLatin1String("0") || word == QLatin1String("false") ||
        word == QStringLiteral("нет")) {
        return false;
    }
    return std::nullopt;
}

FieldValue readValue(const db::FieldDef& field, const Cell& cell) {
    // An empty cell is a null value without a fault for every field type; whether the field may
    // stay empty is not judged here.
    if (cell.isEmpty()) {
        return {};
    }
    switch (field.type) {
        case FieldType::Boolean:
            return yesNo(cell);
        case FieldType::UInt16:
        case FieldType::Int16:
        case FieldType::Int32:
            return wholeNumber(field, cell);
        case FieldType::Float:
            return floatNumber(cell);
        case FieldType::Date:
            return dateValue(cell);
        case FieldType::Text:
            return textValue(field, cell);
    }
    return {{}, kWrongType};
}

}  // namespace exchange
