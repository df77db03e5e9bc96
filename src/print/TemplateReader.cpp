/*
 * Turns the JSON of a report template into a checked Template with its lengths in millimetres.
 * readTemplate goes from the root down through page, default font and bands to single objects, and
 * the order matters: the units come before any length, the page before the bands, a band's height
 * before its objects. A Place is handed down and extended on the way, so that a fault can be
 * reported with its position. The first fault ends the reading with db::AppError, so a half-filled
 * Template is not returned. parseText and parseCondition can also be called alone and know nothing
 * of the place.
 */
#include "print/TemplateReader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QRegularExpression>
#include <QSet>

#include "db/Error.h"

namespace print {

namespace {

const QString kFormatName = QStringLiteral("tarvix-report-template");

// Where in the template a fault lies, for the message.
class Place {
public:
    Place(const QString& templateName, const QString& where)
        : templateName_(templateName), where_(where) {}
    // Returns a longer place and leaves this one as it was, so siblings can be derived from the
    // same parent. The steps are joined with a comma; the first one gets no comma because the top
    // place is empty.
    Place inside(const QString& more) const {
        return Place(templateName_, where_.isEmpty() ? more : where_ + QStringLiteral(", ") + more);
    }
    // Always throws. Being noreturn, it lets functions with a result end in a call of it without a
    // return statement.
    [[noreturn]] void fail(const QString& fault) const {
        QString message = QStringLiteral("Шаблон отчёта «%1»").arg(templateName_);
        if (!where_.isEmpty()) {
            message += QStringLiteral(", ") + where_;
        }
        throw db::AppError(message + QStringLiteral(": ") + fault);
    }

private:
    QString templateName_;
    QString where_;
};

// An ASCII identifier: "SUM_1" passes, while "1SUM", an empty text and a name with Cyrillic
// letters do not.
bool isName(const QString& text) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return name.match(text).hasMatch();
}

// Refuses properties outside the list, so that a misspelt optional one is reported instead of
// quietly leaving its default in force. A new property must therefore be added to the list of its
// caller as well.
void checkKeys(const QJsonObject& object, const QStringList& allowed, const Place& place) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!allowed.contains(it.key())) {
            place.fail(QStringLiteral("неизвестное свойство «%1»").arg(it.key()));
        }
    }
}

// A missing key gives an undefined value, which is not an object either, so the property is
// mandatory here. Callers for which it is optional test for its presence first.
QJsonObject objectAt(const QJsonObject& parent, const QString& key, const Place& place) {
    const QJsonValue value = parent.value(key);
    if (!value.isObject()) {
        place.fail(QStringLiteral("свойство «%1» должно быть объектом {...}").arg(key));
    }
    return value.toObject();
}

// The fallback stands in for an absent property and not for a wrong one: null or "5" in quotes
// still fails. Without a fallback the property is mandatory.
double number(const QJsonObject& parent, const QString& key, const Place& place,
              std::optional<double> fallback = std::nullopt) {
    const QJsonValue value = parent.value(key);
    if (value.isUndefined() && fallback) {
        return *fallback;
    }
    if (!value.isDouble()) {
        place.fail(QStringLiteral("свойство «%1» должно быть числом").arg(key));
    }
    return value.toDouble();
}

// The fallback is in the file's units and is divided like a value that was read: 1.0 at 10 units
// per millimetre gives 0.1 mm. Zero passes, so callers that need a positive length test for it
// themselves. unitsPerMm must already be known to be above zero.
double length(const QJsonObject& parent, const QString& key, const Place& place, double unitsPerMm,
              std::optional<double> fallback = std::nullopt) {
    const double value = number(parent, key, place, fallback);
    if (value < 0) {
        place.fail(QStringLiteral("свойство «%1» не может быть меньше нуля").arg(key));
    }
    return value / unitsPerMm;
}

