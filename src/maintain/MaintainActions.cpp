/*
 * Connects the maintenance commands to the main window. The constructor makes the actions,
 * addMenus() puts them into menus, and the commands, run inside runGuarded(), open a modal form or
 * go straight to MaintainCommands, which does the checking and writing. The item commands take no
 * argument: they work on the current row of dm_.tM, read through currentItemKey(). Undo and redo
 * go to dm_.history, whose changed signal brings their captions and enabled state up to date.
 */
#include "maintain/MaintainActions.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "dbui/DatasetGrid.h"
#include "dbui/DatasetModel.h"
#include "maintain/MaintainCommands.h"
#include "maintain/TFormItem.h"
#include "maintain/TFormJournal.h"
#include "maintain/TFormKit.h"
#include "maintain/TFormSmallTable.h"
#include "seams/Dialogs.h"
#include "seams/Failure.h"

namespace maintain {

namespace {

const QStringList kItemKey{QStringLiteral("NIZD"), QStringLiteral("YEAR"), QStringLiteral("KPOST")};

// The item list of "Справочник → Изделия…": the items of the main window's table with the three
// item commands as buttons.
class TFormItems : public QDialog {
public:
    // The buttons pass no row to their slots, which read the current item from dm.tM. The grid
    // therefore has to stand on the dataset of the main window, so that the row picked here is the
    // one the command works on.
    TFormItems(TDM& dm, MaintainActions& actions, QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("TFormItems"));
        setWindowTitle(QStringLiteral("Изделия"));
        resize(760, 480);
        auto* layout = new QVBoxLayout(this);
        auto* grid = new dbui::DatasetGrid(this);
        grid->setObjectName(QStringLiteral("gridItems"));
        auto* model = new dbui::DatasetModel(dm.dsM.dataset(), grid);
        model->setColumns({QStringLiteral("NIZD"), QStringLiteral("KGR"), QStringLiteral("YEAR"),
                           QStringLiteral("POST_NAME"), QStringLiteral("EI_NAME")});
        grid->setDatasetModel(model);
        connect(grid, &dbui::DatasetGrid::rowActivated, &actions, &MaintainActions::editItem);
        layout->addWidget(grid, 1);
        auto* row = new QHBoxLayout;
        // The slot is a pointer to a member of MaintainActions, so these buttons run the same code
        // as the menu entries and shortcuts.
        const auto button = [&](const QString& caption, const char* name, auto slot) {
            auto* b = new QPushButton(caption, this);
            b->setObjectName(QString::fromLatin1(name));
            connect(b, &QPushButton::clicked, &actions, slot);
            row->addWidget(b);
        };
        button(QStringLiteral("Добавить"), "btnAdd", &MaintainActions::addItem);
        button(QStringLiteral("Изменить"), "btnChange", &MaintainActions::editItem);
        button(QStringLiteral("Удалить"), "btnRemove", &MaintainActions::removeItem);
        button(QStringLiteral("Комплектующие…"), "btnKit", &MaintainActions::showKit);
        row->addStretch(1);
        auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
        close->setObjectName(QStringLiteral("btnClose"));
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        row->addWidget(close);
        layout->addLayout(row);
    }
};

}  // namespace

