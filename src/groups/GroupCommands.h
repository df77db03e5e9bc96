#pragma once

#include <QString>
#include <functional>

#include "groups/GroupHost.h"
#include "seams/ProgressDisplay.h"

class TDM;

namespace groups {

// The commands of the group selection window over the data module's group table tGr: the
// toggle of one group, selecting and clearing all groups, the title sorting, the opening of
// the window and its closing steps. None of them throws: a failure goes to the default handling
// after the progress display has ended and the suspended views have been resumed.
class GroupCommands {
public:
    static const QString kQueryText;        // "Выполнение запроса..."
    static const QString kRefreshText;      // "Обновление информации..."
    static const QString kWaitText;         // "Ждите..."
    static const QString kProgressCaption;  // "Обработано "

    GroupCommands(TDM& dm, GroupHost& host, ProgressDisplay& progress);

    // Toggles SEL of the current group and moves SelectedGroupCount by one. Does nothing on an
    // empty group table.
    void ACheck();
    void ACheckAll() { SetAllGroups(true); }
    void AUncheckAll() { SetAllGroups(false); }
    // Sets SEL of every group by one statement on qryTemp, then reopens tGr.
    void SetAllGroups(bool value);
    // The closing steps: after a change, rebuilds SelectedGroupKeys and reopens the item table.
    void CloseSteps();
    // Orders tGr by the field of a clicked title; the calculated item count is not sortable.
    // The current group stays current.
    void SortByTitle(const QString& field);
    // Opens tGr at its first record with its views live, clears GroupsChanged, runs `show`
    // (the modal showing of the window) and closes tGr on every way out.
    void ViewGroups(const std::function<void()>& show);

    // Whether the title of `field` carries the sort marker: its name equals the ordering text.
    bool showsSortMarker(const QString& field) const;

    // " update groups set sel = true " or " update groups set sel = false ".
    static QString allGroupsStatement(bool value);

private:
    void toggle();
    void setAll(bool value);
    void reopenItemsIfChanged();
    void sortBy(const QString& field);

    TDM& dm_;
    GroupHost& host_;
    ProgressDisplay& progress_;
};

}  // namespace groups
