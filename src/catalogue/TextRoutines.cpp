/*
 * Turns codes, masses and counts into the texts that are shown, and reads a list of group codes
 * back into a table of flags. PadGroupCode and GroupKeySet belong together: the set finds only
 * codes written with four digits.
 */
#include "catalogue/TextRoutines.h"

#include <QLocale>

QString PadGroupCode(const QString& code) {
    switch (code.size()) {
        case 1:
            return QStringLiteral("000") + code;
        case 2:
            return QStringLiteral("00") + code;
        case 3:
            return QStringLiteral("0") + code;
        case 4:
            return code;
        default:
            return QString();
    }
}

// 1.25 becomes "1.25000000" and then "1.25"; a mass too small for eight decimals ends as "0", not
// as an empty text.
QString MassToText(double mass) {
    if (mass == 0.0) {
        return QString();
    }
    // Trimmed before the locale's separator goes in: it may be neither a comma nor a point.
    QString text = QString::number(mass, 'f', 8);
    // Infinity and NaN have no point, and nothing to trim.
    if (!text.contains(QLatin1Char('.'))) {
        return text;
    }
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QString GroupedNumber(qint64 number) {
    const QString digits = QString::number(number < 0 ? -number : number);
    QString text;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // For "64525" the space falls at i = 2, where three digits remain.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += QLatin1Char(' ');
        }
        text += digits.at(i);
    }
    return number < 0 ? QLatin1Char('-') + text : text;
}

QString ItemCountText(qint64 count) {
    const qint64 lastTwo = (count < 0 ? -count : count) % 100;
    const qint64 last = lastTwo % 10;
    // 11 to 14 take the plural whatever their last digit: 112 gives "112 изделий", but 122 gives
    // "122 изделия".
    const bool teen = lastTwo >= 11 && lastTwo <= 14;
    const QString noun = !teen && last == 1                ? QStringLiteral("изделие")
                         : !teen && last >= 2 && last <= 4 ? QStringLiteral("изделия")
                                                           : QStringLiteral("изделий");
    return GroupedNumber(count) + QLatin1Char(' ') + noun;
}

GroupKeySet::GroupKeySet(const QString& keys) : keys_(keys) {
    // A code belongs to the list when its four digits occur in it; scan every four-digit window.
    for (int i = 0; i + 4 <= keys.size(); ++i) {
        int code = 0;
        bool digits = true;
        // Stops at the first character that is not a digit, so windows across a comma are dropped.
        for (int j = i; j < i + 4 && digits; ++j) {
            const QChar c = keys.at(j);
            digits = c >= QLatin1Char('0') && c <= QLatin1Char('9');
            code = code * 10 + (c.unicode() - '0');
        }
        if (digits) {
            present_[size_t(code)] = true;
        }
    }
}
