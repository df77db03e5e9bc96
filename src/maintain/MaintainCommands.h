#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "db/TableDef.h"
#include "maintain/RowChange.h"

class TDM;

namespace maintain {

// The maintenance of the six catalogue tables: adding, changing and removing items, kit
// components, groups, suppliers, units and sources. Each command checks the values first (the
// message names the field and says why), writes in one transaction with its journal lines,
// records the change in the data module's history so that it can be taken back, and lets the
// views follow. Rows are given as field values by name; keys as the primary fields' values.
// Questions go through the dialogs; a refusal throws with the user's message.
class MaintainCommands {
public:
    explicit MaintainCommands(TDM& dm);

    // A full row of `table` found by its key, nothing when there is none.
    std::optional<QVariantMap> row(const db::TableDef& table, const QVariantMap& key);
    // A new item's values: today's date of entry, the current item's group.
    QVariantMap newItem() const;

    void addItem(const QVariantMap& values);
    void changeItem(const QVariantMap& key, const QVariantMap& values);
    // Asks first (naming the item, its components or the kits it is part of); false when the
    // user declined.
    bool removeItem(const QVariantMap& key);

    // The components of a kit, keyed by the kit's own key (NIZD, YEAR, KPOST of the item).
    QList<QVariantMap> components(const QVariantMap& kitKey);
    void addComponent(const QVariantMap& kitKey, const QVariantMap& values);
    void changeComponent(const QVariantMap& kitKey, const QVariantMap& componentKey,
                         const QVariantMap& values);
    bool removeComponent(const QVariantMap& kitKey, const QVariantMap& componentKey);

    // Groups, suppliers, units and sources.
    void addRow(const db::TableDef& table, const QVariantMap& values);
    void changeRow(const db::TableDef& table, const QVariantMap& key, const QVariantMap& values);
    // Refuses a row that items still refer to, with the count; for a group, offers to move its
    // items to another group first (asking for its code). False when nothing was removed.
    bool removeRow(const db::TableDef& table, const QVariantMap& key);
    // Removes a group after moving its items into the group `target`, in one transaction.
    void removeGroupMovingItems(int code, int target);

    // The number of item and component rows that refer to a row of a small table.
    qint64 referenceCount(const db::TableDef& table, const QVariantMap& key);

    static QString itemName(const QVariantMap& row);

private:
    void run(const ChangeSet& change, const QVariantMap& currentItem);
    void requireValid(const db::TableDef& table, const QVariantMap& values,
                      const std::optional<QVariantMap>& old);
    void requireKeyFree(const db::TableDef& table, const QVariantMap& values,
                        const std::optional<QVariantMap>& old);
    void requireReferences(const QVariantMap& values, bool component);
    QList<QVariantMap> kitsHolding(const QVariantMap& itemKey);
    QVariantMap existing(const db::TableDef& table, const QVariantMap& key);

    TDM& dm_;
};

// Writes a change in one transaction with its journal lines (`action` prefixes the journal's
// verbs) and lets the views of the data module follow it: the item table and the counts move by
// the rows written, the small tables are read again, and `currentItem` (a key of an item) is made
// current when it is shown. `written` runs once the change is written, before the views follow.
void applyAndFollow(TDM& dm, const ChangeSet& change, const QString& action,
                    const QVariantMap& currentItem, const std::function<void()>& written = {});

}  // namespace maintain
