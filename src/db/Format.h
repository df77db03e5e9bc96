#pragma once

#include <QString>

namespace db {

// Formats a float for display. "0.########" gives up to eight decimals, rounded, without trailing
// zeros and with at least one digit before the separator; an empty format gives the shortest exact
// form. The decimal separator is the current locale's.
QString formatFloat(double value, const QString& format);

}  // namespace db
