/*
 * Edits a small table directly in a grid and saves a row as soon as one of its cells changes. The
 * reload method fills grid_ and rows_ in step, each entry of rows_ keeping the stored primary key
 * of its grid row, or an empty key for a row not yet written. A typed change goes from itemChanged
 * through onCellChanged and saveRow to MaintainCommands, and a queued reload then shows the stored
 * state. The flag loading_ separates cells filled by the program from cells typed by the user.
 */
#include "maintain/TFormSmallTable.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "catalogue/TDM.h"
#include "db/Error.h"
#include "maintain/FieldLabels.h"
#include "maintain/MaintainCommands.h"
#include "maintain/RowValidation.h"
#include "seams/Failure.h"
#include "seams/Guards.h"

namespace maintain {

TFormSmallTable::TFormSmallTable(TDM& dm, MaintainCommands& commands, const db::TableDef& table,
                                 const QString& caption, QWidget* parent)
    : QDialog(parent), dm_(dm), commands_(commands), table_(table) {
    setObjectName(QStringLiteral("TFormSmallTable"));
    setWindowTitle(caption);
    resize(640, 420);
    for (const db::FieldDef& f : table.fields) {
        // The selection of a group belongs to the group window.
        if (f.name != QLatin1String("SEL")) {
            fields_ << f.name;
        }
    }
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("gridRows"));
    grid_->setColumnCount(int(fields_.size()));
    QStringList titles;
    for (const QString& f : fields_) {
        titles << fieldLabel(table, f);
    }
    grid_->setHorizontalHeaderLabels(titles);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->setDefaultSectionSize(20);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    // AnyKeyPressed lets typing open the editor at once, which addRow relies on.
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    layout->addWidget(grid_, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Добавить"), this);
    add->setObjectName(QStringLiteral("btnAdd"));
    auto* remove = new QPushButton(QStringLiteral("Удалить"), this);
    remove->setObjectName(QStringLiteral("btnRemove"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] { addRow(); });
    connect(remove, &QPushButton::clicked, this, [this] { runGuarded([this] { removeRow(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Connected before the first reload; the loading_ flag keeps that filling from being taken for
    // typing.
    connect(grid_, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { onCellChanged(item); });
    reload();
}

void TFormSmallTable::reload() {
    // Every setItem below emits itemChanged. Without the flag, each cell read would be saved
    // straight back.
    const FlagRaised loading(loading_);
    const int current = grid_->currentRow();
    QStringList columns;
    for (const QString& f : fields_) {
        columns << table_.field(f)->column();
    }
    // The table name serves both as the qualifier and as the table. The columns are selected in
    // the order of fields_, so result column c belongs to grid column c, and the rows are sorted
    // by the first of them.
    db::Statement statement = dm_.db1.prepare(
        QStringLiteral("SELECT %1 FROM \"%2\".\"%2\" ORDER BY %3")
            .arg(columns.join(QStringLiteral(", ")), table_.tableName, columns.first()));
    rows_.clear();
    grid_->setRowCount(0);
    while (statement.step()) {
        const int row = grid_->rowCount();
        grid_->insertRow(row);
        QVariantMap key;
        for (int c = 0; c < fields_.size(); ++c) {
            const QVariant v = statement.value(c);
            grid_->setItem(row, c, new QTableWidgetItem(v.toString()));
            // The key is taken from the value read, not from the cell. It therefore still names
            // the stored row after the user has typed over a key cell.
            if (table_.primaryIndex().fields.contains(fields_.at(c))) {
                key.insert(fields_.at(c), v);
            }
        }
        rows_ << Row{key};
    }
    if (grid_->rowCount() > 0) {
        grid_->setCurrentCell(std::clamp(current, 0, grid_->rowCount() - 1), 0);
    }
}

// Turns the cells of a row into typed values: blank text becomes null, integer fields are parsed,
// and other fields keep their trimmed text. In an integer field " 12 " gives 12, while "12a"
// throws and so stops the save.
QVariantMap TFormSmallTable::rowValues(int row) const {
    QVariantMap values;
    for (int c = 0; c < fields_.size(); ++c) {
        const db::FieldDef& f = *table_.field(fields_.at(c));
        const QTableWidgetItem* item = grid_->item(row, c);
        const QString text = item ? item->text().trimmed() : QString();
        if (text.isEmpty()) {
            values.insert(f.name, QVariant());
        } else if (db::isInteger(f.type)) {
            bool ok = false;
            const qint64 number = text.toLongLong(&ok);
            if (!ok) {
                throw db::AppError(QStringLiteral("Поле «%1»: «%2» не является целым числом.")
                                       .arg(fieldLabel(table_, f.name), text));
            }
            values.insert(f.name, number);
        } else {
            values.insert(f.name, text);
        }
    }
    return values;
}

bool TFormSmallTable::complete(const QVariantMap& values) const {
    // A new row is written once every field it cannot go without is filled.
    for (const QString& f : fields_) {
        if (values.value(f).isNull() && isRequired(table_, f)) {
            return false;
        }
    }
    return true;
}

void TFormSmallTable::onCellChanged(QTableWidgetItem* item) {
    if (loading_) {
        return;
    }
    const int row = item->row();
    // The result is false when the save failed. The row number is copied because the item itself
    // may be gone by the time of a later reload.
    const bool saved = runGuarded([this, row] { saveRow(row); });
    // A refused change of a written row shows the row as stored again; a new row stays as
    // typed, to be put right.
    if (!saved && !rows_.value(row).key.isEmpty()) {
        reloadLater();
    }
}

// Sends the values of the whole row, not just the changed cell, so an unreadable number in another
// cell of the row also stops the save.
void TFormSmallTable::saveRow(int row) {
    const QVariantMap values = rowValues(row);
    Row& stored = rows_[row];
    if (stored.key.isEmpty()) {
        // A new row that still lacks a required field is no error; it waits for the next cell
        // change.
        if (!complete(values)) {
            return;
        }
        commands_.addRow(table_, values);
    } else {
        // The stored key finds the row, while the values may already hold a different one.
        commands_.changeRow(table_, stored.key, values);
    }
    reloadLater();
}

// The queued call runs from the event loop, outside the guard of the caller, so it needs a
// runGuarded of its own. With this form as its context, the call is dropped if the form is
// destroyed first.
void TFormSmallTable::reloadLater() {
    // Not inside the grid's own signal: the reading replaces the very cell that emitted it.
    QMetaObject::invokeMethod(
        this, [this] { runGuarded([this] { reload(); }); }, Qt::QueuedConnection);
}

void TFormSmallTable::addRow() {
    const int row = grid_->rowCount();
    {
        // Raised only while the empty cells are put in, so that they do not trigger a save; the
        // user's typing afterwards must.
        const FlagRaised loading(loading_);
        grid_->insertRow(row);
        for (int c = 0; c < fields_.size(); ++c) {
            grid_->setItem(row, c, new QTableWidgetItem);
        }
    }
    // Keeps rows_ level with the grid; the empty key marks the row as unwritten.
    rows_ << Row{};
    // Typing starts the edit of the code.
    grid_->setCurrentCell(row, 0);
    grid_->setFocus();
}

void TFormSmallTable::removeRow() {
    const int row = grid_->currentRow();
    if (row < 0 || row >= rows_.size()) {
        return;
    }
    // An unwritten row exists only on the screen, so it leaves the grid and rows_ together without
    // a command.
    if (rows_.at(row).key.isEmpty()) {
        grid_->removeRow(row);
        rows_.removeAt(row);
        return;
    }
    if (commands_.removeRow(table_, rows_.at(row).key)) {
        reload();
    }
}

}  // namespace maintain
