/*
 * Builds an edit form from a table definition, shows a row in it and reads the row back. editorFor
 * picks a widget for each field, and fill and values later recognise the widget by its class, so a
 * new kind of editor needs a branch in both. The constructor keeps what the freshly filled form
 * reads back as, and changed compares against that to decide whether closing has to ask. Saving
 * passes the values to the caller's function, and the form closes only if that function does not
 * throw.
 */
#include "maintain/TFormItem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "catalogue/TDM.h"
#include "db/Error.h"
#include "db/Format.h"
#include "maintain/FieldLabels.h"
#include "seams/Dialogs.h"
#include "seams/Failure.h"

namespace maintain {

namespace {

const QString kMassFormat = QStringLiteral("0.########");

// The lists of the reference fields: statement of code and name, in the order shown.
QString listStatement(const QString& field) {
    if (field == QLatin1String("KGR")) {
        return QStringLiteral("SELECT kgr, ngr FROM groups ORDER BY kgr");
    }
    if (field == QLatin1String("KPOST")) {
        return QStringLiteral("SELECT kpost, npost FROM post ORDER BY npost, kpost");
    }
    if (field == QLatin1String("KEI")) {
        return QStringLiteral("SELECT kei, nkei FROM edizm ORDER BY nkei, kei");
    }
    if (field == QLatin1String("KIST")) {
        return QStringLiteral("SELECT kist, nist FROM sources ORDER BY nist, kist");
    }
    return QString();
}

QString listLabel(const QString& field, const QString& fallback) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("KGR"), QStringLiteral("Группа")},
        {QStringLiteral("KPOST"), QStringLiteral("Поставщик")},
        {QStringLiteral("KEI"), QStringLiteral("Ед. изм.")},
        {QStringLiteral("KIST"), QStringLiteral("Источник")},
    };
    return labels.value(field, fallback);
}

// The masses are shown with the Russian decimal comma, whatever the locale of the run.
QString massText(const QVariant& v) {
    if (v.isNull()) {
        return QString();
    }
    return db::formatFloat(v.toDouble(), kMassFormat).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString objectNameOf(const QString& field) {
    return QStringLiteral("ed") + field;
}

}  // namespace

// `table` and `dm` are kept by reference and must outlive the form.
TFormItem::TFormItem(TDM& dm, const db::TableDef& table, const QString& caption,
                     const QVariantMap& values, Save save, QWidget* parent)
    : QDialog(parent), dm_(dm), table_(table), save_(std::move(save)) {
    setObjectName(QStringLiteral("TFormItem"));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // The kit fields of a component are the kit's own key: not shown.
    for (const db::FieldDef& f : table.fields) {
        // Skipped fields have no editor and are absent from values() too, so the save function has
        // to get them elsewhere if it needs them.
        if (f.name.endsWith(QLatin1String("SB"))) {
            continue;
        }
        fields_ << f.name;
    }
    // Two columns: the texts and codes on the left, the masses and numbers on the right.
    int left = 0;
    // Each column counts its own rows, so a field moves down only past the fields of its own side.
    int right = 0;
    for (const QString& name : fields_) {
        const db::FieldDef& f = *table.field(name);
        QWidget* editor = editorFor(f);
        editor->setObjectName(objectNameOf(name));
        editors_.insert(name, editor);
        auto* label = new QLabel(listLabel(name, fieldLabel(table, name)) + QLatin1Char(':'), this);
        label->setBuddy(editor);
        const bool numeric = f.mass || name == QLatin1String("NV") ||
                             name == QLatin1String("KOL") || name == QLatin1String("KOLD") ||
                             name == QLatin1String("KOP") || name == QLatin1String("OTMET");
        const int column = numeric ? 2 : 0;
        int& row = numeric ? right : left;
        grid->addWidget(label, row, column);
        grid->addWidget(editor, row, column + 1);
        ++row;
    }
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* saveButton =
        buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
    saveButton->setObjectName(QStringLiteral("btnSave"));
    saveButton->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(saveButton, &QPushButton::clicked, this, [this] { onSave(); });
    // Escape and the window's close button reach the same override through QDialog, so each way
    // out without saving asks the same question.
    connect(cancel, &QPushButton::clicked, this, &TFormItem::reject);
    layout->addWidget(buttons);
    fill(values);
    // Stays in force only if reading the form back throws.
    initial_ = values;
    // What the fields show, read back, is the state that counts as unchanged.
    try {
        // Editors cannot show every value as it was: a null number comes back as 0, a null date as
        // today, and texts come back trimmed. Compared with the raw input, an untouched form would
        // count as changed.
        initial_ = this->values();
    } catch (const std::exception&) {
    }
}

// The order of the tests matters: reference fields, NV and YEAR are settled before the general
// integer case, which would otherwise give them a plain number box if their type is an integer.
QWidget* TFormItem::editorFor(const db::FieldDef& f) {
    const QString sql = listStatement(f.name);
    if (!sql.isEmpty()) {
        return lookupList(sql);
    }
    if (f.type == db::FieldType::Boolean) {
        return new QCheckBox(this);
    }
    if (f.type == db::FieldType::Date) {
        auto* date = new QDateEdit(this);
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        date->setCalendarPopup(true);
        return date;
    }
    if (f.name == QLatin1String("NV")) {
        auto* norm = new QSpinBox(this);
        norm->setRange(0, 100);
        return norm;
    }
    if (f.name == QLatin1String("YEAR")) {
        auto* year = new QSpinBox(this);
        year->setRange(0, 2100);
        // The special text is shown at the minimum, here 0, which stands for no year. The box also
        // accepts 1 to 1899, which fieldFault counts as a fault.
        year->setSpecialValueText(QStringLiteral("нет"));
        return year;
    }
    if (db::isInteger(f.type)) {
        auto* number = new QSpinBox(this);
        const auto [low, high] = db::valueRange(f);
        // QSpinBox works with int, so a wider 64-bit range is cut to the limits of int before the
        // cast, which could otherwise turn a bound into an unrelated number.
        number->setRange(int(std::max<qint64>(low, INT_MIN)), int(std::min<qint64>(high, INT_MAX)));
        return number;
    }
    // Texts and masses: a text longer than the field is refused on saving, never cut.
    return new QLineEdit(this);
}

