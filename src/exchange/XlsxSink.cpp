/*
 * Maps calls for cells onto libxlsxwriter, strictly downwards: the methods that write a cell or
 * set a row's height first call goTo(), which moves row_ forward one row at a time and lets
 * enterRow() and leaveRow() fill and close the joined areas kept in merges_. A caller begins with
 * beginSheet(), writes rows in ascending order and ends with a single commit(), which closes the
 * workbook and copies it to the target. Formats are made once per distinct style and belong to the
 * workbook. Library errors that pass through check() become db::AppError.
 */
#include "exchange/XlsxSink.h"

#include <xlsxwriter.h>
#include <QDir>
#include <cmath>

#include "db/Error.h"
#include "print/OutputFile.h"

namespace exchange {

namespace {

// The sections of a format stand for positive; negative; zero; text, so the empty third one leaves
// a zero cell looking blank. Null tells format() to set no number format, and zeros then stay
// visible.
const char* numberFormat(NumberStyle style) {
    switch (style) {
        case NumberStyle::Plain:
            return nullptr;
        case NumberStyle::General:
            return "General;-General;;@";
        case NumberStyle::Integer:
            return "0;-0;;@";
        case NumberStyle::Decimal8:
            return "0.########;-0.########;;@";
    }
    return nullptr;
}

// The style as one number: flags, alignment, number style and tenths of the font size.
quint64 styleKey(const CellStyle& s, bool date) {
    // Align has bits 5 to 7 and the number style bits 8 to 15, so new enumerators must fit there
    // or keys collide. Sizes equal after rounding to a tenth share one format: 10.01 and 10.04
    // both give 100.
    return quint64(s.bold) | quint64(s.border) << 1 | quint64(s.wrap) << 2 |
           quint64(s.middle) << 3 | quint64(date) << 4 | quint64(s.align) << 5 |
           quint64(s.number) << 8 | quint64(std::lround(s.fontSize * 10)) << 16;
}

// "C12" for row 11, column 2.
QString cellName(int row, int col) {
    // Letters come out last first, in a base 26 without a zero, hence the c - 1. Column 27: c = 28
    // gives B, then c = 27 / 26 = 1 gives A, so "AB".
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26) {
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    }
    return letters + QString::number(row + 1);
}

// The returned array lives to the end of the full expression, so its constData() may be passed
// straight into a library call but not kept in a variable.
QByteArray utf8(const QString& text) {
    return text.toUtf8();
}

}  // namespace

// uselocale() changes the calling thread only, so the sink must be used and destroyed on the
// thread that made it. If newlocale() fails, c_ is null and the thread's locale stays as it was.
XlsxSink::CNumbers::CNumbers()
    : c_(newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr))),
      previous_(c_ ? uselocale(c_) : locale_t(nullptr)) {}

// The old locale goes back first, since a locale still in use must not be freed.
XlsxSink::CNumbers::~CNumbers() {
    if (c_) {
        uselocale(previous_);
        freelocale(c_);
    }
}

// Runs for a workbook that was never committed; commit() releases the pointer before closing.
void XlsxSink::WorkbookFree::operator()(lxw_workbook* workbook) const {
    lxw_workbook_free(workbook);
}

XlsxSink::XlsxSink(const QString& target)
    : target_(target), assembly_(QDir::tempPath() + QStringLiteral("/tarvix-XXXXXX.xlsx")) {
    print::checkOutputPath(target_);
    // Opening creates the file and fixes its unique name; it stays on disk after close() until
    // assembly_ is destroyed.
    if (!assembly_.open()) {
        throw db::AppError(QStringLiteral("Не удалось создать временный файл для книги Excel: %1")
                               .arg(assembly_.errorString()));
    }
    assembly_.close();  // the library writes it by name
    // Static, so the pointer handed over in tmpdir stays valid for every later workbook.
    static QByteArray tempFolder = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options{};
    // In this mode the library refuses a cell in a row above the current one, hence the need for
    // ascending rows.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tempFolder.data();
    options.use_zip64 = LXW_TRUE;
    const QByteArray name = QFile::encodeName(assembly_.fileName());
    workbook_.reset(workbook_new_opt(name.constData(), &options));
    if (!workbook_) {
        throw db::AppError(QStringLiteral("Не удалось начать книгу Excel: не хватает памяти."));
    }
}

XlsxSink::~XlsxSink() = default;

void XlsxSink::check(int error, const char* what) const {
    if (error != LXW_NO_ERROR) {
        throw db::AppError(
            QStringLiteral("Не удалось записать книгу Excel (%1): %2")
                .arg(QString::fromUtf8(what), QString::fromUtf8(lxw_strerror(lxw_error(error)))));
    }
}

