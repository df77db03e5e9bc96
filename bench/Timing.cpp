/*
 * Turns figures taken run by run into printed rows and, in the same pass, into JSON records kept
 * per operation in one static list. check and checkPair send their figures through note, which
 * stores each one and compares it with its target, and then print the verdict. missedTargets and
 * writeReport read that list, so they see only what was checked before them. elapsedMs times work
 * inside this process, while runProbe starts a child process and returns what it printed.
 */
#include "Timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>

#include "db/Error.h"

namespace bench {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

// Needs at least one value, as do max and median: with none there is no element to dereference.
double Stats::min() const {
    return *std::min_element(values.begin(), values.end());
}

double Stats::max() const {
    return *std::max_element(values.begin(), values.end());
}

// Sorts a copy, because the order of `values` carries meaning: the front is the first run, and
// ratios pairs runs by index. An odd count takes the middle value; 10, 20, 30, 40 gives (20 + 30)
// / 2 = 25.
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

// The kernel's high-water mark does not fall when memory is freed, so earlier work in the same
// process stays in the figure.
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
    // The child gets ten minutes. A timeout and a nonzero exit code both throw, with whatever the
    // child wrote to standard error appended to `failure`.
    if (!probe.waitForFinished(600000) || probe.exitCode() != 0) {
        throw db::AppError(failure + QString::fromUtf8(probe.readAllStandardError()));
    }
    return QString::fromLatin1(probe.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
}

namespace {

QString cell(double v, int decimals) {
    return QStringLiteral("%1").arg(v, 10, 'f', decimals);
}

QString cells(const Stats& s, int decimals) {
    return cell(s.min(), decimals) + cell(s.median(), decimals) + cell(s.max(), decimals);
}

// One operation of the report.
struct Checked {
    QString operation;
    QJsonObject figures;
    bool met = true;
};

struct Checks {
    bool targetsChecked = true;
    std::vector<Checked> done;
};

Checks& checks() {
    static Checks all;
    return all;
}

// Finds the record or appends a new one, so records keep the order of their first check. The
// reference holds only until another operation is added, since push_back may move the elements.
Checked& entry(const QString& operation) {
    for (Checked& c : checks().done) {
        if (c.operation == operation) {
            return c;
        }
    }
    checks().done.push_back(Checked{operation, QJsonObject{{"operation", operation}}, true});
    return checks().done.back();
}

// JSON has no infinity or NaN, so a ratio over a zero bare time is written as null.
QJsonValue number(double v) {
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue();
}

// Notes the figure in the report and says whether it met its target.
bool note(const QString& operation, const QString& prefix, const QString& title,
          const QString& unit, const Stats& s, const Target& target) {
    Checked& c = entry(operation);
    QJsonObject& f = c.figures;
    const QString key = prefix.isEmpty() ? QString() : prefix + QLatin1Char('_');
    // Only the main figure, with no prefix, describes the operation; the others add keys such as
    // `bare_median` or `ratio_max` to the same object.
    if (prefix.isEmpty()) {
        f[QStringLiteral("title")] = title.trimmed();
        f[QStringLiteral("unit")] = unit;
        f[QStringLiteral("first")] = number(s.values.front());
    }
    f[key + QStringLiteral("median")] = number(s.median());
    f[key + QStringLiteral("min")] = number(s.min());
    f[key + QStringLiteral("max")] = number(s.max());
    if (!target.isSet()) {
        return true;
    }
    const double figure = target.onFirstRun ? s.values.front() : s.median();
    const bool met = figure <= target.limit;
    f[key + QStringLiteral("target")] = QStringLiteral("%1 %2 %3")
                                            .arg(target.onFirstRun ? "first" : "median")
                                            .arg(QStringLiteral("<="))
                                            .arg(target.limit);
    f[key + QStringLiteral("met")] = met;
    // A miss sticks: if the time meets its limit but the ratio does not, `ratio_met` and the
    // overall `met` are both false. The overall key is written last because the main figure's own
    // `met` uses the same name.
    c.met = c.met && met;
    f[QStringLiteral("met")] = c.met;
    return met;
}

QString verdict(const Target& target, bool met, const QString& unit) {
    if (!target.isSet()) {
        return QStringLiteral("нет цели");
    }
    const QString limit = QStringLiteral("%1 ≤ %2 %3")
                              .arg(target.onFirstRun ? "первый" : "медиана")
                              .arg(target.limit)
                              .arg(unit);
    return limit + (met ? QStringLiteral(": выполнена") : QStringLiteral(": НЕ ВЫПОЛНЕНА"));
}

}  // namespace

Stats ratios(const Pair& pair) {
    Stats result;
    // `bare` must hold at least as many runs as `program`. Runs of 120 against 100 and 90 against
    // 60 give 1.2 and 1.5, with a median of 1.35.
    for (size_t i = 0; i < pair.program.values.size(); ++i) {
        result.add(pair.program.values[i] / pair.bare.values[i]);
    }
    return result;
}

void printHeading() {
    out() << QString().leftJustified(46) << QStringLiteral("мин").rightJustified(10)
          << QStringLiteral("медиана").rightJustified(10)
          << QStringLiteral("макс").rightJustified(10) << "  цель\n";
}

void printRow(const QString& title, const Stats& s) {
    out() << title.leftJustified(46) << cells(s, 1) << "\n";
}

void check(const QString& operation, const QString& title, const QString& unit, const Stats& s,
           const Target& target) {
    const bool met = note(operation, QString(), title, unit, s, target);
    out() << title.leftJustified(46) << cells(s, 1);
    if (target.onFirstRun) {
        out() << QStringLiteral("  первый %1").arg(s.values.front(), 0, 'f', 1);
    }
    out() << "  " << verdict(target, met, unit) << "\n";
}

void checkPair(const QString& operation, const QString& title, const QString& unit,
               const Pair& pair, const Target& target, const Target& ratioTarget,
               const QString& bareTitle) {
    check(operation, title, unit, pair.program, target);
    printRow(bareTitle.isEmpty() ? QStringLiteral("   то же без программы, ") + unit : bareTitle,
             pair.bare);
    // Without a target the bare figures are recorded but cannot change whether the operation met
    // its targets.
    note(operation, QStringLiteral("bare"), QString(), unit, pair.bare, Target::none());
    const Stats r = ratios(pair);
    const bool met = note(operation, QStringLiteral("ratio"), QString(), QString(), r, ratioTarget);
    out() << QStringLiteral("   отношение (по прогонам)").leftJustified(46) << cells(r, 2);
    if (ratioTarget.onFirstRun) {
        out() << QStringLiteral("  первый %1").arg(r.values.front(), 0, 'f', 2);
    }
    out() << "  " << verdict(ratioTarget, met, QStringLiteral("раз")) << "\n";
}

void setTargetsChecked(bool checked) {
    checks().targetsChecked = checked;
}

// With checking off the list is empty, so the benchmark exits with 0, yet the records still carry
// `met` as false for a missed limit.
QStringList missedTargets() {
    QStringList missed;
    if (!checks().targetsChecked) {
        return missed;
    }
    for (const Checked& c : checks().done) {
        if (!c.met) {
            missed << c.operation;
        }
    }
    return missed;
}

void writeReport(const QString& path, const QJsonObject& run) {
    QJsonArray operations;
    for (const Checked& c : checks().done) {
        operations.append(c.figures);
    }
    QJsonObject report = run;
    // Set after copying `run`, so these two keys replace any of the same name in it.
    report[QStringLiteral("targets_checked")] = checks().targetsChecked;
    report[QStringLiteral("operations")] = operations;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(report).toJson()) < 0) {
        throw db::AppError(QStringLiteral("Не удалось записать отчет %1").arg(path));
    }
}

}  // namespace bench