bool flag(const QJsonObject& parent, const QString& key, const Place& place, bool fallback) {
    const QJsonValue value = parent.value(key);
    if (value.isUndefined()) {
        return fallback;
    }
    if (!value.isBool()) {
        place.fail(QStringLiteral("свойство «%1» должно быть true или false").arg(key));
    }
    return value.toBool();
}

// An empty string written in the file is returned as it is and does not bring in the fallback;
// callers that need some text check for it.
QString string(const QJsonObject& parent, const QString& key, const Place& place,
               const QString& fallback) {
    const QJsonValue value = parent.value(key);
    if (value.isUndefined()) {
        return fallback;
    }
    if (!value.isString()) {
        place.fail(QStringLiteral("свойство «%1» должно быть строкой").arg(key));
    }
    return value.toString();
}

// One of a fixed set of words.
template <typename T>
T choice(const QJsonObject& parent, const QString& key, const Place& place,
         const QList<std::pair<QString, T>>& words, T fallback) {
    if (parent.value(key).isUndefined()) {
        return fallback;
    }
    const QString word = string(parent, key, place, QString());
    // Words are compared exactly, letter case included. Those passed over are collected, so when
    // the loop ends without a match the message can list all the allowed ones.
    QStringList known;
    for (const auto& [text, value] : words) {
        if (text == word) {
            return value;
        }
        known << QStringLiteral("«%1»").arg(text);
    }
    place.fail(QStringLiteral("у свойства «%1» нет значения «%2»; допустимы %3")
                   .arg(key, word, known.join(QStringLiteral(", "))));
}

// Missing properties are taken one by one from the fallback: with a default of Arial 10, {"bold":
// true} gives bold Arial 10. The template's own font serves as the fallback for its objects, and a
// plain FontSpec as the fallback for the template's font.
FontSpec readFont(const QJsonObject& parent, const Place& place, const FontSpec& fallback) {
    if (parent.value(QStringLiteral("font")).isUndefined()) {
        return fallback;
    }
    const Place here = place.inside(QStringLiteral("шрифт"));
    // A "font" that is not an object is a fault of the parent, hence the parent's place; faults
    // within it are reported with the inner one.
    const QJsonObject json = objectAt(parent, QStringLiteral("font"), place);
    checkKeys(json, {"family", "size", "bold", "italic"}, here);
    FontSpec font;
    font.family = string(json, QStringLiteral("family"), here, fallback.family);
    font.pointSize = number(json, QStringLiteral("size"), here, fallback.pointSize);
    font.bold = flag(json, QStringLiteral("bold"), here, fallback.bold);
    font.italic = flag(json, QStringLiteral("italic"), here, fallback.italic);
    if (font.family.trimmed().isEmpty()) {
        here.fail(QStringLiteral("не указано семейство шрифта"));
    }
    // The size is in points and is not divided by unitsPerMm, unlike the lengths.
    if (font.pointSize < 1 || font.pointSize > 200) {
        here.fail(QStringLiteral("размер шрифта должен быть от 1 до 200 пунктов"));
    }
    return font;
}

FrameSides readFrame(const QJsonObject& json, const Place& place, double unitsPerMm) {
    FrameSides frame;
    // Read before the sides, so that a bad width is reported even for an object without a frame
    // and the early returns below carry the width too. The default is one unit of the file, not
    // one millimetre.
    frame.width = length(json, QStringLiteral("frameWidth"), place, unitsPerMm, 1.0);
    const QJsonValue sides = json.value(QStringLiteral("frame"));
    if (sides.isUndefined() || sides == QJsonValue(QStringLiteral("none"))) {
        return frame;
    }
    if (sides == QJsonValue(QStringLiteral("all"))) {
        frame.left = frame.top = frame.right = frame.bottom = true;
        return frame;
    }
    if (!sides.isArray()) {
        place.fail(QStringLiteral("свойство «frame» должно быть «all», «none» или списком сторон"));
    }
    for (const QJsonValue& side : sides.toArray()) {
        const QString name = side.toString();
        // Points at the flag to set, or is null for an unknown side. A list item that is not a
        // string gives an empty name and so ends up null as well. A side named twice is simply set
        // again, and an empty list leaves the object without a frame.
        bool* flagOfSide = name == QLatin1String("left")     ? &frame.left
                           : name == QLatin1String("top")    ? &frame.top
                           : name == QLatin1String("right")  ? &frame.right
                           : name == QLatin1String("bottom") ? &frame.bottom
                                                             : nullptr;
        if (!flagOfSide) {
            place.fail(QStringLiteral("в «frame» неизвестная сторона «%1»; допустимы «left», "
                                      "«top», «right», «bottom»")
                           .arg(side.isString() ? name : QStringLiteral("не строка")));
        }
        *flagOfSide = true;
    }
    return frame;
}

