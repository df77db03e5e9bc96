// The readers of table files from outside and the checks of their rows: CSV in its dialects,
// XLSX cells, values, the mapping of headings onto fields, the fault list of a file with mixed
// faults, and hostile files that must be refused with a clear message.

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include "catalogue/Schema.h"
#include "db/Error.h"
#include "exchange/ColumnMap.h"
#include "exchange/CsvReader.h"
#include "exchange/RowCheck.h"
#include "exchange/TableSource.h"
#include "exchange/ValueReader.h"
#include "exchange/XlsxReader.h"
#include "exchange/XlsxSink.h"
#include "support/XlsxFixture.h"

using exchange::Cell;
using exchange::CsvOptions;
using exchange::CsvReader;
using exchange::Encoding;
using exchange::SheetReader;
using exchange::SheetRow;
using exchange::XlsxReader;

// Registers Cell with the meta-type system so that addColumn and QFETCH in values() can carry it.
// It stands outside any namespace, as the macro requires.
Q_DECLARE_METATYPE(exchange::Cell)

namespace {

// Stands in for a file: the buffer shares or copies the bytes, so the caller's array may go, and
// the reader that receives the pointer owns the device.
std::unique_ptr<QIODevice> bufferOf(const QByteArray& bytes) {
    auto buffer = std::make_unique<QBuffer>();
    // QBuffer ignores setData while it is open, so the bytes go in first.
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// The name t.csv is what failure messages start with. With default options the reader guesses the
// encoding and the separator itself.
std::unique_ptr<CsvReader> csvOf(const QByteArray& bytes, const CsvOptions& options = {}) {
    return std::make_unique<CsvReader>(bufferOf(bytes), QStringLiteral("t.csv"), options);
}

// The book is packed into a real zip archive in memory, so a test goes through the archive code
// and the XML parts as a file from disk would.
std::unique_ptr<XlsxReader> xlsxOf(const xlsx::Book& book, const QString& sheet = QString()) {
    return std::make_unique<XlsxReader>(bufferOf(xlsx::bookBytes(book)), QStringLiteral("t.xlsx"),
                                        sheet);
}

// Each row as "line:cell|cell|...", the cells as they are shown.
QStringList rowsOf(SheetReader& reader) {
    QStringList rows;
    SheetRow row;
    while (reader.next(row)) {
        QStringList cells;
        for (const Cell& cell : row.cells) {
            cells << cell.shown();
        }
        rows << QStringLiteral("%1:%2").arg(row.line).arg(cells.join(u'|'));
    }
    return rows;
}

// The message of the failure of `read`, empty when it does not fail.
QString failureOf(const std::function<void()>& read) {
    // Just the application's own error type is turned into text. Another exception passes through
    // and fails the test, and an empty result cannot satisfy a check for an expected message.
    try {
        read();
    } catch (const db::AppError& error) {
        return error.message();
    }
    return {};
}

// A sheet row of texts on line 1 (for headings).
SheetRow headingOf(const QStringList& texts) {
    SheetRow row;
    row.line = 1;
    for (const QString& text : texts) {
        row.cells << Cell::text(text);
    }
    return row;
}

// The text goes into the XML as it is, so it must not contain characters such as & or < that need
// escaping.
QByteArray inlineCell(const QByteArray& reference, const QByteArray& text) {
    return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// A shared-strings part of `count` strings of `size` letters that do not repeat, so that it
// packs no better than text does (the bound on unpacking does not stop it first).
QByteArray unpackableStrings(int count, int size) {
    QByteArray part = "<sst>";
    // A fixed start value makes the same letters on every run, and with them an archive of the
    // same size.
    quint32 state = 12345;
    QByteArray text(size, 'a');
    for (int i = 0; i < count; ++i) {
        for (char& c : text) {
            // A linear congruential step; unsigned arithmetic wraps at 2 to the power 32 by
            // definition, so the overflow is harmless and intended.
            state = state * 1103515245u + 12345u;
            // The letter comes from the upper half of the state, because the low bits of such a
            // generator repeat after a short period and would pack well.
            c = char('a' + (state >> 16) % 26);
        }
        part += "<si><t>" + text + "</t></si>";
    }
    return part + "</sst>";
}

}  // namespace

// Qt Test finds a data slot by its name, so it need not stand right before its test, as
// zipArchiveDamaged shows.
class TestExchange : public QObject {
    Q_OBJECT

private slots:
    void csvDialects_data();
    void csvDialects();
    void csvChoicesGiven();
    void csvHostile_data();
    void csvHostile();
    void xlsxCells_data();
    void xlsxCells();
    void xlsxSheetChosen_data();
    void xlsxSheetChosen();
    void xlsxHostile_data();
    void xlsxHostile();
    void xlsxPartsDamaged_data();
    void xlsxPartsDamaged();
    void zipArchiveDamaged_data();
    void writtenBookReadsBack();
    void zipArchiveDamaged();
    void values_data();
    void values();
    void mapping_data();
    void mapping();
    void mappingRefused_data();
    void mappingRefused();
    void mixedFaults();
    void keysRepeated();
    void faultListBounded();
    void tableFiles();
    void tableSourceOfFiles();
};

void TestExchange::csvDialects_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("UTF-8 with BOM, semicolons")
        << QByteArray("\xEF\xBB\xBFNIZD;QTY_ZL\n\xD0\xA0\xD0\xB5\xD0\xBB\xD0\xB5;0,5\n")
        << Encoding::Utf8 << QChar(u';') << QStringList{"1:NIZD|QTY_ZL", "2:Реле|0,5"};
    QTest::newRow("UTF-8 without BOM, commas, CRLF")
        << QByteArray("NIZD,KGR\r\n\xD0\xA0\xD0\xB5\xD0\xBB\xD0\xB5,1\r\n") << Encoding::Utf8
        << QChar(u',') << QStringList{"1:NIZD|KGR", "2:Реле|1"};
    // The last row counts even though the file ends without a line break.
    QTest::newRow("tabs, no line break at the end")
        << QByteArray("NIZD\tKGR\tYEAR\nA\t1\t2020") << Encoding::Utf8 << QChar(u'\t')
        << QStringList{"1:NIZD|KGR|YEAR", "2:A|1|2020"};
    // This row and the CP866 one below expect the same text from different bytes without a
    // byte-order mark, so the reader has to tell the two encodings apart by the content.
    QTest::newRow("Windows-1251")
        << QByteArray("NIZD;QTY_ZL\n\xd0\xe5\xe7\xe8\xf1\xf2\xee\xf0 \xb8\xec\xea\xe8\xe9;0,5\n")
        << Encoding::Windows1251 << QChar(u';')
        << QStringList{"1:NIZD|QTY_ZL", "2:Резистор ёмкий|0,5"};
    QTest::newRow("CP866")
        << QByteArray("NIZD;QTY_ZL\n\x90\xa5\xa7\xa8\xe1\xe2\xae\xe0 \xf1\xac\xaa\xa8\xa9;0,5\n")
        << Encoding::Cp866 << QChar(u';') << QStringList{"1:NIZD|QTY_ZL", "2:Резистор ёмкий|0,5"};
    QTest::newRow("quotes: separator, doubled quote, line breaks inside")
        << QByteArray("a;b;c\n\"x;y\";\"say \"\"hi\"\"\";\"two\r\nlines\"\nlast;;\"\"\n")
        << Encoding::Utf8 << QChar(u';')
        << QStringList{"1:a|b|c", "2:x;y|say \"hi\"|two\nlines", "4:last||"};
    // The first line has two semicolons and two commas, but both semicolons lie inside quotes, so
    // just the commas may count in the guess.
    QTest::newRow("comma separator guessed past quoted semicolons")
        << QByteArray("\"a;1\",\"b;2\",c\n1,2,3\n") << Encoding::Utf8 << QChar(u',')
        << QStringList{"1:a;1|b;2|c", "2:1|2|3"};
    QTest::newRow("empty lines and rows of separators skipped, lines still counted")
        << QByteArray("a;b\n\n;\n1;2\r\n\r\n3;4\n") << Encoding::Utf8 << QChar(u';')
        << QStringList{"1:a|b", "4:1|2", "6:3|4"};
    QTest::newRow("lone CR ends lines") << QByteArray("a;b\r1;2\r") << Encoding::Utf8 << QChar(u';')
                                        << QStringList{"1:a|b", "2:1|2"};
    // A quote opens a quoted cell only as the first character of the cell; after the 5 it is plain
    // text and the semicolon still separates.
    QTest::newRow("a quote inside an unquoted cell is a character")
        << QByteArray("a;b\n5\"x;y\n") << Encoding::Utf8 << QChar(u';')
        << QStringList{"1:a|b", "2:5\"x|y"};
    // Nothing in the file shows a separator, and the reader then settles on the semicolon.
    QTest::newRow("one column") << QByteArray("NIZD\nA\nB\n") << Encoding::Utf8 << QChar(u';')
                                << QStringList{"1:NIZD", "2:A", "3:B"};
}

void TestExchange::csvDialects() {
    QFETCH(QByteArray, bytes);
    QFETCH(Encoding, encoding);
    QFETCH(QChar, separator);
    QFETCH(QStringList, rows);
    const auto reader = csvOf(bytes);
    // Encoding and separator are asked for before the first row is read, so the reader must have
    // settled both on construction.
    QCOMPARE(reader->encoding(), encoding);
    QCOMPARE(reader->separator(), separator);
    QCOMPARE(rowsOf(*reader), rows);
}

void TestExchange::csvChoicesGiven() {
    // "Рез" in CP866 bytes also reads as Windows-1251 letters: the user's choice wins.
    const QByteArray bytes("a,b;c\n\x90\xa5\xa7,1;2\n");
    // Both lines have one comma and one semicolon, a tie that the guess must settle in favour of
    // the semicolon.
    const auto guessed = csvOf(bytes);
    QCOMPARE(guessed->encoding(), Encoding::Cp866);
    QCOMPARE(guessed->separator(), QChar(u';'));
    CsvOptions options;
    options.encoding = Encoding::Windows1251;
    options.separator = u',';
    const auto chosen = csvOf(bytes, options);
    // With the comma chosen the semicolons stay inside the cells, and the same three bytes turn
    // into other characters under the chosen encoding.
    QCOMPARE(rowsOf(*chosen), (QStringList{"1:a|b;c", "2:\u0452\u0490\u00A7|1;2"}));
    QVERIFY(chosen->description().contains(QStringLiteral("Windows-1251")));
    QVERIFY(chosen->description().contains(QStringLiteral("запятая")));

    // A byte-order mark read as UTF-8 is no part of the first heading.
    options = {};
    // The encoding is given here, so the mark is not needed for a guess, yet it must still be
    // dropped or the heading would not match NIZD.
    options.encoding = Encoding::Utf8;
    QCOMPARE(rowsOf(*csvOf("\xEF\xBB\xBFNIZD\nA\n", options)), (QStringList{"1:NIZD", "2:A"}));
}

void TestExchange::csvHostile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    // The length is given because a QByteArray made from a bare literal ends at the first NUL. The
    // octal escape takes three digits, so the 2 after it is a character of its own and the array
    // has 9 bytes.
    QTest::newRow("NUL byte") << QByteArray("a;b\n1;\0002\n", 9)
                              << QStringLiteral("t.csv, строка 2: в файле нулевой байт");
    QTest::newRow("unterminated quote")
        << QByteArray("a;b\n1;2\n3;\"open\nand on\n")
        << QStringLiteral("t.csv, строка 3: кавычка не закрыта до конца файла");
    QTest::newRow("text after a closing quote")
        << QByteArray("a;b\n\"x\"y;2\n")
        << QStringLiteral("t.csv, строка 2: после закрывающей кавычки");
    // 3 << 20 is 3145728 characters, far above the bound of 32768, so the reader must give up on
    // the cell instead of collecting it.
    QTest::newRow("a cell of megabytes")
        << QByteArray("a;b\n1;") + QByteArray(3 << 20, 'x')
        << QStringLiteral("t.csv, строка 2: ячейка длиннее 32768 знаков");
    QTest::newRow("an unterminated quote swallowing megabytes")
        << QByteArray("a;b\n\"") + QByteArray(3 << 20, '\n')
        << QStringLiteral("t.csv, строка 2: кавычка не закрыта");
    // A million separators would make 1000001 cells; the bound of 1024 columns has to stop the
    // row.
    QTest::newRow("a row of a million columns")
        << QByteArray("a;b\n") + QByteArray(1000000, ';') + "x\n"
        << QStringLiteral("t.csv, строка 2: в строке больше 1024 столбцов");
    // The 300000 letters become 1200000 quotes with no separator between them: one opens the cell,
    // one closes it, and the rest are 599999 doubled quotes. The expected text ends after the line
    // number, so whichever bound stops the row will do.
    QTest::newRow("a row of megabytes in short quoted cells")
        << QByteArray("a;b\n") + QByteArray(300000, 'x').replace("x", "\"\"\"\"").append("\n")
        << QStringLiteral("t.csv, строка 2: ");
    QTest::newRow("bytes that are no UTF-8 past the guessed start")
        << QByteArray("a;b\n") + QByteArray("x;1\n").repeated(100000) + "\xff\xfe;1\n"
        << QStringLiteral("t.csv, строка 100002: текст не в кодировке UTF-8");
    // The explicit length of 6 keeps the NUL bytes of the two-byte characters in the array.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFEN\0I\0", 6)
                            << QStringLiteral("t.csv, строка 1: файл записан в кодировке UTF-16");
}

