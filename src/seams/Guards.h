#pragma once

#include <exception>
#include <functional>

#include "db/Dataset.h"
#include "seams/Failure.h"
#include "seams/ProgressDisplay.h"

// The scope guards of the program: each undoes one step on every way out of its scope. None
// throws from its destructor: a failure met while undoing goes to the default failure handling
// (an error box), and the way out goes on.

// Runs one undo step; a failure it raises is shown, not thrown.
template <typename Step>
void undoQuietly(Step step) {
    try {
        step();
    } catch (const std::exception& failure) {
        showFailure(failureMessage(failure));
    } catch (...) {
        showFailure(QStringLiteral("Неизвестная ошибка"));
    }
}

// Runs an undo step on the way out, unless dismiss() was called (the work completed and there
// is nothing to undo).
class UndoOnExit {
public:
    explicit UndoOnExit(std::function<void()> step) : step_(std::move(step)) {}
    ~UndoOnExit() {
        if (step_) {
            undoQuietly(step_);
        }
    }
    void dismiss() { step_ = nullptr; }
    UndoOnExit(const UndoOnExit&) = delete;
    UndoOnExit& operator=(const UndoOnExit&) = delete;

private:
    std::function<void()> step_;
};

// Raises a flag for the scope's life: a command running, so that a second start inside it is
// refused, or a widget moving itself, so that it ignores the signals of its own move.
class FlagRaised {
public:
    explicit FlagRaised(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagRaised() { flag_ = false; }
    FlagRaised(const FlagRaised&) = delete;
    FlagRaised& operator=(const FlagRaised&) = delete;

private:
    bool& flag_;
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

// The current record of a dataset in editing for the scope's life: post() posts it; an edit
// that was not posted (a refused post, a failure before it) is cancelled on the way out, so
// that no record stays half-edited.
class RecordEdit {
public:
    explicit RecordEdit(db::Dataset& dataset) : dataset_(dataset) { dataset_.edit(); }
    ~RecordEdit() {
        if (dataset_.state() == db::Dataset::State::Edit) {
            undoQuietly([this] { dataset_.cancel(); });
        }
    }
    void post() { dataset_.post(); }
    RecordEdit(const RecordEdit&) = delete;
    RecordEdit& operator=(const RecordEdit&) = delete;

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
