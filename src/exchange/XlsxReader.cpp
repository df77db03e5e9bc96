/*
 * Reads the rows of one sheet of an XLSX book as typed cells. open() does the work that needs
 * other parts: it follows the relationships to the workbook, picks the sheet, and loads the date
 * styles and shared strings, which cells name by position. It leaves the sheet's part open just
 * inside sheetData, and next() moves that one stream on to the next row that has a value. The
 * nested loops share the stream, so each must consume its own element up to the end tag, which it
 * knows by the depth.
 */
#include "exchange/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <charconv>
#include <cmath>
#include <optional>

#include "db/Error.h"
#include "exchange/SheetSink.h"
#include "exchange/XlsxParts.h"

namespace exchange {

namespace {

constexpr qsizetype kMaxSheets = 1000;
// 16384 is column XFD, the last one of an XLSX sheet.
constexpr qsizetype kMaxSheetColumn = 16384;

// One link of a .rels part: the id by which the source part names it, a type URI and the path of
// the part it leads to.
struct Relationship {
    QString id;
    QString type;
    QString target;
};

QString attribute(const QXmlStreamReader& xml, QLatin1StringView name) {
    return xml.attributes().value(name).toString();
}

// A number as a book stores it: plain ASCII in the C locale ("0.125", "-1E-3").
std::optional<double> storedNumber(const QString& text) {
    if (text.isEmpty() || text.size() > 64) {
        return std::nullopt;
    }
    const QByteArray latin = text.toLatin1();
    // from_chars does not accept a leading plus, so it is stepped over.
    const char* begin = latin.constData() + (latin.startsWith('+') ? 1 : 0);
    const char* end = latin.constData() + latin.size();
    double number = 0;
    const auto [stop, error] = std::from_chars(begin, end, number);
    // The whole text must be used up. from_chars also reads "inf" and "nan", which the last test
    // refuses.
    if (error != std::errc() || stop != end || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

// The relationship id of a sheet: the attribute "id" in the relationships namespace, whatever
// its prefix.
QString relationshipId(const QXmlStreamReader& xml) {
    for (const QXmlStreamAttribute& a : xml.attributes()) {
        // An attribute without a prefix has an empty namespace, so a plain id is passed over.
        if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty()) {
            return a.value().toString();
        }
    }
    return {};
}

QList<Relationship> readRelationships(XlsxBook& book, const QString& part) {
    QList<Relationship> list;
    // A missing part gives an empty list and no fault; open() decides what it can do without.
    if (!book.hasPart(part)) {
        return list;
    }
    XmlPart xml(book, part);
    while (xml.next()) {
        if (xml.isStart(QLatin1String("Relationship"))) {
            if (list.size() >= kMaxBookEntries) {
                xml.fail(QStringLiteral("слишком много связей"));
            }
            list << Relationship{attribute(xml.xml(), QLatin1String("Id")),
                                 attribute(xml.xml(), QLatin1String("Type")),
                                 attribute(xml.xml(), QLatin1String("Target"))};
        }
    }
    return list;
}

// The part a relationship of `source` points at: from the archive's root when its target
// starts with "/", else from the folder of the source part.
QString resolve(const QString& source, const QString& target) {
    if (target.startsWith(QLatin1Char('/'))) {
        return target.mid(1);
    }
    // From xl/workbook.xml the target worksheets/sheet1.xml gives xl/worksheets/sheet1.xml. A
    // target that climbs above the root, such as ../../a.xml, is still ../a.xml after cleaning and
    // gives an empty path, which the callers take for a part that is not there.
    const QString folder = QFileInfo(source).path();
    const bool atRoot = folder.isEmpty() || folder == QLatin1String(".");
    const QString path = QDir::cleanPath(atRoot ? target : folder + u'/' + target);
    return path.startsWith(QLatin1String("../")) ? QString() : path;
}

// The relationships of xl/workbook.xml are in xl/_rels/workbook.xml.rels.
QString relationsOf(const QString& part) {
    const QFileInfo info(part);
    const QString folder = info.path() == QLatin1String(".") ? QString() : info.path() + u'/';
    return folder + QStringLiteral("_rels/") + info.fileName() + QStringLiteral(".rels");
}

// Only the end of the type is compared, because the strict and transitional forms of the format
// use different URIs with the same last segment. The result points into the list, which must
// outlive it.
const Relationship* findType(const QList<Relationship>& list, QLatin1StringView suffix) {
    for (const Relationship& r : list) {
        if (r.type.endsWith(suffix)) {
            return &r;
        }
    }
    return nullptr;
}

// Built-in formats need no numFmt element in the book, so there is no format code to examine and
// the id alone decides.
bool isBuiltInDateFormat(int id) {
    return id >= 14 && id <= 22;
}

// The column of a cell reference such as "B5": 0 for A; -1 for a reference that is none.
qsizetype referenceColumn(const QString& reference) {
    qsizetype column = 0;
    qsizetype letters = 0;
    for (const QChar c : reference) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z') {
            break;
        }
        // Letters are digits of base 26 with A as 1: AB12 gives 1 * 26 + 2 = 28, returned as 27.
        // Stopping after three letters keeps a long text from overflowing the number.
        column = column * 26 + (u - u'A' + 1);
        if (++letters > 3) {
            return -1;
        }
    }
    // Letters alone ("B") and digits alone ("5") are both refused.
    if (letters == 0 || letters == reference.size() || column > kMaxSheetColumn) {
        return -1;
    }
    for (qsizetype i = letters; i < reference.size(); ++i) {
        if (!reference.at(i).isDigit()) {
            return -1;
        }
    }
    return column - 1;
}

std::unique_ptr<QIODevice> bookFile(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->exists()) {
        throw db::AppError(QStringLiteral("Не найден файл %1").arg(QDir::toNativeSeparators(path)));
    }
    if (!file->open(QIODevice::ReadOnly)) {
        throw db::AppError(QStringLiteral("Не удалось открыть файл %1: %2")
                               .arg(QDir::toNativeSeparators(path), file->errorString()));
    }
    return file;
}

}  // namespace

