// Tests of the page layouts of the two reports: prepared over fixture work tables, the pages are
// read back (texts and rules in millimetres) and compared with the forms: title block, ruled
// headings, data lines, group rows, totals, footer rule and the flow of rows over pages.

#include <QRegularExpression>
#include <QtTest/QTest>
#include <algorithm>

#include <unistd.h>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include "catalogue/TDM.h"
#include "print/PreviewPane.h"
#include "print/PrintFailure.h"
#include "print/ReportData.h"
#include "print/ReportPreparer.h"
#include "reports/Layouts.h"
#include "reports/PreviewWindow.h"
#include "reports/TFormReport1.h"
#include "reports/TFormReport2p.h"
#include "seams/Settings.h"
#include "support/Find.h"
#include "support/FixtureFolder.h"
#include "support/PrivateCups.h"
#include "support/ScriptedDialogs.h"
#include "support/StubClient.h"

namespace {

constexpr double kUnit = 1 / 3.6;  // a layout unit in millimetres
constexpr double kTolerance = 0.5;

// A work table in a fixture folder, prepared by one of the layouts.
struct Prepared {
    FixtureFolder folder;
    StubClient client;
    TDM dm{client};
    print::PreparedReport report;

    // `notice`: the page notice of the layout, none when empty.
    Prepared(const QStringList& sql, bool inventory, const QString& notice = {}) {
        folder.exec(sql);
        dm.OpenDataFolder(folder.root());
        db::Dataset& table = inventory ? dm.tReport2 : dm.tReport1;
        const print::DatasetReportData data(table);
        print::Template layout = inventory ? reports::inventoryLayout() : reports::listLayout();
        layout.pageNotice = notice;
        report = print::prepareReport(layout, data, QDate(2026, 12, 22),
                                      QLocale(QLocale::Russian, QLocale::Russia));
    }