// An absent text gives an empty string, which parseText turns into no parts at all, so an object
// may be just a frame. A list is joined with line feeds: ["a", "b"] becomes two lines of one text.
QString readObjectText(const QJsonObject& json, const Place& place) {
    const QJsonValue text = json.value(QStringLiteral("text"));
    if (text.isUndefined()) {
        return QString();
    }
    if (text.isString()) {
        return text.toString();
    }
    if (!text.isArray()) {
        place.fail(QStringLiteral("свойство «text» должно быть строкой или списком строк"));
    }
    QStringList lines;
    for (const QJsonValue& line : text.toArray()) {
        if (!line.isString()) {
            place.fail(QStringLiteral("в списке «text» каждая строка должна быть строкой"));
        }
        lines << line.toString();
    }
    return lines.join(QLatin1Char('\n'));
}

// parseCondition reports only the fault itself; it is raised again here with the place in front.
RowCondition readCondition(const QString& text, const Place& place) {
    try {
        return parseCondition(text);
    } catch (const db::AppError& error) {
        place.fail(error.message());
    }
}

// What a kind of band allows its objects. The defaults allow nothing, so a band gets just what its
// row in kBands switches on.
struct BandRules {
    bool fields = false;  // row fields and row conditions may be used
    bool sums = false;
    bool lastPageKnown = false;  // laid out when it is known whether the page is the last
};

// parseText does not know which band the text belongs to, so expressions that do not suit the band
// are refused here, after parsing. Page numbers, page counts and dates pass in all bands.
void checkParts(const std::vector<TextPart>& parts, const BandRules& rules, const Place& place) {
    for (const TextPart& part : parts) {
        if (part.kind == TextPart::Kind::Field && !rules.fields) {
            place.fail(QStringLiteral("поле «%1» можно выводить только в полосе «masterData»")
                           .arg(part.text));
        }
        if (part.kind == TextPart::Kind::Sum && !rules.sums) {
            place.fail(QStringLiteral("сумму «sum(%1)» можно выводить только в полосе "
                                      "«reportSummary»")
                           .arg(part.text));
        }
    }
}

