// Tests of the spreadsheet exports: the two forms as XLSX and CSV sheets (title, joined
// heading, numbers as numbers with their whole value, group rows, totals, frozen heading and
// page set-up, read back from the workbook's XML), the catalogue's six tables and item view in
// the import's format, the refusal of the data folder and the stop that leaves no file.

#include <zlib.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <QtTest/QTest>

#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/Statement.h"
#include "exchange/CatalogueExport.h"
#include "exchange/CatalogueSheets.h"
#include "exchange/CsvSink.h"
#include "exchange/NumberText.h"
#include "exchange/RowProgress.h"
#include "exchange/TFormExportCatalogue.h"
#include "print/OutputFile.h"
#include "reports/FormExport.h"
#include "reports/ReportFiles.h"
#include "reports/TFormReport2v.h"
#include "seams/ProgressDisplay.h"
#include "support/FixtureFolder.h"
#include "support/ScriptedDialogs.h"
#include "support/StubClient.h"

using exchange::SheetFormat;

namespace {

// ---- reading a workbook back, as a spreadsheet program would

// One entry of a zip file, found through its central directory and inflated with zlib. The
// zip library of the import is not used here: it exports the zip functions under the same
// names as the library that the XLSX writer loads, and the two cannot share one process.
QByteArray zipEntry(const QString& path, const QString& entry) {
    // A file that cannot be opened, an end record that is not found, an unknown entry and a failed
    // inflate all give an empty array. The readers below then see an empty document and return
    // empty results, so the test fails on its comparisons.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray zip = file.readAll();
    // Zip fields are little-endian. The cast through quint8 matters where char is signed: a byte
    // such as 0xE0 would otherwise widen to a negative number and fill the upper bits of the
    // result.
    const auto u16 = [&](qsizetype at) {
        return quint32(quint8(zip[at])) | quint32(quint8(zip[at + 1])) << 8;
    };
    const auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    // The end record is searched from the back because it is the last record of the archive,
    // followed at most by a comment. The explicit length 4 takes the signature as plain bytes.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0) {
        return {};
    }
    // In the end record, offset 16 holds where the central directory begins and offset 10 how many
    // entries it has.
    qsizetype at = u32(end + 16);
    for (quint32 i = 0; i < u16(end + 10); ++i) {
        // The sizes are read from the central directory and not from the entry's own header, since
        // a zip written as a stream may leave them zero there and put them after the data.
        const quint32 method = u16(at + 10);
        const quint32 packed = u32(at + 20);
        const quint32 size = u32(at + 24);
        const quint32 nameLength = u16(at + 28);
        const qsizetype local = u32(at + 42);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        // Steps to the next directory record: 46 fixed bytes, then name, extra field and comment,
        // each of its own length. This has to come before the name test, because continue would
        // otherwise read the same record again.
        at += 46 + nameLength + u16(at + 30) + u16(at + 32);
        if (name != entry) {
            continue;
        }
        // The local header has 30 fixed bytes and its own name and extra lengths. They are read
        // again here because the extra field may differ in length from the one in the central
        // directory.
        const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
        // Method 0 is stored without compression, so the bytes are the content; anything else is
        // taken as deflate.
        if (method == 0) {
            return zip.mid(data, size);
        }
        // The buffer has exactly the unpacked size from the directory, which lets one inflate call
        // with Z_FINISH produce the whole entry.
        QByteArray out(qsizetype(size), Qt::Uninitialized);
        z_stream stream{};
        // Negative window bits tell zlib to expect raw deflate data. Zip entries carry no zlib
        // header or checksum, and with a positive value inflate would reject them.
        inflateInit2(&stream, -MAX_WBITS);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.constData() + data));
        stream.avail_in = packed;
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = size;
        const int result = inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        // Only a stream that reached its end counts. A truncated entry gives an empty array and
        // not a half-filled buffer with uninitialized bytes at its tail.
        return result == Z_STREAM_END ? out : QByteArray();
    }
    return {};
}

// One cell as the sheet's XML has it, with no conversion. A shared string (type "s") would keep
// its index as the value, since nothing here looks it up.
struct Cell {
    QString type;  // "n", "inlineStr", "s", "str", "b"; empty for a number too
    QString value;
    QString formula;
    // Index into Workbook::styles; a cell without the attribute gets 0, the default style.
    int style = 0;
};

// A cell style with its references resolved: the font and number format that the XML gives by id
// are already looked up.
struct Xf {
    bool bold = false;
    QString numberFormat;
};

// The parts of a worksheet that the tests check. An absent element leaves its field empty, so a
// missing pane or page set-up shows up as a failed comparison.
struct Sheet {
    QString name;
    QHash<QString, Cell> cells;  // by "B12"
    QStringList merges;          // "A1:K1"
    QHash<QString, QString> pane;
    QHash<QString, QString> pageSetup;
    // By column from 0, so widths[1] belongs to column B. A column that the XML gives no width
    // before a later one that has it holds 0.
    QList<double> widths;
    // The highest row number that has a cell element, counted from 1 as in the references. A
    // formatted cell without a value counts too.
    int lastRow = 0;
};

struct Workbook {
    QList<Sheet> sheets;
    QList<Xf> styles;
    QStringList definedNames;  // "name=formula"

    // The reference points into this workbook. From a temporary workbook the sheet must be copied,
    // as itemView() does.
    const Sheet& sheet(int i = 0) const { return sheets.at(i); }
};

// Keys are local names without a namespace prefix, so r:id is found as "id". The attributes belong
// to the reader's current start element and have to be taken before it moves on.
QHash<QString, QString> attributesOf(const QXmlStreamReader& xml) {
    QHash<QString, QString> result;
    for (const QXmlStreamAttribute& a : xml.attributes()) {
        result.insert(a.name().toString(), a.value().toString());
    }
    return result;
}

int rowOf(const QString& ref) {
    // Cuts the column letters at the first digit: "B12" gives "12" and so 12, counted from 1.
    return ref.mid(ref.indexOf(QRegularExpression(QStringLiteral("[0-9]")))).toInt();
}

