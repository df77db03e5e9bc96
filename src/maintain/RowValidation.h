#pragma once

#include <QString>
#include <QVariantMap>

#include "db/TableDef.h"

namespace maintain {

// Limits of the values a user enters, beyond those of the field types.
inline constexpr int kMaxNorm = 100;
inline constexpr int kFirstYear = 1900;
inline constexpr int kLastYear = 2100;

// Why a value cannot be written into a field by hand, in plain words; empty when it can. Texts
// longer than the field are refused here, never cut.
QString fieldFault(const db::TableDef& table, const QString& field, const QVariant& value);

// Whether a row cannot be written without a value of the field.
bool isRequired(const db::TableDef& table, const QString& field);

// The first fault of a row as the user reads it: "Поле «Год»: ..."; empty when the row is sound.
QString rowFault(const db::TableDef& table, const QVariantMap& row);
// Throws the row's first fault.
void requireValidRow(const db::TableDef& table, const QVariantMap& row);

}  // namespace maintain
