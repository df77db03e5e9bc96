#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace exchange {

// One cell of a table file as the file holds it: empty, a text, a number, a yes/no or a date.
class Cell {
public:
    enum class Kind { Empty, Text, Number, Boolean, Date };

    Cell() = default;
    // An empty text is an empty cell.
    static Cell text(QString value);
    static Cell number(double value);
    static Cell boolean(bool value);
    static Cell date(QDate value);

    Kind kind() const { return kind_; }
    bool isEmpty() const { return kind_ == Kind::Empty; }
    const QString& text() const { return text_; }
    double number() const { return number_; }
    bool boolean() const { return number_ != 0.0; }
    QDate date() const { return date_; }

    // The value as a message quotes it: the text itself, a number in the shortest exact form,
    // "да"/"нет", a date as ДД.ММ.ГГГГ.
    QString shown() const;

    bool operator==(const Cell& other) const = default;

private:
    Kind kind_ = Kind::Empty;
    QString text_;
    double number_ = 0.0;
    QDate date_;
};

// One row of a sheet: its cells from the first column on, and the number of the line (CSV) or
// sheet row (XLSX) it starts on, counted from 1.
struct SheetRow {
    qint64 line = 0;
    QList<Cell> cells;

    // The cell of a column, an empty one past the row's end.
    const Cell& at(qsizetype column) const;
};

// The name of a sheet column as a spreadsheet shows it: A, B, ..., Z, AA, ...
QString columnLetters(qsizetype column);

}  // namespace exchange