Sheet readSheet(const QByteArray& text) {
    Sheet sheet;
    QXmlStreamReader xml(text);
    // Points into the hash of cells, to the cell whose child elements are being read. An insertion
    // could move the hash's entries, but the one insertion in this loop is also the place where
    // the pointer is set anew.
    Cell* cell = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        const QString name = xml.name().toString();
        const auto a = attributesOf(xml);
        if (name == QLatin1String("c")) {
            cell = &sheet.cells[a.value("r")];
            cell->type = a.value("t");
            cell->style = a.value("s").toInt();
            // The maximum is kept so that the result does not depend on the order of the cells in
            // the XML.
            sheet.lastRow = std::max(sheet.lastRow, rowOf(a.value("r")));
        } else if (name == QLatin1String("v") && cell) {
            cell->value = xml.readElementText();
        } else if (name == QLatin1String("t") && cell) {
            // Appended and not assigned, because rich text splits one cell's string into several
            // runs with a t element each.
            cell->value += xml.readElementText();
        } else if (name == QLatin1String("f") && cell) {
            cell->formula = xml.readElementText();
        } else if (name == QLatin1String("mergeCell")) {
            sheet.merges << a.value("ref");
        } else if (name == QLatin1String("pane")) {
            sheet.pane = a;
        } else if (name == QLatin1String("pageSetup")) {
            sheet.pageSetup = a;
        } else if (name == QLatin1String("col")) {
            // One col element describes a range of columns. With min 2, max 3 and width 10 on an
            // empty list, the list is first padded with 0 for column A and becomes 0, 10, 10.
            for (int c = a.value("min").toInt(); c <= a.value("max").toInt(); ++c) {
                while (sheet.widths.size() < c) {
                    sheet.widths << 0;
                }
                sheet.widths[c - 1] = a.value("width").toDouble();
            }
        }
    }
    return sheet;
}

// A single pass is enough because a style sheet lists number formats and fonts before cellXfs;
// when an xf is reached, both tables it refers to are complete.
QList<Xf> readStyles(const QByteArray& text) {
    QHash<int, QString> formats;
    QList<bool> fontBold;
    QList<Xf> xfs;
    QXmlStreamReader xml(text);
    bool inFonts = false;
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        const QString name = xml.name().toString();
        if (xml.isEndElement()) {
            // The two flags keep out elements of the same name elsewhere: fonts inside conditional
            // formats and the xf entries of cellStyleXfs. Counting those would shift the indexes
            // that cells and styles refer to.
            inFonts = inFonts && name != QLatin1String("fonts");
            inCellXfs = inCellXfs && name != QLatin1String("cellXfs");
            continue;
        }
        if (!xml.isStartElement()) {
            continue;
        }
        const auto a = attributesOf(xml);
        if (name == QLatin1String("numFmt")) {
            formats.insert(a.value("numFmtId").toInt(), a.value("formatCode"));
        } else if (name == QLatin1String("fonts")) {
            inFonts = true;
        } else if (name == QLatin1String("font") && inFonts) {
            // Each font starts as not bold, and a b element inside it corrects the last entry. The
            // list position is the font id, so fonts that are not bold must be added too.
            fontBold << false;
        } else if (name == QLatin1String("b") && inFonts) {
            fontBold.last() = true;
        } else if (name == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (name == QLatin1String("xf") && inCellXfs) {
            const int id = a.value("numFmtId").toInt();
            // A format without a numFmt entry is a built-in one: id 0 becomes "General", another
            // such as 14 becomes the text "14". A font id beyond the list reads as not bold.
            xfs << Xf{fontBold.value(a.value("fontId").toInt()),
                      formats.value(id, id == 0 ? QStringLiteral("General") : QString::number(id))};
        }
    }
    return xfs;
}

// Joins the parts of the book: sheet names from workbook.xml, cells from one XML part per sheet,
// styles from styles.xml. Cell::style then indexes the styles list of the same result.
Workbook readWorkbook(const QString& path) {
    Workbook book;
    QXmlStreamReader xml(zipEntry(path, QStringLiteral("xl/workbook.xml")));
    QStringList names;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
            names << attributesOf(xml).value("name");
        } else if (xml.isStartElement() && xml.name() == QLatin1String("definedName")) {
            // The name is read first, since readElementText() moves the reader to the end tag,
            // where the attributes are gone.
            const QString name = attributesOf(xml).value("name");
            book.definedNames << name + QLatin1Char('=') + xml.readElementText();
        }
    }
    // Names and parts are paired by position: the first name goes with sheet1.xml, the second with
    // sheet2.xml. The reading relies on the writer numbering the parts in sheet order.
    for (int i = 0; i < names.size(); ++i) {
        Sheet sheet =
            readSheet(zipEntry(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1)));
        sheet.name = names.at(i);
        book.sheets << sheet;
    }
    book.styles = readStyles(zipEntry(path, QStringLiteral("xl/styles.xml")));
    return book;
}

QString ref(int row, int col) {  // row and column from 0
    // ref(11, 1) gives "B12". The column is a single letter, so this holds for columns 0 to 25, A
    // to Z.
    return QString(QChar(u'A' + col)) + QString::number(row + 1);
}

// The row (from 0) whose column A or any column holds `text`; -1 when none.
int rowWith(const Sheet& sheet, const QString& text) {
    // The hash has no fixed order, so a text standing in several rows would give any one of them.
    // Callers should look for texts that occur in one row.
    for (auto it = sheet.cells.begin(); it != sheet.cells.end(); ++it) {
        // The whole value must match, and number cells are passed over: a cell with type "n" or
        // with no type is a number, so a text of digits cannot be mistaken for one.
        if (it->value == text && it->type != QLatin1String("n") && !it->type.isEmpty()) {
            return rowOf(it.key()) - 1;
        }
    }
    return -1;
}

// ---- reading CSV back: RFC 4180 with ";" and a byte-order mark

QList<QStringList> readCsv(const QString& path, bool* bom = nullptr) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray bytes = file.readAll();
    const bool marked = bytes.startsWith("\xEF\xBB\xBF");
    if (bom) {
        *bom = marked;
    }
    // The mark is cut off before decoding; left in, it would become the first character of the
    // first field and spoil comparisons with the heading.
    const QString text = QString::fromUtf8(marked ? bytes.mid(3) : bytes);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    // A small state machine over the characters: inside quotes, separators and line breaks are
    // plain content; outside them they end a field or a record.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Two quotes in a row inside a quoted field stand for one quote character. The second
            // is skipped here, or it would close the field.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u';') {
            record << field;
            // A record ends at CR LF outside quotes and nowhere else. A lone line feed stays in
            // the field, and text after the last CR LF is not returned, so a file cut short shows
            // as a missing row.
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

double csvNumber(const QString& text) {
    return QString(text).replace(u',', u'.').toDouble();
}

// ---- fixtures

// The progress window: records its texts and presses stop at the text asked.
class Progress : public ProgressDisplay {
public:
    // The flag that the export polls, owned elsewhere. It has to be set before the window is used,
    // because EndProgress() writes through it without a check.
    bool* stop = nullptr;
    // The count of texts, with the starting one included, at which stop is pressed; 0 means never.
    // The check sits in SetProgressText(), so the start alone cannot trigger it.
    int stopAt = 0;
    QStringList texts;
    void StartProgress(const QString& text, bool) override { texts << text; }
    void SetProgressText(const QString& text) override {
        texts << text;
        if (stopAt && texts.size() >= stopAt) {
            *stop = true;
        }
    }
    // Clears the flag at the end, so a stop does not carry over into the next long operation.
    void EndProgress() override { *stop = false; }
};

const double kThird = 0.1 + 0.2;  // 0.30000000000000004: a double that needs 17 digits

