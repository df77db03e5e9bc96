// tarvix-bench: times the user-facing steps of the data module and the mark commands on a
// generated catalogue, its items in a random order, and, beside each, the bare SQLite work that
// gives the same result. The report sizes follow the catalogue's up to a million items and
// stay there beyond it. Each figure is printed beside
// its target; the run exits with 1 when a step fails or counts wrong, with 3 when a figure
// misses its target (unless --no-targets).
//
//   tarvix-bench [--items N] [--runs R] [--folder DIR] [--only LETTERS] [--report FILE]
//                [--no-targets]
//   tarvix-bench --report-probe 2 ROOT   (one report build: resident kB before, peak during)
//   tarvix-bench --exchange-probe export|import csv|xlsx PATH TARGET   (one export or import
//                                       from table files: time in ms, resident kB)
//   tarvix-bench --layout-probe ROWS   (prepares the inventory layout over ROWS generated rows,
//                                       prints VmHWM in kB)
//
// The sections live in files of their own (Sections.h); this file reads the arguments and runs
// the sections asked for, in the order of their figures.

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <memory>

#include "BenchCatalogue.h"
#include "Sections.h"
#include "Targets.h"
#include "Timing.h"
#include "db/Error.h"

namespace bench {

namespace {

// The reports and the page layouts are sized by the catalogue: for a million items, a report
// over 100,000 marked items, an inventory of 100,000 rows and a PDF of 1,000 pages. A larger
// catalogue has the same report as a million items: its targets hold the program to a report
// of the same size over more items.
constexpr int kLargestReport = 100000;
int reportItemsFor(int items) {
    return std::clamp(items / 10, 1, kLargestReport);
}
int pdfPagesFor(int items) {
    return std::max(1, items / 1000);
}

struct Options {
    int items = 1000000;
    int runs = 5;
    QString folder;
    QString only;
    int reportRows = -1;  // the marked items of the reports unless given
    QString report;       // the JSON file of the figures
    bool targets = true;
};

int benchmark(const Options& options) {
    const int items = options.items;
    const int runs = options.runs;
    const QString& folder = options.folder;
    const QString& only = options.only;
    const int reportRows = options.reportRows >= 0 ? options.reportRows : reportItemsFor(items);
    chooseTargets(items);
    setTargetsChecked(options.targets);
    const auto wanted = [&](char section) { return only.isEmpty() || only.contains(section); };
    // The catalogue is generated only for the sections that read it.
    const bool needsCatalogue = only.isEmpty() || only.contains(QRegularExpression("[^pq]"));
    const std::unique_ptr<Catalogue> catalogue =
        needsCatalogue ? std::make_unique<Catalogue>(items, folder) : nullptr;
    if (needsCatalogue) {
        out() << "Каталог: " << items << " изделий; ";
    }
    out() << "замеры: " << runs << " прогонов на каждый шаг\n";
    out().flush();
    printHeading();
    if (wanted('a')) {
        benchOpening(*catalogue, runs);
    }
    GroupSets sets;
    if (wanted('b') || wanted('h')) {
        sets = benchReopen(*catalogue, runs);
    }
    if (wanted('c')) {
        if (sets.first.codes.isEmpty()) {
            sets = twoGroupSets(*catalogue);
        }
        benchProgram(*catalogue, sets, reportItemsFor(items));
    }
    if (wanted('d') || wanted('e')) {
        // The time per item is held against that of a catalogue of 100,000 items.
        constexpr int kSmall = 100000;
        const std::unique_ptr<Catalogue> small =
            items > kSmall ? std::make_unique<Catalogue>(kSmall, folder) : nullptr;
        benchMarks(*catalogue, runs, small.get());
    }
    if (wanted('f')) {
        benchSearch(*catalogue, runs);
    }
    if (wanted('g')) {
        benchSupplierFilter(*catalogue, runs);
    }
    if (wanted('i') || wanted('j')) {
        if (sets.first.codes.isEmpty()) {
            sets = twoGroupSets(*catalogue);
        }
        benchReports(*catalogue, runs, sets, reportItemsFor(items));
    }
    if (wanted('h')) {
        benchGroupClose(*catalogue, runs, sets);
    }
    if (wanted('p')) {
        benchPreparation(reportRows, runs);
    }
    if (wanted('q')) {
        benchPdf(pdfPagesFor(items), runs);
    }
    if (wanted('m')) {
        benchMaintenance(*catalogue, runs);
    }
    if (wanted('k') || wanted('l')) {
        benchImport(*catalogue, items, folder, runs, wanted('k'), wanted('l'));
    }
    if (wanted('x') || wanted('y')) {
        benchExchange(*catalogue, runs, wanted('x'), wanted('y'));
    }
    if (!options.report.isEmpty()) {
        writeReport(options.report,
                    QJsonObject{{"items", items},
                                {"runs", runs},
                                {"date", QDateTime::currentDateTime().toString(Qt::ISODate)}});
        out() << "Замеры записаны в " << options.report << "\n";
    }
    const QStringList missed = missedTargets();
    if (!missed.isEmpty()) {
        out() << "Цели не выполнены: " << missed.join(QStringLiteral(", ")) << "\n";
    }
    out().flush();
    return missed.isEmpty() ? 0 : 3;
}

int usage() {
    QTextStream(stderr)
        << "Использование: tarvix-bench [--items N] [--runs R] [--folder ПАПКА] [--only БУКВЫ]\n"
           "                    [--report ФАЙЛ] [--no-targets]\n"
           "  --items N      число изделий каталога (1000000); по нему же размеры отчетов\n"
           "                 и столбец целей (до 1000000 и до 3000000 изделий)\n"
           "  --runs R       прогонов на каждый замер (5)\n"
           "  --folder ПАПКА хранить каталог в ПАПКА/demo-N и брать его оттуда\n"
           "  --only БУКВЫ   только замеры с этими буквами, например «bf»; x и y —\n"
           "                 экспорт каталога и импорт из таблиц (CSV, XLSX)\n"
           "  --rows N       строк описи в замере p (десятая часть изделий, до 100000)\n"
           "  --report ФАЙЛ  записать замеры в ФАЙЛ (JSON, по объекту на операцию)\n"
           "  --no-targets   не проверять цели: выход с ошибкой только при сбое шага\n";
    return 2;
}

int run(const QStringList& args) {
    if (args.size() == 3 && args.front() == QLatin1String("--report-probe")) {
        return reportProbe(args.at(1), args.at(2));
    }
    if (args.size() == 5 && args.front() == QLatin1String("--exchange-probe")) {
        return exchangeProbe(args.at(1), args.at(2), args.at(3), args.at(4));
    }
    if (args.size() == 2 && args.front() == QLatin1String("--layout-probe")) {
        return layoutProbe(args.at(1).toInt());
    }
    Options options;
    for (int i = 0; i < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--no-targets")) {
            options.targets = false;
            --i;  // a flag without a value
            continue;
        }
        if (i + 1 >= args.size()) {
            return usage();
        }
        bool ok = true;
        const QString& value = args.at(i + 1);
        if (args.at(i) == QLatin1String("--items")) {
            options.items = value.toInt(&ok);
            ok = ok && options.items > 0;
        } else if (args.at(i) == QLatin1String("--runs")) {
            options.runs = value.toInt(&ok);
            ok = ok && options.runs > 0;
        } else if (args.at(i) == QLatin1String("--folder")) {
            options.folder = value;
        } else if (args.at(i) == QLatin1String("--only")) {
            options.only = value;
        } else if (args.at(i) == QLatin1String("--rows")) {
            options.reportRows = value.toInt(&ok);
            ok = ok && options.reportRows >= 0;
        } else if (args.at(i) == QLatin1String("--report")) {
            options.report = value;
        } else {
            ok = false;
        }
        if (!ok) {
            return usage();
        }
    }
    return benchmark(options);
}

}  // namespace

}  // namespace bench

int main(int argc, char* argv[]) {
    // The page reports measure text, which needs the font database of a GUI application; no
    // window is shown, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The maintenance section shows the item form and the grids, which need the widgets; the
    // probes, whose memory is measured, stay without them.
    const bool probe = argc > 1 && QByteArray(argv[1]).endsWith("-probe");
    std::unique_ptr<QGuiApplication> app = probe ? std::make_unique<QGuiApplication>(argc, argv)
                                                 : std::make_unique<QApplication>(argc, argv);
    try {
        return bench::run(app->arguments().mid(1));
    } catch (const db::AppError& error) {
        QTextStream(stderr) << error.message() << "\n";
        return 1;
    }
}