void TestExchange::csvHostile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // Building the reader and reading the rows both run inside the lambda, because a fault may
    // show at either stage.
    const QString failure = failureOf([&] { rowsOf(*csvOf(bytes)); });
    QVERIFY2(failure.startsWith(message), qPrintable(failure));
}

void TestExchange::xlsxCells_data() {
    QTest::addColumn<QByteArray>("sheetData");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<Cell::Kind>>("kinds");  // of the cells of the last row

    using K = Cell::Kind;
    // The indexes count from 0 in the shared strings of xlsxCells: 1 is a plain string and 2 a
    // rich one. Its runs a and b join to ab, and the phonetic run is left out.
    QTest::newRow("shared, inline and rich strings, phonetic runs left out")
        << QByteArray(
               "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c>"
               "<c r=\"B1\" t=\"inlineStr\"><is><t>in</t></is></c>"
               "<c r=\"C1\" t=\"s\"><v>2</v></c></row>")
        << false << QStringList{"1:Реле|in|ab"} << QList<K>{K::Text, K::Text, K::Text};
    // The row number comes from the r attribute. A formula cell gives its stored result and not
    // the formula, and an error value is kept as text.
    QTest::newRow("numbers, booleans, formula results, errors")
        << QByteArray(
               "<row r=\"3\"><c r=\"A3\"><v>0.125</v></c><c r=\"B3\" t=\"b\"><v>1</v></c>"
               "<c r=\"C3\" t=\"str\"><f>A3&amp;\"x\"</f><v>0.125x</v></c>"
               "<c r=\"D3\" t=\"e\"><v>#N/A</v></c><c r=\"E3\" t=\"n\"><v>-1E-3</v></c></row>")
        << false << QStringList{"3:0.125|да|0.125x|#N/A|-0.001"}
        << QList<K>{K::Number, K::Boolean, K::Text, K::Text, K::Number};
    // The style s picks an entry of cellXfs: 1 and 2 are date formats, 3 has a d only inside a
    // quoted word and 4 is a plain number format. The time of 45306.75 is dropped. Serials 59 and
    // 61 lie two apart but name neighbouring days, because Excel counts a 29 February 1900 that
    // never was.
    QTest::newRow("dates by built-in and custom formats, other formats stay numbers")
        << QByteArray(
               "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45306</v></c>"
               "<c r=\"B2\" s=\"2\"><v>45306.75</v></c><c r=\"C2\" s=\"3\"><v>45306</v></c>"
               "<c r=\"D2\" s=\"4\"><v>0.5</v></c><c r=\"E2\" s=\"1\"><v>59</v></c>"
               "<c r=\"F2\" s=\"1\"><v>61</v></c><c r=\"G2\" "
               "t=\"d\"><v>2024-01-15T00:00:00</v></c></row>")
        << false
        << QStringList{"2:15.01.2024|15.01.2024|45306|0.5|28.02.1900|01.03.1900|15.01.2024"}
        << QList<K>{K::Date, K::Date, K::Number, K::Number, K::Date, K::Date, K::Date};
    // A 1904 book counts from 1 January 1904 as day 0, so the same day in 2024 has a serial 1462
    // lower than in the other system: 43844 instead of 45306.
    QTest::newRow("dates of a 1904 book")
        << QByteArray(
               "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\" "
               "s=\"1\"><v>43844</v></c></row>")
        << true << QStringList{"1:01.01.1904|15.01.2024"} << QList<K>{K::Date, K::Date};
    // The cell after D1 has no reference and becomes E1. Row 2 has a styled cell without a value
    // and is skipped, C7 gets two empty cells before it, and the row without a number follows 7 as
    // 8.
    QTest::newRow("missing cells and rows skipped, cells without references follow on")
        << QByteArray(
               "<row r=\"1\"><c r=\"B1\"><v>2</v></c><c r=\"D1\"><v>4</v></c><c><v>5</v></c></row>"
               "<row r=\"2\"><c r=\"A2\" s=\"1\"/></row>"
               "<row r=\"7\"><c r=\"C7\" t=\"s\"><v>0</v></c></row><row><c><v>9</v></c></row>")
        << false << QStringList{"1:|2||4|5", "7:||x", "8:9"} << QList<K>{K::Number};
}