// All strings lie end to end in one pool, with only the end of each one kept, which spares an
// allocation per string. After "ab", "" and "cde" the pool is "abcde" and the ends are 2, 2, 5.
void SharedStrings::append(const QString& text) {
    pool_ += text;
    ends_ << pool_.size();
}

QString SharedStrings::at(qsizetype index) const {
    // A string starts where the one before it ends: in that example index 2 runs from 2 to 5. The
    // index must be below size(); makeCell() checks it before calling.
    const qsizetype start = index == 0 ? 0 : ends_.at(index - 1);
    return pool_.mid(start, ends_.at(index) - start);
}

bool isDateFormat(const QString& formatCode) {
    bool date = false;
    bool month = false;
    bool time = false;
    for (qsizetype i = 0; i < formatCode.size(); ++i) {
        const QChar c = formatCode.at(i).toLower();
        // Literal text and bracketed parts are skipped, or the d in [Red]0.00 would make a date of
        // a plain number. i is left on the closing character, and the loop steps past it.
        if (c == u'"') {
            i = formatCode.indexOf(u'"', i + 1);
        } else if (c == u'[') {
            i = formatCode.indexOf(u']', i + 1);
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // Each of these signs takes the next character as a literal, so that one is skipped
            // too.
            ++i;
        } else if (c == u'd' || c == u'y') {
            date = true;
        } else if (c == u'm') {
            month = true;
        } else if (c == u'h' || c == u's') {
            time = true;
        }
        // indexOf() gives -1 when the quote or bracket is never closed; the rest of the code is
        // then ignored.
        if (i < 0) {
            break;
        }
    }
    // The letter m stands for months or minutes. It counts as a month only when no h or s was
    // seen: mmm is a date, mm:ss is not.
    return date || (month && !time);
}

