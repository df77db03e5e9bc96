#pragma once

#include <QString>
#include <array>
#include <vector>

#include "print/IndexTable.h"
#include "print/PreparedPage.h"

namespace print {

// The pages of a report held compactly: the same texts, boxes and ruled lines come back on
// every page (headings, captions, group names, rows at the same heights), so each distinct one
// is kept once and a page keeps eight bytes a text line and four a ruled line. A page read back
// is equal to the page stored, to the last bit.
class PageStore {
public:
    int size() const { return int(pages_.size()); }
    void append(const PreparedPage& page);
    void replace(int index, const PreparedPage& page);
    PreparedPage page(int index) const;

private:
    // A text line's text with the way it is drawn.
    struct Look {
        quint32 offset = 0;  // of the text in texts_
        quint32 length = 0;
        quint32 widthBits = 0;
        quint16 font = 0;
        HAlign align = HAlign::Left;
    };
    // The bits of a box's or a line's coordinates, compared exactly.
    using Box = std::array<quint64, 4>;
    struct Rule {
        Box ends;
        quint32 widthBits = 0;
        bool operator==(const Rule&) const = default;
    };
    struct StoredText {
        quint32 look = 0;
        quint32 box = 0;
    };
    struct StoredPage {
        std::vector<StoredText> texts;
        std::vector<quint32> lines;
    };

    StoredPage store(const PreparedPage& page);
    quint32 lookOf(const PreparedText& text);
    quint32 boxOf(const QRectF& box);
    quint32 ruleOf(const PreparedLine& line);
    QStringView textOf(const Look& look) const;

    QString texts_;  // every distinct text once, one after another
    std::vector<Look> looks_;
    std::vector<Box> boxes_;
    std::vector<Rule> rules_;
    IndexTable lookIndex_, boxIndex_, ruleIndex_;
    std::vector<StoredPage> pages_;
};

}  // namespace print
