// m): catalogue maintenance with the views following: the item form opened and saved, and a
// group removed after its items were moved to another group.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <algorithm>
#include <cmath>
#include <memory>

#include "BenchCatalogue.h"
#include "Sections.h"
#include "Timing.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "dbui/DatasetGrid.h"
#include "dbui/DatasetModel.h"
#include "maintain/MaintainCommands.h"
#include "maintain/TFormItem.h"
#include "support/SilentWindows.h"

namespace bench {

namespace {

const QStringList kItemKey{QStringLiteral("NIZD"), QStringLiteral("YEAR"), QStringLiteral("KPOST")};
constexpr int kMovedGroup = 9999;   // group codes have four digits
constexpr int kMovedItems = 10000;  // or half the largest group, when that is smaller

// Every group selected, so that the item grid shows the whole catalogue; the selection of the
// folder is put back at the end.
class AllGroupsSelected {
public:
    explicit AllGroupsSelected(db::Connection& connection) : connection_(connection) {
        db::Statement selected =
            connection_.prepare(QStringLiteral("SELECT kgr FROM groups WHERE sel = 1"));
        while (selected.step()) {
            codes_ << selected.value(0);
        }
        connection_.exec(QStringLiteral("UPDATE groups SET sel = 1"));
    }
    ~AllGroupsSelected() {
        try {
            connection_.exec(QStringLiteral("UPDATE groups SET sel = 0"));
            db::Statement back =
                connection_.prepare(QStringLiteral("UPDATE groups SET sel = 1 WHERE kgr IN (%1)")
                                        .arg(placeholders(std::max<int>(1, int(codes_.size())))));
            back.bindAll(codes_.isEmpty() ? QVariantList{QVariant()} : codes_);
            back.run();
        } catch (const db::AppError& error) {
            QTextStream(stderr) << "Выбор групп не восстановлен: " << error.message() << "\n";
        }
    }
    AllGroupsSelected(const AllGroupsSelected&) = delete;
    AllGroupsSelected& operator=(const AllGroupsSelected&) = delete;

private:
    db::Connection& connection_;
    QVariantList codes_;
};

struct MovedGroup {
    int from = 0;   // the largest group, where the moved items came from
    int items = 0;  // how many items the moved group holds
};

// The largest group and a group of its own holding `kMovedItems` of its items (half of them on a
// small catalogue), made before the folder is opened for the measures.
MovedGroup prepareMovedGroup(const Catalogue& catalogue) {
    SilentWindows windows;
    TDM tdm(windows);
    windows.dm = &tdm;
    tdm.OpenDataFolder(catalogue.root());
    db::Connection& connection = tdm.db1;
    const int largest =
        connection
            .scalar(QStringLiteral(
                "SELECT kgr FROM main NOT INDEXED GROUP BY kgr ORDER BY count(*) DESC LIMIT 1"))
            .toInt();
    // A group of that code is the one a broken-off run left.
    const QVariant left =
        connection.scalar(QStringLiteral("SELECT ngr FROM groups WHERE kgr = %1").arg(kMovedGroup));
    if (!left.isNull() && left.toString() != QStringLiteral("Перенос")) {
        throw db::AppError(QStringLiteral("Код группы %1 занят").arg(kMovedGroup));
    }
    connection.exec(QStringLiteral("DELETE FROM groups WHERE kgr = %1").arg(kMovedGroup));
    connection.exec(
        QStringLiteral("UPDATE main SET kgr = %1 WHERE kgr = %2").arg(largest).arg(kMovedGroup));
    connection.exec(QStringLiteral("INSERT INTO groups (kgr, ngr, sel) VALUES (%1, 'Перенос', 1)")
                        .arg(kMovedGroup));
    const int largestItems =
        connection.scalar(QStringLiteral("SELECT count(*) FROM main WHERE kgr = %1").arg(largest))
            .toInt();
    const int moved = std::min(kMovedItems, largestItems / 2);
    connection.exec(QStringLiteral("UPDATE main SET kgr = %1 WHERE rowid IN (SELECT rowid FROM "
                                   "main WHERE kgr = %2 ORDER BY rowid LIMIT %3)")
                        .arg(kMovedGroup)
                        .arg(largest)
                        .arg(moved));
    return MovedGroup{largest, moved};
}

// The main window's grid and the group window's grid, on screen, over the data module's tables.
struct Views {
    dbui::DatasetGrid items;
    dbui::DatasetGrid groups;

