#pragma once

#include <QDialog>
#include <QHash>
#include <QVariantMap>
#include <functional>

#include "db/TableDef.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;
class QCheckBox;
class TDM;

namespace maintain {

// The form of one item or kit component: every field with its label, the group, supplier, unit
// and source as drop-down lists searched by typing, the masses in "0.########" with the decimal
// comma. "Сохранить" hands the values to `save`, which throws when it refuses them (the form
// then stays open); "Отмена" and Escape close it, asking first when something changed.
class TFormItem : public QDialog {
    Q_OBJECT
public:
    using Save = std::function<void(const QVariantMap& values)>;

    // `table` is the item table or the component table; `values` fill the fields.
    TFormItem(TDM& dm, const db::TableDef& table, const QString& caption, const QVariantMap& values,
              Save save, QWidget* parent = nullptr);

    // The values as entered; throws with the field's name when a text is no number or date.
    QVariantMap values() const;
    bool changed() const;

    void reject() override;

private:
    void addField(const QString& field);
    QWidget* editorFor(const db::FieldDef& field);
    QComboBox* lookupList(const QString& sql);
    void fill(const QVariantMap& values);
    void onSave();

    TDM& dm_;
    const db::TableDef& table_;
    Save save_;
    QHash<QString, QWidget*> editors_;
    QStringList fields_;
    QVariantMap initial_;
};

}  // namespace maintain
