/*
 * Lays out a print template and its data as one spreadsheet sheet. The edges of the framed boxes
 * in the page header become the sheet's columns, and the template's other boxes are placed into
 * them by position. FormWriter::write() goes from top to bottom, each step taking the first free
 * row: notices, title, date, heading, data rows, summary. resolveDataColumns() ties columns to
 * data fields before the first data row is written. writeValue() adds up the fields that the
 * summary asks for, and writeTotalBox() reads those sums, so the summary has to come last.
 */
#include "exchange/FormSheet.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "exchange/RowProgress.h"

namespace exchange {

namespace {

constexpr double kNear = 0.1;                // millimetres within which two edges are one
constexpr double kDateWidth = 10;            // characters that a date cell shows
constexpr double kCharactersPerWidth = 1.1;  // 10 pt Arial is narrower than the width unit
constexpr double kLinePoints = 12.75;        // the height of a line of 10 pt text

double pointsOf(double mm) {
    // An inch is 25.4 mm or 72 points.
    return mm * 72.0 / 25.4;
}

// The spreadsheet's width unit is a character of its default font, about 7 pixels at 96 dpi.
double charactersOf(double mm) {
    // For 25.4 mm this is 96 pixels, and (96 - 5) / 7 gives 13 characters. A column of 2 mm would
    // come out at about 0.4 and is raised to 1.
    return std::max(1.0, (mm * 96.0 / 25.4 - 5.0) / 7.0);
}

// Sorted edges with the near ones taken as one.
std::vector<double> distinctEdges(std::vector<double> edges) {
    std::sort(edges.begin(), edges.end());
    std::vector<double> distinct;
    for (const double edge : edges) {
        // Compared with the last edge kept, not with the one just before: of 10, 10.08 and 10.16
        // the first and the last stay, so a chain of near edges does not melt into one.
        if (distinct.empty() || edge - distinct.back() > kNear) {
            distinct.push_back(edge);
        }
    }
    return distinct;
}

// The columns or rows between edges.
class Cuts {
public:
    explicit Cuts(std::vector<double> edges) : edges_(distinctEdges(std::move(edges))) {}
    // A cut needs two edges; with none or one there are no cuts.
    int count() const { return std::max(0, int(edges_.size()) - 1); }
    double size(int i) const { return edges_.at(size_t(i) + 1) - edges_.at(size_t(i)); }
    // The cut that a box starting at `from` begins in.
    int startingAt(double from) const {
        // The last cut whose first edge is not beyond `from`. With edges 0, 20 and 50, a box at
        // 19.95 starts in cut 1, as 20 lies within the tolerance. A box before the first edge gets
        // cut 0, one past the last edge the last cut.
        int found = 0;
        for (int i = 0; i < count(); ++i) {
            if (edges_[size_t(i)] <= from + kNear) {
                found = i;
            }
        }
        return found;
    }
    // The cut that a box ending at `to` ends in.
    int endingAt(double to) const {
        // The first cut whose far edge reaches `to`. With edges 0, 20 and 50, a box ending at
        // 20.05 ends in cut 0. One reaching past the last edge ends in the last cut; without cuts
        // the result is -1.
        for (int i = 0; i < count(); ++i) {
            if (edges_[size_t(i) + 1] >= to - kNear) {
                return i;
            }
        }
        return count() - 1;
    }

private:
    std::vector<double> edges_;
};

bool isHeadingBox(const print::TextObject& object) {
    // A frame is what sets a box of the grid apart from free text, in the page header and in the
    // summary alike.
    return object.frame.any();
}

Cuts columnsOf(const print::Template& layout) {
    std::vector<double> edges;
    if (layout.pageHeader) {
        for (const print::TextObject& object : layout.pageHeader->objects) {
            // Unframed objects, such as a free-standing date, must not cut the grid into extra
            // columns.
            if (isHeadingBox(object)) {
                edges.push_back(object.box.left());
                edges.push_back(object.box.right());
            }
        }
    }
    return Cuts(edges);
}

bool onlyLiterals(const print::TextObject& object) {
    // True for an object without parts as well; its text is empty, and linesOf() then drops it.
    return std::all_of(object.parts.begin(), object.parts.end(), [](const print::TextPart& part) {
        return part.kind == print::TextPart::Kind::Literal;
    });
}

QString literalText(const print::TextObject& object) {
    QString text;
    for (const print::TextPart& part : object.parts) {
        // Joins the text of every part whatever its kind, which is why linesOf() checks
        // onlyLiterals() first.
        text += part.text;
    }
    return text;
}

const print::TextPart* firstPart(const print::TextObject& object, print::TextPart::Kind kind) {
    for (const print::TextPart& part : object.parts) {
        if (part.kind == kind) {
            // Points into the object, so it is good only as long as the template is.
            return &part;
        }
    }
    return nullptr;
}

Align alignOf(print::HAlign align) {
    switch (align) {
        case print::HAlign::Left:
            return Align::Left;
        case print::HAlign::Centre:
            return Align::Centre;
        case print::HAlign::Right:
            return Align::Right;
    }
    return Align::Left;
}

// A line of a form's free text (title, signatures), where the form prints it.
struct Line {
    double y;
    int column;
    bool acrossSheet;  // centred or right-aligned over the whole width
    QString text;
    CellStyle style;
};

std::vector<Line> linesOf(const print::Band& band, const Cuts& columns) {
    std::vector<Line> lines;
    for (const print::TextObject& object : band.objects) {
        // Framed boxes belong to the grid and are written elsewhere; objects with a field, date or
        // sum are no free text.
        if (isHeadingBox(object) || !onlyLiterals(object)) {
            continue;
        }
        const QStringList texts = literalText(object).split(QLatin1Char('\n'));
        // The lines share the box's height evenly: two lines in a box 10 mm high lie 5 mm apart.
        const double lineHeight = object.box.height() / std::max<qsizetype>(1, texts.size());
        CellStyle style;
        style.bold = object.font.bold;
        style.fontSize = object.font.pointSize;
        style.align = alignOf(object.hAlign);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QString text = texts.at(i).trimmed();
            // An empty line yields nothing but still counts in `i`, so the lines below it keep
            // their height on the form.
            if (!text.isEmpty()) {
                lines.push_back({object.box.top() + double(i) * lineHeight,
                                 columns.startingAt(object.box.left()), style.align != Align::Left,
                                 text, style});
            }
        }
    }
    return lines;
}

// Writes the lines from `row` on, one sheet row per height at which the form prints any;
// returns the row after them.
int writeLines(std::vector<Line> lines, int row, int columnCount, SheetSink& sink) {
    // Heights are rounded to half millimetres: 10.1 and 10.2 both give 20 and share a sheet row,
    // while 10.3 gives 21 and starts another.
    const auto key = [](const Line& line) { return std::lround(line.y * 2); };  // half mm
    // A stable sort keeps the template's order for lines at one height and column, which is the
    // order their texts are joined in.
    std::stable_sort(lines.begin(), lines.end(), [&](const Line& a, const Line& b) {
        return key(a) != key(b) ? key(a) < key(b) : a.column < b.column;
    });
    for (size_t i = 0; i < lines.size();) {
        std::map<int, Line> cells;  // by column: lines at one height and column are joined
        const long height = key(lines[i]);
        // This inner loop is what moves `i` on; it takes in the whole group of lines at one
        // height.
        for (; i < lines.size() && key(lines[i]) == height; ++i) {
            // A line across the sheet counts as column 0, since its merged cell starts there. If
            // it meets another line in that column the texts are joined, and the style and the
            // merging are those of the line that came first.
            const int column = lines[i].acrossSheet ? 0 : lines[i].column;
            if (auto found = cells.find(column); found != cells.end()) {
                found->second.text += QLatin1Char(' ') + lines[i].text;
            } else {
                cells.emplace(column, lines[i]);
            }
        }
        for (const auto& [column, line] : cells) {
            if (line.acrossSheet) {
                sink.mergedText(row, 0, row, columnCount - 1, line.text, line.style);
            } else {
                sink.text(row, column, line.text, line.style);
            }
        }
        ++row;
    }
    return row;
}

// Whether the row's field holds the value, as the page layout decides it.
bool holds(const print::ReportData& data, int row, int field, const print::RowCondition& when) {
    const QVariant value = data.value(row, field);
    bool wantedIsNumber = false;
    const double wanted = when.value.toDouble(&wantedIsNumber);
    bool valueIsNumber = false;
    const double number = value.toDouble(&valueIsNumber);
    // Compared as numbers when both sides are numbers, so a stored 1 matches a condition written
    // "1.0"; otherwise the texts must be equal to the letter.
    if (wantedIsNumber && valueIsNumber && !value.isNull()) {
        return number == wanted;
    }
    return value.toString() == when.value;
}

bool isNumeric(const QVariant& value) {
    // Goes by the stored type, not the content: a text "12" is not numeric here and becomes a
    // number only in a column declared as one.
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
    }
}

