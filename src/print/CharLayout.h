#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace print {

// A character-cell report: pages of text in columns and lines for dot-matrix printers.

enum class CharAlign { Left, Centre };

// Printer styles of a field's text, sent as ESC/P sequences.
struct CharStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool any() const { return bold || italic || underline; }
    bool operator==(const CharStyle&) const = default;
};

// Sides of a box framed in the text: "-" lines, "|" columns, "+" where they meet.
struct CharFrame {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
};

// What a box prints.
enum class CharContent {
    Label,       // its text
    Field,       // the value of a field of the row
    PageNumber,  // its text followed by the page number
    DateTime,    // the date and time of the preparation
};

// A per-row width: when the row's `field` holds `equals`, the box is `width` columns wide.
struct CharWidthRule {
    QString field;
    int equals = 0;
    int width = 0;
};

// A box of a band: column and line from the band's top left corner, width and height.
struct CharBox {
    CharContent content = CharContent::Label;
    QString text;   // the label, or the text before the page number
    QString field;  // the field of a Field box
    int column = 0;
    int line = 0;
    int width = 1;
    int height = 1;
    CharAlign align = CharAlign::Left;
    CharFrame frame;
    CharStyle style;
    std::optional<CharWidthRule> widthRule;
};

enum class CharBandKind {
    PageHeader,    // on every page (on the first one when the setup says so)
    Title,         // once, on the first page
    ColumnHeader,  // on every page, below the page header and the title
    Detail,        // once per row
};

struct CharBand {
    CharBandKind kind = CharBandKind::Detail;
    int height = 1;
    std::vector<CharBox> boxes;
};

// Page size in columns and lines and the margins, in columns and lines too.
struct CharPageSetup {
    int columns = 80;
    int lines = 66;
    int leftMargin = 0;
    int topMargin = 0;
    int rightMargin = 0;
    int bottomMargin = 0;
    bool pageHeaderOnFirstPage = true;
    int bandWidth() const { return columns - leftMargin - rightMargin; }
};

struct CharLayout {
    CharPageSetup page;
    std::vector<CharBand> bands;  // in the order in which they print on a page
};

}  // namespace print