QDate serialDate(double serial, bool date1904) {
    // The bounds come before the cast to qint64, which would be undefined for a huge number.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) {
        return {};
    }
    // The fraction of a serial is the time of day, and it is dropped.
    const auto days = qint64(std::floor(serial));
    if (date1904) {
        return QDate(1904, 1, 1).addDays(days);
    }
    // The 1900 system counts 29 February 1900, a day that never was, as day 60.
    if (days < 1 || days == 60) {
        return {};
    }
    // The base moves by one day after the invented day 60: 59 gives 28 February 1900 and 61 gives
    // 1 March 1900.
    return days < 60 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
}

XlsxReader::XlsxReader(const QString& path, const QString& sheetName)
    : XlsxReader(bookFile(path), QDir::toNativeSeparators(path), sheetName) {}

XlsxReader::XlsxReader(std::unique_ptr<QIODevice> device, const QString& name,
                       const QString& sheetName)
    : book_(std::make_unique<XlsxBook>(std::move(device), name)) {
    open(sheetName);
}

XlsxReader::~XlsxReader() {
    // The open part holds a reference to the book, so it has to go before the book does.
    sheetXml_.reset();
}

QString XlsxReader::description() const {
    return QStringLiteral("лист «%1»").arg(sheet_);
}

void XlsxReader::open(const QString& sheetName) {
    const Relationship* office = nullptr;
    const QList<Relationship> root = readRelationships(*book_, QStringLiteral("_rels/.rels"));
    office = findType(root, QLatin1String("/officeDocument"));
    // Without a root relationship to the workbook its usual place is tried; if nothing is there,
    // XmlPart throws.
    const QString workbook =
        office != nullptr ? resolve(QString(), office->target) : QStringLiteral("xl/workbook.xml");

    QList<std::pair<QString, QString>> sheets;  // name, relationship id
    {
        XmlPart xml(*book_, workbook);
        while (xml.next()) {
            if (xml.isStart(QLatin1String("workbookPr"))) {
                const QString value = attribute(xml.xml(), QLatin1String("date1904"));
                date1904_ = value == QLatin1String("1") || value == QLatin1String("true");
            } else if (xml.isStart(QLatin1String("sheet"))) {
                if (sheets.size() >= kMaxSheets) {
                    xml.fail(QStringLiteral("в книге больше %1 листов").arg(kMaxSheets));
                }
                sheets.emplace_back(attribute(xml.xml(), QLatin1String("name")),
                                    relationshipId(xml.xml()));
            }
        }
    }
    if (sheets.isEmpty()) {
        book_->fail(QStringLiteral("в книге нет листов"));
    }
    // The first sheet is read when no name matches. sheet_ keeps the name of the sheet really
    // taken, and description() shows it.
    auto chosen = sheets.cbegin();
    for (auto s = sheets.cbegin(); s != sheets.cend(); ++s) {
        if (s->first.compare(sheetName, Qt::CaseInsensitive) == 0) {
            chosen = s;
            break;
        }
    }
    sheet_ = chosen->first;

    const QList<Relationship> links = readRelationships(*book_, relationsOf(workbook));
    QString sheetPart;
    for (const Relationship& r : links) {
        if (r.id == chosen->second) {
            sheetPart = resolve(workbook, r.target);
        }
    }
    if (sheetPart.isEmpty()) {
        book_->fail(QStringLiteral("не найдена часть листа «%1»").arg(sheet_));
    }
    // Styles and strings must be loaded before any row is read. A book without them is accepted:
    // with no styles numbers stay numbers, and with no strings makeCell() refuses a cell that
    // refers to one.
    if (const Relationship* styles = findType(links, QLatin1String("/styles"))) {
        readStyles(resolve(workbook, styles->target));
    }
    if (const Relationship* shared = findType(links, QLatin1String("/sharedStrings"))) {
        readSharedStrings(resolve(workbook, shared->target));
    }
    // The loop stops right after the start tag of sheetData, and next() goes on from there.
    sheetXml_ = std::make_unique<XmlPart>(*book_, sheetPart);
    while (sheetXml_->next()) {
        if (sheetXml_->isStart(QLatin1String("sheetData"))) {
            return;
        }
    }
    sheetXml_.reset();  // a sheet without data has no rows
}

