/*
 * Builds typed cell values, quotes them for messages and names sheet columns by letter.
 */
#include "exchange/Cell.h"

#include <QLocale>

namespace exchange {

Cell Cell::text(QString value) {
    Cell cell;
    if (!value.isEmpty()) {
        cell.kind_ = Kind::Text;
        cell.text_ = std::move(value);
    }
    return cell;
}

Cell Cell::number(double value) {
    Cell cell;
    cell.kind_ = Kind::Number;
    cell.number_ = value;
    return cell;
}

Cell Cell::boolean(bool value) {
    Cell cell;
    cell.kind_ = Kind::Boolean;
    // Kept in number_, where boolean() reads it back as non-zero.
    cell.number_ = value ? 1.0 : 0.0;
    return cell;
}

Cell Cell::date(QDate value) {
    Cell cell;
    cell.kind_ = Kind::Date;
    cell.date_ = value;
    return cell;
}

QString Cell::shown() const {
    switch (kind_) {
        case Kind::Empty:
            return {};
        case Kind::Text:
            return text_;
        case Kind::Number:
            return QString::number(number_, 'g', QLocale::FloatingPointShortest);
        case Kind::Boolean:
            return boolean() ? QStringLiteral("да") : QStringLiteral("нет");
        case Kind::Date:
            return date_.toString(QStringLiteral("dd.MM.yyyy"));
    }
    return {};
}

const Cell& SheetRow::at(qsizetype column) const {
    // A shared cell that outlives the call, so a reference to it can be returned for short rows
    // and negative columns.
    static const Cell empty;
    return column >= 0 && column < cells.size() ? cells.at(column) : empty;
}

QString columnLetters(qsizetype column) {
    QString letters;
    // This numbering has no zero digit, hence n - 1 at each step: column 27 starts with n = 28,
    // which gives B and n = 1, then A, making AB.
    for (qsizetype n = column + 1; n > 0; n = (n - 1) / 26) {
        letters.prepend(QChar(u'A' + char16_t((n - 1) % 26)));
    }
    return letters;
}

}  // namespace exchange
