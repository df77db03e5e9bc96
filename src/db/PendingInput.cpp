#include "db/PendingInput.h"

#include <time.h>
#include <QCoreApplication>
#include <chrono>
#include <optional>

namespace db {

namespace {

constexpr qint64 kIntervalMs = 20;

std::function<void()>& processor() {
    static std::function<void()> current = [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    };
    return current;
}

// When input was last processed, if it was since the processor was set.
std::optional<qint64>& lastRunMs() {
    static std::optional<qint64> last;
    return last;
}

// Milliseconds of a coarse monotonic clock: it is read at every record of a walk, and costs a
// few nanoseconds where the precise one costs tens; its ticks of a few ms do against 20 ms.
qint64 nowMs() {
#ifdef CLOCK_MONOTONIC_COARSE
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#else
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
#endif
}

}  // namespace

void processPendingInput() {
    const std::optional<qint64>& last = lastRunMs();
    if (last && nowMs() - *last < kIntervalMs) {
        return;
    }
    processPendingInputNow();
}

void processPendingInputNow() {
    lastRunMs() = nowMs();
    if (processor()) {
        processor()();
    }
}

void setPendingInputProcessor(std::function<void()> replacement) {
    processor() = std::move(replacement);
    lastRunMs().reset();
}

}  // namespace db
