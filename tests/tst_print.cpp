// Tests of the page-report engine: printed values, template reading and its refusals, page flow
// (title, header on every page, footer on all but the last, summary once after the last row,
// bands that grow and move whole), whole-table sums, conditional bold and width, the dataset
// adapter, saving and opening prepared reports, and PDF export. Pages are checked by reading the
// prepared text lines and rules, not pixels.

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "catalogue/Schema.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Error.h"
#include "print/PageRenderer.h"
#include "print/PdfExport.h"
#include "print/PreparedReport.h"
#include "print/ReportData.h"
#include "print/ReportFile.h"
#include "print/ReportPreparer.h"
#include "print/TemplateReader.h"
#include "print/TextMeasure.h"
#include "print/ValueText.h"
#include "support/FixtureFolder.h"
#include "support/ReportFileWriter.h"

using namespace print;

// Lets print::FontSpec be stored in a QVariant, so that pdfTextReadsBackInItsPlace_data and
// pdfInAFontTheWriterCannotEmbed_data can keep it in a test column and the tests can take it back
// with QFETCH. The macro specialises a Qt template, so it stands at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(print::FontSpec)

namespace {

// The locale is fixed rather than taken from the machine, because the expected texts have a
// decimal comma and no group separator: 1.75 has to read "1,75" wherever the tests run.
const QLocale kRussian(QLocale::Russian, QLocale::Russia);
// A fixed day, so that the header's "[date]" gives the same text on each run: the checks look for
// "22.12.2026" letter by letter.
const QDate kDate(2026, 12, 22);

// A portrait A4 page in millimetres. Page 1: title 10..30, header 30..40, rows from 40; later
// pages: header 10..20, rows from 20; the footer stands at 282..287, above the 10 mm margin.
// Rows are 5 mm high unless a name wraps; the summary is 15 mm high.
const char* const kTemplate = R"({
  "format": "tarvix-report-template", "version": 1, "unitsPerMm": 1,
  "page": {"paper": "A4", "orientation": "portrait",
           "margins": {"left": 10, "top": 10, "right": 10, "bottom": 10}},
  "font": {"family": "Arial", "size": 10},
  "bands": {
    "reportTitle": {"height": 20, "objects": [
      {"x": 10, "y": 0, "width": 190, "height": 10, "text": "Заголовок отчёта", "align": "center"}]},
    "pageHeader": {"height": 10, "objects": [
      {"x": 10, "y": 0, "width": 60, "height": 5, "text": "Лист [page] от [date]"},
      {"x": 10, "y": 5, "width": 40, "height": 5, "text": "Наименование", "frame": "all",
       "font": {"bold": true}}]},
    "masterData": {"height": 5, "objects": [
      {"x": 10, "y": 0, "width": 40, "height": 5, "text": "[NAME]", "grow": true,
       "frame": ["left", "right"], "boldWhen": "GROUP = 1",
       "widthWhen": {"when": "GROUP = 1", "width": 150}},
      {"x": 50, "y": 0, "width": 30, "height": 5, "text": "[QTY]", "grow": true,
       "frame": ["right"], "align": "right"},
      {"x": 80, "y": 0, "width": 30, "height": 5, "text": "[MASS]", "frame": ["right"]}]},
    "reportSummary": {"height": 15, "objects": [
      {"x": 10, "y": 0, "width": 40, "height": 5, "text": "ИТОГО:", "frame": "all"},
      {"x": 80, "y": 0, "width": 60, "height": 5, "text": "[sum(MASS)]", "frame": "all"}]},
    "pageFooter": {"height": 5, "objects": [
      {"x": 10, "y": 0, "width": 100, "height": 1, "text": "подвал", "frame": ["top"]}]}
  }
})";

// The sheet is 297 mm high; less the 10 mm bottom margin and the 5 mm footer band that leaves 297
// - 10 - 5 = 282. Rows and the summary have to end at or above this height, so a change of the
// template's margin or footer height must be carried over here.
constexpr double kFooterTop = 282;

// Parses the template anew on each call, so a test may keep or change its copy without touching
// another's. The name given here comes back in the reader's messages, and the refusal tests
// compare their beginning with it.
Template fixtureTemplate() {
    return readTemplate(QByteArray(kTemplate), QStringLiteral("проба"));
}

// The same template as an editable JSON tree. Tests change one or a few places in it with
// replaced() and read it again, so the difference in behaviour comes from that change and not from
// a second template that could drift away from the first.
QJsonObject fixtureJson() {
    return QJsonDocument::fromJson(QByteArray(kTemplate)).object();
}

// One row of the fixture table. The cells are QVariant so that a test can leave a cell null, which
// the engine prints as nothing, or give it a whole number, a double or a text.
struct Row {
    QVariant name;
    QVariant qty;
    QVariant mass;
    // Zero keeps a row out of the template's "GROUP = 1" conditions, so a row written with three
    // values is a plain one: not bold, and 40 mm wide in its name cell. A row given 1 is bold and
    // 150 mm wide.
    QVariant group = 0;
};

// Turns the rows into the engine's data source. The field names use the spelling of the template's
// expressions and conditions.
ListReportData table(const std::vector<Row>& rows) {
    ListReportData data({QStringLiteral("NAME"), QStringLiteral("QTY"), QStringLiteral("MASS"),
                         QStringLiteral("GROUP")});
    for (const Row& row : rows) {
        // The values go in by position, so their order has to match the field list above. Swapping
        // QTY and MASS here would still run but would sum the wrong column.
        data.addRow({row.name, row.qty, row.mass, row.group});
    }
    return data;
}

// Makes rows whose place can be read off the page: the name carries the number, counted from 1,
// and rowNames() picks out just this pattern. The quantity is the same number, so it is not zero
// and does print. A mass of 0.5 is exact in binary, so the sum is exactly half the count, such as
// 65 for 130 rows.
ListReportData numberedRows(int count) {
    std::vector<Row> rows;
    for (int i = 1; i <= count; ++i) {
        rows.push_back({QStringLiteral("изделие %1").arg(i), i, 0.5});
    }
    return table(rows);
}

// Prepares a whole report in one go with the fixed date and locale. The default template is built
// afresh for each call that leaves it out, and that temporary lives until the call has ended.
PreparedReport prepare(const ListReportData& data, const Template& report = fixtureTemplate()) {
    return prepareReport(report, data, kDate, kRussian);
}

// The texts in the order they were laid out, which tests use as positions: on the first page the
// title comes at 0 and the header's two texts at 1 and 2, so the rows begin at 3. On later pages,
// which have no title, the rows begin at 2.
QStringList textsOf(const PreparedPage& page) {
    QStringList texts;
    for (const PreparedText& text : page.texts) {
        texts << text.text;
    }
    return texts;
}

// Finds the first run that equals the whole text, not a part of it. A name that was wrapped is
// stored as several runs and is therefore not found, which conditionalBoldAndWidth uses to prove
// that its long name took one line. The pointer leads into the page and is good only as long as
// the page is.
const PreparedText* findText(const PreparedPage& page, const QString& text) {
    for (const PreparedText& run : page.texts) {
        if (run.text == text) {
            return &run;
        }
    }
    return nullptr;
}

// The run of a text, or a run far off the page when there is none, so that checks fail plainly.
const PreparedText& run(const PreparedPage& page, const QString& text) {
    // Static, because a reference to it is returned. Its box lies at -1000, a height at which no
    // test expects anything, so a text that was not printed shows up as a failed comparison of
    // positions and not as a crash on a null pointer.
    static const PreparedText missing{QRectF(-1000, -1000, 0, 0), QStringLiteral("<нет>")};
    const PreparedText* found = findText(page, text);
    return found ? *found : missing;
}

// The names of the rows printed on a page ("изделие N"), in order.
QStringList rowNames(const PreparedPage& page) {
    // The pattern is anchored at both ends, so headings, quantities and names with anything after
    // the number are left out. In the tests that count rows, one match therefore stands for one
    // row.
    return textsOf(page).filter(QRegularExpression(QStringLiteral("^изделие \\d+$")));
}

// The height of one line of the default font. The fixture template asks for the same font, Arial
// of 10 pt, so a cell wrapped into n lines is expected to be n times this high.
double lineHeight() {
    return FontMeasure(FontSpec()).lineHeight();
}

// Pages of mixed lines: texts that repeat on every page beside ones of their own (one the start
// of another, an empty one), boxes and rules of full double precision, some the same on every
// page, some of their own.
std::vector<PreparedPage> mixedPages(int count) {
    // A fixed seed gives the same pages on each run, so a failure can be repeated.
    QRandomGenerator random(20);
    // Values from 0 up to 300 with up to 6e-13 added. The tiny term stirs the last bits of the
    // double, so a page kept in a shorter number format could not read back equal to the last bit.
    const auto anyDouble = [&random] { return random.bounded(300.0) + 1e-13 * random.bounded(7); };
    const QStringList common{QStringLiteral("Наименование"), QStringLiteral("Наим"), QString(),
                             QStringLiteral("Лист 1")};
    std::vector<PreparedPage> pages;
    for (int p = 0; p < count; ++p) {
        PreparedPage page;
        for (int t = 0; t < 40; ++t) {
            const bool shared = t % 2 == 0;
            PreparedText text;
            text.box = shared ? QRectF(10 + t, 20, 30.5, 4.2)
                              : QRectF(anyDouble(), anyDouble(), anyDouble(), anyDouble());
            text.text = shared ? common.at(t % common.size())
                               : QStringLiteral("строка %1 страницы %2").arg(t).arg(p);
            text.textWidth = shared ? 12.25f : float(anyDouble());
            text.font = quint16(t % 3);
            text.align = HAlign(t % 3);
            page.texts.push_back(text);
        }
        for (int l = 0; l < 30; ++l) {
            // Two rules of three repeat at the same place on each page; l = 0, 3, 6 and so on are
            // random ones. Mixing them one by one, not in two blocks, makes the store keep their
            // order as well as their values.
            const bool shared = l % 3 != 0;
            page.lines.push_back({shared
                                      ? QLineF(10, 20 + l, 200, 20 + l)
                                      : QLineF(anyDouble(), anyDouble(), anyDouble(), anyDouble()),
                                  shared ? 0.2f : float(l) / 7});
        }
        pages.push_back(page);
    }
    return pages;
}

// The words of a PDF's pages with their boxes, in points, as pdftotext reads them.
struct PdfWord {
    int page = 0;
    QString text;
    QRectF box;
};

// `sheet`: the size of the first page, in points.
std::vector<PdfWord> pdfWords(const QString& file, QSizeF& sheet) {
    QProcess reader;
    // With -bbox the program writes one tag for each page and one for each word with its box; the
    // last dash sends that to standard output, so no second file is needed.
    reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        return {};
    }
    // One expression with two alternatives, so pages and words are met in the order of the file.
    // Groups 1 and 2 belong to a page tag, 3 to 7 to a word. Escapes such as &amp; are not turned
    // back, so texts compared through this function should not have such characters.
    static const QRegularExpression tag(
        QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\"|<word xMin=\"([\\d.]+)\" "
                       "yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    // Counted up at each page tag, so the first page becomes 0 and a page without words still
    // takes its number.
    int page = -1;
    for (const QRegularExpressionMatch& m : tag.globalMatch(QString::fromUtf8(reader.readAll()))) {
        const auto number = [&m](int i) { return m.captured(i).toDouble(); };
        // A page tag leaves group 7 unmatched, and an unmatched group is captured as a null
        // string. That tells the two alternatives apart without looking at the tag's name.
        if (m.captured(7).isNull()) {
            if (++page == 0) {
                sheet = QSizeF(number(1), number(2));
            }
            continue;
        }
        words.push_back({page, m.captured(7),
                         QRectF(QPointF(number(3), number(4)), QPointF(number(5), number(6)))});
    }
    return words;
}

// The words in reading order (by page, row of whole points and from the left), those that
// touch on a row (a gap under 0.05 pt) joined into one.
std::vector<PdfWord> joinedTouchingWords(std::vector<PdfWord> words) {
    const auto row = [](const PdfWord& word) { return std::round(word.box.top()); };
    // Sorting comes first because the loop below compares a word only with the one before it. The
    // top is rounded to whole points, so words of 100.3 and 100.4 count as one row and are ordered
    // by their left edge, although their tops differ.
    std::sort(words.begin(), words.end(), [&row](const PdfWord& a, const PdfWord& b) {
        return std::make_tuple(a.page, row(a), a.box.left()) <
               std::make_tuple(b.page, row(b), b.box.left());
    });
    std::vector<PdfWord> joined;
    for (const PdfWord& word : words) {
        // The gap is measured from the right edge of the whole joined piece, so a run of three or
        // more touching parts becomes one word. A word ending at 50.00 is joined with one starting
        // at 50.03, but not with one starting at 52.8 after a real blank. The absolute value also
        // lets in a slight overlap.
        if (!joined.empty() && joined.back().page == word.page && row(joined.back()) == row(word) &&
            qAbs(word.box.left() - joined.back().box.right()) < 0.05) {
            joined.back().text += word.text;
            joined.back().box = joined.back().box.united(word.box);
        } else {
            joined.push_back(word);
        }
    }
    return joined;
}

// Compares the bytes, which is stricter than ==: 0.0 and -0.0 count as different, and a NaN equals
// itself when its bits are the same. The storage tests need this because they promise pages
// unchanged to the last bit.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// QRectF's own == allows for rounding and would call two nearly equal boxes the same, so the four
// stored numbers are compared one by one.
bool sameBox(const QRectF& a, const QRectF& b) {
    return sameBits(a.x(), b.x()) && sameBits(a.y(), b.y()) && sameBits(a.width(), b.width()) &&
           sameBits(a.height(), b.height());
}

// The first difference of two pages, empty when they are the same to the last bit.
QString differenceOf(const PreparedPage& got, const PreparedPage& wanted) {
    // The counts are compared first because the loops below use one index for both pages and would
    // otherwise run past the shorter one.
    if (got.texts.size() != wanted.texts.size() || got.lines.size() != wanted.lines.size()) {
        return QStringLiteral("другое число строк или линий");
    }
    for (size_t i = 0; i < got.texts.size(); ++i) {
        const PreparedText& a = got.texts[i];
        const PreparedText& b = wanted.texts[i];
        if (!sameBox(a.box, b.box) || a.text != b.text || a.textWidth != b.textWidth ||
            a.font != b.font || a.align != b.align) {
            return QStringLiteral("строка %1: «%2» вместо «%3»").arg(i).arg(a.text, b.text);
        }
    }
    for (size_t i = 0; i < got.lines.size(); ++i) {
        const PreparedLine& a = got.lines[i];
        const PreparedLine& b = wanted.lines[i];
        // A line is compared as a box made of its two ends: the position holds the first end, and
        // the size holds the signed way to the second, which is negative for a line drawn upwards
        // or to the left.
        if (!sameBox(QRectF(a.line.p1(), a.line.p2()), QRectF(b.line.p1(), b.line.p2())) ||
            a.width != b.width) {
            return QStringLiteral("линия %1").arg(i);
        }
    }
    return {};
}

// Runs a tool to its end; its output, or a null array when it did not run or failed.
QByteArray toolOutput(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    // The exit code means something only after a normal end, so a crashed tool is sorted out by
    // its exit status first. A tool that is not installed fails already in the wait.
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        return {};
    }
    const QByteArray output = tool.readAllStandardOutput();
    // Reading no output may give a null array, which would look like a failure, so it is replaced
    // by an empty one that is not null.
    return output.isNull() ? QByteArray("") : output;
}

