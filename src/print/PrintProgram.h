#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace print {

// How long the programs of the print system may take before the program gives up on them.
inline constexpr int kQueueSendLimitMs = 10000;  // lp, handing a report to a queue
inline constexpr int kQueueListLimitMs = 3000;   // lpstat, listing the queues

// Called between the short waits for a print program, so that the caller can show progress and
// let pending input be processed; returns true when the user asked to stop.
using WaitStep = std::function<bool()>;

// How a print program ended.
struct ProgramRun {
    enum class End {
        Finished,    // it exited; see exitCode and crashed
        NotStarted,  // it is not installed or cannot run
        TimedOut,    // it ran past its limit and was killed
        Stopped,     // the user stopped it and it was killed
    };
    End end = End::NotStarted;
    int exitCode = -1;
    bool crashed = false;
    QByteArray output;
    QByteArray errors;
};

// Runs `program` with `input` on its standard input, waiting in short steps and calling `step`
// between them, never longer than `limitMs`; a program that overstays or is stopped is killed.
// Without a step, pending input is processed between the waits.
ProgramRun runPrintProgram(const QString& program, const QStringList& arguments,
                           const QByteArray& input, int limitMs, const WaitStep& step = {});

}  // namespace print