void XlsxReader::readStyles(const QString& part) {
    if (part.isEmpty() || !book_->hasPart(part)) {
        return;
    }
    // One pass is enough because the format puts the numFmt elements before cellXfs, so the custom
    // formats are known when the first xf comes.
    QHash<int, bool> custom;
    // xf elements also stand in cellStyleXfs. Only those in cellXfs are numbered by the s
    // attribute of a cell, and counting the others would shift every style.
    bool inCellFormats = false;
    XmlPart xml(*book_, part);
    while (xml.next()) {
        const QXmlStreamReader& r = xml.xml();
        if (xml.isStart(QLatin1String("numFmt"))) {
            if (custom.size() >= kMaxCellStyles) {
                xml.fail(QStringLiteral("слишком много числовых форматов"));
            }
            custom.insert(attribute(r, QLatin1String("numFmtId")).toInt(),
                          isDateFormat(attribute(r, QLatin1String("formatCode"))));
        } else if (xml.isStart(QLatin1String("cellXfs"))) {
            inCellFormats = true;
        } else if (xml.isEnd(QLatin1String("cellXfs"))) {
            inCellFormats = false;
        } else if (inCellFormats && xml.isStart(QLatin1String("xf"))) {
            if (dateStyles_.size() >= kMaxCellStyles) {
                xml.fail(QStringLiteral("больше %1 форматов ячеек").arg(kMaxCellStyles));
            }
            const int id = attribute(r, QLatin1String("numFmtId")).toInt();
            // The position in dateStyles_ is the style number, so each xf adds an entry, date or
            // not. A format defined in the book goes before the built-in meaning of its id.
            dateStyles_ << (custom.contains(id) ? custom.value(id) : isBuiltInDateFormat(id));
        }
    }
}

// The text of a string item (<si> or <is>): its <t> elements, directly or in runs, without
// the phonetic runs (<rPh>).
static QString readStringItem(XmlPart& xml, const QString& where) {
    // With the item's start tag at depth 2, end is 1: the end tag of an inner t comes at depth 2
    // and goes on, that of the item at depth 1 and stops the loop.
    const int end = xml.depth() - 1;
    QString text;
    // Phonetic runs have t elements of their own, so being inside a t is not enough to take the
    // text.
    int phonetic = 0;
    bool inText = false;
    while (xml.next()) {
        if (xml.xml().isEndElement() && xml.depth() == end) {
            break;
        }
        if (xml.isStart(QLatin1String("rPh"))) {
            ++phonetic;
        } else if (xml.isEnd(QLatin1String("rPh"))) {
            --phonetic;
        } else if (xml.isStart(QLatin1String("t"))) {
            inText = true;
        } else if (xml.isEnd(QLatin1String("t"))) {
            inText = false;
        } else if (xml.xml().isCharacters() && inText && phonetic == 0) {
            text += xml.xml().text();
            // The length is tested as the text grows, so an oversized item is stopped before it is
            // collected in full.
            if (text.size() > kMaxCellChars) {
                xml.fail(QStringLiteral("%1 длиннее %2 знаков").arg(where).arg(kMaxCellChars));
            }
        }
    }
    return text;
}

void XlsxReader::readSharedStrings(const QString& part) {
    if (part.isEmpty() || !book_->hasPart(part)) {
        return;
    }
    XmlPart xml(*book_, part);
    while (xml.next()) {
        if (!xml.isStart(QLatin1String("si"))) {
            continue;
        }
        if (strings_.size() >= kMaxSharedStrings) {
            xml.fail(QStringLiteral("общих строк больше %1").arg(kMaxSharedStrings));
        }
        // An empty item is appended as well, since cells refer to strings by position and leaving
        // one out would shift all that follow.
        strings_.append(
            readStringItem(xml, QStringLiteral("общая строка %1").arg(strings_.size())));
        if (strings_.chars() > kMaxSharedChars) {
            xml.fail(QStringLiteral("общие строки книги длиннее %1 млн знаков; сохраните лист "
                                    "в CSV или запишите книгу со строками в ячейках")
                         .arg(kMaxSharedChars / 1000000));
        }
    }
}