QComboBox* TFormItem::lookupList(const QString& sql) {
    auto* list = new QComboBox(this);
    // Must come before the completer is used: a combo box has one only while it is editable.
    list->setEditable(true);
    // Unknown text followed by Enter must not become an entry, or values() would find it in the
    // list and accept it with no code behind it.
    list->setInsertPolicy(QComboBox::NoInsert);
    // Entry 0 is the empty choice with a null code; fill selects it for a null value.
    list->addItem(QString(), QVariant());
    db::Statement rows = dm_.db1.prepare(sql);
    while (rows.step()) {
        // The code is part of the text as well as the item's data, so entries with equal names can
        // be told apart and typing a code finds its entry.
        list->addItem(QStringLiteral("%1 — %2").arg(rows.text(1), rows.text(0)), rows.value(0));
    }
    // Typing searches anywhere in the entries.
    list->completer()->setFilterMode(Qt::MatchContains);
    // Matches in the middle of an entry can only be offered in a popup; the default inline
    // completion merely extends what has been typed.
    list->completer()->setCompletionMode(QCompleter::PopupCompletion);
    list->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    list->setMinimumContentsLength(30);
    return list;
}

void TFormItem::fill(const QVariantMap& values) {
    for (const QString& name : fields_) {
        const db::FieldDef& f = *table_.field(name);
        const QVariant v = values.value(name);
        QWidget* editor = editors_.value(name);
        if (auto* list = qobject_cast<QComboBox*>(editor)) {
            // Null goes straight to the empty entry; a code is searched among the item data, not
            // the texts.
            int index = v.isNull() ? 0 : list->findData(v);
            if (index < 0) {
                // A code without its row is kept as it is, shown alone.
                list->addItem(v.toString(), v);
                index = list->count() - 1;
            }
            list->setCurrentIndex(index);
        } else if (auto* box = qobject_cast<QCheckBox*>(editor)) {
            box->setChecked(!v.isNull() && v.toLongLong() != 0);
        } else if (auto* date = qobject_cast<QDateEdit*>(editor)) {
            // A date editor has no empty state, so a null date shows today's, and values() then
            // returns that date.
            date->setDate(v.isNull() ? QDate::currentDate()
                                     : QDate::fromString(v.toString(), Qt::ISODate));
        } else if (auto* number = qobject_cast<QSpinBox*>(editor)) {
            number->setValue(int(v.toLongLong()));
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(f.mass ? massText(v) : v.toString());
        }
    }
}

// The map gets an entry for each field shown, null where nothing was entered. Whole numbers come
// as qint64 and dates as ISO text, the forms that fieldFault tests for.
QVariantMap TFormItem::values() const {
    QVariantMap values;
    const QLocale locale(QLocale::Russian, QLocale::Russia);
    for (const QString& name : fields_) {
        const db::FieldDef& f = *table_.field(name);
        QWidget* editor = editors_.value(name);
        QVariant v;
        if (auto* list = qobject_cast<QComboBox*>(editor)) {
            const QString text = list->currentText().trimmed();
            // The whole text must equal an entry, in the same case. Cleared text matches the empty
            // first entry and gives null; part of a name matches nothing and is refused below.
            const int index = list->findText(text);
            if (index >= 0) {
                v = list->itemData(index);
            } else if (!text.isEmpty()) {
                throw db::AppError(QStringLiteral("Поле «%1»: в списке нет «%2».")
                                       .arg(listLabel(name, fieldLabel(table_, name)), text));
            }
        } else if (auto* box = qobject_cast<QCheckBox*>(editor)) {
            v = qint64(box->isChecked() ? 1 : 0);
        } else if (auto* date = qobject_cast<QDateEdit*>(editor)) {
            v = date->date().toString(Qt::ISODate);
        } else if (auto* number = qobject_cast<QSpinBox*>(editor)) {
            v = qint64(number->value());
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            const QString text = line->text().trimmed();
            if (f.mass) {
                if (!text.isEmpty()) {
                    bool ok = false;
                    // The comma of the form, or a point typed out of habit.
                    double mass = locale.toDouble(text, &ok);
                    if (!ok) {
                        mass =
                            QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
                    }
                    if (!ok) {
                        throw db::AppError(QStringLiteral("Поле «%1»: «%2» не является числом.")
                                               .arg(fieldLabel(table_, name), text));
                    }
                    v = mass;
                }
            } else if (!text.isEmpty()) {
                v = text;
            }
        }
        values.insert(name, v);
    }
    return values;
}

bool TFormItem::changed() const {
    try {
        return values() != initial_;
    } catch (const std::exception&) {
        // Input that cannot be read was typed by the user, so it counts as a change and closing
        // asks first.
        return true;
    }
}

void TFormItem::onSave() {
    runGuarded([this] {
        // When values() or the save function throws, the two lines below are skipped: the form
        // stays open and still counts as changed.
        save_(values());
        initial_ = values();
        accept();
    });
}

void TFormItem::reject() {
    // The question is asked only when something changed; a refusal returns before QDialog::reject,
    // which is what closes the form.
    if (changed() && !Dialogs::instance().confirm(
                         QStringLiteral("Изменения не сохранены. Закрыть форму без сохранения?"))) {
        return;
    }
    QDialog::reject();
}

}  // namespace maintain
