/*
 * Lays bands of boxes over the rows of data and writes them as characters into page grids.
 * Preparer checks the field names, opens a page with its header bands, places the detail bands row
 * by row and closes the last page. The next free line is kept in line_, which startPage resets and
 * place moves down by each band's height. A page is built in canvas_ and joins the report only in
 * endPage, and both the first-page test and the page number depend on that.
 */
#include "print/CharPreparer.h"

#include <algorithm>
#include <optional>

#include "db/Error.h"
#include "print/Cp866.h"
#include "print/ReportData.h"
#include "print/ValueText.h"

namespace print {

namespace {

// Only the plain space counts, so a no-break space neither breaks a line nor is stripped. Tabs
// have become spaces in breakText before this is asked.
bool isBlank(QChar c) {
    return c == QLatin1Char(' ');
}

QString stripped(const QString& text) {
    int begin = 0;
    int end = int(text.size());
    while (begin < end && isBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// Breaks one paragraph (no line breaks in it) into lines of at most `width` characters.
void breakParagraph(QString rest, int width, QStringList& lines) {
    rest = stripped(rest);
    // An empty paragraph still gives one empty line, which keeps blank lines of the source text.
    if (rest.isEmpty()) {
        lines << QString();
        return;
    }
    while (!rest.isEmpty()) {
        if (rest.size() <= width) {
            lines << rest;
            return;
        }
        // The search starts at the character just after the width, so that a word ending exactly
        // there stays whole: "abc defg" in width 3 finds the blank at 3 and gives "abc". That
        // index exists because the rest is longer than the width. Since the rest never begins with
        // a blank, reaching 0 means that no break was found.
        int cut = width;
        while (cut > 0 && !isBlank(rest.at(cut))) {
            --cut;
        }
        if (cut == 0) {
            cut = width;  // one word longer than the width: cut it
        }
        lines << stripped(rest.left(cut));
        rest = stripped(rest.mid(cut));
    }
}

// One page being filled: its text grid and styled runs.
class PageCanvas {
public:
    // Every line is filled with spaces to the full page width, so put can replace single
    // characters by index.
    PageCanvas(const CharPageSetup& setup) : setup_(setup) {
        for (int i = 0; i < setup.lines; ++i) {
            page_.lines << QString(setup.columns, QLatin1Char(' '));
        }
    }

    // Writes `text` at a line and column of the page; what falls outside the page is lost.
    void put(int line, int column, const QString& text) {
        if (line < 0 || line >= setup_.lines) {
            return;
        }
        QString& target = page_.lines[line];
        for (int i = 0; i < text.size(); ++i) {
            const int at = column + i;
            if (at >= 0 && at < setup_.columns) {
                target[at] = text.at(i);
            }
        }
    }
    // Plain text needs no run; only styled, non-empty text on a line of the page is recorded.
    void addRun(int line, int column, int length, const CharStyle& style) {
        if (style.any() && length > 0 && line >= 0 && line < setup_.lines) {
            page_.runs.push_back({line, column, length, style});
        }
    }
    // Empties the canvas, so startPage must make a new one before anything else is written.
    CharPage take() { return std::move(page_); }

private:
    const CharPageSetup& setup_;
    CharPage page_;
};

// Draws the sides first and then the horizontal rules. The caller must pass a width of at least 1,
// since the rule writes to the first and last characters.
void drawFrame(PageCanvas& canvas, int top, int left, int width, int height,
               const CharFrame& frame) {
    const int right = left + width - 1;
    const int bottom = top + height - 1;
    // A corner becomes "+" only where a side meets the rule: width 5 gives "+---+" with both sides
    // and "+----" cut to "+---" plus "-" with the left one alone.
    auto rule = [&](int line) {
        QString text(width, QLatin1Char('-'));
        if (frame.left) {
            text[0] = QLatin1Char('+');
        }
        if (frame.right) {
            text[width - 1] = QLatin1Char('+');
        }
        canvas.put(line, left, text);
    };
    // The sides leave out the lines taken by the rules, where the corners stand instead.
    const int firstInner = frame.top ? top + 1 : top;
    const int lastInner = frame.bottom ? bottom - 1 : bottom;
    for (int line = firstInner; line <= lastInner; ++line) {
        if (frame.left) {
            canvas.put(line, left, QStringLiteral("|"));
        }
        if (frame.right) {
            canvas.put(line, right, QStringLiteral("|"));
        }
    }
    if (frame.top) {
        rule(top);
    }
    if (frame.bottom) {
        rule(bottom);
    }
}

class Preparer {
public:
    // The date and time are turned into text once, so every page shows the same moment. The fields
    // are checked here, before any page is begun, and later lookups can rely on a valid index.
    Preparer(const CharLayout& layout, const ReportData& data, const QDateTime& now,
             const QLocale& locale)
        : layout_(layout),
          data_(data),
          dateTime_(locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                    locale.toString(now.time(), longTimeFormat(locale))),
          locale_(locale) {
        checkFields();
    }

    // The first page is opened and closed whatever the number of rows, so a report without rows
    // still has one page with its headers.
    CharReport run() {
        startPage();
        for (int row = 0; row < data_.rowCount(); ++row) {
            for (const CharBand& band : layout_.bands) {
                if (band.kind == CharBandKind::Detail) {
                    placeDetail(band, row);
                }
            }
        }
        endPage();
        return std::move(report_);
    }

private:
    void checkFields() const {
        for (const CharBand& band : layout_.bands) {
            for (const CharBox& box : band.boxes) {
                if (box.content == CharContent::Field) {
                    checkField(box.field);
                }
                if (box.widthRule) {
                    checkField(box.widthRule->field);
                }
            }
        }
    }
    void checkField(const QString& name) const {
        if (data_.fieldIndex(name) < 0) {
            throw db::AppError(QStringLiteral("В данных отчета нет поля «%1»").arg(name));
        }
    }

    int lastLine() const { return layout_.page.lines - layout_.page.bottomMargin; }

    void startPage() {
        canvas_.emplace(layout_.page);
        line_ = layout_.page.topMargin;
        // The page being filled is not in the report yet, so an empty list means the first page.
        const bool first = report_.pages.empty();
        for (const CharBand& band : layout_.bands) {
            const bool prints = (band.kind == CharBandKind::PageHeader &&
                                 (!first || layout_.page.pageHeaderOnFirstPage)) ||
                                (band.kind == CharBandKind::Title && first) ||
                                band.kind == CharBandKind::ColumnHeader;
            if (prints) {
                // Row -1 tells the boxes that there is no data row.
                place(band, -1);
            }
        }
        pageHasDetail_ = false;
    }
    void endPage() { report_.pages.push_back(canvas_->take()); }

    // A detail band that does not fit above the bottom margin starts the next page; one taller
    // than a whole page prints on a page of its own, cut at the page's end.
    void placeDetail(const CharBand& band, int row) {
        // Without the pageHasDetail_ test, a band too tall for any page would leave a page holding
        // only headers before it.
        if (line_ + band.height > lastLine() && pageHasDetail_) {
            endPage();
            startPage();
        }
        place(band, row);
        pageHasDetail_ = true;
    }

    void place(const CharBand& band, int row) {
        for (const CharBox& box : band.boxes) {
            placeBox(box, row);
        }
        // The band's own height counts, even if a box in it reaches lower.
        line_ += band.height;
    }

    // A box keeps inside the band: what would pass its right edge is cut off.
    void placeBox(const CharBox& box, int row) {
        // A box of width 20 at column 70 of an 80-column band is narrowed to 10; one that starts
        // beyond the edge gets a width of 0 or less and is skipped.
        const int width = std::min(boxWidth(box, row), layout_.page.bandWidth() - box.column);
        const int top = line_ + box.line;
        const int left = layout_.page.leftMargin + box.column;
        if (width <= 0 || box.height <= 0) {
            return;
        }
        drawFrame(*canvas_, top, left, width, box.height, box.frame);
        // Each framed side takes one column or line from the text area: width 10 with both sides
        // leaves 8.
        const int innerLeft = left + (box.frame.left ? 1 : 0);
        const int innerWidth = width - (box.frame.left ? 1 : 0) - (box.frame.right ? 1 : 0);
        const int innerTop = top + (box.frame.top ? 1 : 0);
        const int innerHeight = box.height - (box.frame.top ? 1 : 0) - (box.frame.bottom ? 1 : 0);
        if (innerWidth <= 0 || innerHeight <= 0) {
            return;
        }
        // Spelt for the printer before it is measured: a spelling may be wider than its character.
        QStringList lines = breakText(cp866Text(boxText(box, row)), innerWidth);
        if (lines.size() > innerHeight) {
            lines = lines.mid(0, innerHeight);
        }
        // Centre applies in both directions, and an odd remainder goes below or to the right: two
        // lines in an inner height of 5 start one line down, and 7 characters in a width of 10
        // start one column in.
        const int firstLine = box.align == CharAlign::Centre
                                  ? innerTop + (innerHeight - int(lines.size())) / 2
                                  : innerTop;
        for (int i = 0; i < lines.size(); ++i) {
            const QString& text = lines.at(i);
            const int column = box.align == CharAlign::Centre
                                   ? innerLeft + (innerWidth - int(text.size())) / 2
                                   : innerLeft;
            canvas_->put(firstLine + i, column, text);
            // The run covers the text alone, so the frame and the padding print without the style.
            canvas_->addRun(firstLine + i, column, int(text.size()), box.style);
        }
    }

    int boxWidth(const CharBox& box, int row) const {
        if (box.widthRule && row >= 0) {
            const QVariant value = data_.value(row, data_.fieldIndex(box.widthRule->field));
            // The null test matters because toInt turns null into 0, which would match a rule for
            // 0.
            if (!value.isNull() && value.toInt() == box.widthRule->equals) {
                return box.widthRule->width;
            }
        }
        return box.width;
    }

    QString boxText(const CharBox& box, int row) const {
        switch (box.content) {
            case CharContent::Label:
                return box.text;
            case CharContent::Field:
                // Header and title bands have no row, so a field box in them stays empty.
                return row < 0 ? QString()
                               : valueText(data_.value(row, data_.fieldIndex(box.field)), locale_);
            case CharContent::PageNumber:
                // Finished pages plus the one being filled, so the first page gets 1.
                return box.text + QString::number(report_.pages.size() + 1);
            case CharContent::DateTime:
                return dateTime_;
        }
        return QString();
    }

    const CharLayout& layout_;
    const ReportData& data_;
    const QString dateTime_;
    const QLocale locale_;
    // Reads layout_ during initialisation, so it must stay declared after it.
    CharReport report_{layout_.page.columns, {}};
    std::optional<PageCanvas> canvas_;
    int line_ = 0;
    bool pageHasDetail_ = false;
};

}  // namespace

QStringList breakText(const QString& text, int width) {
    QStringList lines;
    // A width below 1 would let breakParagraph cut nothing and never finish.
    if (width <= 0) {
        return lines;
    }
    QString plain = text;
    // Dropping the carriage return makes CR LF count as one line break.
    plain.remove(QLatin1Char('\r'));
    plain.replace(QLatin1Char('\t'), QLatin1Char(' '));
    for (const QString& paragraph : plain.split(QLatin1Char('\n'))) {
        breakParagraph(paragraph, width, lines);
    }
    return lines;
}

CharReport prepareCharReport(const CharLayout& layout, const ReportData& data, const QDateTime& now,
                             const QLocale& locale) {
    // Preparer keeps references to the layout and the data, and it lives only for this statement,
    // within the life of both.
    return Preparer(layout, data, now, locale).run();
}

}  // namespace print