// Gathers the text of the current element and leaves the stream on its end tag, so that the
// calling loop's depth count still holds.
QString XlsxReader::readText(const QString& where) {
    const int end = sheetXml_->depth() - 1;
    QString text;
    while (sheetXml_->next()) {
        if (sheetXml_->xml().isEndElement() && sheetXml_->depth() == end) {
            break;
        }
        if (sheetXml_->xml().isCharacters()) {
            text += sheetXml_->xml().text();
            if (text.size() > kMaxCellChars) {
                sheetXml_->fail(
                    QStringLiteral("%1 длиннее %2 знаков").arg(where).arg(kMaxCellChars));
            }
        }
    }
    return text;
}

// Makes the cell from its t attribute, its style number and its raw text. The text types are
// handled before the test for an empty value; for the other types a cell with only a style and no
// value comes out empty.
Cell XlsxReader::makeCell(const QString& type, qsizetype style, const QString& value,
                          const QString& where) const {
    if (type == QLatin1String("s")) {
        bool ok = false;
        const qint64 index = value.toLongLong(&ok);
        if (!ok || index < 0 || index >= strings_.size()) {
            sheetXml_->fail(QStringLiteral("%1: номер общей строки «%2» вне таблицы общих строк "
                                           "(их %3)")
                                .arg(where, value.left(20))
                                .arg(strings_.size()));
        }
        return Cell::text(strings_.at(index));
    }
    // An error cell (type e) is passed on as its text, such as #DIV/0!, so it is judged like any
    // text by whoever reads the cell.
    if (type == QLatin1String("inlineStr") || type == QLatin1String("str") ||
        type == QLatin1String("e")) {
        return Cell::text(value);
    }
    if (value.isEmpty()) {
        return {};
    }
    if (type == QLatin1String("b")) {
        if (value != QLatin1String("0") && value != QLatin1String("1")) {
            sheetXml_->fail(QStringLiteral("%1: логическое значение «%2» записано неверно")
                                .arg(where, value.left(20)));
        }
        return Cell::boolean(value == QLatin1String("1"));
    }
    if (type == QLatin1String("d")) {
        // Only the date part is kept: 2024-03-05T10:30:00 becomes 5 March 2024.
        const QDate date = QDate::fromString(value.left(10), Qt::ISODate);
        if (!date.isValid()) {
            sheetXml_->fail(
                QStringLiteral("%1: дата «%2» записана неверно").arg(where, value.left(20)));
        }
        return Cell::date(date);
    }
    if (!type.isEmpty() && type != QLatin1String("n")) {
        sheetXml_->fail(
            QStringLiteral("%1: неизвестный тип ячейки «%2»").arg(where, type.left(20)));
    }
    const std::optional<double> stored = storedNumber(value);
    if (!stored) {
        sheetXml_->fail(
            QStringLiteral("%1: число «%2» записано неверно").arg(where, value.left(20)));
    }
    const double number = *stored;
    // The format stores dates as plain numbers, and only the style tells them apart. A style
    // number outside the list leaves a plain number.
    if (style >= 0 && style < dateStyles_.size() && dateStyles_.at(style)) {
        const QDate date = serialDate(number, date1904_);
        // A number in a date style that stands for no day stays a number: 60 in the 1900 system,
        // for example.
        if (date.isValid()) {
            return Cell::date(date);
        }
    }
    return Cell::number(number);
}

