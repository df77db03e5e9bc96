#pragma once

namespace groups {

// The group selection window's side of its commands: the selected-group count and the status
// panel that shows it, and the flag that says a mark was changed since the window was opened.
class GroupHost {
public:
    virtual ~GroupHost() = default;
    virtual int SelectedGroupCount() const = 0;
    virtual void setSelectedGroupCount(int count) = 0;
    // Writes "Помечено записей: " and the count into the status bar.
    virtual void ShowSelectedGroupCount() = 0;
    virtual bool GroupsChanged() const = 0;
    virtual void setGroupsChanged(bool changed) = 0;
};

}  // namespace groups
