#include "db/PendingInput.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace db {

namespace {

constexpr qint64 kIntervalMs = 20;

std::function<void()>& processor() {
    static std::function<void()> current = [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    };
    return current;
}

QElapsedTimer& lastRun() {
    static QElapsedTimer timer;
    return timer;
}

}  // namespace

void processPendingInput() {
    QElapsedTimer& timer = lastRun();
    if (timer.isValid() && timer.elapsed() < kIntervalMs) {
        return;
    }
    processPendingInputNow();
}

void processPendingInputNow() {
    lastRun().start();
    if (processor()) {
        processor()();
    }
}

void setPendingInputProcessor(std::function<void()> replacement) {
    processor() = std::move(replacement);
    lastRun().invalidate();
}

}  // namespace db
