#pragma once

#include <QString>
#include <array>

// A group code's four-character form: "7" gives "0007"; an empty text or one of five
// characters and more gives an empty text.
QString PadGroupCode(const QString& code);

// The report text of a mass: empty for 0, otherwise fixed notation with eight decimals,
// trailing zeros and a trailing separator removed, in the locale's decimal separator.
QString MassToText(double mass);

// A whole number with its digits in groups of three parted by a space: "64 525".
QString GroupedNumber(qint64 number);

// A count of items with the noun in its right form: "1 изделие", "3 изделия", "64 525 изделий".
QString ItemCountText(qint64 count);

// Marks, for each code 0..9999, whether its four-digit form occurs in a key list.
class GroupKeySet {
public:
    explicit GroupKeySet(const QString& keys = QString());
    bool contains(int code) const { return code >= 0 && code < 10000 && present_[size_t(code)]; }
    const QString& keys() const { return keys_; }

private:
    QString keys_;
    std::array<bool, 10000> present_{};
};
