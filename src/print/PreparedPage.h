#pragma once

#include <QLineF>
#include <QRectF>
#include <QString>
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

}  // namespace print
