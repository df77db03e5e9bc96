/*
 * Shows the components of one kit in a read-only grid and passes additions, changes and removals
 * to MaintainCommands together with the kit's key. The reload method fills rows_ and the grid in
 * step, so grid row r stands for rows_[r], and the actions find their record through that index.
 * Adding and changing go through a TFormItem shown modally, whose callback calls the command. The
 * grid is read again after such a form or after a successful removal.
 */
#include "maintain/TFormKit.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/Format.h"
#include "maintain/FieldLabels.h"
#include "maintain/MaintainCommands.h"
#include "maintain/TFormItem.h"
#include "seams/Dialogs.h"
#include "seams/Failure.h"

namespace maintain {

namespace {

// The position in this list is the grid column. Each name must be a field of mainSubTable(),
// because reload dereferences the definition it looks up.
const QStringList kColumns{
    QStringLiteral("NIZD"),   QStringLiteral("KOLD"),   QStringLiteral("YEAR"),
    QStringLiteral("KPOST"),  QStringLiteral("NV"),     QStringLiteral("QTY_ZL"),
    QStringLiteral("QTY_SR"), QStringLiteral("QTY_PL"), QStringLiteral("QTY_PD"),
    QStringLiteral("QTY_RY"), QStringLiteral("QTY_RO"), QStringLiteral("QTY_IR")};

// The parent owns the button; a layout only places it.
QPushButton* button(QWidget* parent, const QString& caption, const char* name) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

}  // namespace

TFormKit::TFormKit(TDM& dm, MaintainCommands& commands, const QVariantMap& kitKey, QWidget* parent)
    : QDialog(parent), dm_(dm), commands_(commands), kitKey_(kitKey) {
    setObjectName(QStringLiteral("TFormKit"));
    setWindowTitle(QStringLiteral("Комплектующие изделия «%1»")
                       .arg(kitKey.value(QStringLiteral("NIZD")).toString()));
    resize(900, 400);
    auto* layout = new QVBoxLayout(this);
    gridComponents_ = new QTableWidget(this);
    gridComponents_->setObjectName(QStringLiteral("gridComponents"));
    gridComponents_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridComponents_->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridComponents_->setSelectionMode(QAbstractItemView::SingleSelection);
    gridComponents_->verticalHeader()->setDefaultSectionSize(20);
    QStringList titles;
    for (const QString& f : kColumns) {
        titles << fieldLabel(catalogue::mainSubTable(), f);
    }
    gridComponents_->setColumnCount(int(kColumns.size()));
    gridComponents_->setHorizontalHeaderLabels(titles);
    // Column 0, NIZD, takes the width the other columns leave.
    gridComponents_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(gridComponents_, 1);
    auto* row = new QHBoxLayout;
    QPushButton* add = button(this, QStringLiteral("Добавить"), "btnAdd");
    QPushButton* change = button(this, QStringLiteral("Изменить"), "btnChange");
    QPushButton* remove = button(this, QStringLiteral("Удалить"), "btnRemove");
    QPushButton* close = button(this, QStringLiteral("Закрыть"), "btnClose");
    for (QPushButton* b : {add, change, remove}) {
        row->addWidget(b);
    }
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);
    connect(add, &QPushButton::clicked, this, [this] { runGuarded([this] { addComponent(); }); });
    connect(change, &QPushButton::clicked, this,
            [this] { runGuarded([this] { changeComponent(); }); });
    // The first press of a double click has already made the row current, so changeComponent,
    // which reads the current row, gets the row clicked.
    connect(gridComponents_, &QTableWidget::cellDoubleClicked, this,
            [this] { runGuarded([this] { changeComponent(); }); });
    connect(remove, &QPushButton::clicked, this,
            [this] { runGuarded([this] { removeComponent(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Comes last because the filling needs the grid with its columns set.
    reload();
}

// The current row is noted before the row count changes, since shrinking the grid can move it.
// With row 4 of five current and that row removed, four rows remain and the clamp selects row 3;
// at the first filling nothing is current, so -1 becomes row 0.
void TFormKit::reload() {
    const int current = gridComponents_->currentRow();
    rows_ = commands_.components(kitKey_);
    gridComponents_->setRowCount(int(rows_.size()));
    for (int r = 0; r < rows_.size(); ++r) {
        for (int c = 0; c < kColumns.size(); ++c) {
            const db::FieldDef& f = *catalogue::mainSubTable().field(kColumns.at(c));
            const QVariant v = rows_.at(r).value(f.name);
            const QString text = f.mass && !v.isNull()
                                     ? db::formatFloat(v.toDouble(), QStringLiteral("0.########"))
                                     : v.toString();
            gridComponents_->setItem(r, c, new QTableWidgetItem(text));
        }
    }
    // With no rows the upper bound of the clamp would be -1, below the lower one, which std::clamp
    // does not allow.
    if (!rows_.isEmpty()) {
        gridComponents_->selectRow(std::clamp(current, 0, int(rows_.size()) - 1));
    }
}

// An empty map means that no row is current; the callers test for it before they act.
QVariantMap TFormKit::currentComponent() const {
    const int row = gridComponents_->currentRow();
    return row >= 0 && row < rows_.size() ? rows_.at(row) : QVariantMap();
}

// A new component starts with a quantity field KOLD of 1 and today's date as ISO text. The result
// of the form is not looked at, so the grid is read again even when nothing was added.
void TFormKit::addComponent() {
    QVariantMap initial{{QStringLiteral("KOLD"), qint64(1)},
                        {QStringLiteral("DATE_ENTER"), QDate::currentDate().toString(Qt::ISODate)}};
    TFormItem form(
        dm_, catalogue::mainSubTable(), QStringLiteral("Новое комплектующее"), initial,
        [this](const QVariantMap& values) { commands_.addComponent(kitKey_, values); }, this);
    Dialogs::instance().showModal(&form);
    reload();
}

void TFormKit::changeComponent() {
    const QVariantMap component = currentComponent();
    if (component.isEmpty()) {
        return;
    }
    // The callback keeps its own copy of the record as it was read and hands it over beside the
    // new values, so the command receives both the old state and the new one.
    TFormItem form(
        dm_, catalogue::mainSubTable(),
        QStringLiteral("Комплектующее «%1»")
            .arg(component.value(QStringLiteral("NIZD")).toString()),
        component,
        [this, component](const QVariantMap& values) {
            commands_.changeComponent(kitKey_, component, values);
        },
        this);
    Dialogs::instance().showModal(&form);
    reload();
}

// Does nothing without a current row. When the command returns false, the grid and the selection
// stay as they are.
void TFormKit::removeComponent() {
    const QVariantMap component = currentComponent();
    if (!component.isEmpty() && commands_.removeComponent(kitKey_, component)) {
        reload();
    }
}

}  // namespace maintain