// Chosen for edge cases: names with separator and quotes, a line feed inside a text, NULL next to
// empty, year 0, a leap day and 1e-7. The awkward double is inserted through plainNumber(), since
// the default number formatting of QString would cut it to six digits.
const QStringList kCatalogue{
    QStringLiteral(
        "INSERT INTO groups (kgr, ngr, sel) VALUES (3, 'Диоды', 1), (7, 'Реле; \"РЭС\"', 1), "
        "(9, 'Лампы', 0)"),
    QStringLiteral("INSERT INTO post (kpost, npost) VALUES (1, 'Завод'), (2, 'Светлана')"),
    QStringLiteral("INSERT INTO edizm (kei, nkei, nei) VALUES (1, 'шт', 'штука')"),
    QStringLiteral("INSERT INTO sources (kist, nist) VALUES (1, 'Справочник')"),
    QStringLiteral("INSERT INTO main (nizd, kgr, year, kpost, kei, kist, qty_zl, qty_sr, qty_pl, "
                   "nv, otmet, kol, tu, date_enter) VALUES "
                   "('Реле РЭС-9', 7, 1990, 1, 1, 1, %1, 1e-7, NULL, 95, 1, 10, "
                   "'ТУ \"1\"; строка' || char(10) || 'вторая', '2024-02-29'),"
                   "('Диод Д9', 3, 0, 2, NULL, NULL, 123.12345678, NULL, 5, NULL, 0, NULL, NULL, "
                   "NULL),"
                   "('Лампа 6Н1П', 9, 1970, 1, 1, NULL, 1, NULL, NULL, 100, 1, 1, NULL, NULL)")
        .arg(exchange::plainNumber(kThird)),
    QStringLiteral("INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd, year, kpost, qty_pd, kold) "
                   "VALUES ('Реле РЭС-9', 1990, 1, 'Якорь', 1989, 1, 0.01, 2)"),
    QStringLiteral("INSERT INTO report1 (id, nizd, is_group, num, kol, zl, sr, nv, npost, year) "
                   "VALUES (1, 'Реле', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
                   "(2, 'Реле РЭС-9', 0, 1, 10, '0,12345678', '', '95', 'Завод', '1990'),"
                   "(3, ' - Якорь', 0, NULL, 2, '0,01', NULL, NULL, 'Завод', '1989')"),
    QStringLiteral("INSERT INTO report2 (id, nizd, kold, nv, qty_zl, qty_sr, sum_zl, sum_sr) "
                   "VALUES (1, 'Реле; \"РЭС-9\"', 10, 95, %1, 0, 2.85, 0),"
                   "(2, 'Диод Д9', 1, 0, 1e-7, 0.5, 1e-7, 0.5)")
        .arg(exchange::plainNumber(kThird)),
};

// A filled data folder, opened, with an output folder and scripted dialogs, built afresh for each
// test row. Member order matters: dm is constructed from client, and progress points to a flag
// inside dm.
struct Scene {
    FixtureFolder folder;
    ScriptedDialogs dialogs;
    StubClient client;
    TDM dm{client};
    QTemporaryDir out;
    Progress progress;

    // The extra statements run after the common rows, so they can update or add to them, and
    // before the data folder is opened.
    explicit Scene(const QStringList& extra = {}) {
        client.keys = QStringLiteral("0003,0007");
        folder.exec(kCatalogue + extra);
        dm.OpenDataFolder(folder.root());
        progress.stop = &dm.StopRequested;
        // This setting is a global of the program, not of the scene. The destructor empties it, so
        // a later test does not inherit a folder that no longer exists.
        print::setProtectedFolders({{folder.data(), {QStringLiteral("Main.dat")}}});
    }
    ~Scene() { print::setProtectedFolders({}); }
    QString path(const QString& name) const { return QDir(out.path()).filePath(name); }
};

// A fixed day keeps the expected texts independent of the clock; with 24 as the day, a swap of day
// and month could not pass unnoticed.
const QDate kDay(2026, 12, 24);

}  // namespace

// Qt Test calls the private slots in the order of their declaration and feeds each test the rows
// of its namesake ending in _data. The class holds no state: what a test needs is in its local
// Scene.
class TestExport : public QObject {
    Q_OBJECT
private slots:
    void inventoryWorkbook();
    void listWorkbook();
    void formCsv_data();
    void formCsv();
    void catalogueTables_data();
    void catalogueTables();
    void itemView_data();
    void itemView();
    void dataFolderRefused_data();
    void dataFolderRefused();
    void stopLeavesNothing_data();
    void stopLeavesNothing();
    void windowCommands();
    void catalogueWindow();
    void plainNumbers();
    void tableLongerThanASheet();
    void csvStoredValues_data();
    void csvStoredValues();
};

