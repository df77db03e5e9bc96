#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <string>
#include <vector>

namespace print {

class PdfFonts;

// Where a page of the report lies on its PDF sheet: fitted into it keeping its proportions and
// centred, as on a printer. Page positions are in reference dots from the top left corner; the
// sheet's in points from the bottom left.
class PdfSheet {
public:
    PdfSheet(const QSizeF& pageMm, const QSizeF& sheetPoints);
    QSizeF size() const { return sheet_; }
    double pointsPerDot() const { return scale_; }
    double x(double dots) const { return origin_.x() + dots * scale_; }
    double y(double dots) const { return sheet_.height() - (origin_.y() + dots * scale_); }

private:
    QSizeF sheet_;
    QPointF origin_;
    double scale_ = 1;
};

// Gathers the glyphs of texts on one baseline in one face and size into one text object of
// the page's content: one array of glyphs, moved only where the laid-out position of a glyph
// differs from where the advances of the glyphs before it put it.
class PdfTextRows {
public:
    PdfTextRows(std::string& content, PdfFonts& fonts, const PdfSheet& sheet)
        : out_(content), fonts_(fonts), sheet_(sheet) {}

    // A glyph at `x` on `baseline`, in dots. Another face, size or baseline writes the row
    // gathered first.
    void add(int face, double pixelSize, double baseline, quint32 glyph, double x) {
        if (face != face_ || pixelSize != pixelSize_ || baseline != baseline_) {
            write();
            face_ = face;
            pixelSize_ = pixelSize;
            baseline_ = baseline;
        }
        glyphs_.push_back({glyph, x});
    }
    // Writes the row gathered.
    void write();

private:
    struct Placed {
        quint32 glyph;
        double x;
    };
    void appendGlyph(quint32 glyph);

    std::string& out_;
    PdfFonts& fonts_;
    const PdfSheet& sheet_;
    int face_ = -1;
    double pixelSize_ = 0;
    double baseline_ = 0;
    std::vector<Placed> glyphs_;
    // The text state the content last set.
    int shownFace_ = -1;
    double shownSize_ = -1;
};

}  // namespace print