// The window is the QObject parent and so deletes this object. The actions must exist before
// followHistory() runs; that first call sets the undo and redo state, since the signal reports
// later changes only.
MaintainActions::MaintainActions(TDM& dm, QMainWindow& window)
    : QObject(&window),
      dm_(dm),
      window_(window),
      commands_(std::make_unique<MaintainCommands>(dm)) {
    AAddItem = action("AAddItem", QStringLiteral("Добавить изделие"), QKeySequence(Qt::Key_Insert));
    AEditItem = action("AEditItem", QStringLiteral("Изменить изделие"), QKeySequence(Qt::Key_F4));
    ADeleteItem =
        action("ADeleteItem", QStringLiteral("Удалить изделие"), QKeySequence(Qt::Key_Delete));
    AUndo = action("AUndo", QStringLiteral("Отменить"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    ARedo = action("ARedo", QStringLiteral("Повторить"), QKeySequence(Qt::CTRL | Qt::Key_Y));
    connect(AAddItem, &QAction::triggered, this, &MaintainActions::addItem);
    connect(AEditItem, &QAction::triggered, this, &MaintainActions::editItem);
    connect(ADeleteItem, &QAction::triggered, this, &MaintainActions::removeItem);
    connect(AUndo, &QAction::triggered, this,
            [this] { runGuarded([this] { dm_.history.undo(); }); });
    connect(ARedo, &QAction::triggered, this,
            [this] { runGuarded([this] { dm_.history.redo(); }); });
    connect(&dm_.history, &catalogue::ChangeHistory::changed, this,
            &MaintainActions::followHistory);
    followHistory();
}

// Defined here, where MaintainCommands is a complete type: the header just declares it, and
// unique_ptr needs the full type to delete it.
MaintainActions::~MaintainActions() = default;

QAction* MaintainActions::action(const char* name, const QString& caption,
                                 const QKeySequence& keys) {
    auto* a = new QAction(caption, &window_);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(keys);
    // A shortcut works only for an action that a widget holds, so adding it to the window makes
    // the keys work without the menus.
    window_.addAction(a);
    return a;
}

void MaintainActions::followHistory() {
    AUndo->setText(dm_.history.undoCaption());
    AUndo->setEnabled(dm_.history.canUndo());
    ARedo->setText(dm_.history.redoCaption());
    ARedo->setEnabled(dm_.history.canRedo());
}

void MaintainActions::addMenus(QMenuBar& bar, QAction* before) {
    auto* edit = new QMenu(QStringLiteral("Правка"), &bar);
    edit->setObjectName(QStringLiteral("menuEdit"));
    edit->addAction(AUndo);
    edit->addAction(ARedo);
    edit->addSeparator();
    edit->addAction(AAddItem);
    edit->addAction(AEditItem);
    edit->addAction(ADeleteItem);
    // Both menus are inserted before the same action, so the one inserted first, "Правка", stands
    // to the left of "Справочник".
    bar.insertMenu(before, edit);

    auto* book = new QMenu(QStringLiteral("Справочник"), &bar);
    book->setObjectName(QStringLiteral("menuCatalogue"));
    const auto entry = [&](const QString& caption, const char* name, auto slot) {
        QAction* a = book->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    entry(QStringLiteral("Изделия…"), "menuItems", [this] { showItems(); });
    QAction* kit = entry(QStringLiteral("Комплектующие…"), "menuKit", [this] { showKit(); });
    book->addSeparator();
    entry(QStringLiteral("Группы…"), "menuGroupsTable", [this] { showSmallTable("groups"); });
    entry(QStringLiteral("Поставщики…"), "menuPostTable", [this] { showSmallTable("post"); });
    entry(QStringLiteral("Единицы измерения…"), "menuEdIzmTable",
          [this] { showSmallTable("edizm"); });
    entry(QStringLiteral("Источники информации…"), "menuSourcesTable",
          [this] { showSmallTable("sources"); });
    book->addSeparator();
    entry(QStringLiteral("Журнал изменений"), "menuJournal", [this] { showJournal(); });
    // The components are those of the current item, when it is a kit.
    connect(book, &QMenu::aboutToShow, this, [this, kit] {
        // With no current item the value stays null and counts as 0. An item with KOLD 3 and no
        // component rows yet still enables the entry, so its first component can be entered.
        const QVariant kold = dm_.tM.isOpen() && !dm_.tM.isEmpty()
                                  ? dm_.tM.value(QStringLiteral("KOLD"))
                                  : QVariant();
        kit->setEnabled(dm_.tMS.isOpen() && (dm_.tMS.recordCount() > 0 || kold.toLongLong() > 0));
    });
    bar.insertMenu(before, book);
}

// The key of the current item as NIZD, YEAR and KPOST. An empty map means that there is no current
// item, and callers test for that before going on.
QVariantMap MaintainActions::currentItemKey() const {
    if (!dm_.tM.isOpen() || dm_.tM.isEmpty()) {
        return {};
    }
    QVariantMap key;
    for (const QString& f : kItemKey) {
        key.insert(f, dm_.tM.value(f));
    }
    return key;
}

void MaintainActions::addItem() {
    runGuarded([this] {
        // Comes before the form is made, so that the question of writing is settled before the
        // user types.
        dm_.RequireWritable();
        TFormItem form(
            dm_, catalogue::mainTable(), QStringLiteral("Новое изделие"), commands_->newItem(),
            [this](const QVariantMap& values) { commands_->addItem(values); },
            QApplication::activeWindow());
        Dialogs::instance().showModal(&form);
    });
}

void MaintainActions::editItem() {
    runGuarded([this] {
        const QVariantMap key = currentItemKey();
        if (key.isEmpty()) {
            return;
        }
        dm_.RequireWritable();
        // The stored row is read again, because the form needs the full set of fields and not just
        // the key. If the row is not found, the form starts from the key alone.
        const QVariantMap item = commands_->row(catalogue::mainTable(), key).value_or(key);
        TFormItem form(
            dm_, catalogue::mainTable(),
            QStringLiteral("Изделие «%1»").arg(MaintainCommands::itemName(item)), item,
            [this, key](const QVariantMap& values) { commands_->changeItem(key, values); },
            QApplication::activeWindow());
        Dialogs::instance().showModal(&form);
    });
}

void MaintainActions::removeItem() {
    // No check for writing and no question here: MaintainCommands::removeItem() begins with the
    // first and asks the second itself.
    runGuarded([this] {
        const QVariantMap key = currentItemKey();
        if (!key.isEmpty()) {
            commands_->removeItem(key);
        }
    });
}

void MaintainActions::showKit() {
    runGuarded([this] {
        const QVariantMap key = currentItemKey();
        if (key.isEmpty()) {
            return;
        }
        dm_.RequireWritable();
        // The window borrows dm_ and *commands_ and lives on the stack, so it must not outlast
        // this modal call.
        TFormKit window(dm_, *commands_, key, QApplication::activeWindow());
        Dialogs::instance().showModal(&window);
    });
}

void MaintainActions::showItems() {
    runGuarded([this] {
        TFormItems window(dm_, *this, &window_);
        Dialogs::instance().showModal(&window);
    });
}

void MaintainActions::showSmallTable(const QString& table) {
    // The name is captured by reference, which holds because the lambda is meant to run within
    // this call.
    runGuarded([this, &table] {
        dm_.RequireWritable();
        static const QHash<QString, QString> captions{
            {QStringLiteral("groups"), QStringLiteral("Группы")},
            {QStringLiteral("post"), QStringLiteral("Поставщики")},
            {QStringLiteral("edizm"), QStringLiteral("Единицы измерения")},
            {QStringLiteral("sources"), QStringLiteral("Источники информации")},
        };
        // The definition comes from the schema list, and a name that is not in it opens nothing.
        for (const db::TableDef& def : catalogue::catalogueTables()) {
            if (def.tableName == table) {
                TFormSmallTable window(dm_, *commands_, def, captions.value(table), &window_);
                Dialogs::instance().showModal(&window);
            }
        }
    });
}

void MaintainActions::showJournal() {
    runGuarded([this] {
        TFormJournal window(dm_, &window_);
        // The journal is loaded before the window is shown.
        window.reload();
        Dialogs::instance().showModal(&window);
    });
}

}  // namespace maintain
