#pragma once

#include <sys/types.h>
#include <QString>

// An X server of the test's own (Xvfb) with a window manager (openbox), so that a test sees the
// window system's real stacking and pointer. Both processes end with the object.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // True when the X server runs; `name()` is then its display (":5").
    bool serverRunning() const { return server_ > 0; }
    QString name() const { return name_; }
    // Why the server or the window manager did not start.
    QString failure() const { return failure_; }
    // Starts the window manager on the server: false when it cannot be run.
    bool startWindowManager();

private:
    void startServer();

    pid_t server_ = -1;
    pid_t manager_ = -1;
    QString name_;
    QString failure_;
};