// The inventory: the title block, three heading levels joined, numbers whole, totals as sums.
void TestExport::inventoryWorkbook() {
    Scene scene;
    reports::FormExport form = reports::inventoryExport(scene.dm.tReport2);
    const QString file = scene.path(QStringLiteral("опись.xlsx"));
    QVERIFY(form.write(file, SheetFormat::Xlsx, kDay));
    const Workbook book = readWorkbook(file);
    QCOMPARE(book.sheets.size(), 1);
    const Sheet& sheet = book.sheet();
    QCOMPARE(sheet.name, QStringLiteral("Опись"));

    // Title lines in the form's order, the bold one bold.
    const int title = rowWith(sheet, QStringLiteral("ОПИСЬ № _________"));
    QVERIFY(title > rowWith(sheet, QStringLiteral("Приложение № 3")));
    QCOMPARE(rowWith(sheet, QStringLiteral("лома и отходов драгоценных металлов")), title + 1);
    QVERIFY(book.styles.at(sheet.cells.value(ref(title, 0)).style).bold);
    QVERIFY(rowWith(sheet, QStringLiteral("кульки ____________")) < 0);  // two columns
    QVERIFY(rowWith(sheet, QStringLiteral("кульки")) > title);

    // The heading: "№ поз." over three rows, "Количество" over its two sub-columns, the
    // per-unit heading over four metal columns with "золото" under it.
    const int heading = rowWith(sheet, QStringLiteral("№\nпоз."));
    // rowWith() gives -1 when the heading is missing. The checks below use heading - 1 for the
    // date row, so the heading must not be the first row either.
    QVERIFY(heading > 0);
    // heading counts from 0 and the references count from 1. A heading at index 10 takes rows 11
    // to 13, hence "A11:A13".
    QVERIFY(sheet.merges.contains(QStringLiteral("A%1:A%2").arg(heading + 1).arg(heading + 3)));
    QCOMPARE(sheet.cells.value(ref(heading, 2)).value, QStringLiteral("Количество"));
    // The same placeholder stands twice and one arg() call fills both, giving for instance
    // "C11:D11".
    QVERIFY(sheet.merges.contains(QStringLiteral("C%1:D%1").arg(heading + 1)));
    QCOMPARE(sheet.cells.value(ref(heading + 1, 2)).value, QStringLiteral("шт\n\nдля ПКИ"));
    QVERIFY(sheet.merges.contains(QStringLiteral("C%1:C%2").arg(heading + 2).arg(heading + 3)));
    // The per-unit heading covers two of the three rows, which leaves the third for the metal
    // names. Column index 5 begins the per-unit masses, index 9 the totals of the same metals.
    QVERIFY(sheet.merges.contains(QStringLiteral("F%1:I%2").arg(heading + 1).arg(heading + 2)));
    QCOMPARE(sheet.cells.value(ref(heading + 2, 5)).value, QStringLiteral("золото"));
    QCOMPARE(sheet.cells.value(ref(heading + 2, 9)).value, QStringLiteral("золото"));

    // The date just above the heading, a date cell in the first column wide enough for it.
    QVERIFY(sheet.cells.value(ref(heading - 1, 0)).value.isEmpty());
    const Cell date = sheet.cells.value(ref(heading - 1, 1));
    // Spreadsheets store a date as the number of days since 30 December 1899; 24 December 2026 is
    // 46380. That it shows as a date comes from the number format checked next.
    QCOMPARE(date.value.toDouble(), double(QDate(1899, 12, 30).daysTo(kDay)));
    QCOMPARE(book.styles.at(date.style).numberFormat, QStringLiteral("dd.mm.yyyy"));

    // Frozen under the heading, the heading on every printed page, A4 landscape.
    QCOMPARE(sheet.pane.value("state"), QStringLiteral("frozen"));
    // ySplit is the number of frozen rows. The last heading row has index heading + 2, so heading
    // + 3 rows lie above the split.
    QCOMPARE(sheet.pane.value("ySplit").toInt(), heading + 3);
    QVERIFY(book.definedNames.contains(
        QStringLiteral("_xlnm.Print_Titles='Опись'!$%1:$%2").arg(heading + 1).arg(heading + 3)));
    QCOMPARE(sheet.pageSetup.value("orientation"), QStringLiteral("landscape"));
    QCOMPARE(sheet.pageSetup.value("paperSize"), QStringLiteral("9"));

    // Rows: numbers as numbers with every digit; a zero is a zero that its format hides.
    const int first = heading + 3;
    QCOMPARE(sheet.cells.value(ref(first, 0)).value, QStringLiteral("1"));
    QCOMPARE(sheet.cells.value(ref(first, 1)).value, QStringLiteral("Реле; \"РЭС-9\""));
    const Cell gold = sheet.cells.value(ref(first, 5));
    QVERIFY(gold.type.isEmpty() || gold.type == QLatin1String("n"));
    // The workbook keeps 16 significant digits, so 0.30000000000000004 comes back as 0.3. The
    // expected value takes the same rounding; the CSV test asks for all 17 digits.
    QVERIFY(gold.value.toDouble() == QString::number(kThird, 'g', 16).toDouble());
    const Cell silver = sheet.cells.value(ref(first, 6));
    QCOMPARE(silver.value, QStringLiteral("0"));
    // A number format has sections for positive, negative, zero and text, parted by semicolons.
    // Two in a row leave the zero section empty: the cell shows nothing but still counts as 0 in a
    // sum.
    QVERIFY(book.styles.at(silver.style).numberFormat.contains(QLatin1String(";;")));
    QVERIFY(sheet.cells.value(ref(first + 1, 5)).value.toDouble() == 1e-7);
    QVERIFY(sheet.cells.value(ref(first, 3)).value.isEmpty());  // "грамм" stays empty

    // Totals: a sum over the rows with its value, under the label.
    const int totals = rowWith(sheet, QStringLiteral("ИТОГО: (в ящике, мешке)"));
    // The two rows of the fixture take indexes first and first + 1, so the totals must follow
    // without a gap.
    QCOMPARE(totals, first + 2);
    const Cell goldTotal = sheet.cells.value(ref(totals, 9));
    // In references counted from 1 the two rows are first + 1 and first + 2: with first at 13 the
    // formula is SUM(J14:J15).
    QCOMPARE(goldTotal.formula, QStringLiteral("SUM(J%1:J%2)").arg(first + 1).arg(first + 2));
    // The value stored beside the formula: 2.85 from the first row plus 1e-7 from the second. A
    // reader that does not recalculate shows this number.
    QVERIFY(goldTotal.value.toDouble() == 2.8500001);
    QCOMPARE(sheet.cells.value(ref(totals, 10)).value.toDouble(), 0.5);
    QVERIFY(rowWith(sheet, QStringLiteral("Опись составлена:")) > totals);

    // Widths follow the form: the name column is wider than the position number.
    QVERIFY(sheet.widths.value(1) > 5 * sheet.widths.value(0));
}

// The list: group rows bold, components keep their prefix, masses from text become numbers.
void TestExport::listWorkbook() {
    Scene scene;
    reports::FormExport form = reports::listExport(scene.dm.tReport1);
    const QString file = scene.path(QStringLiteral("перечень.xlsx"));
    QVERIFY(form.write(file, SheetFormat::Xlsx, kDay));
    const Workbook book = readWorkbook(file);
    const Sheet& sheet = book.sheet();
    const int title =
        rowWith(sheet, QStringLiteral("Перечень изделий, содержащих драгоценные металлы"));
    // Unlike the inventory, the list has nothing above its title, which is joined across all
    // eleven columns, A to K.
    QCOMPARE(title, 0);
    QCOMPARE(sheet.merges.first(), QStringLiteral("A1:K1"));
    const int heading = rowWith(sheet, QStringLiteral("Наименование изделия"));
    QVERIFY(sheet.merges.contains(QStringLiteral("B%1:B%2").arg(heading + 1).arg(heading + 2)));
    QVERIFY(sheet.merges.contains(QStringLiteral("D%1:G%1").arg(heading + 1)));
    QCOMPARE(sheet.cells.value(ref(heading + 1, 6)).value, QStringLiteral("плат. гр."));
    // The heading takes two rows here, not three, so the group row is the first one beneath it.
    const int group = heading + 2;
    QCOMPARE(sheet.cells.value(ref(group, 1)).value, QStringLiteral("Реле"));
    QVERIFY(book.styles.at(sheet.cells.value(ref(group, 1)).style).bold);
    QVERIFY(!book.styles.at(sheet.cells.value(ref(group + 1, 1)).style).bold);
    QCOMPARE(sheet.cells.value(ref(group + 2, 1)).value, QStringLiteral(" - Якорь"));
    const Cell mass = sheet.cells.value(ref(group + 1, 3));
    QVERIFY(mass.type.isEmpty() || mass.type == QLatin1String("n"));
    // The table holds this mass as the text "0,12345678" with a decimal comma. The export has to
    // parse it, or the cell would be text and could not be summed.
    QVERIFY(mass.value.toDouble() == 0.12345678);
    // Up to eight decimals without trailing zeros, the same for negative numbers, nothing for
    // zero, and text as it stands.
    QCOMPARE(book.styles.at(mass.style).numberFormat, QStringLiteral("0.########;-0.########;;@"));
    QCOMPARE(sheet.cells.value(ref(group + 1, 9)).value, QStringLiteral("1990"));
    QCOMPARE(sheet.cells.value(ref(group + 1, 9)).type, QString());  // a number, not text
    // Group row, item and component take indexes group to group + 2. The last of them is row group
    // + 3 when counted from 1, so nothing follows, not even totals.
    QCOMPARE(sheet.lastRow, group + 3);
    QCOMPARE(sheet.pane.value("ySplit").toInt(), heading + 2);
}

