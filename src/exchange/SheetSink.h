#pragma once

#include <QDate>
#include <QString>
#include <vector>

namespace exchange {

// How a number shows in a spreadsheet cell; the cell always holds the whole value.
enum class NumberStyle : quint8 {
    Plain,     // as the spreadsheet shows any number, zero included
    General,   // as Plain, a zero as an empty cell
    Integer,   // whole digits, a zero as an empty cell
    Decimal8,  // up to eight decimals, a zero as an empty cell
};

// The rows one sheet of an XLSX book holds, its heading included.
constexpr qint64 kXlsxSheetRows = 1048576;

enum class Align : quint8 { Left, Centre, Right };

struct CellStyle {
    bool bold = false;
    bool border = false;
    bool wrap = false;
    bool middle = false;  // centred from top to bottom
    Align align = Align::Left;
    double fontSize = 10;
    NumberStyle number = NumberStyle::Plain;
    bool operator==(const CellStyle&) const = default;
};

// A sheet written cell by cell, in row order (a row once left is not written again); columns
// of a row in any order. Rows and columns count from 0.
class SheetSink {
public:
    virtual ~SheetSink() = default;

    // Starts a sheet of `columnWidths` (in characters of the spreadsheet's default font).
    virtual void beginSheet(const QString& name, const std::vector<double>& columnWidths) = 0;
    virtual void text(int row, int col, const QString& text, const CellStyle& style) = 0;
    virtual void number(int row, int col, double value, const CellStyle& style) = 0;
    virtual void date(int row, int col, const QDate& date, const CellStyle& style) = 0;
    // The total of column `col` over rows `firstRow` to `lastRow`, whose value is `value`.
    virtual void total(int row, int col, int firstRow, int lastRow, double value,
                       const CellStyle& style) = 0;
    // An empty cell that shows its style (a frame).
    virtual void blank(int row, int col, const CellStyle& style) = 0;
    // One cell over the rows and columns given, holding `text`; written when the sheet is at
    // its first row.
    virtual void mergedText(int firstRow, int firstCol, int lastRow, int lastCol,
                            const QString& text, const CellStyle& style) = 0;

    // What only a spreadsheet keeps: row heights, frozen heading, print set-up.
    virtual void setRowHeight(int /*row*/, double /*points*/) {}
    // The heading rows stay in view when scrolling and print on top of every page.
    virtual void setHeadingRows(int /*first*/, int /*last*/) {}
    // A4 landscape, as wide as one page, "Лист N" at the foot.
    virtual void setLandscapeA4() {}
};

}  // namespace exchange