// A number written as text by the report's builder: "0,0012" or "0.0012".
std::optional<double> numberInText(const QString& text) {
    QString plain = text.trimmed();
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = plain.toDouble(&ok);
    return ok && !plain.isEmpty() ? std::optional<double>(value) : std::nullopt;
}

// One data column of the form: the field of the data band's box that starts in it.
struct DataColumn {
    // Points into the template; null for a column in which no data box starts.
    const print::TextObject* object = nullptr;
    int field = -1;
    // This and widthField stay -1 unless the box has such a condition, and the condition is looked
    // at only when the index is not negative.
    int boldField = -1;
    int widthField = -1;
    int widthEnd = -1;  // the last column a wide row covers
    // The number style that the form sets for this field. It also lets a text value of the field
    // be read as a number.
    std::optional<NumberStyle> declared;
};

// Keeps references to the form, its layout, the data and the sink, which must all outlive it. It
// serves a single write(), since widths_ and sums_ grow and are not reset.
class FormWriter {
public:
    FormWriter(const FormSheet& form, const print::ReportData& data, SheetSink& sink)
        : form_(form),
          layout_(*form.layout),
          data_(data),
          sink_(sink),
          columns_(columnsOf(layout_)) {}

    // Returns false when `progress` stops the work; the rows written so far are then in the sink,
    // without a summary.
    bool write(RowProgress& progress) {
        for (int c = 0; c < columns_.count(); ++c) {
            widths_.push_back(charactersOf(columns_.size(c)));
        }
        sink_.beginSheet(form_.sheetName, widths_);
        int row = writeNotices(0);
        if (layout_.reportTitle) {
            row = writeLines(linesOf(*layout_.reportTitle, columns_), row, columns_.count(), sink_);
        }
        row = writeDate(row);
        const int headingFirst = row;
        row = writeHeading(row);
        // The last heading row is inclusive: a heading of two rows from row 3 is given as 3 and 4.
        sink_.setHeadingRows(headingFirst, row - 1);
        sink_.setLandscapeA4();
        resolveDataColumns();
        const int firstDataRow = row;
        for (int i = 0; i < data_.rowCount(); ++i) {
            // `row` counts sheet rows and `i` data rows; they differ by the rows above the data.
            writeDataRow(row++, i);
            if (!progress.advance(i + 1)) {
                return false;
            }
        }
        // `row` is already past the data here. With no data rows the last one passed is one less
        // than the first.
        writeSummary(row, firstDataRow, row - 1);
        return true;
    }

private:
    int writeNotices(int row) {
        CellStyle style;
        style.bold = true;
        for (const QString& notice : form_.notices) {
            sink_.text(row++, 0, notice, style);
        }
        return row;
    }

