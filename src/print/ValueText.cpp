#include "print/ValueText.h"

#include <cmath>

namespace print {

namespace {

constexpr int kSignificantDigits = 15;
// From here on a number has more whole digits than it has significant ones: no real mass or
// sum, only a damaged or foreign value, which would print as a column of made-up digits.
constexpr double kPrintableLimit = 1e15;

bool isWholeNumberType(int typeId) {
    switch (typeId) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            return true;
        default:
            return false;
    }
}

bool isFloatingType(int typeId) {
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

}  // namespace

QString numberText(long double number, const QLocale& locale) {
    const double value = double(number);
    if (value == 0.0) {
        return QString();
    }
    if (!(std::fabs(value) < kPrintableLimit)) {  // also infinities and NaN
        return kNumberErrorText;
    }
    // Fixed notation with as many decimals as 15 significant digits need, then trailing zeros off.
    const int exponent = int(std::floor(std::log10(std::fabs(value))));
    const int decimals = std::max(0, kSignificantDigits - 1 - exponent);
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    if (text == QLatin1String("-0") || text.isEmpty()) {
        return QString();
    }
    return text.replace(QLatin1Char('.'), locale.decimalPoint());
}

QString valueText(const QVariant& value, const QLocale& locale) {
    if (value.isNull()) {
        return QString();
    }
    const int type = value.metaType().id();
    if (isWholeNumberType(type)) {
        const qlonglong number = value.toLongLong();
        return number == 0 ? QString() : QString::number(number);
    }
    if (isFloatingType(type)) {
        return numberText(value.toDouble(), locale);
    }
    return value.toString();
}

QString longTimeFormat(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString withoutZone;
    bool quoted = false;
    for (const QChar c : format) {
        quoted = c == QLatin1Char('\'') ? !quoted : quoted;
        if (quoted || c != QLatin1Char('t')) {
            withoutZone += c;
        }
    }
    return withoutZone.trimmed();
}

}  // namespace print
