#pragma once

#include <QSizeF>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "print/PageStore.h"
#include "print/PreparedPage.h"
#include "print/Template.h"

namespace print {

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
// preview can show the first pages before the last one exists. The pages are kept compactly
// (a report of thousands of pages would take hundreds of megabytes as whole pages) and drawn
// out again when asked for, into a few kept whole for the next look.
class PreparedReport {
public:
    QSizeF pageSize() const { return pageSize_; }
    void setPageSize(const QSizeF& size) { pageSize_ = size; }

    const std::vector<FontSpec>& fonts() const { return fonts_; }
    // Adds the font when it is new; raises db::AppError past kMaxFonts.
    quint16 fontIndex(const FontSpec& font);

    // Pages kept whole: a page's reference stays valid while fewer than this many other pages
    // are asked for.
    static constexpr size_t kWholePages = 16;

    int pageCount() const { return pages_.size(); }
    const PreparedPage& page(int index) const { return wholePage(index); }
    void addPage(const PreparedPage& page) { pages_.append(page); }
    // Puts `texts` in place of `count` text lines from `first` on a page already added: the
    // page count is known only after the last page.
    void replaceTexts(int page, size_t first, size_t count, std::vector<PreparedText> texts);

    // All pages are there.
    bool isComplete() const { return complete_; }
    void setComplete() { complete_ = true; }

private:
    PreparedPage& wholePage(int index) const;

    QSizeF pageSize_;
    std::vector<FontSpec> fonts_;
    std::unordered_map<FontSpec, quint16, FontSpecHash> fontIndexes_;
    PageStore pages_;
    // The pages last asked for, the latest first.
    mutable std::list<std::pair<int, PreparedPage>> whole_;
    bool complete_ = false;
};

}  // namespace print