void TestExchange::xlsxCells() {
    QFETCH(QByteArray, sheetData);
    QFETCH(bool, date1904);
    QFETCH(QStringList, rows);
    QFETCH(QList<Cell::Kind>, kinds);
    xlsx::Book book;
    book.sheets = {{QStringLiteral("main"), sheetData}};
    book.sharedStrings =
        "<si><t>x</t></si><si><t>Реле</t></si>"
        "<si><r><t>a</t></r><r><rPr><b/></rPr><t>b</t></r><rPh><t>ignored</t></rPh></si>";
    // The styles hold two lists of xf entries. A cell's s counts within cellXfs alone, so a reader
    // that counted the cellStyleXfs entry as well would be off by one.
    book.styles =
        "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\\ h:mm\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"&quot;day &quot;0.00\"/></numFmts>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
        "<xf numFmtId=\"165\"/><xf numFmtId=\"2\"/></cellXfs>";
    book.date1904 = date1904;
    const auto reader = xlsxOf(book);
    QList<Cell> last;
    QStringList read;
    SheetRow row;
    while (reader->next(row)) {
        QStringList cells;
        for (const Cell& cell : row.cells) {
            cells << cell.shown();
        }
        read << QStringLiteral("%1:%2").arg(row.line).arg(cells.join(u'|'));
        // The next call overwrites row, so the cells are copied to have the last row at hand for
        // the check of the kinds.
        last = row.cells;
    }
    QCOMPARE(read, rows);
    QList<Cell::Kind> lastKinds;
    for (const Cell& cell : last) {
        // Filler cells for missing references are left out, so the expected list names just the
        // cells that have a value.
        if (!cell.isEmpty()) {
            lastKinds << cell.kind();
        }
    }
    QCOMPARE(lastKinds, kinds);
}

void TestExchange::xlsxSheetChosen_data() {
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("chosen");
    // The match ignores letter case, and sheetName must return the spelling of the book, not that
    // of the request.
    QTest::newRow("named as the table, in another case") << "main"
                                                         << "Main";
    // A book without a sheet named after the table is still read, from its first sheet.
    QTest::newRow("no sheet of that name: the first") << "post"
                                                      << "groups";
}

void TestExchange::xlsxSheetChosen() {
    QFETCH(QString, wanted);
    QFETCH(QString, chosen);
    xlsx::Book book;
    book.sheets = {{QStringLiteral("groups"), "<row>" + inlineCell("A1", "first") + "</row>"},
                   {QStringLiteral("Main"), "<row>" + inlineCell("A1", "second") + "</row>"}};
    const auto reader = xlsxOf(book, wanted);
    QCOMPARE(reader->sheetName(), chosen);
    QCOMPARE(reader->description(), QStringLiteral("лист «%1»").arg(chosen));
    // The cell text proves that the right sheet part was opened, and not merely that the right
    // name was reported.
    QCOMPARE(rowsOf(*reader),
             QStringList{chosen == QLatin1String("Main") ? "1:second" : "1:first"});
}

void TestExchange::xlsxHostile_data() {
    QTest::addColumn<QByteArray>("sheetData");
    QTest::addColumn<QString>("message");

    // The v element is still open when c closes, so the XML parser itself fails, and the message
    // must name the part.
    QTest::newRow("broken XML") << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</c></row>")
                                << QStringLiteral(
                                       "t.xlsx: часть xl/worksheets/sheet1.xml: XML повреждён");
    // xlsxHostile gives the book one shared string, so 0 is the sole valid index and the message
    // counts one string.
    QTest::newRow("shared-string index out of range")
        << QByteArray("<row r=\"4\"><c r=\"B4\" t=\"s\"><v>7</v></c></row>")
        << QStringLiteral("ячейка B4: номер общей строки «7» вне таблицы общих строк (их 1)");
    QTest::newRow("negative shared-string index")
        << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>")
        << QStringLiteral("номер общей строки «-1» вне таблицы");
    QTest::newRow("a cell of megabytes")
        << "<row>" + inlineCell("A1", QByteArray(3 << 20, 'x')) + "</row>"
        << QStringLiteral("длиннее");
    // XFD is column 24*676 + 6*26 + 4 = 16384. Accepting it would mean filling 16383 empty cells
    // in front of one value.
    QTest::newRow("a value far to the right")
        << QByteArray("<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row>")
        << QStringLiteral("строка 1: значения правее 1024-го столбца");
    // The cells have no references and simply follow on. The message is checked only up to the row
    // number.
    QTest::newRow("a million cells in a row")
        << QByteArray("<row r=\"1\">") + QByteArray("<c><v>1</v></c>").repeated(1000000) + "</row>"
        << QStringLiteral("строка 1: ");
    // None of the elements is closed, so the bound on depth must strike before the parser reaches
    // the end and reports broken XML.
    QTest::newRow("absurd nesting") << QByteArray("<a>").repeated(100000)
                                    << QStringLiteral("элементы XML вложены глубже 100 уровней");
    QTest::newRow("a bad cell reference")
        << QByteArray("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>")
        << QStringLiteral("ссылка на ячейку «1A» неверна");
    // Cells are placed while the row is read from left to right, so a reference that goes back is
    // refused instead of overwriting what was read.
    QTest::newRow("cells out of order")
        << QByteArray("<row r=\"1\"><c r=\"C1\"><v>1</v></c><c r=\"A1\"><v>1</v></c></row>")
        << QStringLiteral("ячейки идут не по порядку");
    // Row numbers serve as the line numbers of messages and must rise, so a row 2 after row 5 is a
    // fault of the sheet.
    QTest::newRow("rows out of order")
        << QByteArray("<row r=\"5\"><c><v>1</v></c></row><row r=\"2\"><c><v>1</v></c></row>")
        << QStringLiteral("номер строки листа «2» неверен");
    QTest::newRow("a number that is none")
        << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1x</v></c></row>")
        << QStringLiteral("ячейка A1: число «1x» записано неверно");
}

