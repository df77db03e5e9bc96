#pragma once

#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <deque>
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

// The pages of a prepared report. It grows by whole pages while the report is prepared, so a
// preview can show the first pages before the last one exists; references to pages stay valid.
class PreparedReport {
public:
    QSizeF pageSize() const { return pageSize_; }
    void setPageSize(const QSizeF& size) { pageSize_ = size; }

    const std::vector<FontSpec>& fonts() const { return fonts_; }
    quint16 fontIndex(const FontSpec& font);  // adds the font when it is new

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
    std::deque<PreparedPage> pages_;
    bool complete_ = false;
};

}  // namespace print