    // The date where the form prints it, or in the first column on its right wide enough.
    int writeDate(int row) {
        int column = 0;
        if (layout_.pageHeader) {
            for (const print::TextObject& object : layout_.pageHeader->objects) {
                // If several objects hold a date, the last one decides the column; with none it is
                // column 0.
                if (firstPart(object, print::TextPart::Kind::Date)) {
                    column = columns_.startingAt(object.box.left());
                }
            }
        }
        // A spreadsheet shows a date as "####" in a column too narrow for it. With widths 4, 6 and
        // 12 and the date in column 0, the search ends at column 2; it stops at the last column
        // even if that is narrow.
        while (column + 1 < columns_.count() && widths_[size_t(column)] < kDateWidth) {
            ++column;
        }
        sink_.date(row, column, form_.date, CellStyle{});
        return row + 1;
    }

    int writeHeading(int row) {
        if (!layout_.pageHeader) {
            return row;
        }
        std::vector<const print::TextObject*> boxes;
        std::vector<double> edges;
        for (const print::TextObject& object : layout_.pageHeader->objects) {
            if (isHeadingBox(object)) {
                boxes.push_back(&object);
                edges.push_back(object.box.top());
                edges.push_back(object.box.bottom());
            }
        }
        // Rows are cut from the tops and bottoms of the boxes as columns are from their sides: a
        // box from 0 to 10 mm beside two of 5 mm each gives two rows, and the tall box spans both.
        const Cuts rows(edges);
        for (int r = 0; r < rows.count(); ++r) {
            sink_.setRowHeight(row + r, pointsOf(rows.size(r)));
            for (const print::TextObject* box : boxes) {
                // A box spanning several rows is written once, with the row it starts in.
                if (rows.startingAt(box->box.top()) == r) {
                    writeHeadingBox(*box, rows, row);
                }
            }
        }
        return row + rows.count();
    }

