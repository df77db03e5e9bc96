#pragma once

#include <QDialog>
#include <QVariantMap>

class QTableWidget;
class TDM;

namespace maintain {

class MaintainCommands;

// The components of one kit in a grid, with "Добавить", "Изменить" and "Удалить"; each opens
// the component's form or asks, and the grid is read again after every change.
class TFormKit : public QDialog {
    Q_OBJECT
public:
    TFormKit(TDM& dm, MaintainCommands& commands, const QVariantMap& kitKey,
             QWidget* parent = nullptr);

private:
    void reload();
    void addComponent();
    void changeComponent();
    void removeComponent();
    QVariantMap currentComponent() const;

    TDM& dm_;
    MaintainCommands& commands_;
    QVariantMap kitKey_;
    QTableWidget* gridComponents_ = nullptr;
    QList<QVariantMap> rows_;
};

}  // namespace maintain