void TestExport::formCsv_data() {
    QTest::addColumn<bool>("inventory");
    QTest::newRow("опись") << true;
    QTest::newRow("перечень") << false;
}

// CSV: byte-order mark, ";" between fields, decimal comma, quotes where needed, the same grid.
void TestExport::formCsv() {
    QFETCH(bool, inventory);
    Scene scene;
    reports::FormExport form = inventory ? reports::inventoryExport(scene.dm.tReport2)
                                         : reports::listExport(scene.dm.tReport1);
    const QString file = scene.path(QStringLiteral("форма.csv"));
    QVERIFY(form.write(file, SheetFormat::Csv, kDay));
    bool bom = false;
    const QList<QStringList> rows = readCsv(file, &bom);
    QVERIFY(bom);
    const int columns = inventory ? 13 : 11;  // with the empty sub-column
    // Title lines are padded with empty fields too. The lookups by column below rely on this,
    // since at() needs the index to exist.
    for (const QStringList& row : rows) {
        QCOMPARE(row.size(), columns);
    }
    int dateRow = -1;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).at(1) == QStringLiteral("24.12.2026")) {
            dateRow = i;
        }
    }
    QVERIFY(dateRow > 0);
    if (inventory) {
        // One step past the date row and three past the heading rows; the list below has a two-row
        // heading and therefore adds 3.
        const int first = dateRow + 4;
        QCOMPARE(rows.at(first).at(1), QStringLiteral("Реле; \"РЭС-9\""));
        QCOMPARE(rows.at(first).at(5), QStringLiteral("0,30000000000000004"));
        QCOMPARE(rows.at(first + 1).at(5), QStringLiteral("0,0000001"));
        QCOMPARE(rows.at(first + 2).first(), QStringLiteral("ИТОГО: (в ящике, мешке)"));
        // CSV has no formulas, so the sum itself is written. Exact comparison works because the
        // number is written with enough digits to read back as the same double.
        QVERIFY(csvNumber(rows.at(first + 2).at(9)) == 2.85 + 1e-7);
        QFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // readCsv() removes quoting, so the raw bytes are checked as well: the field is quoted,
        // its inner quotes are doubled, and the empty grams column shows as two separators in a
        // row.
        QVERIFY(raw.readAll().contains("\"Реле; \"\"РЭС-9\"\"\";10;;95;0,30000000000000004"));
    } else {
        const int group = dateRow + 3;
        QCOMPARE(rows.at(group).at(1), QStringLiteral("Реле"));
        QCOMPARE(rows.at(group + 1).at(3), QStringLiteral("0,12345678"));
        QCOMPARE(rows.at(group + 2).at(1), QStringLiteral(" - Якорь"));
        // The three rows end the file; there is no totals row after them.
        QCOMPARE(rows.size(), group + 3);
    }
}

void TestExport::catalogueTables_data() {
    QTest::addColumn<bool>("xlsx");
    QTest::newRow("xlsx") << true;
    QTest::newRow("csv") << false;
}

// Every row and field of the six tables, as the import reads them. The full round trip (export,
// then the import's "Заменить каталог", then the same tables) belongs with the import's tests.
void TestExport::catalogueTables() {
    QFETCH(bool, xlsx);
    Scene scene;
    // The target differs in kind: one workbook file with a sheet per table, or a folder that
    // receives one CSV file per table.
    const QString target = xlsx ? scene.path(QStringLiteral("каталог.xlsx")) : scene.out.path();
    QVERIFY(exchange::exportCatalogue(scene.dm.db1, target,
                                      xlsx ? SheetFormat::Xlsx : SheetFormat::Csv, {}));
    // For CSV this stays an empty workbook; the accesses to its sheets below are all made under
    // the xlsx condition.
    const Workbook book = xlsx ? readWorkbook(target) : Workbook{};
    if (!xlsx) {
        QCOMPARE(QDir(target).entryList(QDir::Files, QDir::Name),
                 QStringList({"edizm.csv", "groups.csv", "main.csv", "mainsub.csv", "post.csv",
                              "sources.csv"}));
    }
    const QList<db::TableDef> tables = catalogue::catalogueTables();
    // Counts the compared fields, empty ones included. The check at the end makes sure the loops
    // really ran and did not pass on empty tables.
    int checkedValues = 0;
    for (int t = 0; t < tables.size(); ++t) {
        const db::TableDef& table = tables.at(t);
        QList<QStringList> csv;
        if (xlsx) {
            // Sheets are matched by position, so the book must have them in the order of
            // catalogueTables().
            QCOMPARE(book.sheet(t).name, exchange::exportName(table));
        } else {
            csv = readCsv(QDir(target).filePath(exchange::exportName(table) + ".csv"));
        }
        QStringList columns;
        for (const db::FieldDef& field : table.fields) {
            columns << field.column();
        }
        // Rows are compared by position, so the table is read in the order of its primary index,
        // which is the order the export has to follow.
        db::Statement rows(scene.dm.db1,
                           QStringLiteral("SELECT %1 FROM \"%2\".\"%2\" ORDER BY %3")
                               .arg(columns.join(','), table.tableName,
                                    db::orderExpressions(table, table.primaryIndex()).join(',')));
        // Row 0 is the heading in both formats. The same index serves ref(), which counts from 0,
        // and the list of CSV records.
        int row = 1;
        for (int col = 0; col < table.fields.size(); ++col) {
            const QString heading =
                xlsx ? book.sheet(t).cells.value(ref(0, col)).value : csv.at(0).at(col);
            // The heading carries the field's name, while the query above uses column(); the two
            // are separate attributes of a field.
            QCOMPARE(heading, table.fields.at(col).name);
        }
        while (rows.step()) {
            for (int col = 0; col < table.fields.size(); ++col) {
                const db::FieldDef& field = table.fields.at(col);
                const QVariant stored = rows.value(col);
                const QString got =
                    xlsx ? book.sheet(t).cells.value(ref(row, col)).value : csv.at(row).at(col);
                const QString where = QStringLiteral("%1.%2 row %3: %4")
                                          .arg(table.tableName, field.name)
                                          .arg(row)
                                          .arg(got);
                // NULL and empty text both come out as an empty cell, so an export does not tell
                // them apart.
                if (stored.isNull() || stored.toString().isEmpty()) {
                    QVERIFY2(got.isEmpty(), qPrintable(where));
                } else if (field.type == db::FieldType::Text) {
                    QVERIFY2(got == stored.toString(), qPrintable(where));
                } else if (field.type == db::FieldType::Date) {
                    const QDate date = QDate::fromString(stored.toString(), Qt::ISODate);
                    // In a workbook the date is a day number, 45351 for 2024-02-29; in CSV it is
                    // the stored ISO text unchanged.
                    QVERIFY2(xlsx ? got.toDouble() == QDate(1899, 12, 30).daysTo(date)
                                  : got == stored.toString(),
                             qPrintable(where));
                } else if (xlsx) {
                    // The writer library keeps 16 significant digits: the whole of a typed value.
                    const double kept = QString::number(stored.toDouble(), 'g', 16).toDouble();
                    QVERIFY2(got.toDouble() == kept, qPrintable(where));
                } else {
                    QVERIFY2(csvNumber(got) == stored.toDouble(), qPrintable(where));
                }
                ++checkedValues;
            }
            ++row;
        }
        // After the loop row is the number of data rows plus one, which equals the total with the
        // heading: one source leaves it at 2. It also matches lastRow, which counts from 1.
        const int written = xlsx ? book.sheet(t).lastRow : int(csv.size());
        QCOMPARE(written, row);  // the heading and every row, nothing more
    }
    QVERIFY(checkedValues > 80);
}

