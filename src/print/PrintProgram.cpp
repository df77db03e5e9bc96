/*
 * Starts an external program, hands it its input and waits in 20 ms slices, giving the caller a
 * turn between them, until it ends, is stopped or runs out of time.
 */
#include "print/PrintProgram.h"

#include <QElapsedTimer>
#include <QProcess>

#include "db/PendingInput.h"

namespace print {

namespace {

constexpr int kStepMs = 20;
constexpr int kStartMs = 5000;

// Kills the program and reaps it, so that no child outlives the wait.
void killAndReap(QProcess& process) {
    process.kill();
    process.waitForFinished(kStartMs);
}

}  // namespace

ProgramRun runPrintProgram(const QString& program, const QStringList& arguments,
                           const QByteArray& input, int limitMs, const WaitStep& step) {
    ProgramRun run;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(kStartMs)) {
        run.end = ProgramRun::End::NotStarted;
        return run;
    }
    process.write(input);
    // Closes the program's input once the buffered bytes are written; a program that reads to the
    // end of input would otherwise keep waiting.
    process.closeWriteChannel();
    QElapsedTimer elapsed;
    elapsed.start();
    while (!process.waitForFinished(kStepMs)) {
        // waitForFinished() also returns false for a process that has already ended, for instance
        // during the step below, so the state is checked.
        if (process.state() == QProcess::NotRunning) {
            break;
        }
        // Without a step, the comma expression processes input and yields false.
        const bool stop = step ? step() : (db::processPendingInput(), false);
        if (stop) {
            killAndReap(process);
            run.end = ProgramRun::End::Stopped;
            return run;
        }
        if (elapsed.elapsed() >= limitMs) {
            killAndReap(process);
            run.end = ProgramRun::End::TimedOut;
            return run;
        }
    }
    run.end = ProgramRun::End::Finished;
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

}  // namespace print
