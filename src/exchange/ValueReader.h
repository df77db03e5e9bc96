#pragma once

#include <QString>
#include <QVariant>
#include <optional>

#include "db/TableDef.h"
#include "exchange/Cell.h"

namespace exchange {

// A cell read as the value of a field, or why it cannot be.
struct FieldValue {
    QVariant value;  // null for an empty cell; as the table stores it otherwise
    QString fault;   // empty when the cell was read
};

// Reads a cell as a value of `field`: integers and yes/no values as whole numbers, floats as
// doubles, dates as ISO text, texts trimmed (a text longer than the field is a fault, not cut).
// The value is not checked against the field's ranges: db::valueFault does that.
FieldValue readValue(const db::FieldDef& field, const Cell& cell);

// A number written with a decimal comma or point and digit groups parted by spaces or
// no-break spaces ("1 234,5", "-0.25", "1,5e-3"); nothing for a text that is no number.
std::optional<double> parseNumber(QStringView text);
// A date written as ДД.ММ.ГГГГ (day and month of one or two digits) or ISO (ГГГГ-ММ-ДД);
// an invalid date for a text that is none or a day that does not exist.
QDate parseDate(const QString& text);
// да/нет, true/false, 1/0 in any letter case; nothing for another text.
std::optional<bool> parseBoolean(const QString& text);

}  // namespace exchange
