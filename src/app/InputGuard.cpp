/*
 * Filters user input for the whole application between begin() and end(). begin() takes a snapshot
 * of the visible top-level widgets and native windows and installs the object as an event filter
 * on qApp, so that events reach eventFilter() before their receivers. There an input event is
 * traced to the window it belongs to and swallowed if that window is in the snapshot; the window
 * given to begin() is judged widget by widget instead. A window absent from the snapshot is
 * admitted, which is how boxes opened later keep working.
 */
#include "app/InputGuard.h"

#include <QAction>
#include <QApplication>
#include <QEvent>

namespace {

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

template <typename T>
bool holds(const QList<QPointer<T>>& list, const T* item) {
    // A QPointer turns null when its object dies, so a new window that reuses the address of a
    // destroyed one is not mistaken for it.
    for (const QPointer<T>& entry : list) {
        if (entry.data() == item) {
            return true;
        }
    }
    return false;
}

}  // namespace

InputGuard::InputGuard(QObject* parent) : QObject(parent) {}

InputGuard::~InputGuard() {
    end();
}

void InputGuard::begin(QWidget* window, QWidget* allowed) {
    // Without this a second begin() would add to the old snapshot and keep windows frozen that
    // only the first call had listed.
    end();
    window_ = window;
    allowed_ = allowed;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible()) {
            frozenWidgets_ << top;
        }
    }
    // The window may have no native handle yet; admitsWindow() therefore asks for the handle again
    // at each event.
    const QWindow* own = window ? window->windowHandle() : nullptr;
    for (QWindow* top : QGuiApplication::topLevelWindows()) {
        if (top != own && top->isVisible()) {
            frozenWindows_ << top;
        }
    }
    qApp->installEventFilter(this);
    active_ = true;
}

void InputGuard::end() {
    // begin() and the destructor call this without knowing whether a restriction is running, so an
    // idle guard has to pass through unchanged.
    if (!active_) {
        return;
    }
    qApp->removeEventFilter(this);
    active_ = false;
    frozenWidgets_.clear();
    frozenWindows_.clear();
    window_.clear();
    allowed_.clear();
}

bool InputGuard::admitsWidget(const QWidget* widget) const {
    const QWidget* top = widget->window();
    if (window_ && top == window_.data()) {
        // With `allowed_` null or already destroyed, the window's widgets take no input at all.
        return allowed_ && (widget == allowed_.data() || allowed_->isAncestorOf(widget));
    }
    return !holds(frozenWidgets_, top);
}

bool InputGuard::admitsWindow(const QWindow* window) const {
    if (window_ && window == window_->windowHandle()) {
        return true;  // its widgets are judged one by one
    }
    return !holds(frozenWindows_, window);
}

bool InputGuard::admits(QObject* receiver) const {
    if (const auto* widget = qobject_cast<const QWidget*>(receiver)) {
        return admitsWidget(widget);
    }
    if (const auto* window = qobject_cast<const QWindow*>(receiver)) {
        return admitsWindow(window);
    }
    // A shortcut's action belongs to the windows of the widgets it is shown in.
    if (const auto* action = qobject_cast<const QAction*>(receiver)) {
        // One admitted widget is enough: an action shown in a frozen window and also in a later
        // box still runs.
        for (const QObject* object : action->associatedObjects()) {
            const auto* widget = qobject_cast<const QWidget*>(object);
            if (widget && admitsWidget(widget)) {
                return true;
            }
        }
        return false;
    }
    // Other objects are judged by their nearest widget or window ancestor, so the recursion goes
    // one level deep.
    for (QObject* owner = receiver->parent(); owner; owner = owner->parent()) {
        if (owner->isWidgetType() || owner->isWindowType()) {
            return admits(owner);
        }
    }
    return false;  // input without a window of its own: nothing of the operation's
}

bool InputGuard::isFrozen(const QObject* receiver) const {
    if (const auto* widget = qobject_cast<const QWidget*>(receiver)) {
        return widget->isWindow() && (widget == window_.data() || holds(frozenWidgets_, widget));
    }
    if (const auto* window = qobject_cast<const QWindow*>(receiver)) {
        return (window_ && window == window_->windowHandle()) || holds(frozenWindows_, window);
    }
    return false;
}

bool InputGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Close) {
        // The user's close requests wait until the operation has ended; the program's own
        // closing of a window passes.
        if (event->spontaneous() && isFrozen(watched)) {
            // A close event starts out accepted, so returning true alone would let the window
            // close.
            event->ignore();
            return true;
        }
        return false;
    }
    // The type is tested first, so that painting and timer events skip the search for their
    // window.
    if (!isUserInput(type) || admits(watched)) {
        return false;
    }
    event->ignore();
    return true;
}
