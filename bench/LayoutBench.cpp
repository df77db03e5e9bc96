// p) and q): preparing the inventory layout over many rows, and its PDF export.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "BenchCatalogue.h"
#include "Sections.h"
#include "Timing.h"
#include "catalogue/Schema.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Statement.h"
#include "print/PageRenderer.h"
#include "print/PdfExport.h"
#include "print/PreparedReport.h"
#include "print/ReportData.h"
#include "print/ReportPreparer.h"
#include "print/TemplateReader.h"

namespace bench {

namespace {

// The inventory form's shape: A4 landscape, a title, a two-level heading, twelve cells a row
// with vertical rules, four column sums, a closing rule in the footer (units of 5/18 mm).
QByteArray inventoryTemplate() {
    QJsonArray cells;
    // Adds one field cell to the detail row. The field name becomes a bracketed placeholder, so it
    // has to match a column name of inventoryRows() and, for the dataset run, of the report2
    // table.
    const auto cell = [&](int x, int width, const QString& field, const QJsonValue& frame,
                          const QString& align) {
        cells.append(QJsonObject{{"x", x},
                                 {"y", 0},
                                 {"width", width},
                                 {"height", 16},
                                 {"text", QStringLiteral("[%1]").arg(field)},
                                 {"grow", true},
                                 {"frame", frame},
                                 {"align", align}});
    };
    // Neighbouring cells share one vertical rule: a cell normally draws only its right side, and
    // the left rule comes from the cell before it. A cell with nothing directly to its left needs
    // both sides.
    const QJsonArray leftRight{"left", "right"};
    const QJsonArray right{"right"};
    // The number cell is wider than on the form, so that six-digit numbers keep to one line.
    cell(16, 48, "ID", leftRight, "center");
    cell(64, 220, "NIZD", right, "left");
    cell(284, 40, "KOLD", right, "center");
    // The quantity cell ends at 284 + 40 = 324 while this one starts at 380, so no neighbour
    // supplies the rule at 380 and the cell draws its own left side.
    cell(380, 40, "NV", leftRight, "center");
    const QStringList metals{"ZL", "SR", "PL", "PD"};
    QJsonArray sums{QJsonObject{{"x", 16},
                                {"y", 0},
                                {"width", 708},
                                {"height", 32},
                                {"text", QStringLiteral("ИТОГО: (в ящике, мешке)")},
                                {"frame", "all"},
                                {"valign", "center"}}};
    // Each metal gets a per-unit cell, a per-position cell and a sum box. The two groups of four
    // 76-unit columns run from 420 to 724 and from 724 to 1028; for i = 1 the cells start at 496
    // and 800. The sum box repeats the x and width of the SUM_ cell, so the total stands under its
    // column.
    for (int i = 0; i < 4; ++i) {
        cell(420 + 76 * i, 76, "QTY_" + metals[i], right, "left");
        cell(724 + 76 * i, 76, "SUM_" + metals[i], right, "left");
        sums.append(QJsonObject{{"x", 724 + 76 * i},
                                {"y", 0},
                                {"width", 76},
                                {"height", 32},
                                {"text", QStringLiteral("[sum(SUM_%1)]").arg(metals[i])},
                                {"frame", "all"},
                                {"valign", "center"}});
    }
    QJsonArray heading;
    const QStringList titles{"№ поз.", "Наименование лома и отходов", "Количество",
                             "Норма",  "Содержание в единице",        "Содержание в позиции"};
    // Column edges, one more than there are titles, because each width is the distance to the next
    // edge: the quantity heading is 380 - 284 = 96 wide. The last two headings each span the four
    // metal columns below them, 304 units. A new title needs a new edge here.
    const int xs[] = {16, 64, 284, 380, 420, 724, 1028};
    for (int i = 0; i < titles.size(); ++i) {
        heading.append(QJsonObject{{"x", xs[i]},
                                   {"y", 0},
                                   {"width", xs[i + 1] - xs[i]},
                                   {"height", 96},
                                   {"text", titles[i]},
                                   {"frame", "all"},
                                   {"align", "center"},
                                   {"valign", "center"},
                                   {"font", QJsonObject{{"bold", true}}}});
    }
    // The arrays are copied into the report object at this point, so cells, sums and heading must
    // be complete before it is built.
    const QJsonObject report{
        {"format", "tarvix-report-template"},
        {"version", 1},
        {"unitsPerMm", 3.6},
        {"padding", 2},
        {"page",
         QJsonObject{
             {"paper", "A4"},
             {"orientation", "landscape"},
             {"margins", QJsonObject{{"left", 18}, {"top", 18}, {"right", 18}, {"bottom", 72}}}}},
        {"font", QJsonObject{{"family", "Arial"}, {"size", 10}}},
        {"bands",
         QJsonObject{
             {"reportTitle",
              QJsonObject{
                  {"height", 64},
                  {"objects", QJsonArray{QJsonObject{
                                  {"x", 408},
                                  {"y", 16},
                                  {"width", 304},
                                  {"height", 32},
                                  {"text", QJsonArray{"ОПИСЬ № _________",
                                                      " лома и отходов драгоценных металлов"}},
                                  {"align", "center"},
                                  {"font", QJsonObject{{"bold", true}}}}}}}},
             {"pageHeader", QJsonObject{{"height", 96}, {"objects", heading}}},
             {"masterData", QJsonObject{{"height", 16}, {"objects", cells}}},
             {"reportSummary", QJsonObject{{"height", 128}, {"objects", sums}}},
             {"pageFooter",
              QJsonObject{{"height", 28},
                          {"objects", QJsonArray{
                                          QJsonObject{{"x", 16},
                                                      {"y", 0},
                                                      {"width", 1012},
                                                      {"height", 1},
                                                      {"frame", QJsonArray{"top"}}}}}}}}}};
    return QJsonDocument(report).toJson();
}

// Rows of a report work table: Cyrillic names, quantities, return norms and tiny masses.
std::unique_ptr<print::ListReportData> inventoryRows(int count) {
    // The column order is a contract: the rows below are filled by position, and
    // measureDatasetPreparation() binds the same positions to its INSERT list.
    auto data = std::make_unique<print::ListReportData>(
        QStringList{"ID", "NIZD", "KOLD", "NV", "QTY_ZL", "QTY_SR", "QTY_PL", "QTY_PD", "SUM_ZL",
                    "SUM_SR", "SUM_PL", "SUM_PD"});
    const QStringList kinds{"Резистор С2-23", "Конденсатор К10-17", "Микросхема К155ЛА3",
                            "Реле РЭС-9", "Разъём СНП-59"};
    // Every value is derived from the row number, so equal counts give equal rows and the
    // in-memory, dataset, memory and PDF measures work on the same data.
    for (int i = 0; i < count; ++i) {
        const int quantity = 1 + i % 500;
        // The row number in the name makes each name different, while the five kinds vary its
        // length. Quantities cycle through 1 to 500, and every seventh row, starting with the
        // first, has a zero norm.
        std::vector<QVariant> row{i + 1, QStringLiteral("%1 вар. %2").arg(kinds[i % 5]).arg(i),
                                  quantity, i % 7 == 0 ? 0 : 80};
        for (int m = 0; m < 4; ++m) {
            // Masses run from 1e-7 to 9.7e-6. The fourth metal is null unless i is divisible by 3,
            // so the layout also meets empty cells. For i = 1 the first mass is 1e-7 * (1 + 7) =
            // 8e-7.
            row.push_back(m == 3 && i % 3 ? QVariant() : QVariant(1e-7 * (1 + (i * 7 + m) % 97)));
        }
        for (int m = 0; m < 4; ++m) {
            // The four masses start at index 4, after number, name, quantity and norm. A null mass
            // gives a null product, not zero. For i = 1 the quantity is 2, so 8e-7 becomes 1.6e-6.
            row.push_back(row[4 + m].isNull() ? QVariant() : row[4 + m].toDouble() * quantity);
        }
        data->addRow(std::move(row));
    }
    return data;
}

// Filled in two steps: measurePreparation() sets everything except datasetMs, which
// measureDatasetPreparation() adds later to the same object.
struct PreparationResults {
    Stats prepareMs;
    Stats firstPageMs;
    Stats megabytes;
    Stats dataMegabytes;  // of the process once the rows are generated, before preparation
    Stats datasetMs;
    int pages = 0;
};

struct PdfResults {
    Stats pdfMs;
    int pdfPages = 0;
    double pdfMegabytes = 0;
};

// The time to the first page of the preview and to the last page; peak memory of a process
// that generates the rows and prepares them.
void measurePreparation(int rows, int runs, PreparationResults& results) {
    // The rows and the parsed template are made once, outside the timer, so the times cover
    // preparation alone.
    const auto data = inventoryRows(rows);
    const print::Template layout = print::readTemplate(inventoryTemplate(), "опись");
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        print::PreparedReport report;
        print::ReportPreparer preparer(layout, *data, report);
        // The condition does the work: batches of 100 rows are prepared until a page exists or
        // prepareRows() returns true. The small batch limits how far the figure can run past the
        // moment the first page appears.
        while (report.pageCount() == 0 && !preparer.prepareRows(100)) {
        }
        results.firstPageMs.add(double(timer.nsecsElapsed()) / 1e6);
        while (!preparer.prepareRows(1000)) {
        }
        // The timer was not restarted, so this total includes the time to the first page.
        results.prepareMs.add(double(timer.nsecsElapsed()) / 1e6);
        results.pages = report.pageCount();
    }
    // Peak memory is a high-water mark that does not fall when memory is released, so it can't be
    // taken in this process after the timed runs. Each run starts a separate probe, which ends up
    // in layoutProbe().
    for (int r = 0; r < runs; ++r) {
        const QStringList figures =
            runProbe({QStringLiteral("--layout-probe"), QString::number(rows)},
                     QStringLiteral("Замер памяти отчёта не удался: "));
        // The figures are read in the order layoutProbe() prints them, the overall peak first and
        // then the peak after generating rows, and are turned from kilobytes into megabytes.
        results.megabytes.add(figures.value(0).toDouble() / 1024);
        results.dataMegabytes.add(figures.value(1).toDouble() / 1024);
    }
}

// The same rows written to the report work table Report2.DAT and prepared through the dataset
// that the report window walks, in ID order.
void measureDatasetPreparation(int rows, int runs, PreparationResults& results) {
    // Declared before the connection and the dataset, so it is destroyed after them and the folder
    // is removed only once they are gone.
    const QTemporaryDir dir(workFolderPattern("tarvix-report"));
    const QString data = QDir(dir.path()).filePath(QStringLiteral("data"));
    catalogue::createDataFolder(data);
    db::Connection connection;
    connection.openPrimary(QDir(data).filePath(QStringLiteral("Main.dat")));
    connection.attach(QDir(data).filePath(QStringLiteral("Report2.DAT")),
                      QStringLiteral("report2"));
    const auto generated = inventoryRows(rows);
    // One transaction holds all the inserts, which spares SQLite a commit for each row. The inner
    // block ends the statement's life before the commit.
    connection.begin();
    {
        db::Statement insert = connection.prepare(QStringLiteral(
            "INSERT INTO report2 (ID, NIZD, KOLD, NV, QTY_ZL, QTY_SR, QTY_PL, QTY_PD, SUM_ZL, "
            "SUM_SR, SUM_PL, SUM_PD) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int row = 0; row < rows; ++row) {
            QVariantList values;
            for (int field = 0; field < 12; ++field) {
                values << generated->value(row, field);
            }
            insert.reset();
            insert.bindAll(values);
            insert.step();
        }
    }
    connection.commit();
    db::Dataset table(connection, catalogue::report2Table(), QStringLiteral("tReport2"));
    table.setIndexFieldNames(QStringLiteral("ID"));
    const print::Template layout = print::readTemplate(inventoryTemplate(), "опись");
    for (int r = 0; r < runs; ++r) {
        results.datasetMs.add(elapsedMs([&] {
            // Closing and reopening inside the timed part makes every run pay for opening the
            // dataset again. Filling the table stays outside the figure.
            table.close();
            table.open();
            const print::DatasetReportData rowsOfTable(table);
            print::prepareReport(layout, rowsOfTable);
        }));
    }
}

// PDF export of `pages` prepared pages of the inventory layout.
PdfResults measurePdf(int pages, int runs) {
    PdfResults results;
    const print::Template layout = print::readTemplate(inventoryTemplate(), "опись");
    // Enough rows for `pages` pages: rows per page from a first try, then more where short.
    int rows = pages * 30;
    std::unique_ptr<print::ListReportData> data;
    print::PreparedReport report;
    while (report.pageCount() < pages) {
        data = inventoryRows(rows);
        report = print::prepareReport(layout, *data);
        // Scales by the rows per page just seen. With 100 pages wanted, 3000 rows giving 80 pages
        // add 20 * (3000 / 80) + 1 = 741 rows for the next try. The extra 1 guarantees growth even
        // if the integer quotient is 0. Once enough pages exist, the new value is not used.
        rows += (pages - report.pageCount()) * (rows / report.pageCount()) + 1;
    }
    // The count reached may exceed the one asked for, so the report line prints this figure and
    // not the request.
    results.pdfPages = report.pageCount();
    QTemporaryDir dir(workFolderPattern("tarvix-pdf"));
    const QString file = dir.filePath(QStringLiteral("опись.pdf"));
    for (int r = 0; r < runs; ++r) {
        results.pdfMs.add(elapsedMs([&] { print::exportPdf(report, file); }));
    }
    // Every run writes to the same path, so this is the size of the file after the last run.
    results.pdfMegabytes = double(QFileInfo(file).size()) / (1024 * 1024);
    return results;
}

}  // namespace

// The probe process's side of the memory measure. It repeats the work of measurePreparation()
// once, without timing, and prints two figures for the parent.
int layoutProbe(int rows) {
    const auto data = inventoryRows(rows);
    // Has to be read before the template and the report are built, or their memory would be
    // counted as that of the rows.
    const qint64 dataKb = peakResidentKb();
    const print::Template layout = print::readTemplate(inventoryTemplate(), "опись");
    const print::PreparedReport report = print::prepareReport(layout, *data);
    // The first figure covers the whole process, rows included, so the two are not to be added
    // together.
    out() << peakResidentKb() << " " << dataKb << "\n";
    return 0;
}

void benchPreparation(int rows, int runs) {
    PreparationResults report;
    // Must come before the heading line, which prints the page count set here.
    measurePreparation(rows, runs, report);
    out() << "p) подготовка описи: " << rows << " строк, " << report.pages << " страниц\n";
    const QString ms = QStringLiteral("мс");
    check(QStringLiteral("inventory_first_page"), QStringLiteral("   до первой страницы, мс"), ms,
          report.firstPageMs, Target::atMost(1000));
    check(QStringLiteral("inventory_last_page"), QStringLiteral("   до последней страницы, мс"), ms,
          report.prepareMs, Target::atMost(5000));
    check(QStringLiteral("inventory_peak_memory"), QStringLiteral("   пиковая память процесса, МБ"),
          QStringLiteral("МБ"), report.megabytes, Target::atMost(400));
    printRow(QStringLiteral("   из них до подготовки (строки в памяти), МБ"), report.dataMegabytes);
    measureDatasetPreparation(rows, runs, report);
    // Held to the same 5000 ms limit as preparation from rows in memory, although this figure also
    // includes opening the table and reading from it.
    check(QStringLiteral("inventory_from_dataset"),
          QStringLiteral("   из Report2.DAT через набор данных, мс"), ms, report.datasetMs,
          Target::atMost(5000));
}

void benchPdf(int pages, int runs) {
    const PdfResults pdf = measurePdf(pages, runs);
    out() << "q) вывод описи в PDF: " << pdf.pdfPages << " страниц, файл "
          << QString::number(pdf.pdfMegabytes, 'f', 1) << " МБ\n";
    check(QStringLiteral("inventory_pdf"), QStringLiteral("   запись PDF, мс"),
          QStringLiteral("мс"), pdf.pdfMs, Target::atMost(10000));
}

}  // namespace bench