// Needs the page size of the report and the height of the band to be filled in already, since the
// box is checked against both.
TextObject readObject(const QJsonObject& json, const Place& place, const Template& report,
                      const Band& band, const BandRules& rules, double unitsPerMm,
                      const FontSpec& defaultFont) {
    checkKeys(json,
              {"x", "y", "width", "height", "text", "font", "align", "valign", "wrap", "grow",
               "frame", "frameWidth", "boldWhen", "widthWhen", "shrink", "notOnLastPage"},
              place);
    TextObject object;
    object.box = QRectF(length(json, QStringLiteral("x"), place, unitsPerMm),
                        length(json, QStringLiteral("y"), place, unitsPerMm),
                        length(json, QStringLiteral("width"), place, unitsPerMm),
                        length(json, QStringLiteral("height"), place, unitsPerMm));
    // length() has refused negative values, so this catches zero.
    if (object.box.width() <= 0 || object.box.height() <= 0) {
        place.fail(QStringLiteral("ширина и высота должны быть больше нуля"));
    }
    // In millimetres: absorbs the rounding left by dividing by unitsPerMm. On a sheet 210 wide a
    // right edge at 210.005 passes and one at 210.02 fails. The edge is that of the sheet, so an
    // object may reach into the margins.
    constexpr double tolerance = 0.01;
    if (object.box.right() > report.page.size.width() + tolerance) {
        place.fail(QStringLiteral("объект выходит за правый край листа"));
    }
    if (object.box.bottom() > band.height + tolerance) {
        place.fail(QStringLiteral("объект выходит за нижний край полосы"));
    }
    object.font = readFont(json, place, defaultFont);
    object.hAlign = choice<HAlign>(
        json, QStringLiteral("align"), place,
        {{"left", HAlign::Left}, {"center", HAlign::Centre}, {"right", HAlign::Right}},
        HAlign::Left);
    object.vAlign = choice<VAlign>(
        json, QStringLiteral("valign"), place,
        {{"top", VAlign::Top}, {"center", VAlign::Centre}, {"bottom", VAlign::Bottom}},
        VAlign::Top);
    object.shrinks = flag(json, QStringLiteral("shrink"), place, false);
    // The default depends on "shrink", which must be read first: a shrinking object without "wrap"
    // gets one line, and others wrap. The check below can therefore fail only when the file itself
    // asks for both.
    object.wordWrap = flag(json, QStringLiteral("wrap"), place, !object.shrinks);
    if (object.shrinks && object.wordWrap) {
        place.fail(
            QStringLiteral("текст со свойством «shrink» выводится в одну строку, "
                           "«wrap» у него должно быть false"));
    }
    object.grows = flag(json, QStringLiteral("grow"), place, false);
    object.notOnLastPage = flag(json, QStringLiteral("notOnLastPage"), place, false);
    // An explicit false is accepted in all bands; only true needs a band laid out with the last
    // page known.
    if (object.notOnLastPage && !rules.lastPageKnown) {
        place.fail(
            QStringLiteral("свойство «notOnLastPage» действует только в полосе "
                           "«pageFooter»"));
    }
    object.frame = readFrame(json, place, unitsPerMm);
    try {
        object.parts = parseText(readObjectText(json, place));
    } catch (const db::AppError& error) {
        place.fail(error.message());
    }
    checkParts(object.parts, rules, place);
    // Presence alone counts here, whatever the value, because a condition has no "off" form as a
    // flag has.
    const bool conditional =
        json.contains(QStringLiteral("boldWhen")) || json.contains(QStringLiteral("widthWhen"));
    if (conditional && !rules.fields) {
        place.fail(
            QStringLiteral("условия «boldWhen» и «widthWhen» действуют только в полосе "
                           "«masterData»"));
    }
    if (json.contains(QStringLiteral("boldWhen"))) {
        object.boldWhen =
            readCondition(string(json, QStringLiteral("boldWhen"), place, QString()), place);
    }
    if (json.contains(QStringLiteral("widthWhen"))) {
        const Place here = place.inside(QStringLiteral("widthWhen"));
        const QJsonObject rule = objectAt(json, QStringLiteral("widthWhen"), place);
        checkKeys(rule, {"when", "width"}, here);
        object.widthWhen =
            readCondition(string(rule, QStringLiteral("when"), here, QString()), here);
        object.conditionalWidth = length(rule, QStringLiteral("width"), here, unitsPerMm);
        // The conditional width starts from the same left edge as the box, so it gets its own
        // check against the sheet: from x = 150 a width of 70 ends at 220 and is refused on a
        // sheet 210 wide.
        if (object.conditionalWidth <= 0 ||
            object.box.left() + object.conditionalWidth > report.page.size.width() + tolerance) {
            here.fail(QStringLiteral("ширина должна быть больше нуля и не выходить за лист"));
        }
    }
    return object;
}

// Ties a band's JSON key to its kind, its rules and the Template member that receives it. The
// pointer to member lets readTemplate fill all the bands in one loop.
struct BandInfo {
    const char* key;
    BandKind kind;
    std::optional<Band> Template::*member;
    BandRules rules;
};