// A report of one text line to a slot, `perPage` slots 8 mm apart on an A4 page, each line
// placed at the left of its slot with the width its font measures; with `rightCopies` a copy
// of it stands at the right of the slot, on the same baseline.
PreparedReport reportOfLines(const std::vector<std::pair<FontSpec, QString>>& lines,
                             int perPage = 30, bool rightCopies = false) {
    PreparedReport report;
    report.setPageSize(QSizeF(210, 297));
    PreparedPage page;
    for (const auto& [font, text] : lines) {
        PreparedText line;
        line.box = QRectF(20.25, 20 + 8 * double(page.texts.size()), 170, 6);
        line.text = text;
        // The width comes from the same FontMeasure that the engine uses, since textLeft() and the
        // expected right end of the line are worked out from it.
        line.textWidth = float(FontMeasure(font).width(text));
        // The index belongs to this report's own font list, and the same font gets the same index
        // again, so lines in one font share one entry.
        line.font = report.fontIndex(font);
        // With right copies two texts stand in each slot, so the number of texts is halved: when 2
        // are on the page the next line goes to slot 1, at 28 mm. The height is settled before the
        // copy is pushed, so both copies share it.
        const size_t slot = page.texts.size() / (rightCopies ? 2 : 1);
        line.box.moveTop(20 + 8 * double(slot));
        page.texts.push_back(line);
        if (rightCopies) {
            // The copy has the same 170 mm box, from 20.25 to 190.25, and differs only in its
            // alignment, so its text ends at 190.25 whatever its width.
            line.align = HAlign::Right;
            page.texts.push_back(line);
        }
        if (int(page.texts.size()) == perPage * (rightCopies ? 2 : 1)) {
            report.addPage(page);
            page = PreparedPage();
        }
    }
    // The last page is usually not full and has to be added by itself. With a count that fills the
    // pages exactly nothing is left, and no empty page is added.
    if (!page.texts.empty()) {
        report.addPage(page);
    }
    report.setComplete();
    return report;
}

// Where the PDF's sheet shows the report's page: points per millimetre and the page's corner.
struct SheetFit {
    double pointsPerMm = 72 / 25.4;
    QPointF corner;
};

// Works out where the page lies on a sheet that is slightly off its size, since a PDF sheet is in
// whole points. A4 is 595.28 by 841.89 points; on a sheet of 595 by 842 the width decides, the
// scale is 0.9995, and the page is centred with about 0.25 points above and below. Without this
// the checks to hundredths of a point would fail far down the page.
SheetFit fitOf(const PreparedReport& report, const QSizeF& sheet) {
    const QSizeF page = report.pageSize() * (72 / 25.4);
    const double scale = std::min(sheet.width() / page.width(), sheet.height() / page.height());
    return {72 / 25.4 * scale, QPointF((sheet.width() - page.width() * scale) / 2,
                                       (sheet.height() - page.height() * scale) / 2)};
}

// The dark pixels of each text line of page 0 in its slot, on a picture of the page whose corner
// is at `corner` with `perMm` pixels to the millimetre.
QList<int> inkOfTexts(const QImage& image, const PreparedReport& report, const QPointF& corner,
                      double perMm) {
    QList<int> ink;
    for (const PreparedText& text : report.page(0).texts) {
        // Half a millimetre is added at each side, because a slanted or bold glyph may reach a
        // little past its measured width.
        const QRectF mm(text.textLeft() - 0.5, text.box.top(), text.textWidth + 1,
                        text.box.height());
        int dark = 0;
        for (int y = int(corner.y() + mm.top() * perMm); y < int(corner.y() + mm.bottom() * perMm);
             ++y) {
            for (int x = int(corner.x() + mm.left() * perMm);
                 x < int(corner.x() + mm.right() * perMm); ++x) {
                dark += qGray(image.pixel(x, y)) < 128;
            }
        }
        ink << dark;
    }
    return ink;
}

// A short way to name a font in the tables below. The order of the values in the braces follows
// FontSpec's own members: family, size, bold, italic.
FontSpec fontOf(const char* family, bool bold = false, bool italic = false, double size = 10) {
    return FontSpec{QString::fromLatin1(family), size, bold, italic};
}

}  // namespace

// Qt Test runs each private slot as a test of its own, and a slot whose name ends in _data fills
// the rows for the test of that name. The tests share no members: each builds its own data, report
// and folder, so they may run alone or in another order. The helpers at the end are under a plain
// `private:` so that they are not taken for tests.
class TestPrint : public QObject {
    Q_OBJECT

private slots:
    // ------------------------------------------------------------ printed values
    void valueText_data() {
        // The rows fix the rules of a printed value: null and zero give an empty cell, a number
        // has at most 15 digits and no exponent or group separator, a number too large for that
        // gives the word "ошибка", and text passes unchanged. The second and third columns differ
        // only in the decimal sign.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QString>("english");
        QTest::newRow("empty") << QVariant() << ""
                               << "";
        QTest::newRow("empty text") << QVariant(QString()) << ""
                                    << "";
        QTest::newRow("whole zero") << QVariant(0) << ""
                                    << "";
        QTest::newRow("64-bit zero") << QVariant(qlonglong(0)) << ""
                                     << "";
        QTest::newRow("floating zero") << QVariant(0.0) << ""
                                       << "";
        // -0.0 equals 0.0 in a comparison but would be formatted with a sign, so it has a row of
        // its own: it must not print as "-0".
        QTest::newRow("negative zero") << QVariant(-0.0) << ""
                                       << "";
        QTest::newRow("whole") << QVariant(2147483647) << "2147483647"
                               << "2147483647";
        QTest::newRow("no group separator") << QVariant(1234567.5) << "1234567,5"
                                            << "1234567.5";
        QTest::newRow("no trailing zeros") << QVariant(123.45) << "123,45"
                                           << "123.45";
        QTest::newRow("tiny, no exponent") << QVariant(1e-7) << "0,0000001"
                                           << "0.0000001";
        // The largest whole number of 15 digits still prints in full. One more, 1e15 in the next
        // row, needs 16 digits and is refused, so the two rows pin the limit from both sides.
        QTest::newRow("large, no exponent") << QVariant(999999999999999.0) << "999999999999999"
                                            << "999999999999999";
        QTest::newRow("too large to print") << QVariant(1e15) << "ошибка"
                                            << "ошибка";
        QTest::newRow("largest double") << QVariant(1e308) << "ошибка"
                                        << "ошибка";
        QTest::newRow("negative huge") << QVariant(-1e20) << "ошибка"
                                       << "ошибка";
        // Infinity and NaN have no digits to print. NaN is also unequal to anything and fails each
        // range comparison, so a check written only as "too large" would let it through.
        QTest::newRow("infinity") << QVariant(qInf()) << "ошибка"
                                  << "ошибка";
        QTest::newRow("not a number") << QVariant(qQNaN()) << "ошибка"
                                      << "ошибка";
        // In double 0.1 + 0.2 is 0.30000000000000004. Rounded to 15 digits the stray last digit
        // goes and "0,3" is left.
        QTest::newRow("15 digits") << QVariant(0.1 + 0.2) << "0,3"
                                   << "0.3";
        QTest::newRow("negative") << QVariant(-2.5) << "-2,5"
                                  << "-2.5";
        QTest::newRow("whole double") << QVariant(3.0) << "3"
                                      << "3";
        // A text that looks like a number is still a text: its blanks, its trailing zero and its
        // comma stay, even under the locale with a decimal point.
        QTest::newRow("text as is") << QVariant(QStringLiteral(" - 0,50 ")) << " - 0,50 "
                                    << " - 0,50 ";
    }
    void valueText() {
        QFETCH(QVariant, value);
        QFETCH(QString, russian);
        QFETCH(QString, english);
        // The namespace has to be written out, because within this class the plain name means the
        // test slot itself and hides the function under test.
        QCOMPARE(print::valueText(value, kRussian), russian);
        QCOMPARE(print::valueText(value, QLocale::c()), english);
    }

    // ------------------------------------------------------------ templates
    void templateIsRead() {
        // Checks one example of each kind of setting, so a property read into the wrong member
        // shows here and not as a misplaced line in a page test.
        const Template report = fixtureTemplate();
        QCOMPARE(report.page.size, QSizeF(210, 297));
        QCOMPARE(report.page.margins, QMarginsF(10, 10, 10, 10));
        QVERIFY(report.reportTitle && report.pageHeader && report.masterData &&
                report.reportSummary && report.pageFooter);
        const TextObject& name = report.masterData->objects.at(0);
        QCOMPARE(name.box, QRectF(10, 0, 40, 5));
        QVERIFY(name.grows);
        // A list of sides switches on just those named. The top and bottom are checked as well,
        // since reading a list as "all" would otherwise pass.
        QVERIFY(name.frame.left && name.frame.right && !name.frame.top && !name.frame.bottom);
        QCOMPARE(name.boldWhen->field, QStringLiteral("GROUP"));
        // The value of a condition is kept as text, although the column holds whole numbers, so
        // preparing has to compare "1" with a number from the data.
        QCOMPARE(name.boldWhen->value, QStringLiteral("1"));
        QCOMPARE(name.conditionalWidth, 150.0);
        QCOMPARE(report.pageHeader->objects.at(1).font.bold, true);
        // The heading's font names only "bold". Its family has to come from the font given for the
        // whole template, so a partial font adds to the default and does not replace it.
        QCOMPARE(report.pageHeader->objects.at(1).font.family, QStringLiteral("Arial"));
    }

    // Lengths in the template are divided by unitsPerMm, while the sheet's size comes from the
    // paper's name and is not. A margin of 10 units is 2.78 mm and a width of 40 units is 11.11
    // mm, yet the sheet stays 297 by 210, its sides swapped by the orientation.
    void unitsAndOrientation() {
        // 5/18 mm units on a landscape sheet: 18 units make 5 mm.
        QJsonObject json = fixtureJson();
        json[QStringLiteral("unitsPerMm")] = 3.6;
        QJsonObject page = json[QStringLiteral("page")].toObject();
        page[QStringLiteral("orientation")] = QStringLiteral("landscape");
        // toObject() gives a copy, so the changed page has to be put back; without this line the
        // template would still be portrait.
        json[QStringLiteral("page")] = page;
        const Template report =
            readTemplate(QJsonDocument(json).toJson(), QStringLiteral("единицы"));
        QCOMPARE(report.page.size, QSizeF(297, 210));
        QCOMPARE(report.page.margins.top(), 10 / 3.6);
        QCOMPARE(report.masterData->objects.at(0).box.width(), 40 / 3.6);
    }

    void expressions_data() {
        // Each row gives a text and the parts it must split into, written as a kind letter, a
        // colon and the part's own text. A page number or date has no text of its own, so "[page]"
        // appears as "P:".
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>(
            "parts");  // kind letters: L literal, F field, P page, D date, S sum
        QTest::newRow("literal") << "Итого"
                                 << "L:Итого";
        QTest::newRow("field") << "[NIZD]"
                               << "F:NIZD";
        // "page" alone in brackets means the page number, so a column that happens to have that
        // name is reached by field(...). The blanks inside are allowed and do not become part of
        // the name.
        QTest::newRow("field call") << "[ field( page ) ]"
                                    << "F:page";
        QTest::newRow("mixed") << "Лист [page] от [date]"
                               << "L:Лист |P:|L: от |D:";
        QTest::newRow("sum") << "[sum(SUM_ZL)]"
                             << "S:SUM_ZL";
        QTest::newRow("blank before field") << " [ZL]"
                                            << "L: |F:ZL";
        // A doubled bracket prints one and starts no expression, so the single closing bracket
        // after it is plain text too, and the whole gives one literal part.
        QTest::newRow("escaped bracket") << "[[x]"
                                         << "L:[x]";
        QTest::newRow("page count") << "Лист [page] из [pages]"
                                    << "L:Лист |P:|L: из |C:";
    }
    void expressions() {
        QFETCH(QString, text);
        QFETCH(QString, parts);
        QStringList got;
        for (const TextPart& part : parseText(text)) {
            // The position of a letter is the number of the part's kind, so the string has to
            // follow the order in which the kinds are declared; C, the page count, comes last. A
            // new kind put in the middle would shift the letters, and reading past the end would
            // follow from one added without a letter here.
            const char* kinds = "LFPDSC";
            got << QString(QLatin1Char(kinds[int(part.kind)])) + QLatin1Char(':') + part.text;
        }
        QCOMPARE(got.join(QLatin1Char('|')), parts);
    }

