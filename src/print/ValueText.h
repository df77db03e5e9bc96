#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

namespace print {

// The printed text of a value: nothing for an empty value or a numeric zero, whole numbers as
// digits, other numbers in plain form (no exponent, no trailing zeros, 15 significant digits)
// with the locale's decimal separator, text as it is.
QString valueText(const QVariant& value, const QLocale& locale = QLocale());
QString numberText(long double number, const QLocale& locale = QLocale());

// The locale's long time format without the time zone, as a desktop clock shows the time.
QString longTimeFormat(const QLocale& locale = QLocale());

}  // namespace print
