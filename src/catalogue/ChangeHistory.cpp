/*
 * Keeps the order of undoable steps in a QUndoStack but runs their work itself. A step runs first
 * and the stack moves after it returns, so a failure reaches the caller with the position
 * unchanged. Moves of the stack are passed on as `changed`, from which captions can be refreshed.
 */
#include "catalogue/ChangeHistory.h"

#include <QUndoCommand>

namespace catalogue {

namespace {

// The stack's entry for a step: it holds the step, and does nothing itself when the stack
// moves, since the history has already run the step's work.
class StepEntry : public QUndoCommand {
public:
    explicit StepEntry(std::unique_ptr<HistoryStep> step) : step_(std::move(step)) {
        // Reads `step_`, since `step` is empty after the move. The text is fixed here, when the
        // step is recorded.
        setText(step_->text());
    }
    HistoryStep& step() const { return *step_; }
    void undo() override {}
    // QUndoStack::push() calls redo() on the new entry, so doing the work here would make the
    // change a second time.
    void redo() override {}

private:
    std::unique_ptr<HistoryStep> step_;
};

const QString kUndo = QStringLiteral("Отменить");
const QString kRedo = QStringLiteral("Повторить");

}  // namespace

ChangeHistory::ChangeHistory(QObject* parent) : QObject(parent) {
    // QUndoStack accepts a limit only while it is empty.
    stack_.setUndoLimit(kLimit);
    connect(&stack_, &QUndoStack::indexChanged, this, &ChangeHistory::changed);
    connect(&stack_, &QUndoStack::cleanChanged, this, &ChangeHistory::changed);
}

ChangeHistory::~ChangeHistory() = default;

void ChangeHistory::push(std::unique_ptr<HistoryStep> step) {
    stack_.push(new StepEntry(std::move(step)));
    emit changed();
}

QString ChangeHistory::undoCaption() const {
    return canUndo() ? kUndo + QStringLiteral(": ") + stack_.undoText() : kUndo;
}

QString ChangeHistory::redoCaption() const {
    return canRedo() ? kRedo + QStringLiteral(": ") + stack_.redoText() : kRedo;
}

bool ChangeHistory::undo() {
    if (!canUndo()) {
        return false;
    }
    try {
        // The index counts the steps done: at index 3 the one to take back is command 2, and
        // redo() would take command 3. The cast holds because push() adds nothing but StepEntry.
        static_cast<const StepEntry*>(stack_.command(stack_.index() - 1))->step().undo();
    } catch (const StepStopped&) {
        return false;
    }
    stack_.undo();
    return true;
}

bool ChangeHistory::redo() {
    if (!canRedo()) {
        return false;
    }
    try {
        static_cast<const StepEntry*>(stack_.command(stack_.index()))->step().redo();
    } catch (const StepStopped& stopped) {
        if (stopped.wrotePart()) {
            // Moves the stack past the step, whose own redo() is empty, so the next undo() picks
            // it up; the result is still false.
            stack_.redo();  // what it wrote can be taken back
        }
        return false;
    }
    stack_.redo();
    return true;
}

void ChangeHistory::clear() {
    stack_.clear();
    emit changed();
}

}  // namespace catalogue
