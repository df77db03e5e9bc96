#pragma once

#include <QObject>
#include <QVariantMap>
#include <memory>

class QAction;
class QMainWindow;
class QMenuBar;
class TDM;

namespace maintain {

class MaintainCommands;

// The maintenance commands of the main window: the item commands "Добавить изделие" (Insert),
// "Изменить изделие" (F4) and "Удалить изделие" (Delete) on the current item, "Отменить" (Ctrl+Z)
// and "Повторить" (Ctrl+Y) naming the step they take, and the menu "Справочник" opening the
// maintenance windows.
class MaintainActions : public QObject {
    Q_OBJECT
public:
    MaintainActions(TDM& dm, QMainWindow& window);
    ~MaintainActions() override;

    // Adds "Правка" and "Справочник" before `before` (a menu's action): after the menus of
    // browsing, which keep their places.
    void addMenus(QMenuBar& bar, QAction* before);

    void addItem();
    void editItem();
    void removeItem();
    void showKit();
    void showItems();
    void showSmallTable(const QString& table);
    void showJournal();

    QAction* AAddItem = nullptr;
    QAction* AEditItem = nullptr;
    QAction* ADeleteItem = nullptr;
    QAction* AUndo = nullptr;
    QAction* ARedo = nullptr;

private:
    QAction* action(const char* name, const QString& caption, const QKeySequence& keys);
    QVariantMap currentItemKey() const;
    void followHistory();

    TDM& dm_;
    QMainWindow& window_;
    std::unique_ptr<MaintainCommands> commands_;
};

}  // namespace maintain
