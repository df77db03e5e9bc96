#pragma once

// The figures of the benchmark: timings and memory taken run by run, and their printing as
// rows of minimum, median and maximum beside a target.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace bench {

// The benchmark's standard output.
QTextStream& out();

// One figure taken over several runs.
struct Stats {
    std::vector<double> values;

    void add(double v) { values.push_back(v); }
    double min() const;
    double max() const;
    double median() const;
};

// A step of the program and the bare SQLite work it cannot avoid, run by run.
struct Pair {
    Stats program;
    Stats bare;
};

// The time `work` takes, in milliseconds.
double elapsedMs(const std::function<void()>& work);

// The peak resident memory of this process (VmHWM), in kB; -1 when unknown.
qint64 peakResidentKb();

// Runs this program once more with `args`, as a process of its own whose memory is measured,
// and returns the words of its standard output. `failure` starts the error text.
QStringList runProbe(const QStringList& args, const QString& failure);

// The ratio of each run's two figures, taken side by side: steadier on a busy machine than the
// ratio of the medians.
Stats ratios(const Pair& pair);

// A figure's limit: the figure (its median, or its first run) must not exceed `limit`. No
// limit (NaN) means the figure is only shown.
struct Target {
    double limit = std::numeric_limits<double>::quiet_NaN();
    bool onFirstRun = false;
    bool isSet() const { return !std::isnan(limit); }
    static Target none() { return {}; }
    static Target atMost(double limit) { return {limit, false}; }
    static Target firstRunAtMost(double limit) { return {limit, true}; }
};

// The heading of the figure columns.
void printHeading();
// A figure without a target of its own: a part of another or the bare work beside it.
void printRow(const QString& title, const Stats& s);
// A figure beside its target and whether it is met; it goes into the report under `operation`.
// `unit` names what the figures count ("мс", "МБ", "раз", "мкс").
void check(const QString& operation, const QString& title, const QString& unit, const Stats& s,
           const Target& target);
// The program's figure against the bare work: its own target and that of the run-by-run ratio.
// `bareTitle` names the second figure when it is not the bare SQLite work.
void checkPair(const QString& operation, const QString& title, const QString& unit,
               const Pair& pair, const Target& target, const Target& ratioTarget,
               const QString& bareTitle = QString());

// Whether the targets count: when off, the figures are shown and written, and none fails.
void setTargetsChecked(bool checked);
// The operations whose figure missed its target, in the order checked.
QStringList missedTargets();
// Writes every checked figure as JSON, one object per operation.
void writeReport(const QString& path, const QJsonObject& run);

}  // namespace bench