void TestExchange::xlsxHostile() {
    QFETCH(QByteArray, sheetData);
    QFETCH(QString, message);
    xlsx::Book book;
    book.sheets = {{QStringLiteral("main"), sheetData}};
    book.sharedStrings = "<si><t>only</t></si>";
    const QString failure = failureOf([&] { rowsOf(*xlsxOf(book)); });
    QVERIFY2(failure.contains(message), qPrintable(failure));
    // The file name has to lead every message, whichever layer found the fault, since a user may
    // load several files at once.
    QVERIFY2(failure.startsWith(QStringLiteral("t.xlsx: ")), qPrintable(failure));
}

void TestExchange::xlsxPartsDamaged_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<QByteArray>("bytes");  // put in place of the part; empty: the part left out
    QTest::addColumn<QString>("message");

    // 100 MB of one short element packs into a few hundred kilobytes, as zip bombs do.
    const QByteArray bomb =
        "<?xml version=\"1.0\"?><worksheet><sheetData>" +
        QByteArray("<x a=\"" + QByteArray(1000, 'a') + "\"/>").repeated(100000) +
        "</sheetData></worksheet>";
    QTest::newRow("zip bomb") << "xl/worksheets/sheet1.xml" << bomb
                              << QStringLiteral("распакованные данные превышают допустимый объём");
    // Entity b stands for ten times a, hence 100 letters; more levels would multiply further. The
    // declaration alone is refused, before anything expands.
    QTest::newRow("DTD with entities")
        << "xl/sharedStrings.xml"
        << QByteArray(
               "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\">"
               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><sst><si><t>&b;</t></si></sst>")
        << QStringLiteral("часть xl/sharedStrings.xml: XML содержит объявление DTD");
    // 2300 strings of 30000 letters are 69 million characters, just over the bound of 67 million,
    // while a single string stays shorter than the 32768 characters csvHostile_data gives as the
    // limit of a cell.
    QTest::newRow("shared strings beyond their bound")
        << "xl/sharedStrings.xml" << unpackableStrings(2300, 30000)
        << QStringLiteral("общие строки книги длиннее 67 млн знаков");
    QTest::newRow("broken workbook") << "xl/workbook.xml" << QByteArray("<workbook><sheets>")
                                     << QStringLiteral("часть xl/workbook.xml: XML повреждён");
    // Empty bytes tell xlsxPartsDamaged to leave the part out of the archive.
    QTest::newRow("no workbook") << "xl/workbook.xml" << QByteArray()
                                 << QStringLiteral("в книге нет части xl/workbook.xml");
    QTest::newRow("no sheet part") << "xl/worksheets/sheet1.xml" << QByteArray()
                                   << QStringLiteral("в книге нет части xl/worksheets/sheet1.xml");
    // The target climbs out of the archive. It may be looked for only among the parts of the book,
    // so the sheet counts as not found.
    QTest::newRow("sheet outside the archive")
        << "xl/_rels/workbook.xml.rels"
        << QByteArray(
               "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
               "Target=\"../../../etc/passwd\"/></Relationships>")
        << QStringLiteral("не найдена часть листа «main»");
    // Without a part name the bytes are the whole file. They begin with the signature of a zip
    // entry, so looking at the first four bytes alone would not be enough to refuse them.
    QTest::newRow("not a zip") << QString() << QByteArray("PK\3\4 not really a zip")
                               << QStringLiteral("файл не является книгой XLSX");
}

void TestExchange::xlsxPartsDamaged() {
    QFETCH(QString, part);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    xlsx::Book book;
    book.sheets = {{QStringLiteral("main"), "<row>" + inlineCell("A1", "x") + "</row>"}};
    book.sharedStrings = "<si><t>only</t></si>";
    QByteArray archive;
    if (part.isEmpty()) {
        archive = bytes;
    } else {
        QList<std::pair<QString, QByteArray>> parts = xlsx::bookParts(book);
        // Goes from the end to the start, so that removing a part does not shift the indexes still
        // to be visited.
        for (qsizetype i = parts.size() - 1; i >= 0; --i) {
            if (parts.at(i).first == part) {
                if (bytes.isEmpty()) {
                    parts.removeAt(i);
                } else {
                    parts[i].second = bytes;
                }
            }
        }
        archive = xlsx::zipParts(parts);
    }
    const QString failure = failureOf([&] {
        // The archive is already packed and damaged, so the reader is built on its bytes directly
        // and not through xlsxOf, which packs a sound book.
        XlsxReader reader(bufferOf(archive), QStringLiteral("t.xlsx"), QStringLiteral("main"));
        rowsOf(reader);
    });
    QVERIFY2(failure.startsWith(QStringLiteral("t.xlsx: ")) && failure.contains(message),
             qPrintable(failure));
}

// One little-endian field of the directory entry of `part`, which follows the packed data, so
// the last occurrence of the name is the entry's (its fixed fields are the 46 bytes before it).
QByteArray withDirectoryField(QByteArray archive, const QString& part, int field, quint32 value,
                              int width) {
    // The offsets passed as field count from the start of the directory entry, which lies 46 bytes
    // before the name. The archive is a copy, so the caller's sound one can be used again for the
    // next damage.
    const qsizetype entry = archive.lastIndexOf(part.toUtf8()) - 46;
    for (int i = 0; i < width; ++i) {
        // Zip fields have their low byte first: 0x0801 with width 2 is written as 01 and then 08.
        archive[entry + field + i] = char((value >> (8 * i)) & 0xFF);
    }
    return archive;
}

quint32 directoryField(const QByteArray& archive, const QString& part, int field) {
    const qsizetype entry = archive.lastIndexOf(part.toUtf8()) - 46;
    quint32 value = 0;
    // Reads four bytes from the highest down, so it suits the four-byte fields alone, such as the
    // checksum at 16 and the size at 24.
    for (int i = 3; i >= 0; --i) {
        // The cast to quint8 keeps a byte above 0x7F from being extended with its sign and setting
        // all the higher bits.
        value = (value << 8) | quint8(archive.at(entry + field + i));
    }
    return value;
}

