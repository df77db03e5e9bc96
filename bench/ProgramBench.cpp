// c): the program itself, started by its driver over the catalogue's folder: memory with the
// catalogue open, report 1 with its preview of all pages, and the PDF export of those pages.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>

#include "BenchCatalogue.h"
#include "Sections.h"
#include "Targets.h"
#include "Timing.h"
#include "catalogue/Schema.h"
#include "db/Connection.h"
#include "db/Error.h"

namespace bench {

namespace {

// The Stats members gather one value per run, while pages and pdfMb are overwritten and keep the
// last run's value.
struct ProgramResults {
    Stats openPeakMb;
    Stats report1AboveIdleMb;
    Stats previewPeakMb;
    Stats buildMs;
    Stats pdfMs;
    int pages = 0;
    double pdfMb = 0;
};

// One run of the driver; its line of figures in kB and ms.
QStringList runDriver(const QString& root, const QString& pdf) {
    QProcess program;
    // The driver's messages go straight to this process's error stream, leaving standard output
    // with the figures alone for parsing.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QDir(QCoreApplication::applicationDirPath())
                      .filePath(QStringLiteral("tarvix-bench-program")),
                  {root, pdf});
    // The limit is 30 minutes in milliseconds. A driver that cannot start, runs over the limit,
    // crashes or returns a nonzero code ends in the same exception.
    if (!program.waitForFinished(1800000) || program.exitStatus() != QProcess::NormalExit ||
        program.exitCode() != 0) {
        throw db::AppError(QStringLiteral("Программа под управлением замера не отработала"));
    }
    const QStringList words =
        QString::fromLatin1(program.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    // The caller reads positions 0 to 6 without checking, so any other count is refused here and
    // the received text is quoted in the error.
    if (words.size() != 7) {
        throw db::AppError(QStringLiteral("Программа под управлением замера выдала: %1")
                               .arg(words.join(QLatin1Char(' '))));
    }
    return words;
}

ProgramResults measureProgram(const Catalogue& catalogue, const GroupSets& sets, int marked,
                              int runs) {
    ProgramResults result;
    db::Connection connection;
    catalogue::openDataFolder(connection, catalogue.data());
    // The driver is a separate process given just the folder and the PDF path, so the selection
    // must be made before the first run. The object lives until the last run is over.
    const ReportSelection selection(connection, sets, marked);
    // The folder is removed when this function returns, so the PDF's size has to be read inside
    // the loop.
    QTemporaryDir output(workFolderPattern(QStringLiteral("tarvix-pdf")));
    const QString pdf = QDir(output.path()).filePath(QStringLiteral("report1.pdf"));
    for (int r = 0; r < runs; ++r) {
        const QStringList f = runDriver(catalogue.root(), pdf);
        // Turns kB into MB: 204800 becomes 200.
        const auto mb = [&f](int i) { return f.at(i).toDouble() / 1024; };
        result.openPeakMb.add(mb(0));
        // Build peak less idle: 204800 kB against 153600 kB gives 50 MB.
        result.report1AboveIdleMb.add(mb(2) - mb(1));
        // The driver resets its peak after the opening, so figure 3 misses the opening itself.
        // Taking the larger covers both: an opening peak of 300 MB and a later one of 250 MB give
        // 300.
        result.previewPeakMb.add(std::max(mb(0), mb(3)));
        result.pages = f.at(4).toInt();
        result.buildMs.add(f.at(5).toDouble());
        result.pdfMs.add(f.at(6).toDouble());
        result.pdfMb = double(QFileInfo(pdf).size()) / 1048576;
    }
    return result;
}

}  // namespace

void benchProgram(const Catalogue& catalogue, const GroupSets& sets, int marked) {
    // The 3 is repeated in the heading text below, so change both together.
    const ProgramResults program = measureProgram(catalogue, sets, marked, 3);
    const Targets& t = targets();
    out() << "c) сама программа (tarvix-bench-program, 3 запуска): отчет 1 по " << marked
          << " изделиям, " << program.pages << " страниц, PDF "
          << QString::number(program.pdfMb, 'f', 1) << " МБ\n";
    const QString mb = QStringLiteral("МБ");
    check(QStringLiteral("open_peak_memory"),
          QStringLiteral("   пиковая память после открытия, МБ"), mb, program.openPeakMb,
          t.openPeakMb);
    // The build time is printed for information and has no target here, unlike the figures passed
    // to check.
    printRow(QStringLiteral("   «Сформировать» отчет 1 в программе, мс"), program.buildMs);
    check(QStringLiteral("report1_memory"), QStringLiteral("   отчет 1: память сверх простоя, МБ"),
          mb, program.report1AboveIdleMb, t.report1MemoryMb);
    check(QStringLiteral("report1_preview_peak_memory"),
          QStringLiteral("   просмотр всех страниц: пиковая память, МБ"), mb, program.previewPeakMb,
          t.previewPeakMb);
    check(QStringLiteral("report1_pdf"), QStringLiteral("   вывод этих страниц в PDF, мс"),
          QStringLiteral("мс"), program.pdfMs, t.pdfMs);
}

}  // namespace bench