// The cached pointers are valid only as long as the workbook, which frees its formats itself.
lxw_format* XlsxSink::format(const CellStyle& style, bool date) {
    const quint64 key = styleKey(style, date);
    if (lxw_format* known = formats_.value(key)) {
        return known;
    }
    lxw_format* f = workbook_add_format(workbook_.get());
    format_set_font_name(f, "Arial");
    format_set_font_size(f, style.fontSize);
    if (style.bold) {
        format_set_bold(f);
    }
    if (style.border) {
        format_set_border(f, LXW_BORDER_THIN);
    }
    if (style.wrap) {
        format_set_text_wrap(f);
    }
    // The library keeps vertical and horizontal alignment apart, so the second call does not undo
    // the first.
    format_set_align(f, style.middle ? LXW_ALIGN_VERTICAL_CENTER : LXW_ALIGN_VERTICAL_TOP);
    format_set_align(f, style.align == Align::Centre  ? LXW_ALIGN_CENTER
                        : style.align == Align::Right ? LXW_ALIGN_RIGHT
                                                      : LXW_ALIGN_LEFT);
    // A date format takes precedence over the style's number format.
    if (date) {
        format_set_num_format(f, "dd.mm.yyyy");
    } else if (const char* number = numberFormat(style.number)) {
        format_set_num_format(f, number);
    }
    formats_.insert(key, f);
    return f;
}

void XlsxSink::beginSheet(const QString& name, const std::vector<double>& columnWidths) {
    // Must come before sheet_ changes, as the joined areas still open belong to the previous
    // sheet.
    finishSheet();
    sheet_ = workbook_add_worksheet(workbook_.get(), utf8(name).constData());
    // The library gives null for a name it refuses, such as one over 31 characters or one already
    // used in the book.
    if (!sheet_) {
        throw db::AppError(QStringLiteral("Не удалось начать лист «%1» книги Excel.").arg(name));
    }
    for (size_t col = 0; col < columnWidths.size(); ++col) {
        check(worksheet_set_column(sheet_, lxw_col_t(col), lxw_col_t(col), columnWidths[col],
                                   nullptr),
              "ширина столбца");
    }
    row_ = 0;
}

// Rows are written in order: the blanks of a joined cell go into each row it covers while that
// row is written, and the cell is joined while the sheet is at its last row, which the library
// then still accepts.
void XlsxSink::goTo(int row) {
    // Going row by row makes every row of a joined area pass through enterRow() and leaveRow(). A
    // row above row_ skips the loop and is left for the library to refuse.
    while (row_ < row) {
        leaveRow();
        ++row_;
        enterRow();
    }
}

void XlsxSink::enterRow() {
    for (const Merge& m : merges_) {
        // The first row is excluded because mergedText() has written it. For an area over rows 3
        // to 5, rows 4 and 5 are filled here, across all its columns, so that borders show on the
        // whole area.
        if (m.firstRow < row_ && row_ <= m.lastRow) {
            for (int col = m.firstCol; col <= m.lastCol; ++col) {
                worksheet_write_blank(sheet_, lxw_row_t(row_), lxw_col_t(col), format(m.style));
            }
        }
    }
}

void XlsxSink::leaveRow() {
    for (auto it = merges_.begin(); it != merges_.end();) {
        if (it->lastRow == row_) {
            check(worksheet_merge_range(sheet_, lxw_row_t(it->firstRow), lxw_col_t(it->firstCol),
                                        lxw_row_t(it->lastRow), lxw_col_t(it->lastCol),
                                        utf8(it->text).constData(), format(it->style)),
                  "объединение ячеек");
            it = merges_.erase(it);
        } else {
            ++it;
        }
    }
}

void XlsxSink::finishSheet() {
    if (!sheet_) {
        return;
    }
    // Walks past the last row of each open area: with rows 3 to 5 and row_ at 3, the area closes
    // on leaving row 5. mergedText() therefore needs a lastRow not above firstRow.
    while (!merges_.empty()) {
        goTo(row_ + 1);
    }
}

void XlsxSink::text(int row, int col, const QString& text, const CellStyle& style) {
    goTo(row);
    check(worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(col), utf8(text).constData(),
                                 format(style)),
          "текст");
}

void XlsxSink::number(int row, int col, double value, const CellStyle& style) {
    goTo(row);
    check(worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(col), value, format(style)),
          "число");
}

void XlsxSink::date(int row, int col, const QDate& date, const CellStyle& style) {
    goTo(row);
    // Stored as a date serial with midnight as the time, so Excel can sort and calculate with it.
    lxw_datetime when{date.year(), date.month(), date.day(), 0, 0, 0};
    check(worksheet_write_datetime(sheet_, lxw_row_t(row), lxw_col_t(col), &when,
                                   format(style, true)),
          "дата");
}