void TestExchange::zipArchiveDamaged_data() {
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("message");

    xlsx::Book book;
    book.sheets = {{QStringLiteral("main"), "<row>" + inlineCell("A1", "x") + "</row>"}};
    const QByteArray good = xlsx::bookBytes(book);
    const QString sheet = QStringLiteral("xl/worksheets/sheet1.xml");
    // The true size and checksum are read from the sound archive, so the damaged values stay close
    // to them however the book is packed.
    const quint32 size = directoryField(good, sheet, 24);
    const quint32 crc = directoryField(good, sheet, 16);
    // The entry claims 10 bytes fewer than the data holds. The reader must stop there and not
    // write past a buffer of the claimed size.
    QTest::newRow("unpacks to more than it claims")
        << withDirectoryField(good, sheet, 24, size - 10, 4)
        << QStringLiteral("распаковывается в больший объём, чем указан");
    // Here the packed data ends 10 bytes before the claimed size is reached.
    QTest::newRow("unpacks to less than it claims")
        << withDirectoryField(good, sheet, 24, size + 10, 4)
        << QStringLiteral("архив zip повреждён");
    // Flipping one bit is enough: the data unpacks well to the right size, and nothing but the
    // checksum shows the difference.
    QTest::newRow("checksum wrong") << withDirectoryField(good, sheet, 16, crc ^ 1, 4)
                                    << QStringLiteral("контрольная сумма не совпадает");
    // Bit 0 of the flags at offset 8 marks an entry as encrypted.
    QTest::newRow("encrypted") << withDirectoryField(good, sheet, 8, 0x0801, 2)
                               << QStringLiteral("xl/worksheets/sheet1.xml в архиве зашифрован");
    QTest::newRow("another packing method") << withDirectoryField(good, sheet, 10, 12, 2)
                                            << QStringLiteral("сжат неизвестным способом (12)");
    // 0x7FFFFFF0 still fits a signed 32-bit number, but adding the 30 bytes of a local header
    // would exceed it, so the bounds check must hold without such an overflow.
    QTest::newRow("local header beyond the directory")
        << withDirectoryField(good, sheet, 42, 0x7FFFFFF0, 4)
        << QStringLiteral("архив zip повреждён");
    QTest::newRow("packed size beyond the file")
        << withDirectoryField(good, sheet, 20, 0x7FFFFFF0, 4)
        << QStringLiteral("архив zip повреждён");
    // The end record is at least 22 bytes long, so without its last 10 it is incomplete and the
    // archive has no valid directory.
    QTest::newRow("end record cut off")
        << good.first(good.size() - 10) << QStringLiteral("файл не является архивом zip");
    QByteArray tooMany = good;
    // The end record is found by its signature. The entry count stands in it twice, at offsets 8
    // and 10, and both are changed so that they agree.
    const qsizetype end = tooMany.lastIndexOf(QByteArray("PK\5\6", 4));
    tooMany[end + 8] = char(0x30);  // 0x7530 = 30000 entries claimed
    tooMany[end + 9] = char(0x75);
    tooMany[end + 10] = char(0x30);
    tooMany[end + 11] = char(0x75);
    QTest::newRow("too many entries") << tooMany << QStringLiteral("в архиве больше 10000 файлов");
    QByteArray directoryOutside = good;
    // Offset 19 is the highest byte of the four-byte directory offset that begins at 16, so this
    // one byte moves the directory to beyond 0x7F000000. The position found above still fits, as
    // this is a copy of the same archive.
    directoryOutside[end + 19] = char(0x7F);  // the directory's offset far beyond the file
    QTest::newRow("directory outside the file")
        << directoryOutside << QStringLiteral("архив zip повреждён");
}

void TestExchange::zipArchiveDamaged() {
    QFETCH(QByteArray, archive);
    QFETCH(QString, message);
    const QString failure = failureOf([&] {
        XlsxReader reader(bufferOf(archive), QStringLiteral("t.xlsx"), QStringLiteral("main"));
        rowsOf(reader);
    });
    QVERIFY2(failure.startsWith(QStringLiteral("t.xlsx: ")) && failure.contains(message),
             qPrintable(failure));
}

// A book written by the program's own XLSX writer reads back cell for cell in the same process
// (the writer's zip library and the reader's archive code must not get in each other's way).
void TestExchange::writtenBookReadsBack() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("main.xlsx"));
    {
        // The sink lives in a block of its own, so that it is destroyed and the file finished
        // before the reader opens it.
        exchange::XlsxSink sink(path);
        sink.beginSheet(QStringLiteral("main"), {20, 10, 10});
        const exchange::CellStyle plain;
        sink.text(0, 0, QStringLiteral("NIZD"), plain);
        sink.text(0, 1, QStringLiteral("QTY_ZL"), plain);
        sink.text(0, 2, QStringLiteral("DATA_VV"), plain);
        for (int row = 1; row <= 3000; ++row) {
            sink.text(row, 0, QStringLiteral("КМ556ВН%1 «А»").arg(row), plain);
            // Dividing by 7 gives mostly values without a short decimal form, which tests how many
            // digits survive the trip through the file.
            sink.number(row, 1, 0.1 + row / 7.0, plain);
            sink.date(row, 2, QDate(2026, 12, 25).addDays(-row), plain);
        }
        sink.commit();
    }
    XlsxReader reader(path, QStringLiteral("main"));
    SheetRow row;
    // The first row is the heading; it is taken out here so that the counter below runs in step
    // with the row numbers of the writer.
    QVERIFY(reader.next(row));
    QCOMPARE(row.at(1), Cell::text(QStringLiteral("QTY_ZL")));
    int rows = 0;
    while (reader.next(row)) {
        ++rows;
        // The counter goes up before the comparison, so it equals the number the writing loop put
        // into this row.
        QCOMPARE(row.at(0), Cell::text(QStringLiteral("КМ556ВН%1 «А»").arg(rows)));
        // The writer keeps 16 significant digits.
        QCOMPARE(row.at(1).number(), QString::number(0.1 + rows / 7.0, 'g', 16).toDouble());
        QCOMPARE(row.at(2).kind(), Cell::Kind::Date);
        QCOMPARE(row.at(2).date(), QDate(2026, 12, 25).addDays(-rows));
    }
    // The loop ends quietly when the reader stops early, so the number of rows is checked as well.
    QCOMPARE(rows, 3000);
}

