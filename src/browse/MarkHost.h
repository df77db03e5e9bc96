#pragma once

namespace browse {

// The main window's side of the mark and quantity commands: its marked-item count, the status
// pane that shows it, and whether the window takes commands and keys.
class MarkHost {
public:
    virtual ~MarkHost() = default;
    virtual int MarkedCount() const = 0;
    virtual void setMarkedCount(int count) = 0;
    // Writes "Отмечено: " and the count into the status bar.
    virtual void ShowMarkedCount() = 0;
    virtual void setMainWindowEnabled(bool enabled) = 0;
};

}  // namespace browse
