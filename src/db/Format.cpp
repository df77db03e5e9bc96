/*
 * Rounds to as many decimals as the format has characters after its point, trims trailing zeros,
 * and puts in the locale's separator last.
 */
#include "db/Format.h"

#include <QLocale>

namespace db {

QString formatFloat(double value, const QString& format) {
    int decimals = -1;
    const int point = format.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        decimals = int(format.size()) - point - 1;
    }
    QString text = decimals >= 0 ? QString::number(value, 'f', decimals)
                                 : QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (decimals >= 0 && text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    // A small negative value ends up here: with two decimals, -0.001 gives -0.00, trimmed to -0.
    if (text == QLatin1String("-0")) {
        text = QStringLiteral("0");
    }
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

}  // namespace db