void TestExchange::values_data() {
    QTest::addColumn<QString>("field");  // of the item table
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("fault");

    const auto text = [](const char* t) { return Cell::text(QString::fromUtf8(t)); };
    // An invalid QVariant is the expected value wherever the cell is faulty or empty; the fault
    // text tells these two cases apart.
    const QVariant none;
    QTest::newRow("decimal comma") << "QTY_ZL" << text("0,125") << QVariant(0.125) << "";
    QTest::newRow("decimal point") << "QTY_ZL" << text("0.125") << QVariant(0.125) << "";
    QTest::newRow("groups of spaces") << "QTY_SR" << text("1 234,5") << QVariant(1234.5) << "";
    // U+00A0 and U+202F are the no-break spaces that spreadsheets put between groups of digits;
    // both are dropped like an ordinary space.
    QTest::newRow("groups of no-break spaces")
        << "QTY_SR" << text("1\u00A0234\u202F567.25") << QVariant(1234567.25) << "";
    QTest::newRow("exponent") << "QTY_PL" << text("1,5e-3") << QVariant(0.0015) << "";
    QTest::newRow("surrounding blanks") << "QTY_PL" << text(" 2 ") << QVariant(2.0) << "";
    // Either mark alone is a decimal sign, but the two together are refused instead of guessing
    // which one separates groups.
    QTest::newRow("comma and point") << "QTY_PL" << text("1.234,5") << none << "не число";
    QTest::newRow("words") << "QTY_PL" << text("много") << none << "не число";
    QTest::newRow("number cell") << "QTY_PD" << Cell::number(3.5) << QVariant(3.5) << "";
    QTest::newRow("integer text") << "KGR" << text("12") << QVariant(qint64(12)) << "";
    QTest::newRow("integer with groups")
        << "KPOST" << text("-1 000") << QVariant(qint64(-1000)) << "";
    QTest::newRow("integer from a number cell")
        << "YEAR" << Cell::number(2021) << QVariant(qint64(2021)) << "";
    QTest::newRow("fraction in an integer") << "KGR" << text("1,5") << none << "не целое число";
    // The range comes from the type of the field, here unsigned 16 bits, so 70000 is refused and
    // not wrapped round to 4464.
    QTest::newRow("unsigned 16 overflow")
        << "KGR" << text("70000") << none << "значение вне допустимого диапазона (от 0 до 65535)";
    QTest::newRow("count below zero")
        << "KOL" << text("-1") << none << "значение вне допустимого диапазона (от 0 до 2147483647)";
    // Whatever form the date had in the file, the value is ISO text, the form in which the table
    // stores dates.
    QTest::newRow("date ДД.ММ.ГГГГ")
        << "DATE_ENTER" << text("05.03.2024") << QVariant("2024-03-05") << "";
    QTest::newRow("date Д.М.ГГГГ")
        << "DATE_ENTER" << text("5.3.2024") << QVariant("2024-03-05") << "";
    QTest::newRow("date ISO") << "DATE_ENTER" << text("2024-03-05") << QVariant("2024-03-05") << "";
    QTest::newRow("date cell") << "DATE_ENTER" << Cell::date(QDate(2024, 3, 5))
                               << QVariant("2024-03-05") << "";
    QTest::newRow("date with blanks")
        << "DATE_ENTER" << text(" 05.03.2024 ") << QVariant("2024-03-05") << "";
    QTest::newRow("ISO with a short month")
        << "DATE_ENTER" << text("2024-3-05") << none << "неверная дата";
    QTest::newRow("date and more")
        << "DATE_ENTER" << text("05.03.2024г") << none << "неверная дата";
    QTest::newRow("date of slashes")
        << "DATE_ENTER" << text("05/03/2024") << none << "неверная дата";
    QTest::newRow("no such day") << "DATE_ENTER" << text("31.02.2024") << none << "неверная дата";
    QTest::newRow("two-digit year") << "DATE_ENTER" << text("05.03.24") << none << "неверная дата";
    // A plain number is not taken for a date serial. XlsxReader makes date cells from the format
    // of the cell, so a number arriving here had no date format.
    QTest::newRow("number as a date")
        << "DATE_ENTER" << Cell::number(45000) << none << "ожидается дата";
    QTest::newRow("да") << "OTMET" << text("Да") << QVariant(qint64(1)) << "";
    QTest::newRow("нет") << "OTMET" << text("нет") << QVariant(qint64(0)) << "";
    QTest::newRow("true") << "OTMET" << text("TRUE") << QVariant(qint64(1)) << "";
    QTest::newRow("false") << "OTMET" << text("false") << QVariant(qint64(0)) << "";
    QTest::newRow("1") << "OTMET" << text("1") << QVariant(qint64(1)) << "";
    QTest::newRow("0 as a number") << "OTMET" << Cell::number(0) << QVariant(qint64(0)) << "";
    QTest::newRow("boolean cell") << "OTMET" << Cell::boolean(true) << QVariant(qint64(1)) << "";
    // An empty cell is no fault by itself; fields that must be filled are checked for the whole
    // row, as mixedFaults shows.
    QTest::newRow("empty") << "OTMET" << Cell() << none << "";
    QTest::newRow("maybe") << "OTMET" << text("может быть") << none << "ожидается да или нет";
    QTest::newRow("2 as a yes/no") << "OTMET" << Cell::number(2) << none << "ожидается да или нет";
    QTest::newRow("text trimmed") << "TU" << text("  ТУ 1  ") << QVariant("ТУ 1") << "";
    QTest::newRow("number in a text field")
        << "TU" << Cell::number(12345) << QVariant("12345") << "";
    // Length counts characters, not bytes: 80 of these letters fit the field although they take
    // 160 bytes in UTF-8.
    QTest::newRow("text of its size")
        << "NIZD" << Cell::text(QString(80, u'я')) << QVariant(QString(80, u'я')) << "";
    QTest::newRow("text longer than its field")
        << "NIZD" << Cell::text(QString(81, u'я')) << none << "текст длиннее 80 знаков (81)";
}

void TestExchange::values() {
    QFETCH(QString, field);
    QFETCH(Cell, cell);
    QFETCH(QVariant, value);
    QFETCH(QString, fault);
    // field() gives a pointer that is dereferenced at once, so the names in the data rows must be
    // fields of the item table.
    const exchange::FieldValue read =
        exchange::readValue(*catalogue::mainTable().field(field), cell);
    QCOMPARE(read.fault, fault);
    QCOMPARE(read.value, value);
    if (!value.isNull()) {
        // QVariant compares numbers of different types by value, so an int would pass for a qint64
        // above; the type has to be checked on its own.
        QCOMPARE(read.value.typeId(), value.typeId());
    }
}

void TestExchange::mapping_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("heading");
    QTest::addColumn<QStringList>("fields");  // of the columns, in sheet order, "" for none
    QTest::addColumn<QStringList>("unknown");

    QTest::newRow("field names in any case and order")
        << "main" << QStringList{"qty_zl", "Nizd", " KGR "} << QStringList{"QTY_ZL", "NIZD", "KGR"}
        << QStringList{};
    // Headings are compared with the labels regardless of letter case, and two blanks count as
    // one.
    QTest::newRow("labels, with blanks and case of their own")
        << "main" << QStringList{"Наименование  изделия", "ЗОЛОТО", "Кол-во (для описи)"}
        << QStringList{"NIZD", "QTY_ZL", "KOL"} << QStringList{};
    QTest::newRow("a label's line break as a line break")
        << "main" << QStringList{"NIZD", "Кол-во\n(для описи)"} << QStringList{"NIZD", "KOL"}
        << QStringList{};
    // Columns that match no field are no error but are listed for the user by sheet letter, with
    // the title in quotes when there is one.
    QTest::newRow("unknown and untitled columns listed")
        << "main" << QStringList{"NIZD", "Примечание", "", "Поставщик"}
        << QStringList{"NIZD", "", "", ""} << QStringList{"B «Примечание»", "C", "D «Поставщик»"};
    QTest::newRow("kit components by their labels")
        << "mainsub" << QStringList{"NSB", "Наименование комплектующего изделия", "Кол-во"}
        << QStringList{"NSB", "NIZD", "KOLD"} << QStringList{};
    QTest::newRow("groups with the label's tilde typed")
        << "groups" << QStringList{"Код~группы", "Наименование группы", "sel"}
        << QStringList{"KGR", "NGR", "SEL"} << QStringList{};
    // The CR LF inside the label counts as a single blank, like the line break in the item heading
    // above.
    QTest::newRow("units: short and full names")
        << "edizm" << QStringList{"Краткое наименование", "Код", "Полное\r\nнаименование"}
        << QStringList{"NKEI", "KEI", "NEI"} << QStringList{};
}

