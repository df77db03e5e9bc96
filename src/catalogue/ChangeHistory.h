#pragma once

#include <QObject>
#include <QString>
#include <QUndoStack>
#include <exception>
#include <memory>

namespace catalogue {

// Thrown by a step whose undo or redo the user stopped. Mostly its transaction was rolled back
// and the data is as it was; a step that writes in slices may have written part of the way
// (`wrotePart`), and has told the user so.
class StepStopped : public std::exception {
public:
    explicit StepStopped(bool wrotePart = false) : wrotePart_(wrotePart) {}
    const char* what() const noexcept override { return "stopped"; }
    bool wrotePart() const { return wrotePart_; }

private:
    bool wrotePart_;
};

// One step of the history: a change already made, which can be taken back and made again. Each
// way runs as one transaction, or in slices of one transaction each; a failure throws and leaves
// the data as it was, a stop throws StepStopped. A step stopped part of the way through its undo
// stays on the undo side (its next undo finishes it); part of the way through its redo, it moves
// there.
class HistoryStep {
public:
    virtual ~HistoryStep() = default;
    // What the step did, as the menu names it: "изменение изделия «КМ556ВН4А»".
    virtual QString text() const = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
};

// The one history of the run's changes (catalogue maintenance, and any other command that can
// be taken back). The steps are held by a QUndoStack, which keeps their order, the limit and the
// texts; the work of each step runs here, before the stack moves, so that a step that fails
// stays where it was.
class ChangeHistory : public QObject {
    Q_OBJECT
public:
    static constexpr int kLimit = 100;

    explicit ChangeHistory(QObject* parent = nullptr);
    ~ChangeHistory() override;

    // Records a step whose change has just been made.
    void push(std::unique_ptr<HistoryStep> step);
    bool canUndo() const { return stack_.canUndo(); }
    bool canRedo() const { return stack_.canRedo(); }
    // "Отменить: изменение изделия «...»", or "Отменить" when there is nothing to take back.
    QString undoCaption() const;
    QString redoCaption() const;
    // Takes back the last step and returns true; false when the user stopped it. A failure
    // throws. Failed, the history is unchanged; stopped, too, but for a redo stopped part of the
    // way, after which the step is on the undo side.
    bool undo();
    bool redo();
    // Forgets every step: after the data was replaced as a whole (an import, a new opening).
    void clear();
    int count() const { return stack_.count(); }

signals:
    // The captions or the availability of undo and redo changed.
    void changed();

private:
    QUndoStack stack_;
};

}  // namespace catalogue
