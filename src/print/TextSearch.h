#pragma once

#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

#include "print/PreparedReport.h"
#include "print/TextMeasure.h"

namespace print {

// One place where the searched text occurs: a piece of one text line of a page.
struct TextHit {
    int page = 0;
    int text = 0;  // index into the page's texts
    qsizetype from = 0;
    qsizetype length = 0;
    bool operator==(const TextHit&) const = default;
};

// Finds text in the lines of prepared pages, ignoring letter case, and tells where each hit
// stands on its page.
class TextSearch {
public:
    explicit TextSearch(const PreparedReport& report) : report_(report) {}

    // Every hit in the pages prepared so far, in page order and, on a page, in the order of
    // its lines.
    std::vector<TextHit> find(const QString& needle) const;
    // The hit's box on its page, in millimetres.
    QRectF box(const TextHit& hit);

private:
    const FontMeasure& measure(quint16 font);

    const PreparedReport& report_;
    std::vector<std::unique_ptr<FontMeasure>> measures_;
};

}  // namespace print
