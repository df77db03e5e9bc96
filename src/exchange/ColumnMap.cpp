/*
 * Matches the heading row of a sheet to the fields of a table and refuses headings that do not
 * fit. The constructor does the work: it records for each column its field, or -1, and for each
 * field its column, or -1, then throws db::AppError on doubled fields first and on missing
 * required ones second. Once it has returned, the other methods only look up these two lists.
 */
#include "exchange/ColumnMap.h"

#include <QHash>

#include "catalogue/FieldPresentations.h"
#include "db/Error.h"

namespace exchange {

namespace {

// A heading or label as compared: line breaks, "~" and runs of blanks made one space, lower case.
QString comparable(QString text) {
    text.replace(u'~', u' ');
    return text.simplified().toLower();
}

// Every name a heading may give each field, comparable, to the field's index.
QHash<QString, int> namesOf(const db::TableDef& table) {
    QHash<QString, int> names;
    const QHash<QString, QString> labels = catalogue::fieldLabels(table);
    for (int i = 0; i < table.fields.size(); ++i) {
        const db::FieldDef& f = table.fields.at(i);
        // insert() replaces an entry, so a field's own name wins over the label of an earlier
        // field. Labels yield to whatever is there, so of two equal labels the first field keeps
        // it.
        names.insert(comparable(f.name), i);
        const QString label = labels.value(f.name);
        if (!label.isEmpty() && !names.contains(comparable(label))) {
            names.insert(comparable(label), i);
        }
    }
    return names;
}

QString fieldTitle(const db::TableDef& table, const db::FieldDef& field) {
    const QString label = catalogue::fieldLabels(table).value(field.name);
    return label.isEmpty()
               ? field.name
               : QStringLiteral("%1 («%2»)").arg(field.name, QString(label).replace(u'~', u' '));
}

}  // namespace

QString SheetColumn::name() const {
    return heading.isEmpty() ? columnLetters(column)
                             : QStringLiteral("%1 «%2»").arg(columnLetters(column), heading);
}

bool isRequiredColumn(const db::TableDef& table, const db::FieldDef& field) {
    // A text field of the primary key needs a column even if it is not marked required; a key
    // field of another type needs one only when marked.
    return field.required ||
           (field.type == db::FieldType::Text &&
            table.primaryIndex().fields.contains(field.name, Qt::CaseInsensitive));
}

ColumnMap::ColumnMap(const db::TableDef& table, const SheetRow& heading, const QString& file)
    : table_(table), fieldColumns_(table.fields.size(), -1) {
    const QHash<QString, int> names = namesOf(table);
    QStringList twice;
    for (qsizetype c = 0; c < heading.cells.size(); ++c) {
        SheetColumn column{c, heading.cells.at(c).shown().simplified(), -1};
        column.field = names.value(comparable(column.heading), -1);
        if (column.field >= 0) {
            qsizetype& taken = fieldColumns_[column.field];
            // Two columns claim one field. The first keeps it, and the pair is noted so that one
            // message can list every clash.
            if (taken >= 0) {
                twice << QStringLiteral("%1 и %2 — поле %3")
                             .arg(columns_.at(taken).name(), column.name(),
                                  table.fields.at(column.field).name);
                column.field = -1;
            } else {
                taken = c;
            }
        }
        // Added for unknown headings too, so that a column's number is also its index in columns_.
        columns_ << column;
    }
    if (!twice.isEmpty()) {
        throw db::AppError(QStringLiteral("%1: одно поле названо в нескольких столбцах: %2")
                               .arg(file, twice.join(QStringLiteral("; "))));
    }
    QStringList missing;
    for (int i = 0; i < table.fields.size(); ++i) {
        if (fieldColumns_.at(i) < 0 && isRequiredColumn(table, table.fields.at(i))) {
            missing << fieldTitle(table, table.fields.at(i));
        }
    }
    if (!missing.isEmpty()) {
        throw db::AppError(QStringLiteral("%1: в первой строке нет столбца обязательного поля: %2")
                               .arg(file, missing.join(QStringLiteral(", "))));
    }
}

QString ColumnMap::columnName(int field) const {
    const qsizetype column = fieldColumns_.at(field);
    // A field without a column goes by its name in the table.
    return column < 0 ? table_.fields.at(field).name : columns_.at(column).name();
}

QStringList ColumnMap::unknownColumns() const {
    QStringList unknown;
    for (const SheetColumn& column : columns_) {
        if (column.field < 0) {
            unknown << column.name();
        }
    }
    return unknown;
}

}  // namespace exchange
