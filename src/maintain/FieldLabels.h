#pragma once

#include <QString>

#include "db/TableDef.h"

namespace maintain {

// The label of a catalogue field in one line, as the forms and the messages name it.
QString fieldLabel(const db::TableDef& table, const QString& field);

// A value as the journal and the messages show it: a text in quotes, a mass in "0.########".
QString valueText(const db::FieldDef& field, const QVariant& value);

}  // namespace maintain