    // Each row spoils one place of a template that is otherwise good, so the message can only come
    // from that place. Paths count objects from 0, while the messages count them from 1:
    // "objects/0" is reported as "объект 1".
    void templateRefused_data() {
        QTest::addColumn<QString>("path");  // where in the fixture the change goes
        QTest::addColumn<QString>("json");  // the new value, as JSON
        QTest::addColumn<QString>("message");
        // An empty path means that the value is the whole file, which is how text that is not JSON
        // at all gets to the reader.
        QTest::newRow("not JSON") << ""
                                  << "{"
                                  << "ошибка записи JSON";
        QTest::newRow("foreign format") << "format"
                                        << "\"other\""
                                        << "это не шаблон отчёта";
        QTest::newRow("unknown key") << "colour"
                                     << "\"red\""
                                     << "неизвестное свойство «colour»";
        QTest::newRow("unknown paper") << "page/paper"
                                       << "\"B7\""
                                       << "страница: у свойства «paper» нет значения «B7»";
        // The top margin of 290 and the bottom one of 10 make 300 mm on a sheet 297 mm high.
        QTest::newRow("margins fill the sheet") << "page/margins/top"
                                                << "290"
                                                << "поля не оставляют места";
        QTest::newRow("no data band") << "bands/masterData"
                                      << "null"
                                      << "свойство «masterData» должно быть объектом";
        QTest::newRow("unknown band") << "bands/groupHeader"
                                      << "{\"height\": 5}"
                                      << "неизвестное свойство «groupHeader»";
        QTest::newRow("band height") << "bands/masterData/height"
                                     << "0"
                                     << "полоса «masterData»: высота полосы должна быть больше";
        QTest::newRow("negative x") << "bands/masterData/objects/0/x"
                                    << "-3"
                                    << "объект 1: свойство «x» не может быть меньше нуля";
        // The object is 30 mm wide, so from 190 it would end at 220 on a sheet 210 mm wide. Its x
        // alone is within the sheet, so the reader has to check the sum.
        QTest::newRow("past the sheet") << "bands/masterData/objects/1/x"
                                        << "190"
                                        << "объект 2: объект выходит за правый край листа";
        QTest::newRow("past the band") << "bands/masterData/objects/2/height"
                                       << "6"
                                       << "объект 3: объект выходит за нижний край полосы";
        QTest::newRow("alignment") << "bands/masterData/objects/0/align"
                                   << "\"middle\""
                                   << "у свойства «align» нет значения «middle»";
        QTest::newRow("frame side") << "bands/masterData/objects/0/frame"
                                    << "[\"up\"]"
                                    << "неизвестная сторона «up»";
        QTest::newRow("font size") << "bands/masterData/objects/0/font"
                                   << "{\"size\": 0}"
                                   << "шрифт: размер шрифта должен быть от 1 до 200";
        QTest::newRow("open bracket") << "bands/masterData/objects/0/text"
                                      << "\"[NAME\""
                                      << "нет закрывающей скобки";
        QTest::newRow("code in brackets") << "bands/masterData/objects/0/text"
                                          << "\"[NAME + 1]\""
                                          << "непонятное выражение «[NAME + 1]»";
        QTest::newRow("field outside the data band")
            << "bands/pageHeader/objects/0/text"
            << "\"[NAME]\""
            << "полоса «pageHeader», объект 1: поле «NAME» можно выводить только";
        QTest::newRow("sum outside the summary")
            << "bands/masterData/objects/0/text"
            << "\"[sum(MASS)]\""
            << "сумму «sum(MASS)» можно выводить только в полосе «reportSummary»";
        QTest::newRow("condition") << "bands/masterData/objects/0/boldWhen"
                                   << "\"GROUP 1\""
                                   << "условие «GROUP 1» должно иметь вид «ПОЛЕ = значение»";
        QTest::newRow("condition outside the data band")
            << "bands/reportSummary/objects/0/boldWhen"
            << "\"GROUP = 1\""
            << "действуют только в полосе «masterData»";
        // From x 10 the conditional width of 250 would end at 260, past the 210 mm sheet. The
        // usual width of 40 is fine, so this width needs its own check.
        QTest::newRow("wide past the sheet")
            << "bands/masterData/objects/0/widthWhen/width"
            << "250"
            << "widthWhen: ширина должна быть больше нуля и не выходить за лист";
        // The whole object is replaced, because the refusal depends on two properties together:
        // either of them alone is accepted.
        QTest::newRow("shrinking text that wraps")
            << "bands/masterData/objects/2"
            << R"({"x": 80, "y": 0, "width": 30, "height": 5, "text": "[MASS]", "shrink": true,
                   "wrap": true})"
            << "объект 3: текст со свойством «shrink» выводится в одну строку";
        QTest::newRow("shrink not a flag") << "bands/masterData/objects/2/shrink"
                                           << "\"да\""
                                           << "свойство «shrink» должно быть true или false";
        QTest::newRow("not on the last page outside the footer")
            << "bands/pageHeader/objects/0/notOnLastPage"
            << "true"
            << "«notOnLastPage» действует только в полосе «pageFooter»";
        // The title, header and footer would take 280 + 10 + 5 = 295 mm, but between the margins
        // there are only 277, so not one row could follow on the first page.
        QTest::newRow("fixed bands too tall") << "bands/reportTitle/height"
                                              << "280"
                                              << "вместе выше места на странице";
    }
    void templateRefused() {
        QFETCH(QString, path);
        QFETCH(QString, json);
        QFETCH(QString, message);
        QByteArray text = json.toUtf8();
        // A path is followed into the parsed fixture and only that value is replaced; without a
        // path the row's text goes to the reader as it is.
        if (!path.isEmpty()) {
            text =
                QJsonDocument(replaced(fixtureJson(), path.split(QLatin1Char('/')), json)).toJson();
        }
        try {
            readTemplate(text, QStringLiteral("проба"));
            // Reached only when the reader accepts the spoiled template. QFAIL marks the test as
            // failed and leaves it, so acceptance cannot pass silently.
            QFAIL("the template was accepted");
        } catch (const db::AppError& error) {
            // The beginning has to name the template, since the user may have several; the reason
            // is looked for anywhere after it, so the rows need to quote only the part that
            // matters.
            QVERIFY2(error.message().startsWith(QStringLiteral("Шаблон отчёта «проба»")),
                     qPrintable(error.message()));
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
    }

    // Whether a field exists can be told only when the template meets its data, so the reader
    // accepts the template and the preparer refuses it. The data has neither GROUP nor MASS; the
    // message names GROUP, which the conditions of the first cell use before the third cell asks
    // for MASS.
    void missingFieldRefusedAtPreparation() {
        ListReportData data({QStringLiteral("NAME"), QStringLiteral("QTY")});
        PreparedReport prepared;
        try {
            // The refusal has to come from the constructor, before any row is asked for. The table
            // here is empty, so a check made while printing rows would find nothing to complain
            // about.
            ReportPreparer preparer(fixtureTemplate(), data, prepared);
            QFAIL("a template naming an absent field was prepared");
        } catch (const db::AppError& error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Шаблон отчёта «проба»: в данных отчёта нет поля «GROUP»"));
        }
    }

    void templateFileMissing() {
        // A file that cannot be read is reported by the same type of exception as a bad template,
        // so a caller needs one handler for both.
        QVERIFY_THROWS_EXCEPTION(db::AppError,
                                 readTemplateFile(QStringLiteral("/nonexistent/отчёт.json")));
    }

    // ------------------------------------------------------------ page flow
    void emptyTable() {
        // With no rows the report still has one page with its title, header, summary and footer.
        // The summary begins at 40, just where the header ends and the first row would have stood.
        const PreparedReport report = prepare(table({}));
        QCOMPARE(report.pageCount(), 1);
        QVERIFY(report.isComplete());
        const QStringList texts = textsOf(report.page(0));
        QCOMPARE(texts, (QStringList{"Заголовок отчёта", "Лист 1 от 22.12.2026", "Наименование",
                                     "ИТОГО:", "подвал"}));
        // The summary follows the header directly; its sum cell is framed but empty.
        QCOMPARE(run(report.page(0), QStringLiteral("ИТОГО:")).box.top(), 40.0);
    }

    void onePage() {
        // Rows of 5 mm follow the header at 40, 45 and 50, and the summary comes directly after
        // them at 55. The three masses are exact in binary and add up to 1.75.
        const PreparedReport report =
            prepare(table({{"Реле РЭС-9", 2, 0.25}, {"Диод Д9", 3, 0.5}, {"Резистор", 4, 1.0}}));
        QCOMPARE(report.pageCount(), 1);
        const PreparedPage& page = report.page(0);
        QCOMPARE(run(page, QStringLiteral("Реле РЭС-9")).box.top(), 40.0);
        QCOMPARE(run(page, QStringLiteral("Диод Д9")).box.top(), 45.0);
        QCOMPARE(run(page, QStringLiteral("Резистор")).box.top(), 50.0);
        QCOMPARE(run(page, QStringLiteral("ИТОГО:")).box.top(), 55.0);
        QVERIFY(findText(page, QStringLiteral("1,75")));
        // A one-page report keeps its footer, at the foot of the page.
        QCOMPARE(run(page, QStringLiteral("подвал")).box.top(), kFooterTop);
        // The page number and the date of the header.
        QVERIFY(findText(page, QStringLiteral("Лист 1 от 22.12.2026")));
    }

    void manyPages_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("rowsPerPage");
        // Page 1 holds 48 rows (40..280), later pages 52 (20..280); the summary needs 15 mm.
        QTest::newRow("summary fits below the rows") << 45 << QList<int>{45};
        // The summary does not fit below the last row: that row goes with it to the next page.
        QTest::newRow("summary takes the last row along") << 48 << QList<int>{47, 1};
        // Row 49 would end at 285 and opens the second page by itself; the first page keeps its
        // full 48, since the summary has a row to stand under.
        QTest::newRow("one row on the second page") << 49 << QList<int>{48, 1};
        // The first two pages take 48 + 52 = 100 rows, so 30 are left for the third. They end at
        // 20 + 150 = 170, with ample room for the summary.
        QTest::newRow("three pages") << 130 << QList<int>{48, 52, 30};
        // Rows 49 to 100 would fill page 2 exactly to 280, and again the summary does not fit. Row
        // 100 moves with it, which leaves 51 and makes a third page; this shows that the rule
        // holds on later pages and not just on the first.
        QTest::newRow("full second page") << 100 << QList<int>{48, 51, 1};
    }
    void manyPages() {
        QFETCH(int, rows);
        QFETCH(QList<int>, rowsPerPage);
        const PreparedReport report = prepare(numberedRows(rows));
        QCOMPARE(report.pageCount(), rowsPerPage.size());
        // Runs on through the pages, so a row lost or printed twice at a page break shows as a
        // wrong name. After the loop it has to be one more than the number of rows.
        int next = 1;
        for (int p = 0; p < report.pageCount(); ++p) {
            const PreparedPage& page = report.page(p);
            const QStringList names = rowNames(page);
            QCOMPARE(names.size(), rowsPerPage.at(p));
            // Rows follow each other directly and in order, never into the footer's place.
            for (int i = 0; i < names.size(); ++i) {
                QCOMPARE(names.at(i), QStringLiteral("изделие %1").arg(next++));
                const double top = run(page, names.at(i)).box.top();
                // The first page starts its rows at 40, below the title and header, and the others
                // at 20, below the header alone.
                QCOMPARE(top, (p == 0 ? 40.0 : 20.0) + 5 * i);
                QVERIFY(top + 5 <= kFooterTop);
            }
            const QStringList texts = textsOf(page);
            QCOMPARE(texts.count(QStringLiteral("Заголовок отчёта")), p == 0 ? 1 : 0);
            QCOMPARE(texts.count(QStringLiteral("Лист %1 от 22.12.2026").arg(p + 1)), 1);
            QCOMPARE(texts.count(QStringLiteral("Наименование")), 1);
            const bool last = p == report.pageCount() - 1;
            // The footer is left out on the last page, unless that page is also the first: a
            // report of one page keeps it.
            QCOMPARE(texts.count(QStringLiteral("подвал")), !last || p == 0 ? 1 : 0);
            QCOMPARE(texts.count(QStringLiteral("ИТОГО:")), last ? 1 : 0);
        }
        QCOMPARE(next, rows + 1);
        // The sum of all rows, once, on the last page.
        const PreparedPage& last = report.page(report.pageCount() - 1);
        // The expected text is made by the same number formatting the report uses. For 130 rows it
        // is "65", which is also the quantity of row 65, but that row stands on page 2; looking at
        // the last page alone makes sure that it is the sum that was found.
        QVERIFY(findText(last, numberText(rows * 0.5L, kRussian)));
    }

    // The name cell may grow, so it wraps and takes the whole row with it. The test gathers the
    // name's lines by their place, since each of them is a run of its own, and compares the row's
    // height with their number.
    void longTextWrapsAndGrowsItsBand() {
        const QString longName = QStringLiteral(
            "Микросхема интегральная К155ЛА3 в металлокерамическом "
            "корпусе");
        const PreparedReport report =
            prepare(table({{longName, 7, 0.5}, {QStringLiteral("Диод"), 1, 0.5}}));
        const PreparedPage& page = report.page(0);
        // The name breaks at spaces into lines no wider than its 40 mm box.
        QStringList nameLines;
        double bottom = 0;
        for (const PreparedText& run : page.texts) {
            // The name's lines stand at the left edge of the name cell, from the first row down.
            // The short name and the caption of the summary begin at the same x and are left out
            // by their text.
            if (run.box.left() == 10 && run.box.top() >= 40 && run.box.top() < 100 &&
                run.text != QStringLiteral("Диод") && run.text != QStringLiteral("ИТОГО:")) {
                nameLines << run.text;
                QVERIFY2(run.textWidth <= 40, qPrintable(run.text));
                bottom = std::max(bottom, run.box.bottom());
            }
        }
        QVERIFY2(nameLines.size() >= 3, qPrintable(nameLines.join(QLatin1Char('|'))));
        // Joining the lines with single blanks gives the name back, so nothing was lost or cut
        // within a word, and the blank at a break belongs to neither line.
        QCOMPARE(nameLines.join(QLatin1Char(' ')), longName);
        const double height = nameLines.size() * lineHeight();
        // The lines are stacked without gaps, so three lines make the row three line heights tall
        // instead of the 5 mm of the template.
        QCOMPARE(bottom, 40 + height);
        // The other cells keep to the top of the line; the next row starts below the tall one.
        QCOMPARE(run(page, QStringLiteral("7")).box.top(), 40.0);
        QCOMPARE(run(page, QStringLiteral("0,5")).box.top(), 40.0);
        QCOMPARE(run(page, QStringLiteral("Диод")).box.top(), 40 + height);
        // The growing cells' rules run down the whole line.
        int tallRules = 0;
        // Looks for upright rules that start at the top of the row and end at its grown height.
        // The quantity is short, but its cell may grow too and has to follow its neighbour. The
        // mass cell does not have "grow", so its rule is not among them; four would mean that it
        // had been stretched as well.
        for (const PreparedLine& line : page.lines) {
            if (line.line.y1() == 40 && qFuzzyCompare(line.line.y2(), 40 + height)) {
                ++tallRules;
            }
        }
        QCOMPARE(tallRules, 3);  // left and right of the name, right of the quantity
    }

    void bandThatDoesNotFitMovesWhole() {
        // 47 rows end at 275; a two-line row (8.1 mm) does not fit above 282 and moves whole.
        std::vector<Row> rows;
        for (int i = 1; i <= 47; ++i) {
            rows.push_back({QStringLiteral("изделие %1").arg(i), i, 0.5});
        }
        rows.push_back({QStringLiteral("длинное наименование изделия в две строки"), 1, 0.5});
        const PreparedReport report = prepare(table(rows));
        QCOMPARE(report.pageCount(), 2);
        QCOMPARE(rowNames(report.page(0)).size(), 47);
        // No part of the long name may be on the first page: a band is never split, even though
        // its first line alone would have fitted above the footer.
        QCOMPARE(textsOf(report.page(0)).filter(QStringLiteral("длинное")), QStringList());
        // The header's two texts come first on a later page, so positions 2 and 3 hold the two
        // lines of the row that moved.
        QCOMPARE(textsOf(report.page(1)).mid(2, 2),
                 (QStringList{"длинное наименование", "изделия в две строки"}));
        QCOMPARE(run(report.page(1), QStringLiteral("длинное наименование")).box.top(), 20.0);
        QCOMPARE(textsOf(report.page(0)).count(QStringLiteral("подвал")), 1);
    }

    // Two hundred words in a 40 mm cell need far more than the 262 mm between 20 and 282. Moving
    // such a row to a fresh page does not help, so it has to be placed there anyway; a rule that
    // only ever moved a band that does not fit would go on adding pages without end.
    void bandTallerThanAPageStillPrints() {
        QString huge;
        for (int i = 0; i < 200; ++i) {
            huge += QStringLiteral("слово ");
        }
        // The huge row starts a page of its own and runs past its foot; the summary follows on
        // the next page.
        const PreparedReport report = prepare(table({{"первое", 1, 0.5}, {huge, 1, 0.5}}));
        QCOMPARE(report.pageCount(), 3);
        QVERIFY(findText(report.page(0), QStringLiteral("первое")));
        QVERIFY(textsOf(report.page(1)).at(2).startsWith(QStringLiteral("слово слово")));
        QCOMPARE(report.page(1).texts.at(2).box.top(), 20.0);
        QCOMPARE(textsOf(report.page(2)).count(QStringLiteral("ИТОГО:")), 1);
    }

    // Preparing in steps lets a viewer show the first page while the rest is still being laid out.
    // The result must not depend on the size of the steps, and a page once handed out has to stay
    // where it is.
    void stepwisePreparationShowsFirstPagesEarly() {
        const ListReportData data = numberedRows(300);
        PreparedReport report;
        ReportPreparer preparer(fixtureTemplate(), data, report, kDate, kRussian);
        QCOMPARE(report.pageCount(), 0);
        // Sixty rows are the 48 of the first page and 12 of the second. The second page is still
        // open and is not yet counted, and the call returns false because 240 rows are left.
        QVERIFY(!preparer.prepareRows(60));
        QCOMPARE(report.pageCount(), 1);  // the first page is final while rows remain
        QCOMPARE(rowNames(report.page(0)).size(), 48);
        const PreparedPage* firstPage = &report.page(0);
        // The work is done in the condition: each call lays out up to sixty more rows and returns
        // true when the report is finished.
        while (!preparer.prepareRows(60)) {
        }
        QVERIFY(report.isComplete());
        // The address is compared, not the content. A viewer may hold a reference to the first
        // page while later pages are added, so adding pages must not move it.
        QCOMPARE(&report.page(0), firstPage);
        // Comparing the encoded bytes covers texts, rules and fonts of all pages at once, down to
        // their order.
        QCOMPARE(encodeReport(report), encodeReport(prepare(data)));
    }

    // ------------------------------------------------------------ sums
    void sumsAddTheWholeTableInLongDouble() {
        // 2^31-1 then a thousand masses of 1e-7: added in double each small mass is lost.
        std::vector<Row> rows{{"большое", 1, 2147483647.0}};
        // Near 2^31 neighbouring doubles are about 2.4e-7 apart, so adding 1e-7 rounds back to the
        // old value each time and a thousand additions change nothing.
        for (int i = 0; i < 1000; ++i) {
            rows.push_back({QStringLiteral("изделие %1").arg(i + 1), 1, 1e-7});
        }
        double naive = 0;
        for (const Row& row : rows) {
            naive += row.mass.toDouble();
        }
        // Proves that the data really catches a sum kept in double: such a sum ends where it
        // began. If this check fails, the one below no longer shows anything.
        QCOMPARE(numberText(naive, kRussian), QStringLiteral("2147483647"));
        const PreparedReport report = prepare(table(rows));
        QVERIFY(report.pageCount() > 10);
        const PreparedPage& last = report.page(report.pageCount() - 1);
        // A thousand times 1e-7 is 0.0001, and the 14 digits of the result fit the 15 that are
        // printed. This holds where long double is wider than double, as on x86 Linux; a sum
        // started again on each page would fail here too, as the rows cover many pages.
        QVERIFY2(findText(last, QStringLiteral("2147483647,0001")),
                 qPrintable(textsOf(last).join(QLatin1Char('|'))));
    }

    void sumSkipsEmptyValuesAndAZeroSumIsEmpty() {
        const PreparedReport empty = prepare(table({{"а", 1, QVariant()}, {"б", 1, 0.0}}));
        // These names are not of the "изделие N" kind, so nothing is found; the rows are checked
        // by the full list of texts below.
        QCOMPARE(rowNames(empty.page(0)), QStringList());
        const PreparedPage& page = empty.page(0);
        // Rows: name only; summary: the caption, no sum.
        QCOMPARE(textsOf(page).mid(3), (QStringList{"а", "1", "б", "1", "ИТОГО:", "подвал"}));
    }

    // ------------------------------------------------------------ values and conditions
    void zeroAndEmptyCellsPrintNothing() {
        // Three kinds of emptiness: zeros, nulls and an empty text. The value 1e-7 beside them has
        // to print in full, so a cell is left blank because its value is exactly zero, not because
        // it is small. As the only mass it also comes back as the sum.
        const PreparedReport report =
            prepare(table({{"ноль", 0, 0.0}, {QVariant(), QVariant(), QVariant()}, {"", 5, 1e-7}}));
        const PreparedPage& page = report.page(0);
        QCOMPARE(textsOf(page).mid(3),
                 (QStringList{"ноль", "5", "0,0000001", "ИТОГО:", "0,0000001", "подвал"}));
        // The empty row still takes its line.
        QCOMPARE(run(page, QStringLiteral("5")).box.top(), 50.0);
    }

    // The separator comes from the locale handed to the preparer, not from the program's default,
    // so the same table gives both forms within one run.
    void decimalSeparatorOfTheLocale() {
        const ListReportData data = table({{"а", 1, 0.25}});
        const PreparedReport russian = prepareReport(fixtureTemplate(), data, kDate, kRussian);
        const PreparedReport english = prepareReport(fixtureTemplate(), data, kDate, QLocale::c());
        QVERIFY(findText(russian.page(0), QStringLiteral("0,25")));
        QVERIFY(findText(english.page(0), QStringLiteral("0.25")));
    }

    void conditionalBoldAndWidth() {
        const QString groupName =
            QStringLiteral("Группа изделий с длинным наименованием на всю ширину");
        // The three rows cover a condition that is met, one that is not, and a null GROUP, which
        // counts as not met. The group's name would need several lines in 40 mm, so finding it
        // whole also proves that the width was changed before the text was broken into lines.
        const PreparedReport report = prepare(table({{groupName, QVariant(), QVariant(), 1},
                                                     {"Реле", 2, 0.5, 0},
                                                     {"Диод", 1, 0.5, QVariant()}}));
        const PreparedPage& page = report.page(0);
        const PreparedText* group = findText(page, groupName);
        QVERIFY2(group, qPrintable(textsOf(page).join(QLatin1Char('|'))));  // one line: 150 mm
        QCOMPARE(group->box.width(), 150.0);
        QVERIFY(report.fonts().at(group->font).bold);
        for (const QString& item : {QStringLiteral("Реле"), QStringLiteral("Диод")}) {
            const PreparedText& cell = run(page, item);
            QCOMPARE(cell.box.width(), 40.0);
            QVERIFY(!report.fonts().at(cell.font).bold);
        }
        // The group row's right rule moves with its width.
        bool wideRule = false;
        for (const PreparedLine& line : page.lines) {
            // The cell starts at 10, so its right rule moves from 50 to 160 along with the
            // conditional width.
            wideRule = wideRule || (line.line.x1() == 160 && line.line.y1() == 40);
        }
        QVERIFY(wideRule);
    }

    void alignment() {
        const PreparedReport report = prepare(table({{"а", 12345, 0.5}}));
        const PreparedText* qty = findText(report.page(0), QStringLiteral("12345"));
        QCOMPARE(qty->align, HAlign::Right);
        // The quantity's box runs from 50 to 80, so a text set to the right ends at 80. textLeft()
        // is worked out from the alignment and the measured width, which is why both are in the
        // sum.
        QCOMPARE(qty->textLeft() + qty->textWidth, 80.0);
        const PreparedText* title = findText(report.page(0), QStringLiteral("Заголовок отчёта"));
        // The title's box runs from 10 to 200, so its middle is at 105. The small allowance is
        // there because the text's width is stored as a float.
        QVERIFY(qAbs(title->textLeft() + title->textWidth / 2 - 105) < 1e-4);
    }

    // ------------------------------------------------------------ values on one line
    // A shrinking value wider than its box is drawn whole, digit for digit, on one line in the
    // largest size that fits, not below 6 pt; the name in the same row still wraps.
    void valueStaysOnOneLine_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("width");  // of the box, mm
        QTest::addColumn<double>("smallest");
        QTest::addColumn<double>("largest");  // bounds of the size drawn
        // Bounds of 6.1 and 9.9 say that the size was reduced from 10 pt but did not sink to the
        // floor of 6. The exact size depends on the font's metrics, so it is bounded here and
        // tested for being the largest below.
        QTest::newRow("long sum") << QVariant(6000700.32369556) << 21.0 << 6.1 << 9.9;
        QTest::newRow("position number 10000") << QVariant(10000) << 8.0 << 6.1 << 9.9;
        QTest::newRow("position number 123456") << QVariant(123456) << 8.0 << 6.1 << 9.9;
        QTest::newRow("large quantity") << QVariant(qlonglong(2147483647)) << 12.0 << 6.1 << 9.9;
        // A value that already fits must keep its 10 pt: shrinking is used only where it is
        // needed.
        QTest::newRow("fits as it is") << QVariant(0.5) << 21.0 << 10.0 << 10.0;
        // Even at 6 pt these digits are wider than 10 mm. The value is then drawn whole and past
        // its box, because a number cut short would read as another number.
        QTest::newRow("too long even at 6 pt") << QVariant(123456789.123456) << 10.0 << 6.0 << 6.0;
    }
    void valueStaysOnOneLine() {
        QFETCH(QVariant, value);
        QFETCH(double, width);
        QFETCH(double, smallest);
        QFETCH(double, largest);
        // The mass cell is object 2. "shrink" is not in the fixture, so the first step adds it,
        // and the second step narrows the box to the width of the row under test.
        QJsonObject json =
            replaced(fixtureJson(), {"bands", "masterData", "objects", "2", "shrink"},
                     QStringLiteral("true"));
        json = replaced(json, {"bands", "masterData", "objects", "2", "width"},
                        QString::number(width));
        const Template layout = readTemplate(QJsonDocument(json).toJson(), QStringLiteral("проба"));
        const QString name =
            QStringLiteral("Микросхема интегральная К155ЛА3 в металлокерамическом корпусе");
        const PreparedReport report = prepare(table({{name, 1, value}}), layout);
        const PreparedPage& page = report.page(0);
        // The long name makes the row tall, so its end is not known beforehand. The top of the
        // summary marks it, and the runs between 40 and this height belong to the row.
        const double summaryTop = run(page, QStringLiteral("ИТОГО:")).box.top();
        std::vector<const PreparedText*> cell;
        int nameLines = 0;
        for (const PreparedText& text : page.texts) {
            if (text.box.top() >= 40 && text.box.top() < summaryTop) {
                nameLines += text.box.left() == 10 ? 1 : 0;
                if (text.box.left() == 80) {
                    cell.push_back(&text);
                }
            }
        }
        QVERIFY(nameLines >= 3);
        // One run in the cell means that the value was not wrapped, although its neighbour in the
        // same row was.
        QCOMPARE(int(cell.size()), 1);
        const QString digits = print::valueText(value, kRussian);
        QCOMPARE(cell[0]->text, digits);
        const FontSpec drawn = report.fonts().at(cell[0]->font);
        QVERIFY2(drawn.pointSize >= smallest - 1e-9 && drawn.pointSize <= largest + 1e-9,
                 qPrintable(QString::number(drawn.pointSize)));
        const double measured = FontMeasure(drawn).width(digits);
        QVERIFY(qAbs(cell[0]->textWidth - measured) < 1e-4);
        // At the floor the text may be wider than its box, so the fit is demanded only above 6 pt.
        if (drawn.pointSize > 6) {
            QVERIFY(measured <= width);
        }
        if (drawn.pointSize < 10) {  // the largest size that fits: a tenth more does not
            // If the text still fitted a tenth of a point larger, the chosen size would have been
            // too small. This also means that sizes may not be picked in steps much coarser than
            // that.
            FontSpec larger = drawn;
            larger.pointSize += 0.1;
            QVERIFY(FontMeasure(larger).width(digits) > width);
        }
        // A top-aligned value keeps the baseline of the row.
        QVERIFY(qAbs(cell[0]->box.top() + FontMeasure(drawn).ascent() -
                     (40 + FontMeasure(FontSpec()).ascent())) < 1e-6);
        // Drawn, the digits take one line: nothing below it in the cell.
        QImage image(210 * 4, 297 * 4, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        PageRenderer(report).drawPage(painter, 0, QRectF(0, 0, image.width(), image.height()));
        painter.end();
        const auto inkIn = [&](const QRectF& mm) {
            int pixels = 0;
            for (int y = int(mm.top() * 4); y < int(mm.bottom() * 4); ++y) {
                for (int x = int(mm.left() * 4); x < int(mm.right() * 4); ++x) {
                    pixels += qGray(image.pixel(x, y)) < 128;
                }
            }
            return pixels;
        };
        // Inside the cell, clear of its right rule and the summary's top rule (1 mm wide here).
        QVERIFY(inkIn(QRectF(80.5, 40, width - 2, lineHeight())) > 10);
        QCOMPARE(
            inkIn(QRectF(80.5, 40 + lineHeight(), width - 2, summaryTop - 1 - 40 - lineHeight())),
            0);
    }

    // ------------------------------------------------------------ page count
    // "[pages]" shows the page count on every page once the last page is laid out; until then
    // a page that is shown early has a stand-in. A footer object marked notOnLastPage is left
    // out on the last page, where the summary carries the sheet number.
    void pageCountOnEveryPage_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        QTest::newRow("one page") << 3 << 1;
        QTest::newRow("three pages") << 130 << 3;
    }
    // Puts the page count in three places with different problems: the header is laid out before
    // the count is known, the footer object disappears on the last page, and the summary shows the
    // same text there. The rows of the header and footer are also measured and aligned again once
    // the count is in.
    void pageCountOnEveryPage() {
        QFETCH(int, rows);
        QFETCH(int, pages);
        QJsonObject json = replaced(fixtureJson(), {"bands", "pageHeader", "objects", "0"},
                                    R"({"x": 100, "y": 0, "width": 100, "height": 5,
                                        "text": "Лист [page] из [pages]", "align": "right"})");
        // The footer has one object, so index 1 is one past the end and adds a second. The same is
        // done with index 2 of the summary, which has two.
        json = replaced(json, {"bands", "pageFooter", "objects", "1"},
                        R"({"x": 150, "y": 0, "width": 50, "height": 5, "notOnLastPage": true,
                            "text": "[page] / [pages]", "align": "right"})");
        json = replaced(json, {"bands", "reportSummary", "objects", "2"},
                        R"({"x": 150, "y": 10, "width": 50, "height": 5,
                            "text": "[page] / [pages]", "align": "right"})");
        const Template layout = readTemplate(QJsonDocument(json).toJson(), QStringLiteral("проба"));
        const ListReportData data = numberedRows(rows);
        PreparedReport report;
        ReportPreparer preparer(layout, data, report, kDate, kRussian);
        // With 130 rows the first page is ready after this step but the last is not, so the count
        // still shows as an ellipsis. With 3 rows there may be nothing left to do, which is why
        // the next check depends on isComplete().
        preparer.prepareRows(60);
        if (!preparer.isComplete()) {
            QVERIFY(findText(report.page(0), QStringLiteral("Лист 1 из …")));
        }
        while (!preparer.prepareRows(60)) {
        }
        QCOMPARE(report.pageCount(), pages);
        for (int p = 0; p < pages; ++p) {
            const PreparedPage& page = report.page(p);
            const QString sheet = QStringLiteral("Лист %1 из %2").arg(p + 1).arg(pages);
            const PreparedText& header = run(page, sheet);
            // The object ends at 100 + 100 = 200. Putting "3" for the ellipsis changes the width
            // of the text, so its left edge must be worked out anew; with the old width kept, the
            // right end would be off.
            QVERIFY2(qAbs(header.textLeft() + header.textWidth - 200) < 1e-4, qPrintable(sheet));
            QVERIFY(qAbs(header.textWidth - FontMeasure(FontSpec()).width(sheet)) < 1e-4);
            const bool last = p == pages - 1;
            const QStringList texts = textsOf(page);
            const QString counted = QStringLiteral("%1 / %2").arg(p + 1).arg(pages);
            // In the footer on every page but the last, under the totals on the last.
            QCOMPARE(texts.count(counted), 1);
            // On the last page the text comes from the summary and so stands higher than the
            // footer. On a report of one page that page is the last, so the marked footer object
            // is gone while the footer's other text stays.
            QCOMPARE(run(page, counted).box.top() == kFooterTop, !last);
            QCOMPARE(texts.count(QStringLiteral("подвал")), !last || p == 0 ? 1 : 0);
            QCOMPARE(texts.filter(QStringLiteral("…")), QStringList());
        }
        // The report reads back from its file as it was prepared.
        QCOMPARE(encodeReport(decodeReport(encodeReport(report))), encodeReport(report));
    }

    // ------------------------------------------------------------ dataset adapter
    void datasetAdapter() {
        // Runs the engine on a real table, to check that the adapter agrees with the list-based
        // data of the other tests. The row is written before the connection is opened, so the
        // dataset sees it on its first read.
        FixtureFolder folder;
        folder.exec(QStringLiteral(
            "INSERT INTO report2 (ID, NIZD, KOLD, SUM_ZL) VALUES (1, 'Реле', 2, 0.5), "
            "(2, 'Диод', 0, 0.25)"));
        db::Connection connection;
        connection.openPrimary(folder.file(QStringLiteral("Main.dat")));
        connection.attach(folder.file(QStringLiteral("Report2.DAT")), QStringLiteral("report2"));
        db::Dataset dataset(connection, catalogue::report2Table(), QStringLiteral("tReport2"));
        // The order is set before opening. The expected texts depend on it, since the rows are
        // numbered by ID.
        dataset.setIndexFieldNames(QStringLiteral("ID"));
        dataset.open();
        const DatasetReportData data(dataset);
        QCOMPARE(data.rowCount(), 2);
        // The name is looked up without regard to case, and the index has to be the dataset's own
        // one. The template below uses this too: it sums "sum_zl" while the column is SUM_ZL.
        QCOMPARE(data.fieldIndex(QStringLiteral("nizd")),
                 dataset.fieldIndex(QStringLiteral("NIZD")));
        // An unknown name gives -1 and does not throw; it is the preparer that turns this into its
        // message about an absent field.
        QCOMPARE(data.fieldIndex(QStringLiteral("NONE")), -1);
        // The smallest kind of template: no unitsPerMm, margins, font, title, header or footer, so
        // it also shows that these may be left out. One text object mixes three fields with a full
        // stop and blanks between them.
        const Template report = readTemplate(R"({
          "format": "tarvix-report-template", "version": 1,
          "page": {"paper": "A4", "orientation": "landscape"},
          "bands": {
            "masterData": {"height": 5, "objects": [
              {"x": 0, "y": 0, "width": 50, "height": 5, "text": "[ID]. [NIZD] [KOLD]"}]},
            "reportSummary": {"height": 5, "objects": [
              {"x": 0, "y": 0, "width": 50, "height": 5, "text": "[sum(sum_zl)]"}]}}})",
                                             QStringLiteral("таблица"));
        const PreparedReport prepared = prepareReport(report, data, kDate, kRussian);
        // A quantity of 0 prints as nothing also within a longer text, and the blank before it
        // stays, hence "2. Диод " with a blank at its end. The sum is 0.5 + 0.25.
        QCOMPARE(textsOf(prepared.page(0)), (QStringList{"1. Реле 2", "2. Диод ", "0,75"}));
    }

    // ------------------------------------------------------------ prepared report files
    void saveAndOpen() {
        // The group row brings in a bold font and a wide cell, and the 120 rows after it spread
        // over several pages. The quotes and Cyrillic letters, in the file's name too, check the
        // encoding of text.
        std::vector<Row> rows{{"Группа", QVariant(), QVariant(), 1}};
        for (int i = 0; i < 120; ++i) {
            rows.push_back({QStringLiteral("изделие %1 «кавычки»").arg(i), i, i * 1e-3});
        }
        const PreparedReport report = prepare(table(rows));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("отчёт.tpr"));
        saveReport(report, file);
        const PreparedReport opened = openReport(file);
        QVERIFY(opened.isComplete());
        QCOMPARE(opened.pageCount(), report.pageCount());
        QCOMPARE(opened.pageSize(), report.pageSize());
        QCOMPARE(opened.fonts().size(), report.fonts().size());
        for (size_t f = 0; f < report.fonts().size(); ++f) {
            QVERIFY(opened.fonts()[f] == report.fonts()[f]);
        }
        for (int p = 0; p < report.pageCount(); ++p) {
            const PreparedPage& a = report.page(p);
            const PreparedPage& b = opened.page(p);
            QCOMPARE(textsOf(b), textsOf(a));
            QCOMPARE(b.lines.size(), a.lines.size());
            for (size_t i = 0; i < a.texts.size(); ++i) {
                // Positions are compared within 1e-4 mm and not exactly, because the file need not
                // keep them as full doubles; that is far below what a printer can show. Fonts,
                // alignment and texts have to be equal.
                QVERIFY(qAbs(b.texts[i].box.top() - a.texts[i].box.top()) < 1e-4);
                QVERIFY(qAbs(b.texts[i].box.width() - a.texts[i].box.width()) < 1e-4);
                QCOMPARE(b.texts[i].font, a.texts[i].font);
                QCOMPARE(b.texts[i].align, a.texts[i].align);
            }
            for (size_t i = 0; i < a.lines.size(); ++i) {
                QVERIFY(qAbs(b.lines[i].line.y2() - a.lines[i].line.y2()) < 1e-4);
            }
        }
        // Writing the opened report gives the same bytes again, so whatever rounding the first
        // save did is not repeated: saving a report many times does not make it drift.
        QCOMPARE(encodeReport(opened), encodeReport(report));
    }

    void damagedFilesRefused_data() {
        // The column holds functions, not bytes, so each row can say how to damage a good file,
        // and the file is made only when the test runs. Rows that ignore their argument supply a
        // file of their own.
        QTest::addColumn<std::function<QByteArray(QByteArray)>>("damage");
        QTest::addColumn<QString>("message");
        using Damage = std::function<QByteArray(QByteArray)>;
        QTest::newRow("empty") << Damage([](QByteArray) { return QByteArray(); })
                               << "Это не файл подготовленного отчёта";
        QTest::newRow("foreign") << Damage([](QByteArray) { return QByteArray("%PDF-1.4\n"); })
                                 << "Это не файл подготовленного отчёта";
        // The signature takes 23 bytes and the version 4, so 30 bytes end within the length field.
        // Such a file begins well and cannot be refused by its signature.
        QTest::newRow("header only")
            << Damage([](QByteArray b) { return b.left(30); }) << "он короче, чем должен быть";
        // The header is whole but promises ten bytes more than there are, so the length is found
        // wrong before the digest is worked out.
        QTest::newRow("cut short")
            << Damage([](QByteArray b) { return b.left(b.size() - 10); }) << "его длина не та";
        QTest::newRow("trailing bytes")
            << Damage([](QByteArray b) { return b + "x"; }) << "его длина не та";
        // The middle of the file lies in the body, beyond the 63 bytes of header and digest. The
        // length stays right, so only the digest can notice the change.
        QTest::newRow("body byte changed") << Damage([](QByteArray b) {
            b[b.size() / 2] = char(b[b.size() / 2] ^ 0x5a);
            return b;
        }) << "не совпадает с контрольной суммой";
        // Byte 23 is the first after the signature and the low byte of the version, which is
        // stored with the low byte first. A later version has to be named in the message and not
        // reported as damage.
        QTest::newRow("newer version") << Damage([](QByteArray b) {
            b[23] = 2;
            return b;
        }) << "неизвестной версии формата (2)";
        // Bodies whose digest is right but whose content is not a report.
        QTest::newRow("not compressed")
            << Damage([](QByteArray) { return framed(QByteArray("garbage that is not zlib")); })
            << "его не удалось распаковать";
        // The body begins with the page's width and height as two doubles, here 200.0 each, then
        // the number of fonts. After a count of 200 the data ends, so the count must be checked
        // against the bytes left before room is made for it.
        QTest::newRow("counts past the end") << Damage([](QByteArray) {
            QByteArray body(16, '\0');
            body[6] = char(0x69), body[7] = char(0x40);  // 200.0
            body[14] = char(0x69), body[15] = char(0x40);
            body += QByteArray("\xc8\0\0\0", 4);  // 200 fonts, none there
            return framed(qCompress(body));
        }) << "число записей больше, чем в нём есть";
        // A sheet of a good size, then a zero count of fonts and a zero count of pages. Each field
        // is readable, but a report without pages has nothing to show and is refused.
        QTest::newRow("no pages") << Damage([](QByteArray) {
            QByteArray body(16, '\0');
            body[6] = char(0x69), body[7] = char(0x40);
            body[14] = char(0x69), body[15] = char(0x40);
            body += QByteArray(8, '\0');  // no fonts, no pages
            return framed(qCompress(body));
        }) << "в нём нет страниц";
    }
    void damagedFilesRefused() {
        QFETCH(std::function<QByteArray(QByteArray)>, damage);
        QFETCH(QString, message);
        // Taken fresh from the engine, so the damage is the one thing wrong with the file.
        const QByteArray good = encodeReport(prepare(numberedRows(60)));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("плохой.tpr"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(damage(good));
        // Closing writes out what is still buffered; without it openReport() could find a shorter
        // file and refuse it for another reason than the one expected.
        out.close();
        try {
            openReport(file);
            QFAIL("a damaged file was opened");
        } catch (const db::AppError& error) {
            // Opening from disk adds the file's path in front of the reason, and decodeReport()
            // gives the reason itself, which the tests of crafted bytes below look at directly.
            QVERIFY2(error.message().startsWith(
                         QStringLiteral("Не удалось открыть отчёт «%1»: ").arg(file)),
                     qPrintable(error.message()));
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
    }

    // The body tells the size it unpacks to, and unpacking reserves that much first: a size
    // that the packed bytes cannot hold is refused before anything is reserved.
    void impossibleUnpackedSizeRefused_data() {
        QTest::addColumn<QByteArray>("body");
        // The first four bytes are the unpacked size, highest byte first, as qCompress writes it:
        // here 2147483647 bytes, said to come from the three that follow.
        QTest::newRow("gigabytes from seven bytes") << QByteArray("\x7f\xff\xff\xffxyz", 7);
        // zlib packs at best about 1032 to 1. The size is set to 1033 times the length of the
        // whole body, just over what is possible, so the stream itself is a good one and only the
        // size in front of it is not.
        QByteArray packed = qCompress(QByteArray(100, 'a'));
        qToBigEndian<quint32>(quint32(packed.size() * 1033), packed.data());
        QTest::newRow("more than zlib packs into these bytes") << packed;
    }
    void impossibleUnpackedSizeRefused() {
        QFETCH(QByteArray, body);
        // qUncompress prints a warning when it fails. Treating that warning as a failure proves
        // that the body was refused before qUncompress was called, and not by it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("qUncompress")));
        try {
            decodeReport(framed(body));
            QFAIL("a body of an impossible size was unpacked");
        } catch (const db::AppError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("его не удалось распаковать")),
                     qPrintable(error.message()));
        }
    }

    // Files made to exhaust the program: each is refused with its reason before the memory
    // or the time it asks for is spent (a count past its bound is refused as soon as it is read,
    // so the pages it announces are never made).
    void craftedFilesRefused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        // The sheet, one font, a count of one page and one empty page: a good body, used below
        // with a wrong size or with extra bytes around it.
        const QByteArray onePage = ReportFileWriter().sheet().fonts(1).u32(1).emptyPages(1).body();
        // The size is one byte over 1 GiB. The 1,126,400 bytes after it could hold about 1.16
        // thousand million bytes at 1032 to 1, so the check for an impossible ratio lets the file
        // pass and it is the limit on size that refuses it.
        QByteArray overCap(4, '\0');
        qToBigEndian<quint32>((1u << 30) + 1, overCap.data());
        overCap += QByteArray(1100 * 1024, 'z');
        QTest::newRow("unpacks past 1 GiB")
            << ReportFileWriter::framed(overCap)
            << "Файл отчёта слишком велик: распакованный, он занял бы 1024 МБ, а отчёт бывает "
               "не больше 1024 МБ";
        // The size in front matches the page, but the stream goes on with 10 MiB of zeros. The
        // reader has to stop when the promised size is exceeded, not after unpacking to the end.
        QTest::newRow("unpacks to more than it says")
            << ReportFileWriter::framed(
                   ReportFileWriter::packedWithZeros(onePage, 10 << 20, quint32(onePage.size())))
            << "распакованные данные длиннее, чем записано";
        // The opposite case: the stream ends 100 bytes before the promised size, and the rest of
        // the buffer must not be read as if it were data.
        QTest::newRow("unpacks to less than it says")
            << ReportFileWriter::framed(
                   ReportFileWriter::packedWithZeros(onePage, 0, quint32(onePage.size() + 100)))
            << "распакованные данные короче, чем записано";
        QTest::newRow("bytes after the packed stream")
            << ReportFileWriter::framed(qCompress(onePage) + "xyz")
            << "после сжатых данных есть лишние байты";
        // 0.78 MB that unpack to 800 MB of empty pages.
        const QByteArray manyPages = ReportFileWriter().sheet().fonts(0).u32(100'000'000).body();
        QTest::newRow("100,000,000 empty pages")
            << ReportFileWriter::framed(ReportFileWriter::packedWithZeros(
                   manyPages, qint64(100'000'000) * 8, quint32(manyPages.size() + 800'000'000)))
            << "в нём 100000000 страниц, а в отчёте их бывает не больше 1000000";
        // One page over the bound, with all of them really present, so that no other check can be
        // the one that refuses the file.
        QTest::newRow("1,000,001 pages")
            << ReportFileWriter().sheet().fonts(0).u32(1'000'001).emptyPages(1'000'001).file()
            << "в нём 1000001 страниц";
        // Half a million is within the bound on pages but only ten are there, so here it is the
        // comparison with the bytes left that has to act.
        QTest::newRow("pages past the bytes left")
            << ReportFileWriter().sheet().fonts(0).u32(500'000).emptyPages(10).file()
            << "число записей больше, чем в нём есть";
        QTest::newRow("65,535 fonts")
            << ReportFileWriter().sheet().fonts(65535).u32(1).emptyPages(1).file()
            << "в нём 65535 шрифтов, а в отчёте их бывает не больше 256";
        QTest::newRow("257 fonts")
            << ReportFileWriter().sheet().fonts(257).u32(1).emptyPages(1).file()
            << "в нём 257 шрифтов";
        QTest::newRow("a font twice") << ReportFileWriter()
                                             .sheet()
                                             .u32(2)
                                             .font("Arial")
                                             .font("Arial")
                                             .u32(1)
                                             .emptyPages(1)
                                             .file()
                                      << "шрифт в нём записан дважды";
        QTest::newRow("a font of 25 pt")
            << ReportFileWriter().sheet().u32(1).font("Arial", 25).u32(1).emptyPages(1).file()
            << "в нём неверный шрифт";
        QTest::newRow("a family of 300 bytes") << ReportFileWriter()
                                                      .sheet()
                                                      .u32(1)
                                                      .font(QString(300, QLatin1Char('A')))
                                                      .u32(1)
                                                      .emptyPages(1)
                                                      .file()
                                               << "в нём больше текста, чем бывает в отчёте";
        ReportFileWriter texts;
        // The parts are written in the order they are read: sheet, fonts, number of pages, then
        // for the page the number of texts. The runs follow, and u32(0) at the end is the page's
        // number of lines.
        texts.sheet().fonts(1).u32(1).u32(2049);
        for (int i = 0; i < 2049; ++i) {
            texts.textRun(10, 10, QStringLiteral("ж"));
        }
        QTest::newRow("2,049 text lines on a page")
            << texts.u32(0).file() << "в нём 2049 строк текста на странице";
        ReportFileWriter lines;
        // The first u32(0) after the page count says that the page has no texts, so the lines are
        // met directly after it.
        lines.sheet().fonts(1).u32(1).u32(0).u32(2049);
        for (int i = 0; i < 2049; ++i) {
            lines.line(10, 10, 11, 10);
        }
        QTest::newRow("2,049 ruled lines on a page")
            << lines.file() << "в нём 2049 линий на странице";
        ReportFileWriter longRules;
        // Seventy rules of 297 mm make 20,790 mm. Each is within the sheet, the lowest at 207 mm,
        // and their number is far below 2048, so the refusal can come only from their length taken
        // together.
        longRules.sheet().fonts(1).u32(1).u32(0).u32(70);
        for (int i = 0; i < 70; ++i) {
            longRules.line(0, 3 * i, 297, 3 * i);  // 20.8 m in all
        }
        QTest::newRow("20.8 m of rules on a page")
            << longRules.file() << "на странице в нём больше линий, чем бывает в отчёте";
        // 33 runs of 1024 letters, one byte each, are 33,792 bytes, just over 32 KiB. The number
        // of runs is small, so it is the amount of text that is refused.
        ReportFileWriter muchText;
        muchText.sheet().fonts(1).u32(1).u32(33);
        for (int i = 0; i < 33; ++i) {
            muchText.textRun(10, 5 * i, QString(1024, QLatin1Char('x')));
        }
        QTest::newRow("33 KB of text on a page")
            << muchText.u32(0).file() << "в нём больше текста, чем бывает в отчёте";
        QTest::newRow("a text off the sheet")
            << ReportFileWriter().sheet().fonts(1).u32(1).u32(1).textRun(400, 10, "ж").u32(0).file()
            << "в нём текст за пределами листа";
        QTest::newRow("a line 3 mm wide") << ReportFileWriter()
                                                 .sheet()
                                                 .fonts(1)
                                                 .u32(1)
                                                 .u32(0)
                                                 .u32(1)
                                                 .line(10, 10, 50, 10, 3)
                                                 .file()
                                          << "в нём линия за пределами листа или толще 2 мм";
    }
    void craftedFilesRefused() {
        // These bytes go to decodeReport() directly, with no file on disk, so the messages have no
        // path in front of them.
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        try {
            decodeReport(file);
            QFAIL("a crafted file was opened");
        } catch (const db::AppError& error) {
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
    }

    // Files at every bound still open, draw and read back as they were.
    void filesAtTheBoundsOpen() {
        // Exactly a million pages, one fewer than the count refused above: together the two tests
        // pin the bound from both sides.
        const PreparedReport pages = decodeReport(
            ReportFileWriter().sheet().fonts(0).u32(1'000'000).emptyPages(1'000'000).file());
        QCOMPARE(pages.pageCount(), 1'000'000);
        ReportFileWriter full;
        // One page with as much as is allowed in several ways at once: 256 fonts, 2048 texts, 2048
        // lines, 32 KiB of text and rules 2 mm wide. Bounds that were compared with >= instead of
        // > would refuse it.
        full.sheet().fonts(256).u32(1).u32(2048);
        for (int i = 0; i < 2048; ++i) {
            // 16 bytes each, 32 KiB in all, in every font.
            full.textRun(float(i % 64 * 4), float(i / 64 * 6), QString(8, QChar(0x416)),
                         quint16(i % 256));
        }
        full.u32(2048);
        for (int i = 0; i < 2048; ++i) {
            // Rules of 9 mm, 2048 of them, are 18.4 m together, below the total that is refused
            // above. The rightmost ends at 63 * 4.5 + 9 = 292.5, within the 297 mm of the sheet.
            full.line(float(i % 64 * 4.5), float(i / 64 * 6), float(i % 64 * 4.5 + 9),
                      float(i / 64 * 6), 2);
        }
        const PreparedReport dense = decodeReport(full.file());
        QCOMPARE(dense.fonts().size(), size_t(256));
        QCOMPARE(dense.page(0).texts.size(), size_t(2048));
        QCOMPARE(dense.page(0).lines.size(), size_t(2048));
        QCOMPARE(encodeReport(decodeReport(encodeReport(dense))), encodeReport(dense));
        // One pixel to the millimetre is enough, as the test asks only that a page this full is
        // drawn.
        QImage image(297, 210, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        PageRenderer(dense).drawPage(painter, 0, QRectF(image.rect()));
        painter.end();
        // The rules of the first row lie at height 0 and are 2 mm wide, so their lower half covers
        // the first row of pixels.
        QVERIFY(qGray(image.pixel(20, 0)) < 128);  // the first row of rules
    }

    // What the program would not open again is not written either.
    void reportBeyondTheBoundsIsNotSaved_data() {
        QTest::addColumn<int>("texts");
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("pointSize");
        QTest::addColumn<QString>("message");
        QTest::newRow("2,049 text lines") << 2049 << 0 << 10.0 << "на странице больше строк";
        QTest::newRow("2,049 ruled lines") << 0 << 2049 << 10.0 << "на странице больше строк";
        QTest::newRow("a font of 30 pt") << 1 << 0 << 30.0 << "шрифт «Arial» 30 пт";
    }
    // The same bounds hold on the way out, so a user hears that a report cannot be kept while it
    // is still open, not when the saved file is refused later.
    void reportBeyondTheBoundsIsNotSaved() {
        QFETCH(int, texts);
        QFETCH(int, lines);
        QFETCH(double, pointSize);
        QFETCH(QString, message);
        PreparedReport report;
        report.setPageSize(QSizeF(297, 210));
        FontSpec font;
        font.pointSize = pointSize;
        PreparedPage page;
        page.texts.resize(size_t(texts));
        for (PreparedText& text : page.texts) {
            text.box = QRectF(10, 10, 40, 4);
            text.text = QStringLiteral("ж");
            // The font is entered here, within the loop over the texts, so the case with no texts
            // leaves the font list empty and can fail only for its lines.
            text.font = report.fontIndex(font);
        }
        page.lines.resize(size_t(lines), PreparedLine{QLineF(10, 10, 11, 10), 0.3f});
        report.addPage(page);
        try {
            encodeReport(report);
            QFAIL("a report beyond the bounds was written");
        } catch (const db::AppError& error) {
            QVERIFY2(error.message().startsWith(QStringLiteral("Отчёт не сохранить в файл: ")) &&
                         error.message().contains(message),
                     qPrintable(error.message()));
        }
    }

    // Fonts get their numbers in the order they first come, from 0. Asking for a known font gives
    // its old number and takes no new place, so the bound counts different fonts and not requests.
    void fontsAreBoundedAndFoundByHash() {
        PreparedReport report;
        FontSpec font;
        for (int i = 0; i < 256; ++i) {
            font.family = QStringLiteral("Шрифт %1").arg(i);
            QCOMPARE(report.fontIndex(font), quint16(i));
        }
        font.family = QStringLiteral("Шрифт 17");
        QCOMPARE(report.fontIndex(font), quint16(17));
        // The same family in bold is another font, the 257th. It is refused, and the list must
        // keep its 256 entries as they were.
        font.bold = true;
        QVERIFY_THROWS_EXCEPTION(db::AppError, report.fontIndex(font));
        QCOMPARE(report.fonts().size(), size_t(256));
    }

    void pagesComeBackAsTheyWereAdded() {
        // Kept compactly, each page still reads back to the last bit, whatever was shared.
        const std::vector<PreparedPage> pages = mixedPages(3 * int(PreparedReport::kWholePages));
        PreparedReport report;
        for (const PreparedPage& page : pages) {
            report.addPage(page);
        }
        QCOMPARE(report.pageCount(), int(pages.size()));
        // Reading a page may push out others that were kept whole. The second pass checks that
        // pages come back the same when they are unpacked again after that.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < report.pageCount(); ++i) {
                const QString difference = differenceOf(report.page(i), pages[size_t(i)]);
                QVERIFY2(difference.isEmpty(),
                         qPrintable(QStringLiteral("страница %1: %2").arg(i).arg(difference)));
            }
        }
        // A page number past the end throws instead of returning some page; the numbers run from 0
        // to pageCount() - 1.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, report.page(report.pageCount()));
    }

    void pageReferencesStayWhileFewOtherPagesAreRead() {
        std::vector<PreparedPage> pages = mixedPages(3 * int(PreparedReport::kWholePages));
        PreparedReport report;
        for (const PreparedPage& page : pages) {
            report.addPage(page);
        }
        const PreparedPage& first = report.page(0);
        const PreparedText* firstText = &first.texts.front();
        // With page 0 these reads touch exactly kWholePages different pages, the number within
        // which a reference has to stay good. One more could let page 0 go.
        for (int i = 1; i < int(PreparedReport::kWholePages); ++i) {
            report.page(i);
        }
        // Both the page and its first text are compared by address: the same page object with its
        // texts rebuilt would still leave a held pointer to a text dangling.
        QCOMPARE(&report.page(0), &first);
        QCOMPARE(&report.page(0).texts.front(), firstText);
        // A change of a page shows in the reference held, and stays after the page has been let
        // go of and read again.
        PreparedText count = pages[0].texts[3];
        count.text = QStringLiteral("Лист 1 из 48");
        // From text 3 of page 0 one text is taken out and two are put in, so the page gets one
        // text longer and those after it move up by one. This is how a text of another length, or
        // another number of lines, can take the place of the first.
        report.replaceTexts(0, 3, 1, {count, count});
        QCOMPARE(first.texts.at(4).text, QStringLiteral("Лист 1 из 48"));
        // The same change is made by hand in the expected page: the text at 3 is overwritten and
        // the second copy is inserted after it.
        pages[0].texts[3] = count;
        pages[0].texts.insert(pages[0].texts.begin() + 4, count);
        // Reading all the other pages lets page 0 go from memory, so the comparison after it reads
        // the stored form and shows whether the change reached it.
        for (int i = 1; i < report.pageCount(); ++i) {
            report.page(i);
        }
        const QString difference = differenceOf(report.page(0), pages[0]);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void everyDamagedByteRefused() {
        // Changing any one byte of a small file never opens it and never crashes.
        const QByteArray good = encodeReport(prepare(numberedRows(3)));
        // Goes through the signature, version, length, digest and body in turn. Flipping one bit
        // always changes the byte, so each copy does differ from the good file. The report has
        // three rows to keep the number of rounds small.
        for (qsizetype i = 0; i < good.size(); ++i) {
            QByteArray bad = good;
            bad[i] = char(bad[i] ^ 0x01);
            QVERIFY_THROWS_EXCEPTION(db::AppError, decodeReport(bad));
        }
    }

    void damagedBodiesWithRightDigestRefused() {
        // A crafted file passes the digest; the body is still read within its bounds. Every
        // shortened body is refused, and changed bytes either read as some report or are refused.
        const QByteArray good = encodeReport(prepare(numberedRows(2)));
        // The signature has 23 bytes, the version and length 4 each, and the SHA-256 digest 32,
        // which makes 63. The packed body follows.
        const qsizetype headerSize = 23 + 8 + 32;
        const QByteArray body = qUncompress(good.mid(headerSize));
        QVERIFY(body.size() > 100);
        // Checks the test's own tools: an untouched body that is packed and framed here opens and
        // gives the good file again. Otherwise the refusals below might be owed to a wrong frame.
        QCOMPARE(encodeReport(decodeReport(framed(qCompress(body)))), good);
        // Cuts the body after each possible number of bytes, so the data ends once in the middle
        // of each field. The size goes up to, but not including, the full length.
        for (qsizetype size = 0; size < body.size(); ++size) {
            QVERIFY_THROWS_EXCEPTION(db::AppError,
                                     decodeReport(framed(qCompress(body.left(size)))));
        }
        QRandomGenerator random(6);
        int refused = 0;
        for (int i = 0; i < 3000; ++i) {
            QByteArray bad = body;
            // The new byte is random and may equal the old one, or change only a letter of a name,
            // so a round in which the report opens is fine. What counts is that the other rounds
            // end in an AppError and in nothing else.
            bad[random.bounded(int(bad.size()))] = char(random.bounded(256));
            try {
                const PreparedReport report = decodeReport(framed(qCompress(bad)));
                QVERIFY(report.pageCount() >= 1);
            } catch (const db::AppError&) {
                ++refused;
            }
        }
        // Guards against a reader that accepts whatever it is given: among 3000 changes some hit a
        // count or a number that has a bound.
        QVERIFY(refused > 0);
    }

    // ------------------------------------------------------------ measuring and drawing
    void measuredWidthIsTheDrawnWidth_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        QTest::newRow("Cyrillic") << "Содержание драгметаллов в позиции" << false;
        QTest::newRow("Cyrillic bold") << "Наименование лома и отходов" << true;
        QTest::newRow("digits") << "2147483647,0001" << false;
        QTest::newRow("Latin pairs") << "AVATAR Type fi fl" << false;
        QTest::newRow("other script") << "数字 ١٢٣" << false;
    }
    void measuredWidthIsTheDrawnWidth() {
        QFETCH(QString, text);
        QFETCH(bool, bold);
        FontSpec font;
        font.bold = bold;
        const FontMeasure measure(font);
        // Qt's own measure of the same font serves as the comparison. It is in dots of the
        // reference resolution, so the millimetres of FontMeasure are multiplied by kDotsPerMm
        // before the two are compared, and half a dot is allowed.
        const double drawn = QFontMetricsF(referenceFont(font)).horizontalAdvance(text);
        QVERIFY2(
            qAbs(measure.width(text) * kDotsPerMm - drawn) < 0.5,
            qPrintable(QStringLiteral("%1 / %2").arg(measure.width(text) * kDotsPerMm).arg(drawn)));
        // Arial is expected to resolve to Liberation Sans. On a machine with another substitute
        // the widths, and with them the line breaks expected elsewhere, would differ, so this
        // check points at the cause.
        QCOMPARE(referenceFont(font).family(), QStringLiteral("Liberation Sans"));
    }

    // Only what reaches into the part shown is drawn: the rest of the page stays untouched.
    void drawingKeepsToThePartShown() {
        const PreparedReport report = prepare(numberedRows(40));
        QImage image(210 * 2, 297 * 2, QImage::Format_RGB32);
        const auto inkIn = [&](const QRect& rect) {
            int pixels = 0;
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    pixels += qGray(image.pixel(x, y)) < 128;
                }
            }
            return pixels;
        };
        const QRect top(0, 0, image.width(), image.height() / 2);
        // Starts 20 pixels, or 10 mm, below the middle, because a text or rule that reaches into
        // the part shown may be drawn whole and stand out a little below it.
        const QRect bottom(0, image.height() / 2 + 20, image.width(), image.height() / 2 - 20);
        image.fill(Qt::white);
        QPainter whole(&image);
        // Draws the whole page first, to show that there is ink in the lower part. Without that,
        // finding none there afterwards would prove nothing.
        PageRenderer(report).drawPage(whole, 0, QRectF(image.rect()));
        whole.end();
        QVERIFY(inkIn(top) > 100);
        QVERIFY(inkIn(bottom) > 100);
        image.fill(Qt::white);
        QPainter part(&image);
        // The page is still fitted to the whole picture, and the last argument names only the part
        // to draw, so what is drawn lands at the same place as before.
        PageRenderer(report).drawPage(part, 0, QRectF(image.rect()), QRectF(top));
        part.end();
        QVERIFY(inkIn(top) > 100);
        QCOMPARE(inkIn(bottom), 0);
    }

    void renderedPageShowsRulesAndText() {
        const PreparedReport report = prepare(table({{"Реле", 2, 0.5}}));
        // Four pixels to the millimetre.
        QImage image(210 * 4, 297 * 4, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        PageRenderer(report).drawPage(painter, 0, QRectF(0, 0, image.width(), image.height()));
        painter.end();
        const auto dark = [&](double xMm, double yMm) {
            return qGray(image.pixel(int(xMm * 4), int(yMm * 4))) < 128;
        };
        const auto inkIn = [&](const QRectF& mm) {
            int pixels = 0;
            for (int y = int(mm.top() * 4); y < int(mm.bottom() * 4); ++y) {
                for (int x = int(mm.left() * 4); x < int(mm.right() * 4); ++x) {
                    pixels += qGray(image.pixel(x, y)) < 128;
                }
            }
            return pixels;
        };
        // The expected places are sums of the template's numbers, in millimetres: on page 1 the
        // header begins at 30 and its heading box at 5 below that. The areas without ink beside
        // them show that the text is not repeated or shifted.
        QVERIFY(dark(10, 37));   // left rule of the heading box, 30+5..40
        QVERIFY(dark(30, 35));   // its top rule
        QVERIFY(dark(50, 42));   // the row's rule between name and quantity
        QVERIFY(dark(50, 282));  // the footer rule at 282, from x 10 to 110
        QVERIFY(!dark(150, 150));
        QVERIFY(inkIn(QRectF(10.5, 40.2, 20, 4)) > 20);  // "Реле"
        QCOMPARE(inkIn(QRectF(25, 40.6, 24, 3.8)), 0);   // the rest of the name cell: nothing
        QVERIFY(inkIn(QRectF(60, 10, 90, 5)) > 50);      // the centred title
        QCOMPARE(inkIn(QRectF(10.5, 10, 40, 5)), 0);     // left of the title: nothing
    }

    // ------------------------------------------------------------ PDF
    void pdfExport() {
        const PreparedReport report = prepare(numberedRows(130));
        QCOMPARE(report.pageCount(), 3);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("опись.pdf"));
        exportPdf(report, file);
        QFile pdf(file);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.trimmed().endsWith("%%EOF"));
        // The letter after "/Page" must not be an s, because the node that lists the pages has the
        // type "/Pages" and would be counted as one more.
        static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
        QCOMPARE(QString::fromLatin1(bytes).count(page), report.pageCount());
        QVERIFY(bytes.contains("LiberationSans"));
    }

    void pdfTextsDrawnAgainLandWhereTheyFirstDid() {
        // On a PDF the texts that come again are drawn from glyphs shaped once, the texts of a
        // row together: each copy lands where the first one, drawn on its own, did in its slot.
        std::vector<Row> rows;
        // The same name in each row, so that it is drawn many times over at one x and at different
        // heights, on two pages at least.
        for (int i = 1; i <= 120; ++i) {
            rows.push_back({QStringLiteral("Винт М3х10"), i, 0.25});
        }
        const PreparedReport report = prepare(table(rows));
        QVERIFY(report.pageCount() >= 2);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("винты.pdf"));
        exportPdf(report, file);
        QSizeF sheet;
        const std::vector<PdfWord> words = pdfWords(file, sheet);
        QVERIFY2(!words.empty(), "pdftotext не прочёл PDF");
        // The page is fitted into the PDF's sheet, of whole points.
        const QSizeF page = report.pageSize() * (72 / 25.4);
        // Glyphs are placed in 64ths of a dot, 0.0016 pt.
        constexpr double kNear = 0.01;
        // The same scale as fitOf() gives. Only distances between copies are compared, so the
        // corner of the page cancels out and is not needed.
        const double pointsPerMm =
            72 / 25.4 * std::min(sheet.width() / page.width(), sheet.height() / page.height());
        for (const QString& word :
             {QStringLiteral("Винт"), QStringLiteral("М3х10"), QStringLiteral("Наименование")}) {
            std::vector<QRectF> drawn, boxes;
            for (int page = 0; page < report.pageCount(); ++page) {
                for (const PreparedText& text : report.page(page).texts) {
                    // Words are compared as they are read from the PDF, so a text counts when one
                    // of its parts between blanks is the word. The boxes are gathered in the same
                    // order as the words found, page by page from the top, and pair up by index.
                    if (text.text.split(QLatin1Char(' ')).contains(word)) {
                        boxes.push_back(text.box);
                    }
                }
                for (const PdfWord& w : words) {
                    if (w.page == page && w.text == word) {
                        drawn.push_back(w.box);
                    }
                }
            }
            QVERIFY2(drawn.size() >= 2, qPrintable(word));
            QCOMPARE(drawn.size(), boxes.size());
            for (size_t i = 1; i < drawn.size(); ++i) {
                // How far a copy stands below the first one in the PDF, less how far it should by
                // the layout. It may be negative distances too, as when the first copy is low on
                // its page and the other high on the next.
                const double dy = (drawn[i].top() - drawn[0].top()) -
                                  (boxes[i].top() - boxes[0].top()) * pointsPerMm;
                // The copies share a column, so their left and right edges must agree as they are;
                // only the height needs the layout.
                QVERIFY2(qAbs(drawn[i].left() - drawn[0].left()) < kNear &&
                             qAbs(drawn[i].right() - drawn[0].right()) < kNear && qAbs(dy) < kNear,
                         qPrintable(QStringLiteral("%1, копия %2: (%3, %4) против (%5, %6)")
                                        .arg(word)
                                        .arg(i)
                                        .arg(drawn[i].left())
                                        .arg(drawn[i].top())
                                        .arg(drawn[0].left())
                                        .arg(drawn[0].top())));
            }
        }
    }

    // The fixed path cannot be created by the export, so the failure has to come back as an
    // AppError with the file named, not as a false result, which is kept for an export that was
    // stopped.
    void pdfToAFolderThatDoesNotExist() {
        const PreparedReport report = prepare(table({}));
        try {
            exportPdf(report, QStringLiteral("/nonexistent/папка/отчёт.pdf"));
            QFAIL("the PDF was written nowhere");
        } catch (const db::AppError& error) {
            QVERIFY2(error.message().startsWith(QStringLiteral("Не удалось записать PDF в файл")),
                     qPrintable(error.message()));
        }
    }

    // The text of each line reads back from the PDF as it was, in its place: the first word
    // starts where the line was laid out and the last ends where its measured width ends, in
    // every font, whether placed from the face's advances or shaped.
    void pdfTextReadsBackInItsPlace_data() {
        QTest::addColumn<FontSpec>("font");
        QTest::addColumn<QString>("text");
        QTest::newRow("Latin") << fontOf("Arial") << QStringLiteral("Relay RES-9 5A (open)");
        QTest::newRow("Cyrillic and signs")
            << fontOf("Arial") << QStringLiteral("Реле РЭС-9, корпус №3 ±5% «Ёж» — 0,25 мкФ");
        QTest::newRow("bold") << fontOf("Arial", true) << QStringLiteral("Конденсатор К10-17а");
        QTest::newRow("italic") << fontOf("Times New Roman", false, true)
                                << QStringLiteral("Резистор С2-23 0,125 Вт");
        QTest::newRow("bold italic, monospaced")
            << fontOf("Courier New", true, true, 9) << QStringLiteral("Микросхема 140УД7 {x}\\y");
        QTest::newRow("Greek and operators")
            << fontOf("Arial", false, false, 11.5) << QStringLiteral("Ω=5 µ° ≤ 7 → ∑ ‰");
        // The letter and its mark are two characters that form one glyph. Placing glyphs by the
        // advance of each character would not do here, so such a text has to be shaped.
        QTest::newRow("letter and its combining mark, shaped")
            << fontOf("Arial") << QStringLiteral("Йод и\u0306од");
        // Armenian letters may come from another face than the Latin or Cyrillic ones, so one line
        // is made of two fonts and still has to end where it was measured.
        QTest::newRow("script from a fallback face")
            << fontOf("Arial") << QStringLiteral("Ереван Երևան");
    }
    void pdfTextReadsBackInItsPlace() {
        QFETCH(FontSpec, font);
        QFETCH(QString, text);
        // The text under test stands twice, in slots 1 and 2, each with a right copy, so it is
        // drawn four times and a repeated drawing is covered too. The Arial lines around it show
        // that a change of font does not disturb what comes before or after.
        const PreparedReport report = reportOfLines({{fontOf("Arial"), QStringLiteral("начало")},
                                                     {font, text},
                                                     {font, text},
                                                     {fontOf("Arial"), QStringLiteral("конец")}},
                                                    30, true);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("строки.pdf"));
        QVERIFY(exportPdf(report, file));
        QSizeF sheet;
        const std::vector<PdfWord> words = pdfWords(file, sheet);
        QVERIFY2(!words.empty(), "pdftotext не прочёл PDF");
        const SheetFit fit = fitOf(report, sheet);
        // The words of each slot (8 mm high) in the order read: the left copy, then the right.
        QList<std::vector<PdfWord>> slotWords(4);
        for (const PdfWord& word : words) {
            // Turns the middle of a word back into millimetres on the page and then into a slot: a
            // middle at 31 mm is 11 mm below the first slot's top, and 11 / 8 gives slot 1. The
            // middle is used because the box of a tall font may reach over the edge of its slot.
            const int slot =
                int((word.box.center().y() - fit.corner.y()) / fit.pointsPerMm - 20) / 8;
            QVERIFY2(slot >= 0 && slot < 4, qPrintable(word.text));
            slotWords[slot].push_back(word);
        }
        // The glyphs of the embedded fonts draw the ink the painter draws, within a tenth.
        const QString picture = dir.filePath(QStringLiteral("строки"));
        // At 254 dots to the inch one millimetre is ten pixels, the same as in the picture painted
        // below. The tool adds ".png" to the given name, and it prints nothing, so its success is
        // told by a result that is not null.
        QVERIFY(!toolOutput(QStringLiteral("pdftoppm"),
                            {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-gray"),
                             QStringLiteral("-png"), QStringLiteral("-singlefile"), file, picture})
                     .isNull());
        const QImage shown(picture + QStringLiteral(".png"));
        QImage painted(2100, 2970, QImage::Format_RGB32);
        painted.fill(Qt::white);
        {
            // The block ends the painter before the picture is read; the image must not be looked
            // at while it is still being drawn on.
            QPainter painter(&painted);
            PageRenderer(report).drawPage(painter, 0, QRectF(painted.rect()));
        }
        // The PDF's picture has the page at fitOf()'s corner and scale, turned from points into
        // pixels by 254 / 72. The painted one fills its image exactly, so it needs no corner and
        // has ten pixels to the millimetre.
        const QList<int> inkShown =
            inkOfTexts(shown, report, fit.corner * (254 / 72.0), fit.pointsPerMm * 254 / 72);
        const QList<int> inkPainted = inkOfTexts(painted, report, QPointF(), 10);
        for (qsizetype i = 0; i < inkShown.size(); ++i) {
            // The lower bound of 100 pixels keeps two empty lines from passing as equal.
            QVERIFY2(inkPainted[i] > 100 && qAbs(inkShown[i] - inkPainted[i]) < inkPainted[i] / 10,
                     qPrintable(QStringLiteral("строка %1: %2 точек против %3")
                                    .arg(i)
                                    .arg(inkShown[i])
                                    .arg(inkPainted[i])));
        }
        // A letter followed by its combining mark may read back as one composed character. Both
        // sides are brought to the composed form, so the comparison is about the text and not
        // about how it is coded.
        const QString wanted = text.normalized(QString::NormalizationForm_C);
        const qsizetype count = wanted.split(QLatin1Char(' ')).size();
        for (int slot = 0; slot < 4; ++slot) {
            const std::vector<PdfWord>& read = slotWords[slot];
            // The outer slots hold one word in two copies, the inner ones the words of the text
            // twice over. The count is checked before the words are halved into a left and a right
            // copy below.
            QCOMPARE(qsizetype(read.size()), slot == 0 || slot == 3 ? 2 : 2 * count);
            for (int copy = 0; copy < 2; ++copy) {
                const auto first = read.begin() + copy * (read.size() / 2);
                QStringList texts;
                QRectF box;
                for (auto word = first; word != first + qsizetype(read.size() / 2); ++word) {
                    texts << word->text;
                    box = box.isNull() ? word->box : box.united(word->box);
                }
                // Texts were added in pairs, the left one first, so the copy in slot 2 at the
                // right is text 5.
                const PreparedText& line = report.page(0).texts[size_t(2 * slot + copy)];
                QCOMPARE(texts.join(QLatin1Char(' ')),
                         line.text.normalized(QString::NormalizationForm_C));
                const double left = fit.corner.x() + line.textLeft() * fit.pointsPerMm;
                const double right = left + line.textWidth * fit.pointsPerMm;
                // The joined box of the words must begin and end where the line was laid out,
                // within 0.02 points, about 0.007 mm. An error in any one glyph's advance would
                // add up to the end of the line and show at its right edge.
                QVERIFY2(qAbs(box.left() - left) < 0.02 && qAbs(box.right() - right) < 0.02,
                         qPrintable(QStringLiteral("копия %1: %2..%3 против %4..%5")
                                        .arg(copy)
                                        .arg(box.left())
                                        .arg(box.right())
                                        .arg(left)
                                        .arg(right)));
            }
        }
    }

    // The words of a report land where QPdfWriter, which drew every glyph on its own, put them.
    void pdfWordsLandWhereQPdfWriterPutThem() {
        const PreparedReport report = prepare(numberedRows(130));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("свой.pdf"));
        QVERIFY(exportPdf(report, file));
        const QString drawn = dir.filePath(QStringLiteral("qt.pdf"));
        {
            QFile out(drawn);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QPdfWriter writer(&out);
            // The same resolution as the layout was measured in. A coarser one would round the
            // glyphs to other places and the comparison would then measure that rounding.
            writer.setResolution(int(kReferenceDpi));
            QVERIFY(printPages(report, writer));
        }
        QSizeF sheet, drawnSheet;
        std::vector<PdfWord> words = pdfWords(file, sheet);
        std::vector<PdfWord> wanted = pdfWords(drawn, drawnSheet);
        QCOMPARE(sheet, drawnSheet);
        QVERIFY(words.size() > 400);
        // Words that touch are one word: whether pdftotext parts them depends on how the glyphs
        // were given.
        words = joinedTouchingWords(words);
        wanted = joinedTouchingWords(wanted);
        QCOMPARE(words.size(), wanted.size());
        for (size_t i = 0; i < words.size(); ++i) {
            const QRectF a = words[i].box;
            const QRectF b = wanted[i].box;
            QVERIFY2(words[i].page == wanted[i].page && words[i].text == wanted[i].text &&
                         qAbs(a.left() - b.left()) < 0.02 && qAbs(a.right() - b.right()) < 0.02 &&
                         qAbs(a.top() - b.top()) < 0.02 && qAbs(a.bottom() - b.bottom()) < 0.02,
                     qPrintable(QStringLiteral("«%1» (%2, %3) против «%4» (%5, %6)")
                                    .arg(words[i].text)
                                    .arg(a.left())
                                    .arg(a.top())
                                    .arg(wanted[i].text)
                                    .arg(b.left())
                                    .arg(b.top())));
        }
    }

    // The faces a report asks for are embedded, each once however many sizes it comes in, with a
    // map back to the characters; the file passes qpdf's check of its structure and streams.
    void pdfEmbedsTheFacesAskedForAndIsWellFormed() {
        // 200 rounds of four lines at 30 a page give 27 pages. Arial comes in five sizes, 8 to 12
        // pt, and must still appear as one face in the list below; the number in each text makes
        // sure that a wide range of digits is used.
        std::vector<std::pair<FontSpec, QString>> lines;
        for (int i = 0; i < 200; ++i) {
            const QString text = QStringLiteral("строка %1 Line ±%2").arg(i).arg(i * 7);
            lines.push_back({fontOf("Arial", false, false, 8 + i % 5), text});
            lines.push_back({fontOf("Arial", true), text});
            lines.push_back({fontOf("Times New Roman", false, true), text});
            lines.push_back({fontOf("Courier New", true, true), text});
        }
        const PreparedReport report = reportOfLines(lines);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("шрифты.pdf"));
        QVERIFY(exportPdf(report, file));
        const QByteArray check =
            toolOutput(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
        // The tool's words for a clean result are looked for, since what it prints is also the
        // most useful message when the check fails.
        QVERIFY2(check.contains("No syntax or stream encoding errors found"), check.constData());
        const QByteArray fonts = toolOutput(QStringLiteral("pdffonts"), {file});
        QStringList embedded;
        for (const QByteArray& line : fonts.split('\n')) {
            // One row of the font list: six letters and a plus mark a face of which only the used
            // glyphs are embedded, and the three times "yes" say that it is embedded, is such a
            // subset and has a map back to characters. Heading lines and faces of another kind do
            // not match and are left out, so the comparison below would fail for them.
            static const QRegularExpression row(QStringLiteral(
                "^[A-Z]{6}\\+(\\S+)\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes"));
            const QRegularExpressionMatch match = row.match(QString::fromLatin1(line));
            if (match.hasMatch()) {
                embedded << match.captured(1);
            }
        }
        // The order of fonts in the file is of no importance, so the names are sorted before they
        // are compared with a sorted list.
        embedded.sort();
        QCOMPARE(embedded, (QStringList{QStringLiteral("LiberationMono-BoldItalic"),
                                        QStringLiteral("LiberationSans-Bold"),
                                        QStringLiteral("LiberationSans-Regular"),
                                        QStringLiteral("LiberationSerif-Italic")}));
        const QByteArray text =
            toolOutput(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        QCOMPARE(QString::fromUtf8(text).count(QStringLiteral("строка 137 Line ±959")), 4);
    }

    // A report in a font that the program's writer cannot embed as it is drawn, one of
    // PostScript outlines or a bold face the renderer makes from a plain one, goes through
    // QPdfWriter: a good file, its text readable, its ink near the painter's (QPdfWriter draws
    // some a little heavier) and a made bold face bold.
    void pdfInAFontTheWriterCannotEmbed_data() {
        QTest::addColumn<FontSpec>("font");
        QTest::addColumn<QString>("kind");
        // From the fonts-urw-base35 and fonts-noto-mono packages.
        QTest::newRow("Type 1") << fontOf("Nimbus Sans") << QStringLiteral("Type 1");
        QTest::newRow("OpenType of CFF outlines") << fontOf("C059") << QStringLiteral("CFF");
        QTest::newRow("bold made from a plain face")
            << fontOf("Noto Mono", true, false, 12) << QStringLiteral("made");
        QTest::newRow("italic made from a plain face")
            << fontOf("Noto Mono", false, true, 12) << QStringLiteral("made");
    }
    void pdfInAFontTheWriterCannotEmbed() {
        QFETCH(FontSpec, font);
        QFETCH(QString, kind);
        const QRawFont raw = QRawFont::fromFont(referenceFont(font));
        // Makes sure that the font is installed. If Qt had put another family in its place, the
        // export would be tried with a font it can embed and the test would pass without testing
        // anything.
        QCOMPARE(raw.familyName(), font.family);
        if (kind == QLatin1String("Type 1")) {
            // These checks tell why the font cannot be embedded as it is drawn: a Type 1 font has
            // no such table, and a CFF one keeps its outlines in "CFF " instead of "glyf".
            QVERIFY(raw.fontTable("head").isEmpty());
        } else if (kind == QLatin1String("CFF")) {
            QVERIFY(raw.fontTable("glyf").isEmpty() && !raw.fontTable("CFF ").isEmpty());
        } else {
            // The face's own weight and slant, as its tables give them, are plain.
            const QByteArray os2 = raw.fontTable("OS/2");
            QVERIFY(!raw.fontTable("glyf").isEmpty() && os2.size() > 64);
            // The tables store numbers with the high byte first. A weight of 400 is the regular
            // one, so a bold or slanted look of this face must have been made by the renderer.
            QCOMPARE((quint8(os2[4]) << 8) | quint8(os2[5]), 400);  // usWeightClass
            QCOMPARE(quint8(os2[63]) & 0x21, 0);                    // fsSelection: no italic, bold
        }
        // The plain form goes into the report as its last line and gives the measure for how heavy
        // the bold one has to be.
        FontSpec plain = font;
        plain.bold = plain.italic = false;
        const PreparedReport report = reportOfLines({{font, QStringLiteral("Реле РЭС-9")},
                                                     {fontOf("Arial"), QStringLiteral("Винт М3")},
                                                     {plain, QStringLiteral("Реле РЭС-9")}});
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("шрифт.pdf"));
        QVERIFY(exportPdf(report, file));
        const QByteArray check =
            toolOutput(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
        QVERIFY2(check.contains("No syntax or stream encoding errors found"), check.constData());
        const QString text =
            QString::fromUtf8(toolOutput(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}));
        QVERIFY2(
            text.contains(QStringLiteral("Реле РЭС-9")) && text.contains(QStringLiteral("Винт М3")),
            qPrintable(text));
        const QString picture = dir.filePath(QStringLiteral("шрифт"));
        QVERIFY(!toolOutput(QStringLiteral("pdftoppm"),
                            {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-gray"),
                             QStringLiteral("-png"), QStringLiteral("-singlefile"), file, picture})
                     .isNull());
        QSizeF sheet;
        // Called only for the size of the sheet; the words themselves were checked above.
        pdfWords(file, sheet);
        const SheetFit fit = fitOf(report, sheet);
        const QList<int> inkShown =
            inkOfTexts(QImage(picture + QStringLiteral(".png")), report, fit.corner * (254 / 72.0),
                       fit.pointsPerMm * 254 / 72);
        QImage painted(2100, 2970, QImage::Format_RGB32);
        painted.fill(Qt::white);
        {
            QPainter painter(&painted);
            PageRenderer(report).drawPage(painter, 0, QRectF(painted.rect()));
        }
        const QList<int> inkPainted = inkOfTexts(painted, report, QPointF(), 10);
        for (qsizetype i = 0; i < inkShown.size(); ++i) {
            // A quarter is allowed, wider than the tenth for the program's own writer, yet narrow
            // enough to catch a line drawn in another face or not at all.
            QVERIFY2(inkPainted[i] > 100 && qAbs(inkShown[i] - inkPainted[i]) < inkPainted[i] / 4,
                     qPrintable(QStringLiteral("строка %1: %2 точек против %3")
                                    .arg(i)
                                    .arg(inkShown[i])
                                    .arg(inkPainted[i])));
        }
        if (font.bold) {  // and the bold line is drawn bold, heavier than the plain one
            QVERIFY2(
                inkShown[0] > inkShown[2] * 1.1,
                qPrintable(QStringLiteral("%1 точек против %2").arg(inkShown[0]).arg(inkShown[2])));
        }
    }

    // Many ruled lines of a page land where they were laid out, as wide as they were, with
    // square caps: the page is read back as a picture of ten pixels to the millimetre.
    void pdfPageOfManyLines() {
        PreparedReport report;
        report.setPageSize(QSizeF(210, 297));
        PreparedPage page;
        // Three widths in turn, 1, 3 and 6 pixels at the scale used, so that a change of width is
        // needed between each line and the next and cannot be forgotten for a whole group.
        const float widths[] = {0.1f, 0.3f, 0.6f};
        for (int i = 0; i < 130; ++i) {
            const double y = 20 + 2 * i;
            page.lines.push_back({QLineF(20, y, 120, y), widths[i % 3]});
        }
        for (int i = 0; i < 30; ++i) {
            const double x = 130 + 2 * i;
            page.lines.push_back({QLineF(x, 20, x, 250), widths[i % 3]});
        }
        report.addPage(page);
        report.setComplete();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("линии.pdf"));
        QVERIFY(exportPdf(report, file));
        const QString picture = dir.filePath(QStringLiteral("линии"));
        QVERIFY(!toolOutput(QStringLiteral("pdftoppm"),
                            {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-gray"),
                             QStringLiteral("-png"), QStringLiteral("-singlefile"), file, picture})
                     .isNull());
        const QImage image(picture + QStringLiteral(".png"));
        QVERIFY(!image.isNull());
        // There are no words on this page, so the size of the sheet is read from pdfinfo instead
        // of through pdfWords().
        static const QRegularExpression size(
            QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"));
        const QRegularExpressionMatch sheet =
            size.match(QString::fromLatin1(toolOutput(QStringLiteral("pdfinfo"), {file})));
        QVERIFY(sheet.hasMatch());
        const SheetFit fit =
            fitOf(report, QSizeF(sheet.captured(1).toDouble(), sheet.captured(2).toDouble()));
        const double pixelsPerMm = fit.pointsPerMm * 254 / 72;
        const QPointF corner = fit.corner * (254 / 72.0);
        // From a millimetre on the report's page to a pixel of the picture, by way of the corner
        // that fitOf() found for that direction.
        const auto px = [&](double mm, bool vertical) {
            return int((vertical ? corner.y() : corner.x()) + mm * pixelsPerMm);
        };
        // Lighter than the limit of 128 used elsewhere, because a rule one pixel wide that falls
        // between two rows of pixels is smeared into two grey ones.
        const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 160; };
        // The dark run across a line, in pixels, and whether the gap before it is clear.
        const auto runAcross = [&](int along, int at, bool horizontal) {
            int from = at;
            int to = at;
            const auto darkAt = [&](int p) { return horizontal ? dark(along, p) : dark(p, along); };
            while (darkAt(from - 1)) {
                --from;
            }
            while (darkAt(to + 1)) {
                ++to;
            }
            return darkAt(at) ? to - from + 1 : 0;
        };
        for (int i = 0; i < 130; ++i) {
            const double y = 20 + 2 * i;
            const int across = runAcross(px(70, false), px(y, true), true);
            const double wanted = widths[i % 3] * pixelsPerMm;
            // Allows a pixel and a half, as either edge may fall within a pixel and be counted or
            // not.
            QVERIFY2(
                qAbs(across - wanted) <= 1.5,
                qPrintable(
                    QStringLiteral("линия %1: %2 px против %3").arg(i).arg(across).arg(wanted)));
            // The rules are 2 mm apart, so one millimetre below each of them the paper has to be
            // clear.
            QVERIFY(!dark(px(70, false), px(y + 1, true)));
            // The square cap stands out by half the width: 0.3 mm past the end of the widest.
            if (i % 3 == 2) {
                QVERIFY(dark(px(120.2, false), px(y, true)));
            }
            // Beyond the longest cap, which ends at 120.3: a rule drawn too long, or with a cap of
            // its full width, would be dark here.
            QVERIFY(!dark(px(120.45, false), px(y, true)));
        }
        for (int i = 0; i < 30; ++i) {
            const double x = 130 + 2 * i;
            // Measured at a height of 100 mm. The level rules end at 120.3 and the first upright
            // one stands at 130, so they do not disturb each other.
            const int across = runAcross(px(100, true), px(x, false), false);
            QVERIFY2(qAbs(across - widths[i % 3] * pixelsPerMm) <= 1.5,
                     qPrintable(QStringLiteral("вертикаль %1: %2 px").arg(i).arg(across)));
        }
    }

    // Stopped midway the export leaves no file, and nothing beside it; a file that was there
    // stays as it was.
    void pdfStoppedMidway_data() {
        QTest::addColumn<int>("stopAt");
        QTest::addColumn<bool>("earlierFile");
        QTest::newRow("at the second page") << 2 << false;
        QTest::newRow("at the second page, over a file") << 2 << true;
        QTest::newRow("at the last page, over a file") << 3 << true;
    }
    void pdfStoppedMidway() {
        QFETCH(int, stopAt);
        QFETCH(bool, earlierFile);
        const PreparedReport report = prepare(numberedRows(130));
        QCOMPARE(report.pageCount(), 3);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("опись.pdf"));
        const QByteArray earlier("%PDF-1.4 прежний файл");
        if (earlierFile) {
            // The block closes the earlier file before the export begins, so its bytes are on disk
            // and it is not held open.
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(earlier);
        }
        QList<int> asked;
        // The export asks before going on with a page and passes its number, from 1, and the
        // total; an answer of false stops it and makes it return false, without an exception.
        QVERIFY(!exportPdf(report, file, [&](int number, int total) {
            asked << number;
            return !(number == stopAt && total == 3);
        }));
        // Asked once for each page up to the one where it was stopped and not again afterwards:
        // for a stop at 2 the numbers are 1 and 2.
        QCOMPARE(asked.size(), stopAt);
        QCOMPARE(asked.back(), stopAt);
        // Hidden files are listed as well, because a half-written file kept beside the target
        // under a temporary name might be one.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        if (earlierFile) {
            QCOMPARE(left, QStringList{QStringLiteral("опись.pdf")});
            QFile old(file);
            QVERIFY(old.open(QIODevice::ReadOnly));
            // The old content has to be there byte for byte, so the export may put its result in
            // place only when it is finished and cannot write into the target as it goes.
            QCOMPARE(old.readAll(), earlier);
        } else {
            QCOMPARE(left, QStringList());
        }
    }