void TestExport::itemView_data() {
    QTest::addColumn<bool>("xlsx");
    QTest::newRow("xlsx") << true;
    QTest::newRow("csv") << false;
}

// The item view as it stands: selected groups only, in its order, with the looked-up names.
void TestExport::itemView() {
    QFETCH(bool, xlsx);
    Scene scene;
    QCOMPARE(scene.dm.tM.recordCount(), 2);  // group 9 is not selected
    const QString file = scene.path(xlsx ? QStringLiteral("изделия.xlsx") : "изделия.csv");
    QVERIFY(exchange::exportItemView(scene.dm.tM, file, xlsx ? SheetFormat::Xlsx : SheetFormat::Csv,
                                     {}));
    QList<QStringList> rows;
    if (xlsx) {
        // Taken as a copy, because the workbook returned by readWorkbook() is destroyed at the end
        // of this statement.
        const Sheet sheet = readWorkbook(file).sheet();
        for (int r = 0; r <= 2; ++r) {
            QStringList row;
            for (int c = 0; c < scene.dm.tM.fields().size(); ++c) {
                row << sheet.cells.value(ref(r, c)).value;
            }
            rows << row;
        }
        // The loop above reads a fixed three rows, so this check is what catches a surplus one.
        QCOMPARE(sheet.lastRow, 3);
    } else {
        rows = readCsv(file);
        QCOMPARE(rows.size(), 3);
    }
    // Columns are found by their heading, so the test does not depend on the order of the view's
    // fields.
    const int name = rows.at(0).indexOf(QStringLiteral("Наименование изделия"));
    const int supplier = rows.at(0).indexOf(QStringLiteral("Поставщик"));
    const int unit = rows.at(0).indexOf(QStringLiteral("Ед. изм."));
    QVERIFY(name >= 0 && supplier >= 0 && unit >= 0);
    // This item was inserted after the relay but comes first, which shows that the view's order is
    // used and not the order of insertion.
    QCOMPARE(rows.at(1).at(name), QStringLiteral("Диод Д9"));
    QCOMPARE(rows.at(2).at(name), QStringLiteral("Реле РЭС-9"));
    // The item row holds the supplier's number 2; the exported text is the name that belongs to it
    // in the suppliers' table.
    QCOMPARE(rows.at(1).at(supplier), QStringLiteral("Светлана"));
    QCOMPARE(rows.at(2).at(unit), QStringLiteral("шт"));
}

void TestExport::dataFolderRefused_data() {
    QTest::addColumn<int>("what");
    QTest::newRow("форма xlsx") << 0;
    QTest::newRow("форма csv") << 1;
    QTest::newRow("таблицы csv") << 2;
    QTest::newRow("изделия xlsx") << 3;
}

// Nothing of an export lands in the data folder, whatever is written.
void TestExport::dataFolderRefused() {
    QFETCH(int, what);
    Scene scene;
    // The names are listed before the attempt and compared after it, so a file that was begun and
    // left behind would show.
    const QStringList before = QDir(scene.folder.data()).entryList(QDir::Files);
    const QString inData = QDir(scene.folder.data()).filePath(QStringLiteral("отчет.xlsx"));
    reports::FormExport form = reports::inventoryExport(scene.dm.tReport2);
    try {
        switch (what) {
            case 0:
                form.write(inData, SheetFormat::Xlsx);
                break;
            case 1:
                // The same folder spelled with a detour through its parent. A plain comparison of
                // path texts would miss it, so the refusal has to resolve the path first.
                form.write(scene.folder.data() + "/../data/отчет.csv", SheetFormat::Csv);
                break;
            case 2:
                // Here the target is the protected folder itself and not a file in it.
                exchange::exportCatalogue(scene.dm.db1, scene.folder.data(), SheetFormat::Csv, {});
                break;
            default:
                exchange::exportItemView(scene.dm.tM, inData, SheetFormat::Xlsx, {});
        }
        // Reached when the call returned without an exception. A refusal has to be thrown, not
        // reported by a false result, which stands for a stop.
        QFAIL("the data folder was not refused");
    } catch (const print::OutputRefused& refused) {
        QVERIFY2(refused.message().contains(QStringLiteral("папке данных")),
                 qPrintable(refused.message()));
    }
    QCOMPARE(QDir(scene.folder.data()).entryList(QDir::Files), before);
}

void TestExport::stopLeavesNothing_data() {
    QTest::addColumn<int>("what");
    QTest::newRow("опись xlsx") << 0;
    QTest::newRow("опись csv") << 1;
    QTest::newRow("таблицы csv") << 2;
    QTest::newRow("таблицы xlsx") << 3;
}