    void writeHeadingBox(const print::TextObject& box, const Cuts& rows, int firstRow) {
        CellStyle style;
        style.bold = box.font.bold;
        style.fontSize = box.font.pointSize;
        style.border = true;
        style.wrap = true;
        style.middle = true;
        style.align = alignOf(box.hAlign);
        // Both corners are inclusive: with row edges 0, 5 and 10 and a first row of 4, a box from
        // 0 to 10 covers rows 4 and 5.
        sink_.mergedText(firstRow + rows.startingAt(box.box.top()),
                         columns_.startingAt(box.box.left()),
                         firstRow + rows.endingAt(box.box.bottom()),
                         columns_.endingAt(box.box.right()), literalText(box), style);
    }

    void resolveDataColumns() {
        // Each column starts without a box, and those that get none are written as blank bordered
        // cells.
        dataColumns_.assign(size_t(columns_.count()), DataColumn{});
        if (!layout_.masterData) {
            return;
        }
        for (const print::TextObject& object : layout_.masterData->objects) {
            // Only the first field of a box is used; a box without any field gives the column
            // nothing.
            const print::TextPart* part = firstPart(object, print::TextPart::Kind::Field);
            if (!part) {
                continue;
            }
            DataColumn& column = dataColumns_[size_t(columns_.startingAt(object.box.left()))];
            column.object = &object;
            column.field = data_.fieldIndex(part->text);
            if (object.boldWhen) {
                column.boldField = data_.fieldIndex(object.boldWhen->field);
            }
            if (object.widthWhen) {
                column.widthField = data_.fieldIndex(object.widthWhen->field);
                // With column edges 0, 20, 50 and 90, a box at 20 with a conditional width of 70
                // ends at 90 and so covers columns 1 and 2.
                column.widthEnd = columns_.endingAt(object.box.left() + object.conditionalWidth);
            }
            // Searched entry by entry because field names are matched without regard to letter
            // case, which a keyed lookup would not do.
            for (auto it = form_.numbers.begin(); it != form_.numbers.end(); ++it) {
                if (it.key().compare(part->text, Qt::CaseInsensitive) == 0) {
                    column.declared = it.value();
                }
            }
            if (isSummed(part->text)) {
                // An entry here is what makes writeValue() add up the field; fields without one
                // are not summed.
                sums_.emplace(column.field, 0.0);
            }
        }
    }

    // Whether the summary band adds up `field`.
    bool isSummed(const QString& field) const {
        if (!layout_.reportSummary) {
            return false;
        }
        for (const print::TextObject& object : layout_.reportSummary->objects) {
            for (const print::TextPart& part : object.parts) {
                if (part.kind == print::TextPart::Kind::Sum &&
                    part.text.compare(field, Qt::CaseInsensitive) == 0) {
                    return true;
                }
            }
        }
        return false;
    }

    // A spreadsheet does not grow a row for its wrapped text when it opens the file: the row
    // is made as high as the longest text needs, by an estimate of its lines.
    void fitRowHeight(int row, int dataRow) {
        int lines = 1;
        for (int c = 0; c < columns_.count(); ++c) {
            const DataColumn& column = dataColumns_[size_t(c)];
            // Columns declared as numbers are left out of the estimate, as are numeric values and
            // wide cells below, which are not wrapped.
            if (!column.object || column.field < 0 || column.declared) {
                continue;
            }
            const QVariant value = data_.value(dataRow, column.field);
            if (isNumeric(value) ||
                (column.widthField >= 0 &&
                 holds(data_, dataRow, column.widthField, *column.object->widthWhen))) {
                continue;
            }
            // A smaller font fits more: width 20 holds 22 characters at 10 pt. A text of 45
            // characters then needs 3 lines, which makes the row 38.25 points high.
            const double perLine =
                widths_[size_t(c)] * kCharactersPerWidth * 10.0 / column.object->font.pointSize;
            lines = std::max(lines, int(std::ceil(double(value.toString().size()) / perLine)));
        }
        // A row that needs a single line keeps the sheet's default height.
        if (lines > 1) {
            sink_.setRowHeight(row, kLinePoints * lines);
        }
    }

