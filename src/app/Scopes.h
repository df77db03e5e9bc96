#pragma once

#include <exception>

#include "app/Failure.h"
#include "app/ProgressDisplay.h"
#include "db/Dataset.h"

// Guards that undo a step of a long operation on every way out of it. A failure met while
// undoing is shown by the default handling, never thrown from a destructor.

template <typename Step>
void undoQuietly(Step step) {
    try {
        step();
    } catch (const std::exception& failure) {
        showFailure(failureMessage(failure));
    }
}

// Marks a command as running for the scope's life, so that a second start inside it is refused.
class RunningScope {
public:
    explicit RunningScope(bool& running) : running_(running) { running_ = true; }
    ~RunningScope() { running_ = false; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    bool& running_;
};

// Suspends the bound views of a dataset for the scope's life.
class ViewsSuspended {
public:
    explicit ViewsSuspended(db::Dataset& dataset) : dataset_(dataset) {
        dataset_.disableControls();
    }
    ~ViewsSuspended() {
        undoQuietly([this] { dataset_.enableControls(); });
    }
    ViewsSuspended(const ViewsSuspended&) = delete;
    ViewsSuspended& operator=(const ViewsSuspended&) = delete;

private:
    db::Dataset& dataset_;
};

// The progress display shown for the scope's life; end() ends it earlier.
class ProgressShown {
public:
    ProgressShown(ProgressDisplay& progress, const QString& text, bool stopEnabled)
        : progress_(progress) {
        progress_.StartProgress(text, stopEnabled);
    }
    ~ProgressShown() { end(); }
    void end() {
        if (active_) {
            active_ = false;
            undoQuietly([this] { progress_.EndProgress(); });
        }
    }
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;

private:
    ProgressDisplay& progress_;
    bool active_ = true;
};
