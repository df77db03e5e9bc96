#pragma once

// The figures of the benchmark: timings and memory taken run by run, and their printing as
// rows of minimum, median and maximum beside a target.

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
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

// The heading of the figure columns.
void printHeading();
void printRow(const QString& title, const Stats& s, const QString& target);
// The ratio of each run's two figures, taken side by side: steadier on a busy machine than the
// ratio of the medians.
void printRatio(const Pair& pair, const QString& target);

}  // namespace bench