// A stop in the middle leaves the target as it was: no file, or the old one untouched.
void TestExport::stopLeavesNothing() {
    QFETCH(int, what);
    // Enough rows for the progress window: 3000 lines of the inventory and 3000 items.
    Scene scene({QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < 3002) INSERT INTO report2 (id, nizd, qty_zl) "
                                "SELECT i, 'строка ' || i, i / 7.0 FROM n"),
                 QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < 3000) INSERT INTO main (nizd, kgr) "
                                "SELECT 'изделие ' || i, 3 FROM n")});
    // The first text opens the window and the second reports row 500, so the flag goes up at the
    // third, when part of the 3000 rows has already been processed.
    scene.progress.stopAt = 3;
    reports::FormExport form = reports::inventoryExport(scene.dm.tReport2);
    // The form gets its window and stop flag by binding before write(); the catalogue export takes
    // the same pair as an argument.
    form.bindProgress(scene.progress, scene.dm.StopRequested);
    const exchange::ExportProgress shown{&scene.progress, &scene.dm.StopRequested};
    // The content is deliberately not a workbook: any replacement or partial overwrite changes the
    // bytes compared at the end.
    const QString old = scene.path(QStringLiteral("прежний.xlsx"));
    {
        // The inner block closes the file, which flushes its text and leaves no open handle that
        // could hinder the export from replacing it.
        QFile file(old);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("прежний файл");
    }
    bool written = true;
    // Cases 0 and 3 aim at the existing file, 1 and 2 at new names in the same folder, so both
    // promises are tested: the old file stays, and a new one does not appear.
    switch (what) {
        case 0:
            written = form.write(old, SheetFormat::Xlsx);
            break;
        case 1:
            written = form.write(scene.path(QStringLiteral("опись.csv")), SheetFormat::Csv);
            break;
        case 2:
            written =
                exchange::exportCatalogue(scene.dm.db1, scene.out.path(), SheetFormat::Csv, shown);
            break;
        default:
            written = exchange::exportCatalogue(scene.dm.db1, old, SheetFormat::Xlsx, shown);
    }
    QVERIFY(!written);
    QVERIFY(scene.progress.texts.size() >= 3);
    QVERIFY2(scene.progress.texts.at(1).contains(QStringLiteral("строка 500 из")),
             qPrintable(scene.progress.texts.join('|')));
    // Hidden files are listed too, so a temporary file with a leading dot would not go unnoticed.
    QCOMPARE(QDir(scene.out.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("прежний.xlsx")});
    QFile file(old);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("прежний файл"));
}

// The report window's commands: the proposed name, the file, the notice.
void TestExport::windowCommands() {
    Scene scene;
    TFormReport2v window;
    // The folder used last is remembered outside the window. It is forgotten first, so that the
    // choice of an earlier test cannot influence the proposal.
    reports::forgetReportFolder();
    struct Host : reports::ReportHost {
        void setMainWindowEnabled(bool) override {}
        void setItemGridAttached(bool) override {}
    };
    QAction* xlsx = window.findChild<QAction*>(QStringLiteral("AExportXlsx"));
    QVERIFY(!xlsx);  // the commands come with the work table
    Host host;
    window.bindDataModule(scene.dm, host, scene.progress);
    xlsx = window.findChild<QAction*>(QStringLiteral("AExportXlsx"));
    QAction* csv = window.findChild<QAction*>(QStringLiteral("AExportCsv"));
    QVERIFY(xlsx && csv);
    QCOMPARE(xlsx->text(), QStringLiteral("Экспорт в Excel (XLSX)"));
    QCOMPARE(csv->text(), QStringLiteral("Экспорт в CSV"));
    const QString chosen = scene.path(QStringLiteral("моя опись"));
    // Answers are queued before the command runs, because trigger() returns only after the dialog
    // has been opened and answered.
    scene.dialogs.answer(chosen);
    xlsx->trigger();
    // The chosen name has no suffix; the command adds the one of its format.
    const QString written = chosen + QStringLiteral(".xlsx");
    QVERIFY(QFile::exists(written));
    QCOMPARE(
        scene.dialogs.texts(QStringLiteral("notice")),
        QStringList{
            QStringLiteral("Отчет сохранен в файл «%1».").arg(QDir::toNativeSeparators(written))});
    const QString proposal = scene.dialogs.texts(QStringLiteral("save file")).first();
    // The scripted dialogs log a save dialog as one text with its parts divided by "|": the title,
    // the proposed path and the file filter.
    QVERIFY(proposal.startsWith(QStringLiteral("Экспорт в Excel (XLSX)|")));
    QVERIFY(proposal.contains(QStringLiteral("Опись лома %1.xlsx|Книги Excel (*.xlsx)")
                                  .arg(QDate::currentDate().toString(Qt::ISODate))));
    // Empties the log, so the counts below cover the next command alone.
    scene.dialogs.clear();
    scene.dialogs.answer(scene.folder.data() + QStringLiteral("/опись.csv"));
    csv->trigger();  // refused: an error box, nothing written
    QCOMPARE(scene.dialogs.texts(QStringLiteral("error")).size(), 1);
    QVERIFY(!QFile::exists(scene.folder.data() + QStringLiteral("/опись.csv")));
    // The next dialog starts in the folder used last, not the refused one.
    scene.dialogs.answer(QString());
    // The empty answer stands for a cancelled dialog; the command runs just to have its proposal
    // logged.
    csv->trigger();
    QVERIFY(scene.dialogs.texts(QStringLiteral("save file"))
                .last()
                .contains(QDir(scene.out.path()).filePath(QStringLiteral("Опись лома"))));
}

// "Экспорт каталога…": the window's choice, the folder of six files, the notice.
void TestExport::catalogueWindow() {
    Scene scene;
    TFormExportCatalogue window;
    QString remembered;
    // The three callbacks replace the main window's part: propose a path from name and suffix,
    // give the starting folder, and take note of what was chosen.
    window.bindDataModule(
        scene.dm, scene.progress,
        {[&](const QString& name, const QString& suffix) {
             return scene.path(name + '.' + suffix);
         },
         [&] { return scene.out.path(); }, [&](const QString& chosen) { remembered = chosen; }});
    // The window's own dialog blocks inside ExportCatalogue(), so its buttons can be set only by a
    // function that runs while it is shown.
    scene.dialogs.whileModal([](QWidget* shown) {
        shown->findChild<QRadioButton*>(QStringLiteral("rbTables"))->setChecked(true);
        shown->findChild<QRadioButton*>(QStringLiteral("rbCsv"))->setChecked(true);
    });
    // Answers are used up in the order of the dialogs: first the result of the export window, then
    // the folder.
    scene.dialogs.answer(int(QDialog::Accepted));
    scene.dialogs.answer(scene.out.path());
    window.ExportCatalogue();
    QCOMPARE(QDir(scene.out.path()).entryList(QDir::Files).size(), 6);
    QVERIFY(scene.dialogs.texts(QStringLiteral("notice"))
                .first()
                .startsWith(QStringLiteral("Каталог выгружен в папку")));
    // Again into the same folder: asks before replacing, and a no leaves the files alone.
    scene.dialogs.clear();
    scene.dialogs.answer(int(QDialog::Accepted));
    scene.dialogs.answer(scene.out.path());
    // The third answer goes to the question about replacing the files that the first run left in
    // this folder.
    scene.dialogs.answer(false);
    window.ExportCatalogue();
    QCOMPARE(scene.dialogs.texts(QStringLiteral("confirm")).size(), 1);
    // Without a notice, the refusal is known to have ended the export and not just skipped the
    // question.
    QVERIFY(scene.dialogs.texts(QStringLiteral("notice")).isEmpty());
    // The item view to a workbook, proposed as "Изделия.xlsx".
    scene.dialogs.clear();
    scene.dialogs.whileModal([](QWidget* shown) {
        shown->findChild<QRadioButton*>(QStringLiteral("rbItems"))->setChecked(true);
        shown->findChild<QRadioButton*>(QStringLiteral("rbXlsx"))->setChecked(true);
    });
    scene.dialogs.answer(int(QDialog::Accepted));
    scene.dialogs.answer(scene.path(QStringLiteral("Изделия.xlsx")));
    window.ExportCatalogue();
    QCOMPARE(readWorkbook(scene.path(QStringLiteral("Изделия.xlsx"))).sheet().lastRow, 3);
    // The callback receives the full path of the chosen file, suffix included.
    QCOMPARE(remembered, scene.path(QStringLiteral("Изделия.xlsx")));
}