    explicit Views(TDM& tdm) {
        items.setDatasetModel(new dbui::DatasetModel(&tdm.tM, &items));
        items.resize(900, 600);
        items.show();
        tdm.tGr.open();
        groups.setDatasetModel(new dbui::DatasetModel(&tdm.tGr, &groups));
        groups.resize(600, 400);
        groups.show();
        QApplication::processEvents();
    }
    // The views drawn after a step.
    static void caughtUp() { QApplication::processEvents(); }
};

QVariantMap currentKey(TDM& tdm) {
    QVariantMap key;
    for (const QString& f : kItemKey) {
        key.insert(f, tdm.tM.value(f));
    }
    return key;
}

qint64 groupCount(TDM& tdm, int code) {
    if (!tdm.tGr.locate({QStringLiteral("KGR")}, {code})) {
        throw db::AppError(QStringLiteral("Нет группы %1 в окне групп").arg(code));
    }
    return tdm.tGr.value(QStringLiteral("QTY_REC")).toLongLong();
}

void require(bool condition, const QString& failure) {
    if (!condition) {
        throw db::AppError(failure);
    }
}

struct FormFigures {
    Stats open;
    Stats saveMass;
    Stats saveRename;
    Stats undoRename;
};

// The item form on the middle item of the grid: opened, a mass changed and saved; opened again,
// the name changed so that the item moves in the order, saved; the rename taken back.
FormFigures measureItemForm(TDM& tdm, maintain::MaintainCommands& commands, int runs) {
    FormFigures figures;
    db::Dataset& items = tdm.tM;
    const int count = items.recordCount();
    items.setRecNo(count / 2);
    const QVariantMap key = currentKey(tdm);
    const QVariantMap original = *commands.row(catalogue::mainTable(), key);
    const QString name = original.value(QStringLiteral("NIZD")).toString();
    const auto saveOnForm = [&](Stats& opening, const QString& field, const QString& text) {
        std::unique_ptr<maintain::TFormItem> form;
        opening.add(elapsedMs([&] {
            const QVariantMap itemKey = currentKey(tdm);
            const QVariantMap item = commands.row(catalogue::mainTable(), itemKey).value();
            form = std::make_unique<maintain::TFormItem>(
                tdm, catalogue::mainTable(), QStringLiteral("Изделие"), item,
                [&commands, itemKey](const QVariantMap& values) {
                    commands.changeItem(itemKey, values);
                },
                nullptr);
            form->show();
            Views::caughtUp();
        }));
        form->findChild<QLineEdit*>(QStringLiteral("ed") + field)->setText(text);
        return form;
    };
    for (int r = 0; r < runs; ++r) {
        const QString mass = QStringLiteral("0,%1").arg(1000 + r);
        auto form = saveOnForm(figures.open, QStringLiteral("QTY_ZL"), mass);
        figures.saveMass.add(elapsedMs([&] {
            form->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
            Views::caughtUp();
        }));
        require(!form->isVisible() && items.recordCount() == count &&
                    items.value(QStringLiteral("NIZD")).toString() == name &&
                    std::abs(items.value(QStringLiteral("QTY_ZL")).toDouble() - (1000 + r) / 1e4) <
                        1e-12,
                QStringLiteral("Сохранение массы не дошло до таблицы изделий"));
        // A name from the other end of the alphabet moves the item far in the order.
        const QString renamed = QStringLiteral("ЯЯ ") + name;
        form = saveOnForm(figures.open, QStringLiteral("NIZD"), renamed);
        const int before = items.recNo();
        figures.saveRename.add(elapsedMs([&] {
            form->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
            Views::caughtUp();
        }));
        require(!form->isVisible() && items.recordCount() == count &&
                    items.value(QStringLiteral("NIZD")).toString() == renamed &&
                    items.recNo() != before,
                QStringLiteral("Переименованное изделие не стало текущим на новом месте"));
        figures.undoRename.add(elapsedMs([&] {
            tdm.history.undo();
            Views::caughtUp();
        }));
        require(items.value(QStringLiteral("NIZD")).toString() == name && items.recNo() == before,
                QStringLiteral("Отмена переименования не вернула изделие на место"));
    }
    commands.changeItem(key, original);
    return figures;
}

struct GroupFigures {
    Stats remove;
    Stats undo;
};

// The group of `moved` items removed after moving them into `target`, and taken back; the
// group is there again at the end. The item grid loses the items when `target` is not selected.
GroupFigures measureGroupRemoval(TDM& tdm, maintain::MaintainCommands& commands, int target,
                                 int moved, bool targetShown, int runs) {
    GroupFigures figures;
    const int count = tdm.tM.recordCount() - (targetShown ? 0 : moved);
    const qint64 targetBefore = groupCount(tdm, target);
    for (int r = 0; r < runs; ++r) {
        figures.remove.add(elapsedMs([&] {
            commands.removeGroupMovingItems(kMovedGroup, target);
            Views::caughtUp();
        }));
        require(tdm.tM.recordCount() == count && groupCount(tdm, target) == targetBefore + moved &&
                    !tdm.tGr.locate({QStringLiteral("KGR")}, {kMovedGroup}),
                QStringLiteral("После удаления группы с переносом изделий счета неверны"));
        figures.undo.add(elapsedMs([&] {
            tdm.history.undo();
            Views::caughtUp();
        }));
        require(groupCount(tdm, kMovedGroup) == moved && groupCount(tdm, target) == targetBefore,
                QStringLiteral("Отмена удаления группы не вернула изделия"));
    }
    return figures;
}

// The offscreen platform warns at every window shown that it keeps no size hints.
class QuietWindows {
public:
    QuietWindows() { previous() = qInstallMessageHandler(&QuietWindows::handle); }
    ~QuietWindows() { qInstallMessageHandler(previous()); }
    QuietWindows(const QuietWindows&) = delete;
    QuietWindows& operator=(const QuietWindows&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (!text.contains(QLatin1String("propagateSizeHints")) && previous()) {
            previous()(type, context, text);
        }
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};

}  // namespace

void benchMaintenance(const Catalogue& catalogue, int runs) {
    const QuietWindows quiet;
    const MovedGroup moved = prepareMovedGroup(catalogue);
    const int target = moved.from;
    SilentWindows windows;
    TDM tdm(windows);
    windows.dm = &tdm;
    tdm.OpenDataFolder(catalogue.root());
    FormFigures form;
    GroupFigures shown;
    GroupFigures hidden;
    {
        const AllGroupsSelected all(tdm.db1);
        // One group not selected: items moved into it leave the item grid.
        const int unselected =
            tdm.db1
                .scalar(QStringLiteral("SELECT min(kgr) FROM groups WHERE kgr NOT IN (?, ?)"),
                        {target, kMovedGroup})
                .toInt();
        tdm.db1.exec(QStringLiteral("UPDATE groups SET sel = 0 WHERE kgr = %1").arg(unselected));
        tdm.OpenDataFolder(catalogue.root());
        Views views(tdm);
        maintain::MaintainCommands commands(tdm);
        form = measureItemForm(tdm, commands, runs);
        shown = measureGroupRemoval(tdm, commands, target, moved.items, true, runs);
        hidden = measureGroupRemoval(tdm, commands, unselected, moved.items, false, runs);
        // The items go back where they came from.
        commands.removeGroupMovingItems(kMovedGroup, target);
        tdm.tGr.close();
    }
    check(QStringLiteral("item_form_open"), QStringLiteral("m) открытие формы изделия, мс"),
          QStringLiteral("мс"), form.open, Target::atMost(100));
    check(QStringLiteral("item_save_mass"),
          QStringLiteral("m) сохранение массы, таблицы догнали, мс"), QStringLiteral("мс"),
          form.saveMass, Target::atMost(100));
    check(QStringLiteral("item_save_rename"),
          QStringLiteral("m) сохранение имени, таблицы догнали, мс"), QStringLiteral("мс"),
          form.saveRename, Target::atMost(100));
    printRow(QStringLiteral("   отмена переименования, мс"), form.undoRename);
    check(QStringLiteral("group_remove_moving"),
          QStringLiteral("m) удаление группы, %1 изделий в другую, мс").arg(moved.items),
          QStringLiteral("мс"), shown.remove, Target::atMost(1000));
    printRow(QStringLiteral("   отмена удаления группы, мс"), shown.undo);
    check(QStringLiteral("group_remove_moving_hidden"),
          QStringLiteral("m) то же в невыбранную группу, мс"), QStringLiteral("мс"), hidden.remove,
          Target::atMost(1000));
    printRow(QStringLiteral("   отмена удаления группы, мс"), hidden.undo);
}

}  // namespace bench
