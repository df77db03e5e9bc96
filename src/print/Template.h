#pragma once

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

namespace print {

// A report template as loaded from its file. All lengths are millimetres; the file may use
// other units, which the reader converts.

struct FontSpec {
    QString family = QStringLiteral("Arial");
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool operator==(const FontSpec&) const = default;
};

enum class HAlign : quint8 { Left, Centre, Right };
enum class VAlign : quint8 { Top, Centre, Bottom };

struct FrameSides {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    double width = 0;  // line width
    bool any() const { return left || top || right || bottom; }
};

// One piece of an object's text: literal text or one of the few expressions.
struct TextPart {
    enum class Kind { Literal, Field, PageNumber, Date, Sum, PageCount };
    Kind kind = Kind::Literal;
    QString text;  // the literal, or the field name of Field and Sum
};

// "FIELD = value": true when the row's field equals the value (as numbers when both are).
struct RowCondition {
    QString field;
    QString value;
};

struct TextObject {
    QRectF box;  // x from the sheet's left edge, y from the band's top
    FontSpec font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    bool grows = false;  // fits its text; the band grows to the tallest such object
    // One line whatever its width: a value wider than the box is drawn in a smaller size.
    bool shrinks = false;
    bool notOnLastPage = false;  // page footer only: left out on the last page
    FrameSides frame;
    std::vector<TextPart> parts;
    std::optional<RowCondition> boldWhen;
    std::optional<RowCondition> widthWhen;
    double conditionalWidth = 0;  // the width while widthWhen holds
};

enum class BandKind { ReportTitle, PageHeader, MasterData, ReportSummary, PageFooter };

struct Band {
    BandKind kind = BandKind::MasterData;
    double height = 0;
    std::vector<TextObject> objects;
};

struct PageSetup {
    QSizeF size;  // of the sheet as it lies, orientation applied
    QMarginsF margins;
};

struct Template {
    QString name;
    PageSetup page;
    double padding = 0;  // space kept inside the left and right edges of every text object
    std::optional<Band> reportTitle;
    std::optional<Band> pageHeader;
    std::optional<Band> masterData;
    std::optional<Band> reportSummary;
    std::optional<Band> pageFooter;
    // A line on every page, bold and centred in the bottom margin: a warning that the program
    // adds, such as a report that was built only in part. Never read from a file; empty for none.
    QString pageNotice;
};

}  // namespace print