void TestExchange::mapping() {
    QFETCH(QString, table);
    QFETCH(QStringList, heading);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, unknown);
    const db::TableDef* def = nullptr;
    for (const db::TableDef& t : catalogue::allTables()) {
        if (t.tableName == table) {
            def = &t;
        }
    }
    // A wrong table name in the data leaves the pointer null, and the test has to stop before it
    // is dereferenced.
    QVERIFY(def != nullptr);
    const exchange::ColumnMap map(*def, headingOf(heading), QStringLiteral("f.csv"));
    QStringList mapped;
    for (const exchange::SheetColumn& column : map.columns()) {
        // field is an index into the fields of the table and is negative for a column that matched
        // none.
        mapped << (column.field < 0 ? QString() : def->fields.at(column.field).name);
        if (column.field >= 0) {
            // The map has to hold in both directions: from sheet column to field and from the
            // field back to that column.
            QCOMPARE(map.columnOf(column.field), column.column);
        }
    }
    QCOMPARE(mapped, fields);
    QCOMPARE(map.unknownColumns(), unknown);
}

void TestExchange::mappingRefused_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("heading");
    QTest::addColumn<QString>("message");

    QTest::newRow("no item name")
        << "main" << QStringList{"KGR", "Золото"}
        << "f.csv: в первой строке нет столбца обязательного поля: NIZD («Наименование изделия»)";
    // All missing fields are named in one message, so the user does not have to mend the file once
    // for each.
    QTest::newRow("kit without both names")
        << "mainsub" << QStringList{"KOLD"}
        << "f.csv: в первой строке нет столбца обязательного поля: NSB, NIZD («Наименование "
           "комплектующего изделия»)";
    QTest::newRow("sources need code and name")
        << "sources" << QStringList{"Код"}
        << "f.csv: в первой строке нет столбца обязательного поля: nist («Наименование "
           "источника»)";
    // Column B names the field and column C its label. Taking either one would silently drop the
    // other, so the file is refused.
    QTest::newRow("a field twice, by name and by label")
        << "main" << QStringList{"NIZD", "QTY_ZL", "Золото"}
        << "f.csv: одно поле названо в нескольких столбцах: B «QTY_ZL» и C «Золото» — поле QTY_ZL";
}

void TestExchange::mappingRefused() {
    QFETCH(QString, table);
    QFETCH(QStringList, heading);
    QFETCH(QString, message);
    const db::TableDef* def = nullptr;
    for (const db::TableDef& t : catalogue::allTables()) {
        if (t.tableName == table) {
            def = &t;
        }
    }
    // The constructor itself refuses the heading, so building a temporary is enough. The whole
    // message is compared here, not just a part.
    QCOMPARE(failureOf([&] { exchange::ColumnMap(*def, headingOf(heading), "f.csv"); }), message);
}

void TestExchange::mixedFaults() {
    const QByteArray file =
        "NIZD;KGR;YEAR;KPOST;QTY_ZL;QTY_SR;OTMET;DATE_ENTER;TU;Примечание\n"
        "Резистор;1;2020;5;0,5;0;да;01.02.2020;ТУ-1;ok\n"  // 2: sound
        ";1;2020;5;0;0;нет;;;\n"                           // 3: no name
        "Реле;70000;2020;5;-0,5;1e6;может;31.02.2020;;\n"  // 4: four faults
        "\"Длинное\nимя\";1;;;abc;;;;" +
        QByteArray(51, 'x') +
        ";\n"                                         // 5-6: two faults
        "Конденсатор;2;2021;;0,25;;1;2021-05-06;;\n"  // 7: sound
        "Плата;3;;;;;;;;\n";                          // 8: sound
    // The source takes over the reader and reads the heading at once, which is why columns() can
    // be asked before any row.
    exchange::TableSource source(catalogue::mainTable(), csvOf(file), QStringLiteral("main.csv"));
    QCOMPARE(source.columns().unknownColumns(), QStringList{"J «Примечание»"});
    QStringList validLines;
    exchange::CheckedRow row;
    QList<QVariantList> valid;
    while (source.next(row)) {
        // next also returns true for a row with faults, so the caller has to look at valid before
        // using the values.
        if (row.valid) {
            validLines << QString::number(row.line);
            valid << row.values;
        }
    }
    QCOMPARE(validLines, (QStringList{"2", "7", "8"}));
    QCOMPARE(source.rowCount(), 6);
    QCOMPARE(source.invalidRowCount(), 3);
    const QStringList expected{
        "main.csv, строка 3, столбец A «NIZD»: не заполнено обязательное поле",
        "main.csv, строка 4, столбец B «KGR»: «70000» — значение вне допустимого диапазона (от 0 "
        "до 65535)",
        "main.csv, строка 4, столбец E «QTY_ZL»: «-0,5» — масса -0.5 г вне допустимых пределов "
        "(от 0 до 1000000 г)",
        "main.csv, строка 4, столбец F «QTY_SR»: «1e6» — масса 1e+06 г вне допустимых пределов "
        "(от 0 до 1000000 г)",
        "main.csv, строка 4, столбец G «OTMET»: «может» — ожидается да или нет",
        "main.csv, строка 4, столбец H «DATE_ENTER»: «31.02.2020» — неверная дата",
        "main.csv, строка 5, столбец E «QTY_ZL»: «abc» — не число",
        "main.csv, строка 5, столбец I «TU»: «" + QString(51, u'x') +
            "» — текст длиннее 50 знаков (51)"};
    QStringList faults;
    for (const exchange::RowFault& fault : source.faults().listed()) {
        faults << fault.text().replace(QStringLiteral("…"), QString());
    }
    // The value in a message is cut to 60 characters; the TU value is 51 long and shown whole.
    QCOMPARE(faults, expected);
    // Nothing was cut from the list here, so the total equals the number of listed faults;
    // faultListBounded covers the other case.
    QCOMPARE(source.faults().count(), expected.size());

    // The sound rows come out as the table stores them; a field without a column is empty.
    const db::TableDef& main = catalogue::mainTable();
    // The values stand in the order of the table's fields, so the distance of a field from the
    // first one is its index.
    const auto at = [&](const QVariantList& values, const char* name) {
        return values.at(main.field(QString::fromLatin1(name)) - main.fields.constData());
    };
    QCOMPARE(at(valid.at(0), "NIZD"), QVariant("Резистор"));
    QCOMPARE(at(valid.at(0), "QTY_ZL"), QVariant(0.5));
    QCOMPARE(at(valid.at(0), "OTMET"), QVariant(qint64(1)));
    QCOMPARE(at(valid.at(0), "DATE_ENTER"), QVariant("2020-02-01"));
    QCOMPARE(at(valid.at(1), "DATE_ENTER"), QVariant("2021-05-06"));
    QVERIFY(at(valid.at(1), "KPOST").isNull());
    QVERIFY(at(valid.at(2), "KOL").isNull());
    // A row has a value for every field of the table, even though the file had columns for just
    // some of them.
    QCOMPARE(valid.at(2).size(), main.fields.size());
}

