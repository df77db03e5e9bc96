/*
 * Runs an X server and, on request, a window manager as child processes tied to the object's life.
 * The constructor gives the server the write end of a pipe and blocks until its display number
 * arrives there; with a colon in front, that number is the DISPLAY the manager gets. A process id
 * above zero marks a process as running. The manager needs the server first and is stopped before
 * it.
 */
#include "support/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <string>

namespace {

// Runs `argv` in a child whose stdin and stdout are closed, `keepFd` left open; -1 on failure.
pid_t spawn(const char* const argv[], int keepFd, const QString& display) {
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    if (!display.isEmpty()) {
        setenv("DISPLAY", display.toLatin1().constData(), 1);
    }
    const int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    // The child keeps only its standard streams and the pipe end; other inherited descriptors
    // below 256 are closed.
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != keepFd) {
            close(fd);
        }
    }
    execvp(argv[0], const_cast<char* const*>(argv));
    // Leaves without running the exit handlers copied from the test.
    _exit(127);
}

void stop(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// Reads the display number the server writes when it is ready; empty when it does not.
QString readDisplayNumber(int fd) {
    std::string number;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        // The wait of 20 seconds applies to each byte, not to the whole number.
        if (poll(&ready, 1, 20000) <= 0) {
            return {};
        }
        char c = 0;
        if (read(fd, &c, 1) != 1) {
            return {};
        }
        if (c == '\n') {
            return QString::fromStdString(number);
        }
        number += c;
    }
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
    startServer();
}

VirtualDisplay::~VirtualDisplay() {
    stop(manager_);
    stop(server_);
}

void VirtualDisplay::startServer() {
    int ends[2];
    if (pipe(ends) != 0) {
        failure_ = QStringLiteral("pipe failed");
        return;
    }
    const std::string fd = std::to_string(ends[1]);
    const char* const argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                                "1280x1024x24", "-nolisten",  "tcp",      nullptr};
    server_ = spawn(argv, ends[1], QString());
    // With this copy still open, a server that dies would never show as end of file.
    close(ends[1]);
    const QString number = server_ > 0 ? readDisplayNumber(ends[0]) : QString();
    close(ends[0]);
    if (number.isEmpty()) {
        stop(server_);
        failure_ = QStringLiteral("Xvfb did not start");
        return;
    }
    name_ = QLatin1Char(':') + number;
}

bool VirtualDisplay::startWindowManager() {
    if (!serverRunning()) {
        return false;
    }
    const char* const argv[] = {"openbox", "--sm-disable", nullptr};
    manager_ = spawn(argv, -1, name_);
    if (manager_ <= 0) {
        failure_ = QStringLiteral("openbox could not be run");
        return false;
    }
    return true;
}