// The last braces fill BandRules by position, in the order fields, sums, lastPageKnown, so
// reordering that struct would silently change the rules. The table gives both the accepted keys
// and the order of reading; a new band needs a row here and a member in Template.
const BandInfo kBands[] = {
    {"reportTitle", BandKind::ReportTitle, &Template::reportTitle, {}},
    {"pageHeader", BandKind::PageHeader, &Template::pageHeader, {}},
    {"masterData", BandKind::MasterData, &Template::masterData, {true, false}},
    {"reportSummary", BandKind::ReportSummary, &Template::reportSummary, {false, true}},
    {"pageFooter", BandKind::PageFooter, &Template::pageFooter, {false, false, true}},
};

Band readBand(const QJsonObject& json, const BandInfo& info, const Place& place,
              const Template& report, double unitsPerMm, const FontSpec& defaultFont) {
    checkKeys(json, {"height", "objects"}, place);
    Band band;
    band.kind = info.kind;
    // Set before the objects are read, because readObject compares their bottom edges with it.
    band.height = length(json, QStringLiteral("height"), place, unitsPerMm);
    if (band.height <= 0) {
        place.fail(QStringLiteral("высота полосы должна быть больше нуля"));
    }
    const QJsonValue objects = json.value(QStringLiteral("objects"));
    // An absent list is allowed and gives a band that is only empty space of the given height;
    // toArray() then returns an empty array.
    if (!objects.isUndefined() && !objects.isArray()) {
        place.fail(QStringLiteral("свойство «objects» должно быть списком [...]"));
    }
    const QJsonArray list = objects.toArray();
    for (int i = 0; i < list.size(); ++i) {
        // Objects are numbered from 1 in messages, so the first in the list is number 1 and not 0.
        const Place here = place.inside(QStringLiteral("объект %1").arg(i + 1));
        if (!list.at(i).isObject()) {
            here.fail(QStringLiteral("объект должен быть записан в фигурных скобках {...}"));
        }
        band.objects.push_back(readObject(list.at(i).toObject(), here, report, band, info.rules,
                                          unitsPerMm, defaultFont));
    }
    return band;
}

// With nothing but an empty object the result is an upright A4 sheet without margins.
PageSetup readPage(const QJsonObject& json, const Place& place, double unitsPerMm) {
    checkKeys(json, {"paper", "orientation", "margins"}, place);
    const QList<std::pair<QString, QPageSize::PageSizeId>> papers = {{"A3", QPageSize::A3},
                                                                     {"A4", QPageSize::A4},
                                                                     {"A5", QPageSize::A5},
                                                                     {"Letter", QPageSize::Letter}};
    const QPageSize paper(
        choice<QPageSize::PageSizeId>(json, QStringLiteral("paper"), place, papers, QPageSize::A4));
    const bool landscape = choice<bool>(json, QStringLiteral("orientation"), place,
                                        {{"portrait", false}, {"landscape", true}}, false);
    PageSetup page;
    page.size = paper.size(QPageSize::Millimeter);
    // QPageSize gives the standard sizes upright, so A4 comes as 210 by 297 and is swapped to 297
    // by 210 for landscape. This has to come before the margins are checked against the size.
    if (landscape) {
        page.size.transpose();
    }
    if (json.contains(QStringLiteral("margins"))) {
        const Place here = place.inside(QStringLiteral("поля"));
        const QJsonObject margins = objectAt(json, QStringLiteral("margins"), place);
        checkKeys(margins, {"left", "top", "right", "bottom"}, here);
        page.margins = QMarginsF(length(margins, QStringLiteral("left"), here, unitsPerMm, 0.0),
                                 length(margins, QStringLiteral("top"), here, unitsPerMm, 0.0),
                                 length(margins, QStringLiteral("right"), here, unitsPerMm, 0.0),
                                 length(margins, QStringLiteral("bottom"), here, unitsPerMm, 0.0));
    }
    // Equality is refused too: margins of 100 and 110 on a sheet 210 wide would leave a width of
    // zero.
    if (page.margins.left() + page.margins.right() >= page.size.width() ||
        page.margins.top() + page.margins.bottom() >= page.size.height()) {
        place.fail(QStringLiteral("поля не оставляют места на листе"));
    }
    return page;
}

