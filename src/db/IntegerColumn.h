#pragma once

#include <QVector>
#include <QtGlobal>
#include <limits>

namespace db {

// Integers of one column, one per row, with empty values: four bytes a row while every value
// fits in 32 bits, eight from the first value that does not. Row ids and the filter values of a
// whole table are kept in this form between opens.
class IntegerColumn {
public:
    static constexpr qint64 kNull = std::numeric_limits<qint64>::min();

    IntegerColumn() = default;
    // `size` rows, all empty.
    explicit IntegerColumn(int size) : narrow_(size, kNarrowNull) {}

    int size() const { return int(wide_ ? wideValues_.size() : narrow_.size()); }
    bool isEmpty() const { return size() == 0; }
    // The value of a row, kNull when empty.
    qint64 at(int row) const {
        if (wide_) {
            return wideValues_.at(row);
        }
        const qint32 v = narrow_.at(row);
        return v == kNarrowNull ? kNull : v;
    }
    void set(int row, qint64 value) {
        if (!wide_ && fitsNarrow(value)) {
            narrow_[row] = narrowed(value);
        } else {
            setWide(row, value);
        }
    }
    void append(qint64 value) {
        if (!wide_ && fitsNarrow(value)) {
            narrow_.append(narrowed(value));
        } else {
            appendWide(value);
        }
    }
    void clear();
    void squeeze();
    // The bytes the values take.
    qint64 bytes() const;
    bool isWide() const { return wide_; }

private:
    static constexpr qint32 kNarrowNull = std::numeric_limits<qint32>::min();
    static bool fitsNarrow(qint64 value) {
        return value == kNull ||
               (value > kNarrowNull && value <= std::numeric_limits<qint32>::max());
    }
    static qint32 narrowed(qint64 value) { return value == kNull ? kNarrowNull : qint32(value); }
    void widen();
    void setWide(int row, qint64 value);
    void appendWide(qint64 value);

    bool wide_ = false;
    QVector<qint32> narrow_;
    QVector<qint64> wideValues_;
};

}  // namespace db
