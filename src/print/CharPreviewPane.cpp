/*
 * Draws one page of a character report on a grid of equal cells inside a scroll area. The pane
 * holds the report and the current page index; the sheet holds only the cell measures and reads
 * the rest back from the pane at each drawing. A new report resizes the sheet, while a page change
 * only repaints it. One drawing routine serves both the screen and the page image, so the two show
 * the same page.
 */
#include "print/CharPreviewPane.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace print {

namespace {

constexpr int kPaperColumns = 2;  // blank paper beside the text, in character cells
constexpr int kPaperLines = 1;    // and above and below it
const QColor kPaper(Qt::white);
const QColor kInk(Qt::black);
const QColor kEdge(0x80, 0x80, 0x80);
const QColor kDesk(0xa0, 0xa0, 0xa0);

// The runs of one line of a page, left to right; the parts between them print plain.
std::vector<CharStyledRun> runsOfLine(const CharPage& page, int line) {
    std::vector<CharStyledRun> runs;
    for (const CharStyledRun& run : page.runs) {
        if (run.line == line) {
            runs.push_back(run);
        }
    }
    // drawLine walks the runs once from left to right, so they must come sorted, whatever their
    // order in the page.
    std::sort(runs.begin(), runs.end(),
              [](const CharStyledRun& a, const CharStyledRun& b) { return a.column < b.column; });
    return runs;
}

}  // namespace

// The sheet of the current page; its size follows the page's columns and lines.
class CharPreviewPane::Sheet : public QWidget {
public:
    explicit Sheet(const CharPreviewPane& pane) : QWidget(nullptr), pane_(pane) {
        setFont(pageFont());
        setAutoFillBackground(false);
    }

    void updateSize() {
        // Text positions are worked out from cell_ and ascent_, so this has to run before the
        // first paint.
        const QFontMetricsF metrics(font(), this);
        cell_ = QSizeF(metrics.horizontalAdvance(QLatin1Char('0')), metrics.lineSpacing());
        ascent_ = metrics.ascent();
        const CharReport& report = pane_.report();
        // The first page's line count sets the height for the whole report. With 80 columns and 60
        // lines the sheet is 84 by 62 cells; with no pages only the blank paper is left.
        const int lines = report.pages.empty() ? 0 : int(report.pages.front().lines.size());
        const QSizeF text(cell_.width() * (report.columns + 2 * kPaperColumns),
                          cell_.height() * (lines + 2 * kPaperLines));
        // The extra pixel holds the right and bottom edges, which drawRect puts one pixel past the
        // rectangle it is given.
        setFixedSize(text.toSize() + QSize(1, 1));
        update();
    }

    void draw(QPainter& painter) const {
        const QRect sheet = rect().adjusted(0, 0, -1, -1);
        painter.fillRect(sheet, kPaper);
        painter.setPen(kEdge);
        painter.drawRect(sheet);
        const CharReport& report = pane_.report();
        if (report.pages.empty()) {
            return;
        }
        const CharPage& page = report.pages.at(size_t(pane_.currentPage()));
        painter.setPen(kInk);
        for (int line = 0; line < int(page.lines.size()); ++line) {
            drawLine(painter, page, line);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        draw(painter);
    }

private:
    QPointF cellOrigin(int line, int column) const {
        // The point is on the baseline, not at the cell's top, because drawText places text by its
        // baseline.
        return {(kPaperColumns + column) * cell_.width(),
                (kPaperLines + line) * cell_.height() + ascent_};
    }

    // A line in plain type with its styled runs in their own type.
    void drawLine(QPainter& painter, const CharPage& page, int line) const {
        const QString& text = page.lines.at(line);
        int column = 0;
        for (const CharStyledRun& run : runsOfLine(page, line)) {
            // A run that starts inside the one before it is dropped: after a run at column 5 of
            // length 10, column is 15, so a run at 12 is skipped and its characters keep the
            // earlier style.
            if (run.column < column) {
                continue;
            }
            drawText(painter, line, column, text.mid(column, run.column - column), {});
            drawText(painter, line, run.column, text.mid(run.column, run.length), run.style);
            column = run.column + run.length;
        }
        drawText(painter, line, column, text.mid(column), {});
    }

    void drawText(QPainter& painter, int line, int column, const QString& text,
                  const CharStyle& style) const {
        if (text.trimmed().isEmpty()) {
            return;
        }
        QFont type = font();
        type.setBold(style.bold);
        type.setItalic(style.italic);
        type.setUnderline(style.underline);
        painter.setFont(type);
        painter.drawText(cellOrigin(line, column), text);
    }

    const CharPreviewPane& pane_;
    QSizeF cell_;
    qreal ascent_ = 0;
};

CharPreviewPane::CharPreviewPane(QWidget* parent) : QScrollArea(parent) {
    sheet_ = new Sheet(*this);
    setWidget(sheet_);
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
    QPalette desk = palette();
    desk.setColor(QPalette::Dark, kDesk);
    setPalette(desk);
    setFocusPolicy(Qt::StrongFocus);
    sheet_->updateSize();
}

QFont CharPreviewPane::pageFont() {
    QFont font(QStringLiteral("Courier New"));
    font.setPointSizeF(8);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // Only the start of a stretch is placed by cell, so kerning inside it would move characters
    // off the grid.
    font.setKerning(false);
    return font;
}

void CharPreviewPane::setReport(CharReport report) {
    report_ = std::move(report);
    // The old index may lie past the end of the new report, so it goes back to 0 before the sheet
    // is drawn again. The signal is sent even if it was 0 already, since the page's content has
    // changed.
    current_ = 0;
    sheet_->updateSize();
    emit currentPageChanged(current_);
}

void CharPreviewPane::setCurrentPage(int index) {
    // With no pages the range is 0 to 0; the inner max keeps the upper bound from being -1, which
    // std::clamp does not allow.
    index = std::clamp(index, 0, std::max(0, pageCount() - 1));
    if (index == current_) {
        return;
    }
    current_ = index;
    sheet_->update();
    ensureVisible(0, 0);
    emit currentPageChanged(current_);
}

QImage CharPreviewPane::pageImage() const {
    QImage image(sheet_->size(), QImage::Format_RGB32);
    image.fill(kDesk);
    QPainter painter(&image);
    sheet_->draw(painter);
    return image;
}

}  // namespace print