void XlsxSink::total(int row, int col, int firstRow, int lastRow, double value,
                     const CellStyle& style) {
    goTo(row);
    // With no rows to add up there is no range to name, so the value goes in as a plain number.
    if (lastRow < firstRow) {
        number(row, col, value, style);
        return;
    }
    // Rows are counted from 0 here and from 1 in the formula: rows 4 to 9 of column 2 give
    // "=SUM(C5:C10)". The value is stored beside it as the result for programs that do not
    // recalculate.
    const QByteArray formula =
        utf8(QStringLiteral("=SUM(%1:%2)").arg(cellName(firstRow, col), cellName(lastRow, col)));
    check(worksheet_write_formula_num(sheet_, lxw_row_t(row), lxw_col_t(col), formula.constData(),
                                      format(style), value),
          "итог");
}

void XlsxSink::blank(int row, int col, const CellStyle& style) {
    goTo(row);
    worksheet_write_blank(sheet_, lxw_row_t(row), lxw_col_t(col), format(style));
}

void XlsxSink::mergedText(int firstRow, int firstCol, int lastRow, int lastCol, const QString& text,
                          const CellStyle& style) {
    goTo(firstRow);
    if (firstRow == lastRow) {
        // The library refuses to join a single cell, so that case is written as plain text.
        if (firstCol < lastCol) {
            check(worksheet_merge_range(sheet_, lxw_row_t(firstRow), lxw_col_t(firstCol),
                                        lxw_row_t(lastRow), lxw_col_t(lastCol),
                                        utf8(text).constData(), format(style)),
                  "объединение ячеек");
        } else {
            this->text(firstRow, firstCol, text, style);
        }
        return;
    }
    // The area's top row is written now, because enterRow() has already run for it; the rest waits
    // in merges_ until its last row is left.
    this->text(firstRow, firstCol, text, style);
    for (int col = firstCol + 1; col <= lastCol; ++col) {
        blank(firstRow, col, style);
    }
    merges_.push_back({firstRow, firstCol, lastRow, lastCol, text, style});
}

void XlsxSink::setRowHeight(int row, double points) {
    // The height has to be set while the row is current, before it goes to disk.
    goTo(row);
    check(worksheet_set_row(sheet_, lxw_row_t(row), points, nullptr), "высота строки");
}

void XlsxSink::setHeadingRows(int first, int last) {
    // Freezing covers everything from the top down to `last`, while printing repeats only `first`
    // to `last`: with 2 and 3, rows 0 to 3 stay on screen and rows 2 and 3 head each page.
    worksheet_freeze_panes(sheet_, lxw_row_t(last + 1), 0);
    check(worksheet_repeat_rows(sheet_, lxw_row_t(first), lxw_row_t(last)), "шапка на листах");
}

void XlsxSink::setLandscapeA4() {
    worksheet_set_landscape(sheet_);
    worksheet_set_paper(sheet_, 9);
    // One page wide and as many pages tall as the rows need.
    worksheet_fit_to_pages(sheet_, 1, 0);
    worksheet_set_margins(sheet_, 0.4, 0.4, 0.4, 0.6);
    check(worksheet_set_footer(sheet_, "&CЛист &P"), "нижний колонтитул");
}

void XlsxSink::commit() {
    finishSheet();
    // workbook_close() frees the workbook even when it fails, so ownership is given up first. From
    // here on sheet_ and the cached formats dangle, and the sink can write no more.
    const lxw_error closed = workbook_close(workbook_.release());
    check(closed, "сборка книги");
    QFile assembled(assembly_.fileName());
    if (!assembled.open(QIODevice::ReadOnly)) {
        throw db::AppError(QStringLiteral("Не удалось прочитать собранную книгу Excel: %1")
                               .arg(assembled.errorString()));
    }
    print::OutputFile out(target_);
    if (!out.open(QIODevice::WriteOnly)) {
        throw db::AppError(QStringLiteral("Не удалось создать файл «%1»: %2")
                               .arg(QDir::toNativeSeparators(target_), out.errorString()));
    }
    QByteArray chunk;
    // Copies in pieces of 1 MiB, so memory use does not grow with the book.
    while (!(chunk = assembled.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            break;
        }
    }
    // read() returns nothing both at the end and on an error. The error is tested first, so a book
    // that could not be read in full is not committed.
    if (assembled.error() != QFile::NoError || !out.commit()) {
        throw db::AppError(QStringLiteral("Не удалось записать файл «%1»: %2")
                               .arg(QDir::toNativeSeparators(target_), out.errorString()));
    }
}

}  // namespace exchange