    void writeDataRow(int row, int dataRow) {
        fitRowHeight(row, dataRow);
        int coveredUpTo = -1;  // columns that a wide cell of this row runs over
        for (int c = 0; c < columns_.count(); ++c) {
            // Covered columns get no cell at all, not even a blank one, and that leaves room for
            // the wide text.
            if (c <= coveredUpTo) {
                continue;
            }
            const DataColumn& column = dataColumns_[size_t(c)];
            CellStyle style;
            style.border = true;
            if (!column.object || column.field < 0) {
                // The blank cell still carries a border, so the grid has no gaps.
                sink_.blank(row, c, style);
                continue;
            }
            style.fontSize = column.object->font.pointSize;
            style.align = alignOf(column.object->hAlign);
            style.bold = column.boldField >= 0 &&
                         holds(data_, dataRow, column.boldField, *column.object->boldWhen);
            const bool wide = column.widthField >= 0 &&
                              holds(data_, dataRow, column.widthField, *column.object->widthWhen);
            // Spreadsheets let text run over empty neighbours only when it is not wrapped, so a
            // wide cell turns wrapping off.
            style.wrap = !wide;
            if (wide) {
                coveredUpTo = column.widthEnd;
            }
            writeValue(row, c, column, data_.value(dataRow, column.field), style);
        }
    }

    void writeValue(int row, int col, const DataColumn& column, const QVariant& value,
                    CellStyle style) {
        if (value.isNull()) {
            sink_.blank(row, col, style);
            return;
        }
        std::optional<double> number;
        if (isNumeric(value)) {
            number = value.toDouble();
        } else if (column.declared) {
            number = numberInText(value.toString());
        }
        // Text that does not parse stays text even in a column declared as numbers, so a dash or a
        // remark is not lost.
        if (!number) {
            const QString text = value.toString();
            if (text.isEmpty()) {
                sink_.blank(row, col, style);
            } else {
                sink_.text(row, col, text, style);
            }
            return;
        }
        style.number = column.declared.value_or(NumberStyle::General);
        sink_.number(row, col, *number, style);
        // Only values written as numbers are summed: "0,5" adds 0.5 in a declared column and
        // nothing in an undeclared one, where it is text.
        if (auto sum = sums_.find(column.field); sum != sums_.end()) {
            sum->second += *number;
        }
    }

    void writeSummary(int row, int firstDataRow, int lastDataRow) {
        if (!layout_.reportSummary) {
            return;
        }
        bool anyBox = false;
        double height = 0;
        for (const print::TextObject& object : layout_.reportSummary->objects) {
            if (isHeadingBox(object)) {
                anyBox = true;
                // All total boxes share one sheet row, so the tallest sets its height.
                height = std::max(height, object.box.height());
            }
        }
        if (anyBox) {
            sink_.setRowHeight(row, pointsOf(height));
        }
        for (const print::TextObject& object : layout_.reportSummary->objects) {
            if (isHeadingBox(object)) {
                writeTotalBox(object, row, firstDataRow, lastDataRow);
            }
        }
        // One empty row precedes the closing lines either way: with totals in row 10 they start at
        // row 12, and without totals at row 11.
        const int next = anyBox ? row + 2 : row + 1;
        writeLines(linesOf(*layout_.reportSummary, columns_), next, columns_.count(), sink_);
    }

    void writeTotalBox(const print::TextObject& box, int row, int firstDataRow, int lastDataRow) {
        CellStyle style;
        style.border = true;
        style.middle = true;
        style.bold = box.font.bold;
        style.fontSize = box.font.pointSize;
        style.align = alignOf(box.hAlign);
        const int first = columns_.startingAt(box.box.left());
        const int last = columns_.endingAt(box.box.right());
        if (const print::TextPart* sum = firstPart(box, print::TextPart::Kind::Sum)) {
            const int field = data_.fieldIndex(sum->text);
            // The sum is looked up by field index, the key it was registered under; a field with
            // no column in the data band has no entry and totals 0.
            const auto found = sums_.find(field);
            style.number = NumberStyle::General;
            // The sink gets both the row range and the finished sum, so one that cannot hold a
            // formula can write the value. The total takes the box's first column only.
            sink_.total(row, first, firstDataRow, lastDataRow,
                        found == sums_.end() ? 0.0 : found->second, style);
            return;
        }
        sink_.mergedText(row, first, row, last, literalText(box).trimmed(), style);
    }

    const FormSheet& form_;
    const print::Template& layout_;
    const print::ReportData& data_;
    SheetSink& sink_;
    // Built from layout_ in the constructor, so it must stay declared after it.
    Cuts columns_;
    std::vector<double> widths_;  // of the columns, in characters
    std::vector<DataColumn> dataColumns_;
    std::map<int, double> sums_;  // by field: the column totals of the summary
};

}  // namespace

// False means that `progress` stopped the work and the sheet is incomplete; what becomes of it is
// up to the caller.
bool writeFormSheet(const FormSheet& form, const print::ReportData& data, SheetSink& sink,
                    RowProgress& progress) {
    return FormWriter(form, data, sink).write(progress);
}

}  // namespace exchange