    // The lines of text of a page, in reading order.
    QStringList texts(int page) const {
        QStringList result;
        for (const print::PreparedText& t : report.page(page).texts) {
            result << t.text;
        }
        return result;
    }
    // The first text line on a page equal to `text`.
    const print::PreparedText* find(int page, const QString& text) const {
        for (const print::PreparedText& t : report.page(page).texts) {
            if (t.text == text) {
                return &t;
            }
        }
        return nullptr;
    }
    bool bold(const print::PreparedText& t) const { return report.fonts().at(t.font).bold; }
    // The texts whose line starts at height y (mm), from left to right; blanks left out.
    QStringList textsAt(int page, double y) const {
        std::vector<const print::PreparedText*> line;
        for (const print::PreparedText& t : report.page(page).texts) {
            if (qAbs(t.box.top() - y) < 0.01 && !t.text.trimmed().isEmpty()) {
                line.push_back(&t);
            }
        }
        std::sort(line.begin(), line.end(),
                  [](auto* a, auto* b) { return a->box.left() < b->box.left(); });
        QStringList result;
        for (const auto* t : line) {
            result << t->text;
        }
        return result;
    }
    // Vertical rules of a page at x (mm).
    int verticalRulesAt(int page, double x) const {
        int count = 0;
        for (const print::PreparedLine& l : report.page(page).lines) {
            if (qAbs(l.line.x1() - l.line.x2()) < 0.01 && qAbs(l.line.x1() - x) < 0.05) {
                ++count;
            }
        }
        return count;
    }
    // Horizontal rules of a page from x1 to x2 (mm), by their height on the page.
    QList<double> horizontalRules(int page, double x1, double x2) const {
        QList<double> ys;
        for (const print::PreparedLine& l : report.page(page).lines) {
            const double left = std::min(l.line.x1(), l.line.x2());
            const double right = std::max(l.line.x1(), l.line.x2());
            if (qAbs(l.line.y1() - l.line.y2()) < 0.01 && qAbs(left - x1) < 0.05 &&
                qAbs(right - x2) < 0.05) {
                ys << l.line.y1();
            }
        }
        return ys;
    }
};

constexpr double kPadding = 1 * kUnit;  // the layouts keep one unit inside each side

// The inventory's sheet number: 8 pt, right-aligned on the right edge of the table.
void verifySheetNumber(const Prepared& p, const print::PreparedText& sheet) {
    QCOMPARE(p.report.fonts().at(sheet.font).pointSize, 8.0);
    QCOMPARE(sheet.align, print::HAlign::Right);
    QVERIFY(qAbs(sheet.textLeft() + sheet.textWidth - (1028 - 1) * kUnit) < 0.01);
}

// A text line's slot is its object's box less the padding on both sides.
void verifyBox(const print::PreparedText* t, double xUnits, double widthUnits) {
    QVERIFY(t);
    QVERIFY2(qAbs(t->box.left() - kPadding - xUnits * kUnit) < kTolerance,
             qPrintable(QStringLiteral("%1: x %2 mm").arg(t->text).arg(t->box.left())));
    QVERIFY2(qAbs(t->box.width() + 2 * kPadding - widthUnits * kUnit) < kTolerance,
             qPrintable(QStringLiteral("%1: width %2 mm").arg(t->text).arg(t->box.width())));
}

// The data or summary object of a layout whose box holds a prepared text.
const print::TextObject* objectAt(const print::Template& layout, const print::PreparedText& t) {
    for (const auto* band : {&layout.masterData, &layout.reportSummary}) {
        if (!*band) {
            continue;
        }
        for (const print::TextObject& object : (*band)->objects) {
            if (qAbs(object.box.left() + kPadding - t.box.left()) < 0.01 &&
                qAbs(object.box.width() - 2 * kPadding - t.box.width()) < 0.01) {
                return &object;
            }
        }
    }
    return nullptr;
}

QString report2Rows(int count) {
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO report2 (id, nizd, kold, nv, qty_zl, qty_sr, qty_pl, qty_pd, sum_zl, "
               "sum_sr, sum_pl, sum_pd) SELECT i, printf('Изделие %d', i), 2, 100, 0.5, 0, 0, 0, "
               "1, 0, 0, 0 FROM n")
        .arg(count);
}

QString report1Rows(int count) {
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO report1 (id, is_group, num, nizd, zl, sr, pl, pl_group, year, nv, "
               "npost, nist, kol) SELECT i, 0, i, printf('Реле РЭС-%d', i), '0,1', '0,02', NULL, "
               "'0,12', '1990', '95', 'Завод', 'Справочник', 3 FROM n")
        .arg(count);
}

// The pages of a PDF as pdfinfo counts them; -1 when it cannot read it.
int pdfinfoPages(const QString& file) {
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {file});
    if (!pdfinfo.waitForFinished(30000) || pdfinfo.exitCode() != 0) {
        return -1;
    }
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"),
                                   QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(QString::fromLocal8Bit(pdfinfo.readAll()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The preview window of a form, as the program creates it.
std::unique_ptr<PreviewWindow> previewOf(bool inventory) {
    if (inventory) {
        return std::make_unique<TFormReport2p>();
    }
    return std::make_unique<TFormReport1>();
}

}  // namespace

class TestLayouts : public QObject {
    Q_OBJECT

    // One CUPS server for the program: the print system's library keeps the first server it
    // was pointed at.
    std::unique_ptr<PrivateCups> cups_;

    // The server with its queues, or why there is none.
    PrivateCups* cups() {
        if (!cups_) {
            cups_ = std::make_unique<PrivateCups>();
            if (cups_->running()) {
                cups_->addPdfQueue(QStringLiteral("pdf")) &&
                    cups_->addFileQueue(QStringLiteral("raw")) &&
                    cups_->addFileQueue(QStringLiteral("closed")) &&
                    cups_->rejectJobs(QStringLiteral("closed"), QStringLiteral("paper jam"));
            }
        }
        return cups_->running() ? cups_.get() : nullptr;
    }

private slots:
    void init() { Settings::clear(); }
    void cleanupTestCase() { cups_.reset(); }

    // Both forms go through the print dialog's queue to a virtual PDF printer of a CUPS server of
    // the test's own: every page arrives, and the dialog offers that queue first next time.
    void pageFormsPrintThroughAQueue_data() {
        QTest::addColumn<bool>("inventory");
        QTest::newRow("list of items") << false;
        QTest::newRow("inventory of scrap") << true;
    }
    void pageFormsPrintThroughAQueue() {
        QFETCH(bool, inventory);
        if (geteuid() != 0) {
            QSKIP("the virtual PDF printer (cups-pdf) writes its files only when run as root");
        }
        if (!cups()) {
            QSKIP(qPrintable(QStringLiteral("no CUPS server for the test: ") + cups_->failure()));
        }
        PrivateCups& cups = *cups_;
        // The print dialog lists the server's queues.
        const QStringList queues = QPrinterInfo::availablePrinterNames();
        QVERIFY2(queues.contains(QStringLiteral("pdf")) && queues.contains(QStringLiteral("raw")),
                 qPrintable(queues.join(QLatin1Char(','))));
        Prepared p({inventory ? report2Rows(120) : report1Rows(150)}, inventory);
        const int pages = p.report.pageCount();
        QVERIFY(pages >= 2);
        const QString title = QStringLiteral("tarvix-%1-%2").arg(getpid()).arg(inventory);
        ScriptedDialogs dialogs;
        {
            std::unique_ptr<PreviewWindow> window = previewOf(inventory);
            window->setWindowTitle(title);
            child<print::PreviewPane>(*window, "pane")->setReport(p.report);
            dialogs.answer(QStringLiteral("pdf"));
            child<QAction>(*window, "APrint")->trigger();
        }
        QVERIFY2(dialogs.texts(QStringLiteral("error")).isEmpty(),
                 qPrintable(dialogs.log().join('\n')));
        QVERIFY2(cups.waitForJobs(), qPrintable(cups.log()));
        const QStringList written = cups.pdfsTitled(title);
        QCOMPARE(written.size(), 1);
        QCOMPARE(pdfinfoPages(written.first()), pages);
        QFile::remove(written.first());
        // The queue chosen comes first in the next print dialog.
        std::unique_ptr<PreviewWindow> next = previewOf(inventory);
        QCOMPARE(next->printer().printerName(), QStringLiteral("pdf"));
    }

    // A queue that refuses the job: the three-line failure box ends with what the queue said.
    void refusingQueueShowsItsMessage() {
        if (!cups()) {
            QSKIP(qPrintable(QStringLiteral("no CUPS server for the test: ") + cups_->failure()));
        }
        PrivateCups& cups = *cups_;
        Prepared p({report2Rows(3)}, true);
        ScriptedDialogs dialogs;
        TFormReport2p window;
        child<print::PreviewPane>(window, "pane")->setReport(p.report);
        dialogs.answer(QStringLiteral("closed"));
        child<QAction>(window, "APrint")->trigger();
        const QStringList errors = dialogs.texts(QStringLiteral("error"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(print::kPrintFailure +
                                           QStringLiteral("Не удалось передать отчет в очередь "
                                                          "печати «closed»: ")),
                 qPrintable(errors.first()));
        QVERIFY2(errors.first().contains(QStringLiteral("is not accepting jobs")),
                 qPrintable(errors.first()));
        QCOMPARE(errors.first().count(QLatin1Char('\n')), 2);
        QVERIFY(!QFile::exists(cups.fileOf(QStringLiteral("closed"))) ||
                QFileInfo(cups.fileOf(QStringLiteral("closed"))).size() == 0);
    }
    // ------------------------------------------------------------ the inventory
    void inventoryFirstPage() {
        Prepared p({QStringLiteral("INSERT INTO report2 (id, nizd, kold, nv, qty_zl, qty_sr, "
                                   "qty_pl, qty_pd, sum_zl, sum_sr, sum_pl, sum_pd) VALUES "
                                   "(1, 'Реле РЭС-9', 10, 95, 0.1, 0.02, 0, 0, 0.95, 0.19, 0, 0),"
                                   "(2, 'Диод Д9', 0, 0, 123.5, 0, 0, 0, 0, 0, 0, 0)")},
                   true);
        QCOMPARE(p.report.pageCount(), 1);
        QVERIFY(qAbs(p.report.pageSize().width() - 297) < 0.1);
        QVERIFY(qAbs(p.report.pageSize().height() - 210) < 0.1);
        // The title block.
        const print::PreparedText* title = p.find(0, QStringLiteral("ОПИСЬ № _________"));
        verifyBox(title, 408, 304);
        QVERIFY(p.bold(*title));
        QVERIFY(p.find(0, QStringLiteral(" лома и отходов драгоценных металлов")) ||
                p.find(0, QStringLiteral("лома и отходов драгоценных металлов")));
        verifyBox(p.find(0, QStringLiteral("Приложение № 3")), 736, 328);
        verifyBox(p.find(0, QStringLiteral("к договору № ___________ от _____________")), 736, 328);
        verifyBox(p.find(0, QStringLiteral("Число мест в посылке:")), 144, 304);
        // The two-level heading, bold, its rules continued by the data lines.
        const print::PreparedText* quantity = p.find(0, QStringLiteral("Количество"));
        verifyBox(quantity, 284, 96);
        QVERIFY(p.bold(*quantity));
        verifyBox(p.find(0, QStringLiteral("шт")), 284, 40);
        QVERIFY(qAbs(quantity->box.top() - (18 + 256) * kUnit) < 0.5 + 24 * kUnit);
        for (const int x : {16, 48, 284, 380, 420, 496, 572, 648, 724, 800, 876, 952, 1028}) {
            QVERIFY2(p.verticalRulesAt(0, x * kUnit) >= 2, qPrintable(QString::number(x)));
        }
        // The data lines: zero values print as nothing, numbers with a comma.
        const QStringList texts = p.texts(0);
        for (const QString& value : QStringList{"Реле РЭС-9", "10", "95", "0,1", "0,02", "0,95",
                                                "0,19", "Диод Д9", "123,5"}) {
            QVERIFY2(texts.contains(value), qPrintable(value));
        }
        QVERIFY(!texts.contains(QStringLiteral("0")));
        verifyBox(p.find(0, QStringLiteral("Реле РЭС-9")), 48, 236);
        verifyBox(p.find(0, QStringLiteral("123,5")), 420, 76);
        // The totals line adds the whole table; the signature lines follow.
        const print::PreparedText* itogo =
            p.find(0, QString(30, QLatin1Char(' ')) + "ИТОГО: (в ящике, мешке)");
        verifyBox(itogo, 16, 708);
        QCOMPARE(p.textsAt(0, itogo->box.top()),
                 (QStringList{QString(30, QLatin1Char(' ')) + "ИТОГО: (в ящике, мешке)", "0,95",
                              "0,19"}));
        verifyBox(p.find(0, QStringLiteral("Опись составлена:")), 120, 256);
        verifyBox(p.find(0, QStringLiteral("(Фамилия И.О.)")), 680, 240);
        // A one-page report has the footer rule at the foot of its page, and its sheet number
        // once, under the signatures.
        QCOMPARE(p.horizontalRules(0, 16 * kUnit, 1028 * kUnit),
                 QList<double>{210 - 20 - 28 * kUnit});
        QCOMPARE(p.texts(0).count(QStringLiteral("Лист 1 из 1")), 1);
        const print::PreparedText* sheet = p.find(0, QStringLiteral("Лист 1 из 1"));
        verifySheetNumber(p, *sheet);
        QVERIFY(sheet->box.top() >= p.find(0, QStringLiteral("(Фамилия И.О.)"))->box.bottom());
    }

    void inventoryEmptyTable() {
        Prepared p({}, true);
        QCOMPARE(p.report.pageCount(), 1);
        QVERIFY(p.find(0, QStringLiteral("ОПИСЬ № _________")));
        QVERIFY(p.find(0, QStringLiteral("Количество")));
        const print::PreparedText* itogo =
            p.find(0, QString(30, QLatin1Char(' ')) + "ИТОГО: (в ящике, мешке)");
        QVERIFY(itogo);
        QCOMPARE(p.textsAt(0, itogo->box.top()), QStringList{itogo->text});  // empty sums
        QVERIFY(p.horizontalRules(0, 16 * kUnit, 1028 * kUnit).size() >= 1);
    }

    // Many rows: the heading on every page, the footer rule on all but the last, the totals once
    // after the last row with the sums of every row.
    void inventoryPageFlow() {
        Prepared p({report2Rows(100)}, true);
        const int pages = p.report.pageCount();
        QVERIFY(pages >= 3);
        int rows = 0;
        for (int page = 0; page < pages; ++page) {
            QVERIFY(p.find(page, QStringLiteral("Количество")));
            QCOMPARE(bool(p.find(page, QStringLiteral("ОПИСЬ № _________"))), page == 0);
            const bool last = page == pages - 1;
            QCOMPARE(bool(p.find(page, QString(30, QLatin1Char(' ')) + "ИТОГО: (в ящике, мешке)")),
                     last);
            // Every page but the last is closed by the footer rule at the foot of the page.
            const QList<double> rules = p.horizontalRules(page, 16 * kUnit, 1028 * kUnit);
            const bool footer = std::any_of(rules.begin(), rules.end(), [](double y) {
                return qAbs(y - (210 - 20 - 28 * kUnit)) < kTolerance;
            });
            QCOMPARE(footer, !last);
            // The sheet number: in the footer band, or under the signatures on the last page.
            const QString sheetText = QStringLiteral("Лист %1 из %2").arg(page + 1).arg(pages);
            QCOMPARE(p.texts(page).count(sheetText), 1);
            const print::PreparedText* sheet = p.find(page, sheetText);
            verifySheetNumber(p, *sheet);
            if (last) {
                QVERIFY(sheet->box.top() >=
                        p.find(page, QStringLiteral("(Фамилия И.О.)"))->box.bottom() - 0.01);
            } else {
                QVERIFY(sheet->box.top() > 210 - 20 - 28 * kUnit);
                QVERIFY(sheet->box.bottom() <= 210 - 20 + 0.01);
            }
            for (const QString& text : p.texts(page)) {
                rows += text.startsWith(QStringLiteral("Изделие ")) ? 1 : 0;
            }
        }
        QCOMPARE(rows, 100);
        QVERIFY(p.find(pages - 1, QStringLiteral("100")));  // 100 rows of 1 g in the gold total
    }

    // The summary does not fit below the last row: the last row goes with it to the next page, so
    // that no page holds the heading and the totals alone. Page 1 has room for 17 rows, or 9 and
    // the summary; later pages for 33 rows, or 25 and the summary.
    void inventorySummaryTakesTheLastRow_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("rowsPerPage");
        QTest::newRow("summary fits") << 9 << QList<int>{9};
        QTest::newRow("summary just misses") << 10 << QList<int>{9, 1};
        QTest::newRow("rows fill the page") << 17 << QList<int>{16, 1};
        QTest::newRow("second page full") << 50 << QList<int>{17, 32, 1};
    }
    void inventorySummaryTakesTheLastRow() {
        QFETCH(int, rows);
        QFETCH(QList<int>, rowsPerPage);
        Prepared p({report2Rows(rows)}, true);
        QList<int> counted;
        for (int page = 0; page < p.report.pageCount(); ++page) {
            counted << int(p.texts(page).filter(QRegularExpression("^Изделие \\d+$")).size());
        }
        QCOMPARE(counted, rowsPerPage);
        const int last = p.report.pageCount() - 1;
        QVERIFY(p.find(last, QStringLiteral("Изделие %1").arg(rows)));
        QVERIFY(p.find(last, QString(30, QLatin1Char(' ')) + "ИТОГО: (в ящике, мешке)"));
        QVERIFY(p.find(last, QString::number(rows)));  // the gold total, 1 g a row
    }

    // Values never break across lines: one too wide for its cell is drawn whole on one line in
    // a smaller size, not below 6 pt and not above the template's; names still wrap.
    void valuesStayOnOneLine_data() {
        QTest::addColumn<bool>("inventory");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("inventory")
            << true
            << "INSERT INTO report2 (id, nizd, kold, nv, qty_zl, qty_sr, sum_zl, sum_sr) VALUES "
               "(10000, 'Блок питания стабилизированный многоканальный для измерительной "
               "аппаратуры', 123456, 100, 1234.56789012345, 48.6112, 6000700.32369556, "
               "70000123.4567891), (123456, 'Реле', 2, 95, 0, 0, 1, 0)"
            << QStringList{"10000",           "123456",           "1234,56789012345",
                           "48,6112",         "6000700,32369556", "70000123,4567891",
                           "6000701,32369556"};
        QTest::newRow("list")
            << false
            << "INSERT INTO report1 (id, is_group, num, nizd, zl, sr, pl, pl_group, year, nv, "
               "npost, nist, kol) VALUES (1, 0, 10000, 'Блок питания стабилизированный "
               "многоканальный для измерительной аппаратуры', '6000700,323', "
               "'70000123,45', '0,5', '1234,567890', '1990', '100', "
               "'Завод', 'Справочник', 123456)"
            << QStringList{"10000", "123456",       " 6000700,323", " 70000123,45",
                           " 0,5",  " 1234,567890", "1990",         "100"};
    }
    void valuesStayOnOneLine() {
        QFETCH(bool, inventory);
        QFETCH(QString, sql);
        QFETCH(QStringList, values);
        Prepared p({sql}, inventory);
        const print::Template& layout =
            inventory ? reports::inventoryLayout() : reports::listLayout();
        QCOMPARE(p.report.pageCount(), 1);
        for (const QString& value : values) {
            const print::PreparedText* cell = p.find(0, value);
            QVERIFY2(cell, qPrintable(value));
            const print::TextObject* object = objectAt(layout, *cell);
            QVERIFY2(object && object->shrinks, qPrintable(value));
            const double size = p.report.fonts().at(cell->font).pointSize;
            QVERIFY2(size >= 6 && size <= object->font.pointSize, qPrintable(value));
            QVERIFY2(cell->textWidth <= cell->box.width() + 1e-4, qPrintable(value));
            // Nothing of it on a further line of its cell.
            for (const print::PreparedText& t : p.report.page(0).texts) {
                QVERIFY2(&t == cell || qAbs(t.box.left() - cell->box.left()) > 0.01 ||
                             t.box.top() <= cell->box.top() || t.box.top() > cell->box.top() + 8,
                         qPrintable(value + " / " + t.text));
            }
        }
        // The long name wraps in its column.
        QVERIFY(p.find(0, QStringLiteral("Блок питания")) ||
                p.find(0, QStringLiteral("Блок питания стабилизированный")));
    }

    // A stored mass that is no mass (1e308 from an old folder, an infinity the builder stored as
    // the largest double) prints as an error in its cell and in the totals, never as digits or
    // blank; the other columns print as usual.
    void inventoryShowsNoMassAsError() {
        Prepared p({QStringLiteral("INSERT INTO report2 (id, nizd, kold, nv, qty_zl, qty_sr, "
                                   "sum_zl, sum_sr) VALUES "
                                   "(1, 'Винт', 3, 100, 1e308, 0.5, 1.7976931348623157e308, 1.5),"
                                   "(2, 'Реле', 1, 100, 0.25, 0.5, 0.25, 0.5)")},
                   true);
        QCOMPARE(p.report.pageCount(), 1);
        const print::PreparedText* name = p.find(0, QStringLiteral("Винт"));
        QVERIFY(name);
        QCOMPARE(p.textsAt(0, name->box.top()),
                 (QStringList{"1", "Винт", "3", "100", "ошибка", "0,5", "ошибка", "1,5"}));
        const print::PreparedText* itogo =
            p.find(0, QString(30, QLatin1Char(' ')) + "ИТОГО: (в ящике, мешке)");
        QVERIFY(itogo);
        QCOMPARE(p.textsAt(0, itogo->box.top()), (QStringList{itogo->text, "ошибка", "2"}));
    }

    // A long name wraps in its column and makes its line taller; the next line starts below.
    void inventoryLongNameWraps() {
        Prepared p({QStringLiteral(
                       "INSERT INTO report2 (id, nizd, kold, nv) VALUES (1, 'Блок питания "
                       "стабилизированный многоканальный для измерительной аппаратуры', 1, 100), "
                       "(2, 'Реле', 1, 100)")},
                   true);
        const print::PreparedText* first = p.find(0, QStringLiteral("Блок питания"));
        QVERIFY(first || p.find(0, QStringLiteral("Блок питания стабилизированный")));
        int nameLines = 0;
        double lastNameLine = 0;
        for (const print::PreparedText& t : p.report.page(0).texts) {
            if (qAbs(t.box.left() - (48 + 1) * kUnit) < 0.1 && t.box.top() > 100 &&
                t.text != QStringLiteral("Реле")) {
                ++nameLines;
                lastNameLine = t.box.bottom();
            }
        }
        QVERIFY(nameLines >= 2);
        const print::PreparedText* next = p.find(0, QStringLiteral("Реле"));
        QVERIFY(next);
        QVERIFY(next->box.top() >= lastNameLine - 0.01);
        // The other cells of the tall line keep to its top.
        const print::PreparedText* quantity = nullptr;
        for (const print::PreparedText& t : p.report.page(0).texts) {
            if (t.text == QStringLiteral("1") && qAbs(t.box.left() - 285 * kUnit) < 0.1) {
                quantity = &t;
                break;
            }
        }
        QVERIFY(quantity);
        QVERIFY(qAbs(quantity->box.top() - p.find(0, QStringLiteral("1"))->box.top()) < 0.01);
    }

    // ------------------------------------------------------------ the list
    void listRows() {
        Prepared p({QStringLiteral(
                       "INSERT INTO report1 (id, is_group, num, nizd, zl, sr, pl, pl_group, year, "
                       "nv, npost, nist, kol) VALUES "
                       "(1, 1, NULL, 'Реле и контакторы электромагнитные', NULL, NULL, NULL, "
                       "NULL, NULL, NULL, NULL, NULL, NULL),"
                       "(2, 0, 1, 'Реле РЭС-9', '0,1', '0,02', NULL, '0,12', '1990', '95', "
                       "'Завод', 'Справочник', 3),"
                       "(3, 0, NULL, ' - Контакт', NULL, '0,5', NULL, NULL, '1990', '90', "
                       "'Светлана', NULL, 0)")},
                   false);
        QCOMPARE(p.report.pageCount(), 1);
        const print::PreparedText* title =
            p.find(0, QStringLiteral("Перечень изделий, содержащих драгоценные металлы"));
        QVERIFY(title);
        QVERIFY(p.bold(*title));
        QVERIFY(qAbs(title->box.center().x() - 297.0 / 2) < 2);  // centred across the page
        QVERIFY(p.find(0, QStringLiteral("22.12.2026")));
        const print::PreparedText* sheet = p.find(0, QStringLiteral("Лист 1 из 1"));
        QVERIFY(sheet);
        QCOMPARE(sheet->align, print::HAlign::Right);
        verifyBox(p.find(0, QStringLiteral("Наименование изделия")), 64, 240);
        verifyBox(p.find(0, QStringLiteral("Источник")), 936, 80);
        QVERIFY(p.find(0, QStringLiteral("информации")));
        // The group row: bold across the columns, nothing else on its line.
        const print::PreparedText* group =
            p.find(0, QStringLiteral("Реле и контакторы электромагнитные"));
        verifyBox(group, 64, 1000);
        QVERIFY(p.bold(*group));
        QCOMPARE(p.textsAt(0, group->box.top()), QStringList{group->text});
        // The item row: its number, count, masses after a blank, norm, supplier, year, source.
        const print::PreparedText* item = p.find(0, QStringLiteral("Реле РЭС-9"));
        verifyBox(item, 64, 240);
        QVERIFY(!p.bold(*item));
        QCOMPARE(p.textsAt(0, item->box.top()),
                 (QStringList{"1", "Реле РЭС-9", "3", " 0,1", " 0,02", " 0,12", "95", "Завод",
                              "1990", "Справочник"}));
        // The component row: no number, and its count of 0 prints as nothing.
        const print::PreparedText* component = p.find(0, QStringLiteral(" - Контакт"));
        QVERIFY(component);
        QCOMPARE(p.textsAt(0, component->box.top()),
                 (QStringList{" - Контакт", " 0,5", "90", "Светлана", "1990"}));
    }

    // ------------------------------------------------------------ both layouts
    // The page notice of a report built only in part: once on every page, bold, centred on the
    // sheet in the bottom margin, below every other text and rule; the pages otherwise as
    // without it.
    void pageNotice_data() {
        QTest::addColumn<bool>("inventory");
        QTest::newRow("inventory") << true;
        QTest::newRow("list") << false;
    }
    void pageNotice() {
        QFETCH(bool, inventory);
        const QString notice = QStringLiteral("Отчёт сформирован не полностью");
        const QStringList sql{
            inventory ? report2Rows(60)
                      : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                       "FROM n WHERE i < 80) INSERT INTO report1 (id, is_group, "
                                       "num, nizd, kol) SELECT i, 0, i, printf('Изделие %d', i), "
                                       "1 FROM n")};
        const Prepared plain(sql, inventory);
        const Prepared marked(sql, inventory, notice);
        QVERIFY(marked.report.pageCount() >= 3);
        QCOMPARE(marked.report.pageCount(), plain.report.pageCount());
        const print::Template& layout =
            inventory ? reports::inventoryLayout() : reports::listLayout();
        const QSizeF sheet = layout.page.size;
        for (int page = 0; page < marked.report.pageCount(); ++page) {
            QStringList texts = marked.texts(page);
            QCOMPARE(texts.count(notice), 1);
            const print::PreparedText* line = marked.find(page, notice);
            QVERIFY(marked.bold(*line));
            QCOMPARE(line->align, print::HAlign::Centre);
            QVERIFY(qAbs(line->textLeft() + line->textWidth / 2 - sheet.width() / 2) < 0.01);
            QVERIFY(line->box.top() >= sheet.height() - layout.page.margins.bottom());
            QVERIFY(line->box.bottom() <= sheet.height());
            for (const print::PreparedText& other : marked.report.page(page).texts) {
                QVERIFY(&other == line || other.box.bottom() <= line->box.top());
            }
            for (const print::PreparedLine& rule : marked.report.page(page).lines) {
                QVERIFY(std::max(rule.line.y1(), rule.line.y2()) <= line->box.top());
            }
            texts.removeAll(notice);
            QCOMPARE(texts, plain.texts(page));
        }
    }

    void listPageNumbers() {
        QStringList sql{QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
            "INSERT INTO report1 (id, is_group, num, nizd, kol) SELECT i, 0, i, "
            "printf('Изделие %d', i), 1 FROM n")};
        Prepared p(sql, false);
        QVERIFY(p.report.pageCount() >= 3);
        for (int page = 0; page < p.report.pageCount(); ++page) {
            QVERIFY(p.find(
                page, QStringLiteral("Лист %1 из %2").arg(page + 1).arg(p.report.pageCount())));
            QVERIFY(p.find(page, QStringLiteral("Наименование изделия")));
            QCOMPARE(bool(p.find(
                         page, QStringLiteral("Перечень изделий, содержащих драгоценные металлы"))),
                     page == 0);
        }
    }
};

QTEST_MAIN(TestLayouts)
#include "tst_layouts.moc"
