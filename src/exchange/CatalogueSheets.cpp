#include "exchange/CatalogueSheets.h"

#include <QDate>
#include <algorithm>

#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Statement.h"
#include "exchange/RowProgress.h"
#include "exchange/SheetSink.h"

namespace exchange {

namespace {

double widthOf(const db::FieldDef& field) {
    switch (field.type) {
        case db::FieldType::Text:
            return std::clamp(double(field.size), 8.0, 60.0);
        case db::FieldType::Date:
            return 11;
        case db::FieldType::Float:
            return 12;
        default:
            return 8;
    }
}

QString columnList(const db::TableDef& table) {
    QStringList columns;
    for (const db::FieldDef& field : table.fields) {
        columns << QStringLiteral("\"%1\"").arg(field.column());
    }
    return columns.join(QStringLiteral(", "));
}

// A stored value into its cell, by the type of its field.
void writeStored(SheetSink& sink, int row, int col, db::FieldType type, const QVariant& value) {
    static const CellStyle plain;
    if (value.isNull()) {
        return;
    }
    switch (type) {
        case db::FieldType::Text:
            if (const QString text = value.toString(); !text.isEmpty()) {
                sink.text(row, col, text, plain);
            }
            return;
        case db::FieldType::Date: {
            const QDate date = value.typeId() == QMetaType::QDate
                                   ? value.toDate()
                                   : QDate::fromString(value.toString(), Qt::ISODate);
            if (date.isValid()) {
                sink.date(row, col, date, plain);
            } else {
                sink.text(row, col, value.toString(), plain);
            }
            return;
        }
        case db::FieldType::Boolean:
            sink.number(row, col, value.toBool() ? 1 : 0, plain);
            return;
        case db::FieldType::Float:
            sink.number(row, col, value.toDouble(), plain);
            return;
        default:
            sink.number(row, col, double(value.toLongLong()), plain);
            return;
    }
}

}  // namespace

QString exportName(const db::TableDef& table) {
    return table.tableName.toLower();
}

qint64 exportRowCount(db::Connection& connection, const db::TableDef& table) {
    db::Statement count(connection,
                        QStringLiteral("SELECT count(*) FROM \"%1\".\"%1\"").arg(table.tableName));
    return count.step() ? count.int64(0) : 0;
}

bool writeTableSheet(db::Connection& connection, const db::TableDef& table, SheetSink& sink,
                     RowProgress& progress, qint64& done) {
    std::vector<double> widths;
    for (const db::FieldDef& field : table.fields) {
        widths.push_back(widthOf(field));
    }
    sink.beginSheet(exportName(table), widths);
    CellStyle heading;
    heading.bold = true;
    for (int col = 0; col < table.fields.size(); ++col) {
        sink.text(0, col, table.fields.at(col).name, heading);
    }
    sink.setHeadingRows(0, 0);
    db::Statement rows(
        connection,
        QStringLiteral("SELECT %1 FROM \"%2\".\"%2\" ORDER BY %3")
            .arg(columnList(table), table.tableName,
                 db::orderExpressions(table, table.primaryIndex()).join(QStringLiteral(", "))));
    int row = 1;
    while (rows.step()) {
        for (int col = 0; col < table.fields.size(); ++col) {
            writeStored(sink, row, col, table.fields.at(col).type, rows.value(col));
        }
        ++row;
        if (!progress.advance(++done)) {
            return false;
        }
    }
    return true;
}

bool writeItemViewSheet(db::Dataset& items, SheetSink& sink, RowProgress& progress) {
    const QVector<db::DatasetField>& fields = items.fields();
    std::vector<double> widths;
    for (const db::DatasetField& field : fields) {
        widths.push_back(std::clamp(double(field.presentation.width), 6.0, 60.0));
    }
    sink.beginSheet(QStringLiteral("Изделия"), widths);
    CellStyle heading;
    heading.bold = true;
    heading.wrap = true;
    for (int col = 0; col < fields.size(); ++col) {
        QString label = fields.at(col).presentation.label;
        label.replace(QLatin1Char('~'), QLatin1Char(' '));
        sink.text(0, col, label.isEmpty() ? fields.at(col).name : label, heading);
    }
    sink.setHeadingRows(0, 0);
    const int count = items.recordCount();
    for (int i = 0; i < count; ++i) {
        for (int col = 0; col < fields.size(); ++col) {
            writeStored(sink, i + 1, col, fields.at(col).type, items.valueAt(i, col));
        }
        if (!progress.advance(i + 1)) {
            return false;
        }
    }
    return true;
}

}  // namespace exchange
