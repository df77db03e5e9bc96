/*
 * Holds the slower paths of a column that starts in 32-bit storage and moves to 64-bit storage at
 * most once until clear() returns it to the narrow form.
 */
#include "db/IntegerColumn.h"

namespace db {

void IntegerColumn::setWide(int row, qint64 value) {
    if (!wide_) {
        widen();
    }
    wideValues_[row] = value;
}

void IntegerColumn::appendWide(qint64 value) {
    if (!wide_) {
        widen();
    }
    wideValues_.append(value);
}

void IntegerColumn::clear() {
    wide_ = false;
    narrow_.clear();
    wideValues_.clear();
}

void IntegerColumn::squeeze() {
    narrow_.squeeze();
    wideValues_.squeeze();
}

qint64 IntegerColumn::bytes() const {
    return wide_ ? wideValues_.capacity() * qint64(sizeof(qint64))
                 : narrow_.capacity() * qint64(sizeof(qint32));
}

void IntegerColumn::widen() {
    wideValues_.resize(narrow_.size());
    for (int i = 0; i < narrow_.size(); ++i) {
        // The two empty markers differ: copied as it is, an empty row would become the number
        // -2147483648.
        wideValues_[i] = narrow_.at(i) == kNarrowNull ? kNull : narrow_.at(i);
    }
    narrow_ = QVector<qint32>();
    wide_ = true;
}

}  // namespace db