// Numbers in the fewest digits that read back the same, never with an exponent.
// A table of more rows than a sheet holds is refused at once, naming it, and no book is
// left behind; the same table still goes out as CSV.
void TestExport::tableLongerThanASheet() {
    Scene scene;
    // Numbers start at 100 to keep clear of source 1 from the fixture. From 100 to 1048675 there
    // are 1048576 rows, with the existing one 1048577; a sheet has 1048576 rows, of which the
    // heading takes one.
    scene.dm.db1.exec(QStringLiteral(
        "WITH RECURSIVE c(x) AS (SELECT 100 UNION ALL SELECT x + 1 FROM c WHERE x < 1048675) "
        "INSERT INTO sources (kist, nist) SELECT x, x FROM c"));
    const QString book = scene.path(QStringLiteral("каталог.xlsx"));
    try {
        exchange::exportCatalogue(scene.dm.db1, book, SheetFormat::Xlsx, {});
        QFAIL("the book was written");
    } catch (const db::AppError& error) {
        QCOMPARE(error.message(),
                 QStringLiteral("В таблице «sources» 1 048 577 строк, а лист книги XLSX вмещает "
                                "не более 1 048 575 строк с заголовком. Выгрузите её в CSV."));
    }
    // The refusal must come before or undo the creation of the file: the path has to be free
    // afterwards.
    QVERIFY(!QFileInfo::exists(book));
    QVERIFY(exchange::exportCatalogue(scene.dm.db1, scene.out.path(), SheetFormat::Csv, {}));
    QFile csv(scene.path(QStringLiteral("sources.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    int lines = 0;
    // readLine() gives an empty array at the end of the file, while a blank line would still hold
    // its line break. No text in this table contains a break, so lines and records are the same
    // number.
    while (!csv.readLine().isEmpty()) {
        ++lines;
    }
    // The 1048577 rows and the heading.
    QCOMPARE(lines, 1048578);
}

void TestExport::plainNumbers() {
    // The list includes the smallest and the largest positive double, the values for which writing
    // without an exponent takes the most digits.
    for (const double value :
         {0.1, kThird, 1e-7, 123.12345678, 2147483647.0, -0.5, 5e-324, 1.7976931348623157e308}) {
        const QString text = exchange::plainNumber(value, QLatin1Char(','));
        QVERIFY2(!text.contains(u'e'), qPrintable(text));
        // Compared without tolerance: the text must read back as exactly the same double.
        QVERIFY2(csvNumber(text) == value, qPrintable(text));
    }
    QCOMPARE(exchange::plainNumber(kThird), QStringLiteral("0.30000000000000004"));
    QCOMPARE(exchange::plainNumber(12), QStringLiteral("12"));
    // The sign of a negative zero is dropped, so the text is the plain "0".
    QCOMPARE(exchange::plainNumber(-0.0), QStringLiteral("0"));
    // A field is quoted when it contains the separator or a quote, and an inner quote is doubled;
    // other text goes out bare.
    QCOMPARE(exchange::csvField(QStringLiteral("a;b")), QStringLiteral("\"a;b\""));
    QCOMPARE(exchange::csvField(QStringLiteral("x\"y")), QStringLiteral("\"x\"\"y\""));
    QCOMPARE(exchange::csvField(QStringLiteral("plain")), QStringLiteral("plain"));
}

void TestExport::csvStoredValues_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("russianDates");
    // Each entry is the SET part of an UPDATE. Malformed UTF-8 is built by casting a blob to text,
    // which SQLite does without checking the bytes; "kol = kol" changes nothing and serves as the
    // baseline.
    const QList<std::pair<const char*, const char*>> changes{
        {"plain values", "kol = kol"},
        {"text led by a byte-order mark", "tu = char(65279) || 'ТУ 1'"},
        {"text only a byte-order mark", "tu = char(65279)"},
        {"overlong UTF-8", "tu = CAST(x'C0AF' AS TEXT)"},
        {"surrogate in UTF-8", "tu = CAST(x'EDA080' AS TEXT)"},
        {"UTF-8 cut short", "tu = CAST(x'D0' AS TEXT)"},
        {"NUL inside a text", "tu = 'a' || char(0) || 'b'"},
        {"number in a text column", "tu = 12.5"},
        {"smallest number", "qty_zl = 5e-324"},
        {"negative zero", "qty_zl = -0.0"},
        {"integer in a number column", "qty_zl = 7"},
        {"year below 1000", "date_enter = '0999-01-01'"},
        {"year zero", "date_enter = '0000-01-01'"},
    };
    for (const auto& [name, change] : changes) {
        QTest::newRow(name) << QString::fromUtf8(change) << false;
    }
    QTest::newRow("plain values, Russian dates") << QStringLiteral("kol = kol") << true;
}

// The CSV of a table taken straight from the statement is the very text that the cells give
// through the sink, whatever a value's storage class or bytes.
void TestExport::csvStoredValues() {
    QFETCH(QString, change);
    QFETCH(bool, russianDates);
    // The change touches one item, and the other two keep their ordinary values beside it.
    Scene scene({QStringLiteral("UPDATE main SET %1 WHERE nizd = 'Диод Д9'").arg(change)});
    // Runs one of the two writers into a buffer of its own with a new sink, so the results share
    // no state and differ only by the path the values take.
    const auto csvOf = [&](bool straight) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        exchange::CsvSink sink(buffer, russianDates ? exchange::CsvSink::Dates::Russian
                                                    : exchange::CsvSink::Dates::Iso);
        // No window, no stop flag and a total of 0: the writers need the object, but nothing is
        // shown and nothing can interrupt them.
        exchange::RowProgress progress(nullptr, nullptr, QString(), 0);
        qint64 done = 0;
        const db::TableDef& table = catalogue::mainTable();
        const bool written =
            straight ? exchange::writeTableCsv(scene.dm.db1, table, sink, progress, done)
                     : exchange::writeTableSheet(scene.dm.db1, table, sink, progress, done);
        sink.finish();
        // A failed write gives an empty array, which the count of line ends below turns into a
        // failure.
        return written ? buffer.data() : QByteArray();
    };
    const QByteArray throughCells = csvOf(false);
    // Without this check two empty results would compare equal. The line feed stored inside one
    // item's text is a lone one and does not add to the count.
    QCOMPARE(throughCells.count("\r\n"), 4);  // the heading and the three items
    QCOMPARE(csvOf(true), throughCells);
}

// The class with Q_OBJECT is defined in this .cpp file, so the generated moc source has to be
// included after it; without that the meta-object with the test slots would be missing at link
// time.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
