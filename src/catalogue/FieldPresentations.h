#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "db/Dataset.h"
#include "db/TableDef.h"

namespace catalogue {

// One field of a grid and how the grid shows it.
struct PresentedField {
    QString field;
    db::FieldPresentation presentation;
};

// The presentations of the catalogue tables' fields, in the order of their default column sets:
// the item table (with its looked-up names), the kit components, the read-only group view, the
// suppliers, the sources and the units.
QList<PresentedField> itemPresentations();
QList<PresentedField> kitPresentations();
QList<PresentedField> groupPresentations();
QList<PresentedField> supplierPresentations();
QList<PresentedField> sourcePresentations();
QList<PresentedField> unitPresentations();

// The label of each stored field of a catalogue table that has one ("~" marks the line break of
// the grid title), keyed by the field's name as the table spells it.
QHash<QString, QString> fieldLabels(const db::TableDef& table);

}  // namespace catalogue
