#include "Timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>

#include "db/Error.h"

namespace bench {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

double Stats::min() const {
    return *std::min_element(values.begin(), values.end());
}

double Stats::max() const {
    return *std::max_element(values.begin(), values.end());
}

double Stats::median() const {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

double elapsedMs(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

qint64 peakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    static const QRegularExpression line(QStringLiteral("VmHWM:\\s*(\\d+)\\s*kB"));
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

QStringList runProbe(const QStringList& args, const QString& failure) {
    QProcess probe;
    probe.start(QCoreApplication::applicationFilePath(), args);
    if (!probe.waitForFinished(600000) || probe.exitCode() != 0) {
        throw db::AppError(failure + QString::fromUtf8(probe.readAllStandardError()));
    }
    return QString::fromLatin1(probe.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
}

namespace {

QString cell(double v, int width = 10) {
    return QStringLiteral("%1").arg(v, width, 'f', 1);
}

}  // namespace

void printHeading() {
    out() << QString().leftJustified(46) << QStringLiteral("мин").rightJustified(10)
          << QStringLiteral("медиана").rightJustified(10)
          << QStringLiteral("макс").rightJustified(10) << "  цель\n";
}

void printRow(const QString& title, const Stats& s, const QString& target) {
    out() << title.leftJustified(46) << cell(s.min()) << cell(s.median()) << cell(s.max()) << "  "
          << target << "\n";
}

void printRatio(const Pair& pair, const QString& target) {
    Stats ratios;
    for (size_t i = 0; i < pair.program.values.size(); ++i) {
        ratios.add(pair.program.values[i] / pair.bare.values[i]);
    }
    out() << QStringLiteral("   отношение (по прогонам)").leftJustified(46)
          << QStringLiteral("%1%2%3")
                 .arg(ratios.min(), 10, 'f', 2)
                 .arg(ratios.median(), 10, 'f', 2)
                 .arg(ratios.max(), 10, 'f', 2)
          << "  " << target << "\n";
}

}  // namespace bench
