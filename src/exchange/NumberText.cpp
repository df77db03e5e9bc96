#include "exchange/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace exchange {

QString plainNumber(double value, QChar decimalPoint) {
    if (!std::isfinite(value)) {
        return QString();
    }
    if (value == 0) {
        return QStringLiteral("0");  // also for -0
    }
    std::array<char, 400> digits;  // the longest fixed form of a double is 309 + 330 digits
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::fixed);
    if (error != std::errc()) {
        return QString::number(value, 'g', 17);
    }
    QString text = QString::fromLatin1(digits.data(), int(end - digits.data()));
    if (decimalPoint != QLatin1Char('.')) {
        text.replace(QLatin1Char('.'), decimalPoint);
    }
    return text;
}

}  // namespace exchange