double bandHeight(const std::optional<Band>& band) {
    return band ? band->height : 0;
}

// Title, page header and page footer are added up as if they shared one page. The comparison
// refuses equality, so some height is left for the data. With a room of 277 mm, bands of 30, 20
// and 10 take 60 and pass. The heights are those written in the template, before any growing.
void checkFixedBandsFit(const Template& report, const Place& place) {
    const double room =
        report.page.size.height() - report.page.margins.top() - report.page.margins.bottom();
    const double fixed = bandHeight(report.reportTitle) + bandHeight(report.pageHeader) +
                         bandHeight(report.pageFooter);
    if (fixed >= room) {
        place.fail(
            QStringLiteral("заголовок отчёта, заголовок и подвал страницы вместе выше "
                           "места на странице"));
    }
}

}  // namespace

// One pass that gathers plain characters and cuts them off at each expression: "No. [page] of
// [pages]" gives the literal "No. ", a page number, the literal " of " and a page count.
std::vector<TextPart> parseText(const QString& text) {
    std::vector<TextPart> parts;
    QString literal;
    // Empty literals are not stored, so "[A][B]" gives exactly two parts and an empty text gives
    // none.
    const auto flushLiteral = [&] {
        if (!literal.isEmpty()) {
            parts.push_back({TextPart::Kind::Literal, literal});
            literal.clear();
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('[')) {
            literal += text.at(i);
            continue;
        }
        // A doubled bracket stands for one literal bracket. A closing bracket outside an
        // expression is plain text and needs no doubling, so "[[x]" comes out as "[x]".
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('[')) {
            literal += QLatin1Char('[');
            ++i;
            continue;
        }
        const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
        if (close < 0) {
            throw db::AppError(
                QStringLiteral("в тексте «%1» нет закрывающей скобки «]»").arg(text));
        }
        const QString expression = text.mid(i + 1, close - i - 1).trimmed();
        static const QRegularExpression call(
            QStringLiteral("^(sum|field)\\s*\\(\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*\\)$"));
        const QRegularExpressionMatch match = call.match(expression);
        // The text before the bracket must be stored before the expression's own part, or the two
        // would change places.
        flushLiteral();
        // The reserved words are tested before isName(), so a field called "page", "pages" or
        // "date" can be reached only as [field(page)] and the like. Case matters: [Date] is a
        // field.
        if (expression == QLatin1String("page")) {
            parts.push_back({TextPart::Kind::PageNumber, {}});
        } else if (expression == QLatin1String("pages")) {
            parts.push_back({TextPart::Kind::PageCount, {}});
        } else if (expression == QLatin1String("date")) {
            parts.push_back({TextPart::Kind::Date, {}});
        } else if (match.hasMatch()) {
            const bool sum = match.captured(1) == QLatin1String("sum");
            parts.push_back({sum ? TextPart::Kind::Sum : TextPart::Kind::Field, match.captured(2)});
        } else if (isName(expression)) {
            parts.push_back({TextPart::Kind::Field, expression});
        } else {
            throw db::AppError(QStringLiteral("непонятное выражение «[%1]»; допустимы [ПОЛЕ], "
                                              "[field(ПОЛЕ)], [sum(ПОЛЕ)], [page], [pages], "
                                              "[date]")
                                   .arg(expression));
        }
        // Lands on the closing bracket; the loop's increment then steps past it.
        i = close;
    }
    flushLiteral();
    return parts;
}

