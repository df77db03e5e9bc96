#include "groups/GroupCommands.h"

#include <exception>

#include "catalogue/TDM.h"
#include "seams/Failure.h"
#include "seams/Guards.h"

namespace groups {

const QString GroupCommands::kQueryText = QStringLiteral("Выполнение запроса...");
const QString GroupCommands::kRefreshText = QStringLiteral("Обновление информации...");
const QString GroupCommands::kWaitText = QStringLiteral("Ждите...");
const QString GroupCommands::kProgressCaption = QStringLiteral("Обработано ");

namespace {

const QString kSel = QStringLiteral("SEL");

// An empty flag reads as not selected.
bool isSelected(const QVariant& value) {
    return !value.isNull() && value.toLongLong() != 0;
}

}  // namespace

GroupCommands::GroupCommands(TDM& dm, GroupHost& host, ProgressDisplay& progress)
    : dm_(dm), host_(host), progress_(progress) {}

QString GroupCommands::allGroupsStatement(bool value) {
    return value ? QStringLiteral(" update groups set sel = true ")
                 : QStringLiteral(" update groups set sel = false ");
}

void GroupCommands::ACheck() {
    runGuarded([this] { toggle(); });
}

void GroupCommands::toggle() {
    dm_.RequireWritable();
    db::Dataset& groups = dm_.tGr;
    // With no current group there is nothing to toggle.
    if (!groups.isOpen() || groups.isEmpty()) {
        return;
    }
    {
        RecordEdit edit(groups);
        groups.setValue(kSel, !isSelected(groups.value(kSel)));
        edit.post();
    }
    // A refused post has left through the scope above: the count is as it was.
    const bool now = isSelected(groups.value(kSel));
    host_.setSelectedGroupCount(host_.SelectedGroupCount() + (now ? 1 : -1));
    host_.ShowSelectedGroupCount();
    host_.setGroupsChanged(true);
}

void GroupCommands::SetAllGroups(bool value) {
    runGuarded([this, value] { setAll(value); });
}

void GroupCommands::setAll(bool value) {
    dm_.RequireWritable();
    ProgressShown busy(progress_, kQueryText, false);
    dm_.qryTemp.close();
    dm_.QueryProgressCaption = kProgressCaption;
    dm_.qryTemp.setSql(allGroupsStatement(value));
    dm_.qryTemp.prepare();
    dm_.qryTemp.execSql();
    progress_.SetProgressText(kRefreshText);
    db::Dataset& groups = dm_.tGr;
    {
        ViewsSuspended suspended(groups);
        groups.close();
        groups.open();
    }
    host_.setSelectedGroupCount(value ? groups.recordCount() : 0);
    host_.ShowSelectedGroupCount();
    host_.setGroupsChanged(true);
}

void GroupCommands::CloseSteps() {
    runGuarded([this] { reopenItemsIfChanged(); });
}

void GroupCommands::reopenItemsIfChanged() {
    if (!host_.GroupsChanged()) {
        return;
    }
    ProgressShown busy(progress_, kWaitText, false);
    dm_.BuildSelectedGroupKeys();
    // The item filter reads the new keys when the item table opens again.
    ViewsSuspended suspended(dm_.tM);
    dm_.tM.close();
    dm_.tM.open();
}

void GroupCommands::SortByTitle(const QString& field) {
    runGuarded([this, &field] { sortBy(field); });
}

void GroupCommands::sortBy(const QString& field) {
    // The calculated item count has no index to order by.
    if (field.toLower() == QLatin1String("qty_rec")) {
        return;
    }
    db::Dataset& groups = dm_.tGr;
    groups.setIndexFieldNames(field);
    if (!groups.isOpen()) {
        return;
    }
    // The new order takes effect on opening; the current group is found again in it.
    const qint64 current = groups.isEmpty() ? -1 : groups.currentRowId();
    ViewsSuspended suspended(groups);
    groups.close();
    groups.open();
    const int row = current < 0 ? -1 : groups.rowOfId(current);
    if (row >= 0) {
        groups.setRecNo(row + 1);
    }
}

bool GroupCommands::showsSortMarker(const QString& field) const {
    return field == dm_.tGr.indexFieldNames();
}

void GroupCommands::ViewGroups(const std::function<void()>& show) {
    runGuarded([this, &show] {
        db::Dataset& groups = dm_.tGr;
        groups.open();
        const UndoOnExit closeAfterwards([&groups] { groups.close(); });
        groups.first();
        // The key walk of the last closing left the views suspended.
        if (groups.controlsDisabled()) {
            groups.enableControls();
        }
        host_.setGroupsChanged(false);
        show();
    });
}

}  // namespace groups
