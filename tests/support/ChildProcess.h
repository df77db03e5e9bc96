#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <functional>

// A child process made by fork() that runs a body and ends with _exit, so none of the parent's
// objects is destroyed twice. What the body writes with send() reaches the parent through a
// pipe. The child is killed and reaped when the object goes, if it still runs.
class ChildProcess {
public:
    // How the child ended.
    struct Ending {
        bool killedBySignal = false;
        int signal = 0;
        int exitCode = -1;
    };

    // `body` runs in the child; its return value is the exit code (an exception gives 3).
    explicit ChildProcess(const std::function<int()>& body);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // In the child: sends bytes to the parent.
    static void send(const QByteArray& bytes);

    // In the parent: reads until `size` bytes came or the child closed its end.
    QByteArray receive(qsizetype size);
    // Reads everything the child sends until it ends, then waits for it.
    QByteArray receiveAll();
    Ending wait();
    void kill();

private:
    pid_t pid_ = -1;
    int readEnd_ = -1;
    bool reaped_ = false;
    Ending ending_;
};
