#pragma once

#include <QDialog>
#include <QList>
#include <QVariantMap>

#include "db/TableDef.h"

class QTableWidget;
class QTableWidgetItem;
class TDM;

namespace maintain {

class MaintainCommands;

// Groups, suppliers, units or sources in a grid that edits in place: a changed cell is saved
// at once (the row read back on a refusal); "Добавить" opens an empty row, written once its
// code and name are filled; "Удалить" removes the current row under the removal rules.
class TFormSmallTable : public QDialog {
    Q_OBJECT
public:
    TFormSmallTable(TDM& dm, MaintainCommands& commands, const db::TableDef& table,
                    const QString& caption, QWidget* parent = nullptr);

private:
    struct Row {
        QVariantMap key;  // empty while the row is not yet written
    };
    void reload();
    void reloadLater();
    void onCellChanged(QTableWidgetItem* item);
    void saveRow(int row);
    QVariantMap rowValues(int row) const;
    bool complete(const QVariantMap& values) const;
    void addRow();
    void removeRow();

    TDM& dm_;
    MaintainCommands& commands_;
    const db::TableDef& table_;
    QStringList fields_;
    QTableWidget* grid_ = nullptr;
    QList<Row> rows_;
    bool loading_ = false;
};

}  // namespace maintain
