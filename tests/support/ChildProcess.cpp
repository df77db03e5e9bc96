/*
 * Joins a forked child to its parent by a one-way pipe. The constructor runs the body in the child
 * and leaves through _exit there, while in the parent it returns with the read end and the pid.
 * Reading drains the pipe, and wait() collects the ending once and keeps it for later calls.
 */
#include "support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace {

// Set only in the child; in the parent it stays -1, so a send() there writes nothing.
int childWriteEnd = -1;

}  // namespace

ChildProcess::ChildProcess(const std::function<int()>& body) {
    int ends[2];
    if (pipe(ends) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Text still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        close(ends[0]);
        childWriteEnd = ends[1];
        int code = 3;
        try {
            code = body();
        } catch (const std::exception& failure) {
            send(QByteArray("exception: ") + failure.what());
        } catch (...) {
            send("exception");
        }
        close(childWriteEnd);
        _exit(code);
    }
    // While the parent held a write end, its reads would never reach end of file.
    close(ends[1]);
    readEnd_ = ends[0];
}

ChildProcess::~ChildProcess() {
    if (!reaped_) {
        kill();
        wait();
    }
    if (readEnd_ >= 0) {
        close(readEnd_);
    }
}

void ChildProcess::send(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            write(childWriteEnd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) {
            return;
        }
        done += n;
    }
}

QByteArray ChildProcess::receive(qsizetype size) {
    QByteArray bytes;
    char buffer[4096];
    // For a size of 5000, the first read asks for 4096 bytes and later ones for at most the
    // remainder.
    while (bytes.size() < size) {
        const ssize_t n =
            read(readEnd_, buffer, size_t(std::min<qsizetype>(size - bytes.size(), sizeof buffer)));
        if (n <= 0) {
            break;
        }
        bytes.append(buffer, n);
    }
    return bytes;
}

QByteArray ChildProcess::receiveAll() {
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(readEnd_, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        bytes.append(buffer, n);
    }
    wait();
    return bytes;
}

ChildProcess::Ending ChildProcess::wait() {
    if (reaped_) {
        return ending_;
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
        // An interrupted wait is retried; any other error leaves exitCode at -1.
        if (errno != EINTR) {
            reaped_ = true;
            return ending_;
        }
    }
    reaped_ = true;
    if (WIFSIGNALED(status)) {
        ending_.killedBySignal = true;
        ending_.signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        ending_.exitCode = WEXITSTATUS(status);
    }
    return ending_;
}

void ChildProcess::kill() {
    // Once reaped, the pid may belong to another process.
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
    }
}
