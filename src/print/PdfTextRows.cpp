#include "print/PdfTextRows.h"

#include <algorithm>
#include <cmath>

#include "print/PdfFonts.h"
#include "print/PdfObjects.h"

namespace print {

namespace {

// A glyph put off its laid-out place by less than this, in thousandths of the font size, is
// left there: 0.005 pt at 10 pt, where the advances of the face and those of the layout
// (rounded to 1/64 dot) part only by rounding.
constexpr double kDrift = 0.5;

}  // namespace

PdfSheet::PdfSheet(const QSizeF& pageMm, const QSizeF& sheetPoints) : sheet_(sheetPoints) {
    const QSizeF pagePoints = pageMm * (72 / 25.4);
    const double fit =
        std::min(sheet_.width() / pagePoints.width(), sheet_.height() / pagePoints.height());
    const QSizeF fitted = pagePoints * fit;
    origin_ =
        QPointF((sheet_.width() - fitted.width()) / 2, (sheet_.height() - fitted.height()) / 2);
    scale_ = fit * 72 / 720;  // reference dots are tenths of a point
}

void PdfTextRows::appendGlyph(quint32 glyph) {
    for (const char byte : {char(glyph >> 8), char(glyph & 0xFF)}) {
        switch (byte) {
            case '(':
            case ')':
            case '\\':
                out_.push_back('\\');
                out_.push_back(byte);
                break;
            case '\r':  // a bare line end in a string would be read as "\n"
                out_.append("\\r");
                break;
            case '\n':
                out_.append("\\n");
                break;
            default:
                out_.push_back(byte);
        }
    }
}

void PdfTextRows::write() {
    if (glyphs_.empty()) {
        return;
    }
    PdfFont& font = fonts_.at(face_);
    const double size = pixelSize_ * sheet_.pointsPerDot();
    out_.append("BT\n");
    if (face_ != shownFace_ || size != shownSize_) {
        shownFace_ = face_;
        shownSize_ = size;
        out_.push_back('/');
        out_.append(font.resourceName().constData());
        out_.push_back(' ');
        appendNumber(out_, size, 4);
        out_.append(" Tf\n");
    }
    const double start = glyphs_.front().x;
    appendNumber(out_, sheet_.x(start), 3);
    out_.push_back(' ');
    appendNumber(out_, sheet_.y(baseline_), 3);
    out_.append(" Td\n[(");
    // In thousandths of the font size from the start of the row.
    const double perDot = 1000 / pixelSize_;
    double pen = 0;
    for (const Placed& placed : glyphs_) {
        const double laidOut = (placed.x - start) * perDot;
        if (std::abs(laidOut - pen) > kDrift) {
            const double move = std::round((pen - laidOut) * 100) / 100;
            out_.push_back(')');
            appendNumber(out_, move, 2);
            out_.push_back('(');
            pen -= move;
        }
        appendGlyph(placed.glyph);
        pen += font.width(placed.glyph);
    }
    out_.append(")] TJ\nET\n");
    glyphs_.clear();
}

}  // namespace print
