#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

// Restricts user input while a long operation runs. The windows open when it begins take no
// mouse, key, wheel, shortcut or context-menu input and ignore the user's close requests; one
// window (the progress window) takes input only through one widget (its stop button); windows
// shown after the beginning (the operation's own boxes) take input as usual. Other events
// (painting, timers, layout) pass everywhere.
class InputGuard : public QObject {
    Q_OBJECT
public:
    explicit InputGuard(QObject* parent = nullptr);
    ~InputGuard() override;
    InputGuard(const InputGuard&) = delete;
    InputGuard& operator=(const InputGuard&) = delete;

    // Starts the restriction; `window` takes input only through `allowed` and its children.
    void begin(QWidget* window, QWidget* allowed);
    // Ends it: input and closing work normally again.
    void end();
    bool isActive() const { return active_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool admits(QObject* receiver) const;
    bool admitsWidget(const QWidget* widget) const;
    bool admitsWindow(const QWindow* window) const;
    bool isFrozen(const QObject* receiver) const;

    bool active_ = false;
    QPointer<QWidget> window_;
    QPointer<QWidget> allowed_;
    QList<QPointer<QWidget>> frozenWidgets_;
    QList<QPointer<QWindow>> frozenWindows_;
};
