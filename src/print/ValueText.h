#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

namespace print {

// What prints in place of a number that is not finite or too large to print exactly.
inline const QString kNumberErrorText = QStringLiteral("ошибка");

// The printed text of a value: nothing for an empty value or a numeric zero, whole numbers as
// digits, other numbers in plain form (no exponent, no trailing zeros, 15 significant digits)
// with the locale's decimal separator, text as it is. A floating value that is not finite or
// is 1e15 or more in magnitude prints as kNumberErrorText.
QString valueText(const QVariant& value, const QLocale& locale = QLocale());
QString numberText(long double number, const QLocale& locale = QLocale());

// The locale's long time format without the time zone, as a desktop clock shows the time.
QString longTimeFormat(const QLocale& locale = QLocale());

}  // namespace print
