/*
 * Builds the character-cell layout of the item list from bands of boxes placed by column and line.
 * label() and field() make the boxes, one function makes each band, and makeListCharLayout() puts
 * the bands together with the page size. The plain layout is built once and shared; the one with a
 * notice is a changed copy of it.
 */
#include "reports/CharLayouts.h"

namespace reports {

namespace {

using print::CharAlign;
using print::CharBand;
using print::CharBandKind;
using print::CharBox;
using print::CharContent;
using print::CharFrame;

CharBox label(const QString& text, int column, int line, int width, int height,
              const CharFrame& frame) {
    CharBox box;
    box.content = CharContent::Label;
    box.text = text;
    box.column = column;
    box.line = line;
    box.width = width;
    box.height = height;
    box.align = CharAlign::Centre;
    box.frame = frame;
    return box;
}

// `name` must be plain Latin-1. The alignment and frame are left at the defaults of CharBox,
// unlike in label().
CharBox field(const char* name, int column, int line, int width) {
    CharBox box;
    box.content = CharContent::Field;
    box.field = QString::fromLatin1(name);
    box.column = column;
    box.line = line;
    box.width = width;
    return box;
}

// One line high: the date fills columns 0 to 44 and the sheet number 106 to 116. The notice is
// fitted into the gap between them, so moving either box means changing the notice constants too.
CharBand pageHeader() {
    CharBox now;
    now.content = CharContent::DateTime;
    now.width = 45;
    CharBox sheet;
    sheet.content = CharContent::PageNumber;
    sheet.text = QStringLiteral("Лист ");
    sheet.column = 106;
    sheet.width = 11;
    return {CharBandKind::PageHeader, 1, {now, sheet}};
}

// Three lines with the text on the middle one, which leaves a blank line above and below.
CharBand title(int width) {
    return {CharBandKind::Title,
            3,
            {label(QStringLiteral("Перечень изделий, содержащих драгоценные металлы"), 0, 1, width,
                   1, {})}};
}

// Two rows of framed boxes: name, norm, gold and silver above supplier, source, year, platinum
// and the platinum group.
CharBand columnHeader() {
    const CharFrame leftTop{true, true, false, false};
    const CharFrame leftTopRight{true, true, true, false};
    const CharFrame leftTopBottom{true, true, false, true};
    const CharFrame all{true, true, true, true};
    // The widths of either row add up to 117, which is the 120 columns less the side margins of 2
    // and 1. The upper boxes have no bottom edge, as the tops of the lower ones draw that line.
    return {CharBandKind::ColumnHeader,
            5,
            {
                label(QStringLiteral("Наименование"), 0, 0, 87, 2, leftTop),
                label(QStringLiteral("Норма"), 87, 0, 6, 2, leftTop),
                label(QStringLiteral("Золото"), 93, 0, 12, 2, leftTop),
                label(QStringLiteral("Серебро"), 105, 0, 12, 2, leftTopRight),
                label(QStringLiteral("Предприятие"), 0, 2, 45, 3, leftTopBottom),
                label(QStringLiteral("Источник"), 45, 2, 42, 3, all),
                label(QStringLiteral("Год"), 87, 2, 6, 3, leftTopBottom),
                label(QStringLiteral("Платина"), 93, 2, 12, 3, leftTopBottom),
                label(QStringLiteral("Плат. гр."), 105, 2, 12, 3, all),
            }};
}

// The name of a group row runs across the columns to the right, which are empty on it.
CharBand detail() {
    CharBox name = field("nizd", 0, 0, 87);
    name.widthRule = print::CharWidthRule{QStringLiteral("is_group"), 1, 115};
    // Boxes follow the column edges of columnHeader(). The metal figures start one column after
    // the edge, so they stay clear of the frame line: gold has its edge at 93 and takes 94 to 104,
    // and silver's edge is at 105.
    return {CharBandKind::Detail,
            2,
            {
                name,
                field("nv", 88, 0, 3),
                field("zl", 94, 0, 11),
                field("sr", 106, 0, 11),
                field("npost", 0, 1, 45),
                field("nist", 46, 1, 41),
                field("year", 88, 1, 5),
                field("pl", 94, 1, 11),
                field("pl_group", 106, 1, 11),
            }};
}

print::CharLayout makeListCharLayout() {
    print::CharLayout layout;
    layout.page.columns = 120;
    layout.page.lines = 63;
    layout.page.leftMargin = 2;
    layout.page.topMargin = 1;
    layout.page.rightMargin = 1;
    layout.page.bottomMargin = 1;
    layout.page.pageHeaderOnFirstPage = true;
    layout.bands = {pageHeader(), title(layout.page.bandWidth()), columnHeader(), detail()};
    return layout;
}

// The free columns of the page header, between the date and the sheet number.
constexpr int kNoticeColumn = 46;
// Columns 46 to 104, which leaves one blank column after the date and one before the sheet number.
constexpr int kNoticeWidth = 59;

}  // namespace

const print::CharLayout& listCharLayout() {
    // Built at the first call and kept for the whole run, so callers may hold the reference.
    static const print::CharLayout layout = makeListCharLayout();
    return layout;
}

print::CharLayout listCharLayoutWithNotice(const QString& notice) {
    // A copy, so the notice does not get into the shared layout that complete reports use.
    print::CharLayout layout = listCharLayout();
    CharBox line = label(notice, kNoticeColumn, 0, kNoticeWidth, 1, {});
    line.style.bold = true;
    for (CharBand& band : layout.bands) {
        if (band.kind == CharBandKind::PageHeader) {
            band.boxes.push_back(line);
        }
    }
    return layout;
}

}  // namespace reports
