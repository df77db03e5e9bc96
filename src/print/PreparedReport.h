#pragma once

#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <deque>
#include <unordered_map>
#include <vector>

#include "print/Template.h"

namespace print {

// One line of text on a prepared page, in millimetres from the sheet's top left corner. `box`
// is the line's slot in its object (the object's width less padding, one line high); the text
// is placed in it by `align`, using the width measured at preparation.
struct PreparedText {
    QRectF box;
    QString text;
    float textWidth = 0;
    quint16 font = 0;  // index into PreparedReport::fonts()
    HAlign align = HAlign::Left;
    double textLeft() const;
};

// A ruled line (a side of a frame), in millimetres.
struct PreparedLine {
    QLineF line;
    float width = 0;
};

struct PreparedPage {
    std::vector<PreparedText> texts;
    std::vector<PreparedLine> lines;
};

// The most that one report holds. A report of a million catalogue rows is about 50,000 pages of
// at most 350 text lines, 5,000 bytes of text and 420 ruled lines (3.8 m of them) each, in fewer
// than 150 fonts (a value that shrinks to fit takes a size in tenths of a point from its own size
// down to 6 pt) of at most 11 pt. The bounds leave room above that, and keep the drawing of any
// page a matter of milliseconds; a file beyond them is refused before it is read further.
constexpr int kMaxPages = 1'000'000;
constexpr size_t kMaxFonts = 256;
constexpr double kMaxPointSize = 24;
constexpr size_t kMaxTextsPerPage = 2048;
constexpr size_t kMaxLinesPerPage = 2048;
constexpr double kMaxRuleLengthPerPage = 20'000;  // millimetres, all ruled lines of a page
// The text of a page, in UTF-8 bytes.
constexpr qsizetype kMaxTextBytesPerPage = 32 * 1024;

struct FontSpecHash {
    size_t operator()(const FontSpec& font) const;
};

// The pages of a prepared report. It grows by whole pages while the report is prepared, so a
// preview can show the first pages before the last one exists; references to pages stay valid.
class PreparedReport {
public:
    QSizeF pageSize() const { return pageSize_; }
    void setPageSize(const QSizeF& size) { pageSize_ = size; }

    const std::vector<FontSpec>& fonts() const { return fonts_; }
    // Adds the font when it is new; raises db::AppError past kMaxFonts.
    quint16 fontIndex(const FontSpec& font);

    int pageCount() const { return int(pages_.size()); }
    const PreparedPage& page(int index) const { return pages_.at(size_t(index)); }
    void addPage(PreparedPage page) { pages_.push_back(std::move(page)); }
    // Puts `texts` in place of `count` text lines from `first` on a page already added: the
    // page count is known only after the last page.
    void replaceTexts(int page, size_t first, size_t count, std::vector<PreparedText> texts);

    // All pages are there.
    bool isComplete() const { return complete_; }
    void setComplete() { complete_ = true; }

private:
    QSizeF pageSize_;
    std::vector<FontSpec> fonts_;
    std::unordered_map<FontSpec, quint16, FontSpecHash> fontIndexes_;
    std::deque<PreparedPage> pages_;
    bool complete_ = false;
};

}  // namespace print
