#pragma once

#include <QChar>
#include <QString>
#include <string>

namespace exchange {

// A number in plain digits, never with an exponent, in the fewest digits that read back as
// the same double (up to 17 significant ones): 0.1, 12, 0.000012345678901234567.
QString plainNumber(double value, QChar decimalPoint = QLatin1Char('.'));

// The digits of plainNumber added to `out`, with `decimalPoint` between whole and fraction.
void appendPlainNumber(std::string& out, double value, char decimalPoint);

}  // namespace exchange