// On entry column is the first one still free in the row; on return it is the column of this cell.
// After B5 the caller passes 2: D5 moves it to 3, and a cell without a reference takes 2.
Cell XlsxReader::readCell(qint64 line, qsizetype& column) {
    const QXmlStreamReader& r = sheetXml_->xml();
    // The attributes belong to the start tag and must be taken before the stream moves on.
    const QXmlStreamAttributes attributes = r.attributes();
    const QString reference = attributes.value(QLatin1String("r")).toString();
    const QString type = attributes.value(QLatin1String("t")).toString();
    const QString styleText = attributes.value(QLatin1String("s")).toString();
    const qsizetype style = styleText.isEmpty() ? 0 : styleText.toLongLong();
    if (!reference.isEmpty()) {
        const qsizetype at = referenceColumn(reference);
        if (at < 0) {
            sheetXml_->fail(QStringLiteral("строка %1: ссылка на ячейку «%2» неверна")
                                .arg(line)
                                .arg(reference.left(20)));
        }
        // A repeated cell is caught here too: a second B5 is column 1 while 2 is the first free
        // one.
        if (at < column) {
            sheetXml_->fail(QStringLiteral("строка %1: ячейки идут не по порядку (%2)")
                                .arg(line)
                                .arg(reference));
        }
        column = at;
    }
    const QString where = QStringLiteral("ячейка %1%2").arg(columnLetters(column)).arg(line);
    const int end = sheetXml_->depth() - 1;
    QString value;
    // Runs to the end tag of the cell. readText() and readStringItem() consume their own end tags,
    // so the depth fits again after each of them.
    while (sheetXml_->next()) {
        if (r.isEndElement() && sheetXml_->depth() == end) {
            break;
        }
        if (sheetXml_->isStart(QLatin1String("v"))) {
            value = readText(where);
        } else if (sheetXml_->isStart(QLatin1String("is"))) {
            value = readStringItem(*sheetXml_, where);
        } else if (sheetXml_->isStart(QLatin1String("f"))) {
            readText(where);  // the formula itself; its result is in <v>
        }
    }
    return makeCell(type, style, value, where);
}

// Hands out the next row with at least one filled cell, under its own number in the sheet; blank
// rows are skipped. After the end further calls return false, as the sheet's part is closed by
// then.
bool XlsxReader::next(SheetRow& row) {
    row.cells.clear();
    while (sheetXml_ && sheetXml_->next()) {
        if (sheetXml_->isEnd(QLatin1String("sheetData"))) {
            // What follows sheetData is read as well, so damage in the rest of the part is
            // reported before the end of the rows is.
            sheetXml_->finish();
            sheetXml_.reset();
            return false;
        }
        if (!sheetXml_->isStart(QLatin1String("row"))) {
            continue;
        }
        const QString number = attribute(sheetXml_->xml(), QLatin1String("r"));
        // A row without a number follows the one before it. Numbers may leave gaps, 3 and then 7,
        // but must rise, so a repeated row is refused.
        const qint64 line = number.isEmpty() ? lastRow_ + 1 : number.toLongLong();
        if (line <= lastRow_ || line > kXlsxSheetRows) {
            sheetXml_->fail(QStringLiteral("номер строки листа «%1» неверен или идёт не по порядку")
                                .arg(number.left(20)));
        }
        lastRow_ = line;
        const int end = sheetXml_->depth() - 1;
        qsizetype column = 0;
        bool filled = false;
        while (sheetXml_->next()) {
            if (sheetXml_->xml().isEndElement() && sheetXml_->depth() == end) {
                break;
            }
            if (!sheetXml_->isStart(QLatin1String("c"))) {
                continue;
            }
            Cell cell = readCell(line, column);
            if (!cell.isEmpty()) {
                // Only a filled cell is refused here; cells that are merely formatted may lie
                // further to the right.
                if (column >= kMaxColumns) {
                    sheetXml_->fail(QStringLiteral("строка %1: значения правее %2-го столбца")
                                        .arg(line)
                                        .arg(kMaxColumns));
                }
                // Gaps are filled with empty cells so that an index in the list equals the column
                // of the sheet: with A and D filled, resize(3) adds two empty cells and D lands at
                // 3.
                row.cells.resize(column);
                row.cells << std::move(cell);
                filled = true;
            }
            // An empty cell also uses up its column, which matters for a next cell without a
            // reference.
            ++column;
        }
        if (filled) {
            row.line = line;
            return true;
        }
        row.cells.clear();
    }
    return false;
}

}  // namespace exchange