private:
    // Rebuilds the values along the path and leaves the others as they are. Qt's JSON values are
    // copies, so each level takes its child out, changes it through the next call and puts it
    // back. The path is passed by value because each level removes its own first step.
    static QJsonValue replacedValue(const QJsonValue& node, QStringList path, const QString& json) {
        if (path.isEmpty()) {
            // The new value is put between brackets to be parsed, so a bare number, text or true
            // can be given as well as an object, and is then taken out as the array's one element.
            return QJsonDocument::fromJson("[" + json.toUtf8() + "]").array().at(0);
        }
        const QString key = path.takeFirst();
        if (node.isArray()) {  // an index one past the end appends
            QJsonArray array = node.toArray();
            const int index = key.toInt();
            // A null is added first so that the place exists and can be assigned. Only the index
            // directly after the last element adds one.
            if (index == array.size()) {
                array.append(QJsonValue());
            }
            array[index] = replacedValue(array.at(index), path, json);
            return array;
        }
        QJsonObject object = node.toObject();
        // A key that is not there yet gives an undefined value, which counts as an empty object
        // one level down, so new properties and whole new bands can be added by their path.
        object[key] = replacedValue(object.value(key), path, json);
        return object;
    }
    // The form used by the tests: it takes and returns an object, ready for QJsonDocument or for a
    // further change, so several changes are made by feeding one result into the next call.
    static QJsonObject replaced(const QJsonObject& root, const QStringList& path,
                                const QString& json) {
        return replacedValue(root, path, json).toObject();
    }
    // A file of the prepared-report format around any body, with its right length and digest.
    static QByteArray framed(const QByteArray& body) {
        QByteArray header("TARVIX-PREPARED-REPORT\n");
        const quint32 version = 1;
        const quint32 size = quint32(body.size());
        // The two numbers are copied as they lie in memory, so on the usual machines the low byte
        // comes first, which is also what the test that changes byte 23 counts on.
        header.append(reinterpret_cast<const char*>(&version), 4);
        header.append(reinterpret_cast<const char*>(&size), 4);
        return header + QCryptographicHash::hash(body, QCryptographicHash::Sha256) + body;
    }
};

// Makes a main() that starts the Qt application object before the tests run; fonts, pictures and
// painters need it. The .moc file is included after it because the test class is declared in this
// source file and not in a header.
QTEST_MAIN(TestPrint)
#include "tst_print.moc"
