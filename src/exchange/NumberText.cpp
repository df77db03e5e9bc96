/*
 * Writes a double as the shortest plain digits that read back the same; plainNumber runs
 * appendPlainNumber on an empty string and then puts in its own decimal sign.
 */
#include "exchange/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace exchange {

void appendPlainNumber(std::string& out, double value, char decimalPoint) {
    // Infinity and NaN add nothing, so plainNumber gives an empty string for them.
    if (!std::isfinite(value)) {
        return;
    }
    if (value == 0) {
        out += '0';  // also for -0
        return;
    }
    const size_t start = out.size();
    std::array<char, 400> digits;  // the longest fixed form of a double is 309 + 330 digits
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::fixed);
    if (error == std::errc()) {
        out.append(digits.data(), end);
    } else {
        out += QString::number(value, 'g', 17).toStdString();
    }
    if (decimalPoint != '.') {
        // The search begins where this number does, so points in text that `out` held before the
        // call are kept.
        for (size_t i = start; i < out.size(); ++i) {
            if (out[i] == '.') {
                out[i] = decimalPoint;
            }
        }
    }
}

QString plainNumber(double value, QChar decimalPoint) {
    std::string digits;
    appendPlainNumber(digits, value, '.');
    QString text = QString::fromLatin1(digits.data(), qsizetype(digits.size()));
    if (decimalPoint != QLatin1Char('.')) {
        text.replace(QLatin1Char('.'), decimalPoint);
    }
    return text;
}

}  // namespace exchange