// Splits at the first equals sign, so the value may contain others: "A = b=c" compares A with
// "b=c".
RowCondition parseCondition(const QString& text) {
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    RowCondition condition;
    if (equals >= 0) {
        condition.field = text.left(equals).trimmed();
        condition.value = text.mid(equals + 1).trimmed();
    }
    // Quotes keep outer spaces in the value and make an empty value possible, as in NAME = "". The
    // size test stops a single quote mark from counting as both the opening and the closing one.
    const bool quoted = condition.value.size() >= 2 &&
                        condition.value.startsWith(QLatin1Char('"')) &&
                        condition.value.endsWith(QLatin1Char('"'));
    if (quoted) {
        condition.value = condition.value.mid(1, condition.value.size() - 2);
    }
    // Without an equals sign both halves are still empty. An empty value is refused unless it was
    // quoted, since it more likely means an unfinished condition.
    if (equals < 0 || !isName(condition.field) || (condition.value.isEmpty() && !quoted)) {
        throw db::AppError(
            QStringLiteral("условие «%1» должно иметь вид «ПОЛЕ = значение»").arg(text));
    }
    return condition;
}

Template readTemplate(const QByteArray& json, const QString& name) {
    const Place top(name, QString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        top.fail(QStringLiteral("ошибка записи JSON в позиции %1 (%2)")
                     .arg(error.offset)
                     .arg(error.errorString()));
    }
    if (!document.isObject()) {
        top.fail(QStringLiteral("файл должен содержать объект JSON {...}"));
    }
    const QJsonObject root = document.object();
    checkKeys(root, {"format", "version", "unitsPerMm", "page", "padding", "font", "bands"}, top);
    // A missing format reads as an empty string and a missing or non-numeric version as 0, so both
    // properties are mandatory without checks of their own.
    if (root.value(QStringLiteral("format")).toString() != kFormatName ||
        root.value(QStringLiteral("version")).toInt() != 1) {
        top.fail(QStringLiteral("это не шаблон отчёта: нужны \"format\": \"%1\" и \"version\": 1")
                     .arg(kFormatName));
    }
    // Checked before the first length is read, because length() divides by it.
    const double unitsPerMm = number(root, QStringLiteral("unitsPerMm"), top, 1.0);
    if (unitsPerMm <= 0) {
        top.fail(QStringLiteral("свойство «unitsPerMm» должно быть больше нуля"));
    }
    Template report;
    report.name = name;
    report.page = readPage(objectAt(root, QStringLiteral("page"), top),
                           top.inside(QStringLiteral("страница")), unitsPerMm);
    report.padding = length(root, QStringLiteral("padding"), top, unitsPerMm, 0.0);
    const FontSpec defaultFont = readFont(root, top, FontSpec());
    const Place bandsPlace = top.inside(QStringLiteral("полосы"));
    const QJsonObject bands = objectAt(root, QStringLiteral("bands"), top);
    QStringList bandKeys;
    // The allowed keys come from the same table as the loop below, so a key cannot be accepted and
    // then left unread.
    for (const BandInfo& info : kBands) {
        bandKeys << QString::fromLatin1(info.key);
    }
    checkKeys(bands, bandKeys, bandsPlace);
    // Bands are read in the table's order, whatever their order in the file, so with several
    // faults the one reported follows the table.
    for (const BandInfo& info : kBands) {
        const QString key = QString::fromLatin1(info.key);
        if (bands.contains(key)) {
            const Place here = top.inside(QStringLiteral("полоса «%1»").arg(key));
            report.*info.member = readBand(objectAt(bands, key, bandsPlace), info, here, report,
                                           unitsPerMm, defaultFont);
        }
    }
    // The data band is the only mandatory one; the others stay empty optionals when absent.
    if (!report.masterData) {
        bandsPlace.fail(QStringLiteral("нет полосы данных «masterData»"));
    }
    checkFixedBandsFit(report, top);
    return report;
}

// The path serves as the template's name, both in messages and in the result.
Template readTemplateFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw db::AppError(QStringLiteral("Не удалось открыть шаблон отчёта «%1» (%2)")
                               .arg(path, file.errorString()));
    }
    return readTemplate(file.readAll(), path);
}

}  // namespace print
