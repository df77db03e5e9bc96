// tarvix-bench: times the user-facing steps of the data module and the mark commands on a
// generated catalogue and, beside each, the bare SQLite work that the step cannot avoid. The
// report sizes follow the catalogue's. It exits with 1 only when a step fails or counts wrong;
// a timing that misses its target is only printed.
//
//   tarvix-bench [--items N] [--runs R] [--folder DIR] [--only LETTERS]
//   tarvix-bench --memory-probe ROOT   (opens ROOT/data with the data module, prints VmHWM in kB)
//   tarvix-bench --report-probe 1|2 ROOT   (one report build: resident kB before, peak during)
//   tarvix-bench --layout-probe ROWS   (prepares the inventory layout over ROWS generated rows,
//                                       prints VmHWM in kB)
//
// The sections live in files of their own (Sections.h); this file reads the arguments and runs
// the sections asked for, in the order of their figures.

#include <QGuiApplication>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <memory>

#include "BenchCatalogue.h"
#include "Sections.h"
#include "Timing.h"
#include "db/Error.h"

namespace bench {

namespace {

// The reports and the page layouts are sized by the catalogue: for a million items, a report
// over 100,000 marked items, an inventory of 100,000 rows and a PDF of 1,000 pages.
int reportItemsFor(int items) {
    return std::max(1, items / 10);
}
int pdfPagesFor(int items) {
    return std::max(1, items / 1000);
}

int benchmark(int items, int runs, const QString& folder, const QString& only, int reportRows) {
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
        benchOpenMemory(*catalogue, runs);
    }
    if (wanted('d') || wanted('e')) {
        benchMarks(*catalogue, runs);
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
    if (wanted('k')) {
        benchImport(*catalogue, items, folder, runs);
    }
    out().flush();
    return 0;
}

int usage() {
    QTextStream(stderr)
        << "Использование: tarvix-bench [--items N] [--runs R] [--folder ПАПКА] [--only БУКВЫ]\n"
           "  --items N      число изделий каталога (1000000); по нему же размеры отчетов\n"
           "  --runs R       прогонов на каждый замер (5)\n"
           "  --folder ПАПКА хранить каталог в ПАПКА/demo-N и брать его оттуда\n"
           "  --only БУКВЫ   только замеры с этими буквами, например «bf»\n"
           "  --rows N       строк описи в замере p (десятая часть изделий)\n";
    return 2;
}

int run(const QStringList& args) {
    if (args.size() == 2 && args.front() == QLatin1String("--memory-probe")) {
        return memoryProbe(args.at(1));
    }
    if (args.size() == 3 && args.front() == QLatin1String("--report-probe")) {
        return reportProbe(args.at(1), args.at(2));
    }
    if (args.size() == 2 && args.front() == QLatin1String("--layout-probe")) {
        return layoutProbe(args.at(1).toInt());
    }
    int items = 1000000;
    int runs = 5;
    QString folder;
    QString only;
    int reportRows = -1;  // a tenth of the items unless given
    for (int i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) {
            return usage();
        }
        bool ok = true;
        if (args.at(i) == QLatin1String("--items")) {
            items = args.at(i + 1).toInt(&ok);
            ok = ok && items > 0;
        } else if (args.at(i) == QLatin1String("--runs")) {
            runs = args.at(i + 1).toInt(&ok);
            ok = ok && runs > 0;
        } else if (args.at(i) == QLatin1String("--folder")) {
            folder = args.at(i + 1);
        } else if (args.at(i) == QLatin1String("--only")) {
            only = args.at(i + 1);
        } else if (args.at(i) == QLatin1String("--rows")) {
            reportRows = args.at(i + 1).toInt(&ok);
            ok = ok && reportRows >= 0;
        } else {
            ok = false;
        }
        if (!ok) {
            return usage();
        }
    }
    return benchmark(items, runs, folder, only,
                     reportRows >= 0 ? reportRows : reportItemsFor(items));
}

}  // namespace

}  // namespace bench

int main(int argc, char* argv[]) {
    // The page reports measure text, which needs the font database of a GUI application; no
    // window is shown, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    try {
        return bench::run(app.arguments().mid(1));
    } catch (const db::AppError& error) {
        QTextStream(stderr) << error.message() << "\n";
        return 1;
    }
}