void TestExchange::keysRepeated() {
    // Names compare without letter case, empty years and suppliers as 0; a repeated key is a
    // fault of the later row naming the earlier one, and only sound rows take keys.
    const QByteArray items =
        "NIZD;YEAR;KPOST\nРеле;;\nРЕЛЕ;0;0\nРеле;2020;\nреле;2020;\nКлюч;x;\nКЛЮЧ;;\n";
    exchange::TableSource source(catalogue::mainTable(), csvOf(items), QStringLiteral("main.csv"));
    exchange::CheckedRow row;
    QStringList valid;
    while (source.next(row)) {
        if (row.valid) {
            valid << QString::number(row.line);
        }
    }
    QCOMPARE(valid, (QStringList{"2", "4", "7"}));
    QStringList faults;
    for (const exchange::RowFault& fault : source.faults().listed()) {
        faults << fault.text();
    }
    QCOMPARE(faults,
             (QStringList{"main.csv, строка 3, ключ NIZD, YEAR, KPOST: «NIZD РЕЛЕ, YEAR 0, KPOST "
                          "0» — такой ключ уже есть в строке 2",
                          "main.csv, строка 5, ключ NIZD, YEAR, KPOST: «NIZD реле, YEAR 2020, "
                          "KPOST » — такой ключ уже есть в строке 4",
                          "main.csv, строка 6, столбец B «YEAR»: «x» — не целое число"}));

    // Units: the short name is a unique key of its own; "ё" and "е" stay different.
    const QByteArray units = "KEI;NKEI\n1;шт\n2;ШТ\n3;ёмк\n4;емк\n1;кг\n";
    // The third row repeats the short name of the second in capitals, and the sixth repeats code 1
    // under a new name, so each of the two keys is violated once.
    exchange::TableSource unitSource(catalogue::edIzmTable(), csvOf(units),
                                     QStringLiteral("edizm.csv"));
    QStringList clashes;
    while (unitSource.next(row)) {
        if (!row.valid) {
            clashes << QString::number(row.line);
        }
    }
    QCOMPARE(clashes, (QStringList{"3", "6"}));
    QVERIFY(unitSource.faults().listed().at(0).text().contains(QStringLiteral("ключ NKEI")));
    QVERIFY(unitSource.faults().listed().at(1).text().contains(QStringLiteral("ключ KEI")));
}

void TestExchange::faultListBounded() {
    exchange::FaultList list;
    // Adds five faults more than the list keeps, the five that the closing sentence of the text
    // has to report.
    for (int i = 0; i < exchange::FaultList::kMaxListed + 5; ++i) {
        list.add({QStringLiteral("f.csv"), i + 2, QStringLiteral("столбец A"), QString(),
                  QStringLiteral("x")});
    }
    // The total goes on counting past the bound while the listed faults stop at it, so memory
    // stays limited for a file full of errors.
    QCOMPARE(list.count(), exchange::FaultList::kMaxListed + 5);
    QCOMPARE(list.listed().size(), exchange::FaultList::kMaxListed);
    QVERIFY(list.text().endsWith(QStringLiteral("… и ещё ошибок: 5")));
    // One line for each listed fault and one for the remainder leave as many line breaks as there
    // are listed faults.
    QCOMPARE(list.text().count(u'\n'), exchange::FaultList::kMaxListed);
}

void TestExchange::tableFiles() {
    QTemporaryDir dir;
    // Four of the seven names count: the extension must be csv or xlsx in any case, and the base
    // name must be that of a table. The txt and bak files fail the first condition, other.csv the
    // second.
    for (const char* name : {"main.csv", "Groups.XLSX", "post.txt", "EDIZM.Csv", "sources.csv.bak",
                             "mainsub.xlsx", "other.csv"}) {
        xlsx::writeFile(dir.filePath(QString::fromLatin1(name)), "x");
    }
    QDir(dir.path()).mkdir(QStringLiteral("sources.csv"));  // a folder is no table file
    const QHash<QString, QString> files = exchange::tableFilesIn(dir.path());
    QCOMPARE(files.size(), 4);
    // The keys are the table names in lower case, whereas the paths keep the spelling of the
    // files.
    QCOMPARE(files.value("main"), dir.filePath("main.csv"));
    QCOMPARE(files.value("groups"), dir.filePath("Groups.XLSX"));
    QCOMPARE(files.value("edizm"), dir.filePath("EDIZM.Csv"));
    QCOMPARE(files.value("mainsub"), dir.filePath("mainsub.xlsx"));

    // A second file for the same table differs in case and extension. It is refused, since
    // choosing one would leave the other unread without a word.
    xlsx::writeFile(dir.filePath("Main.xlsx"), "x");
    const QString failure = failureOf([&] { exchange::tableFilesIn(dir.path()); });
    QVERIFY2(failure.contains(QStringLiteral("два файла таблицы main: Main.xlsx и main.csv")),
             qPrintable(failure));
}

void TestExchange::tableSourceOfFiles() {
    QTemporaryDir dir;
    xlsx::Book book;
    // The sheet of another table stands first, so the right one can be found only by its name and
    // not by the fallback to the first sheet.
    book.sheets = {{QStringLiteral("post"), "<row r=\"1\">" + inlineCell("A1", "KPOST") +
                                                inlineCell("B1", "NPOST") + "</row>"},
                   {QStringLiteral("groups"),
                    "<row r=\"1\">" + inlineCell("A1", "Код группы") + inlineCell("B1", "NGR") +
                        inlineCell("C1", "SEL") + "</row><row r=\"2\"><c r=\"A2\"><v>7</v></c>" +
                        inlineCell("B2", "Резисторы") +
                        "<c r=\"C2\" t=\"b\"><v>1</v></c></row><row r=\"3\"><c r=\"A3\"><v>7</v>"
                        "</c></row>"}};
    xlsx::writeFile(dir.filePath("groups.xlsx"), xlsx::bookBytes(book));
    exchange::TableSource groups(catalogue::groupsTable(), dir.filePath("groups.xlsx"));
    QCOMPARE(groups.description(), QStringLiteral("лист «groups»"));
    exchange::CheckedRow row;
    QVERIFY(groups.next(row));
    QVERIFY(row.valid);
    QCOMPARE(row.values, (QVariantList{qint64(7), QStringLiteral("Резисторы"), qint64(1)}));
    // The third line repeats code 7. It is still handed out, marked as not valid, and its fault is
    // already in the list.
    QVERIFY(groups.next(row));
    QVERIFY(!row.valid);
    QCOMPARE(groups.faults().listed().at(0).text(),
             QStringLiteral("groups.xlsx, строка 3, ключ KGR: «KGR 7» — такой ключ уже есть в "
                            "строке 2"));
    // False means the end of the sheet and never a faulty row.
    QVERIFY(!groups.next(row));

    // A file without any bytes has no heading to map, which must be said plainly and not show up
    // as missing columns.
    xlsx::writeFile(dir.filePath("post.csv"), "");
    QCOMPARE(
        failureOf([&] { exchange::TableSource(catalogue::postTable(), dir.filePath("post.csv")); }),
        QStringLiteral("post.csv: файл пуст — нет строки с названиями столбцов"));
    // The extension decides which reader is used, so an unknown one is refused whatever the file
    // contains.
    xlsx::writeFile(dir.filePath("post.ods"), "x");
    QVERIFY(failureOf([&] {
                exchange::TableSource(catalogue::postTable(), dir.filePath("post.ods"));
            }).endsWith(QStringLiteral("читаются только файлы CSV и XLSX")));
    // This file was never written; its absence must be reported as such and not as a damaged book.
    QVERIFY(failureOf([&] {
                exchange::TableSource(catalogue::postTable(), dir.filePath("none.xlsx"));
            }).startsWith(QStringLiteral("Не найден файл")));
}

// The readers and checks need no window system, so the tests run under a QCoreApplication.
QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
