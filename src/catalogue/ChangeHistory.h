#pragma once

#include <QObject>
#include <QString>
#include <QUndoStack>
#include <exception>
#include <memory>

namespace catalogue {

// Thrown by a step whose undo or redo the user stopped: its transaction was rolled back, the data
// is as it was, and there is nothing to report.
class StepStopped : public std::exception {
public:
    const char* what() const noexcept override { return "stopped"; }
};

// One step of the history: a change already made, which can be taken back and made again. Each
// way runs as one transaction; a failure throws and leaves the data as it was, a stop throws
// StepStopped.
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
    // throws. Stopped or failed, the history is unchanged.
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
