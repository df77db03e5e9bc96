/*
 * Turns catalogue tables and the item view into sheets: a heading at row 0, then one row per
 * record. Table rows come from an SQL statement in primary key order, item rows from a dataset in
 * the order it holds them. writeStored() maps a value to a cell by its field type and so defines
 * the format; writeStoredCsv() is a shortcut for CSV that must give the same text and hands back
 * whatever it cannot. A change to one therefore needs the matching change to the other. The
 * writers return false as soon as the progress reports a stop.
 */
#include "exchange/CatalogueSheets.h"

#include <sqlite3.h>

#include <QByteArrayView>
#include <QDate>
#include <algorithm>
#include <string_view>

#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Statement.h"
#include "exchange/CsvSink.h"
#include "exchange/RowProgress.h"
#include "exchange/SheetSink.h"

namespace exchange {

// The schema and the table share one name, hence %2 twice. Columns must come in the order of
// table.fields, because the writers pair column numbers with field types by index. The
// three-argument arg() replaces the markers in one pass, so a % inside an inserted text is not
// mistaken for a marker.
QString exportSelect(const db::TableDef& table) {
    return QStringLiteral("SELECT %1 FROM \"%2\".\"%2\" ORDER BY %3")
        .arg(db::columnList(table), table.tableName,
             db::orderExpressions(table, table.primaryIndex()).join(QStringLiteral(", ")));
}

namespace {

// A stored value into its cell, by the type of its field.
void writeStored(SheetSink& sink, int row, int col, db::FieldType type, const QVariant& value) {
    static const CellStyle plain;
    // A null writes no cell at all, and neither does an empty text below.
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
            // Accepts a QDate as well as ISO text; a text that is no valid date, such as
            // 2026-02-30, is kept as text rather than lost.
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

// The text as it comes back from a QString: UTF-8 whose decoding replaces nothing and drops
// no leading byte-order mark.
bool keptByQString(std::string_view text) {
    // Decoding would replace invalid bytes and drop the mark, so such text has to go through
    // QString for both paths to give the same output.
    return QByteArrayView(text.data(), qsizetype(text.size())).isValidUtf8() &&
           !text.starts_with("\xEF\xBB\xBF");
}

// 2026-12-24 in plain digits: written as stored whether or not the day exists, as writeStored
// writes it (its own digits again, or the text as it is).
bool plainIsoDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (const size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// Whether writeStored writes the stored text of a field of `type` byte for byte.
bool writtenAsStored(db::FieldType type, std::string_view text, CsvSink::Dates dates) {
    if (type == db::FieldType::Text) {
        return keptByQString(text);
    }
    // Stored digits match the output only when the sink writes ISO dates; with any other date
    // setting the value is left to writeStored().
    return type == db::FieldType::Date && dates == CsvSink::Dates::Iso && plainIsoDate(text);
}

// The common stored values straight from the statement into the CSV text, the same text that
// writeStored gives them; false for any other value, which writeStored then writes.
bool writeStoredCsv(CsvSink& sink, int row, int col, db::FieldType type, sqlite3_stmt* stmt) {
    static const CellStyle plain;
    switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_NULL:
            return true;
        case SQLITE_INTEGER: {
            // An integer stored in a text or date field is left to writeStored(), which writes it
            // by the field's type.
            if (type == db::FieldType::Text || type == db::FieldType::Date) {
                return false;
            }
            const sqlite3_int64 value = sqlite3_column_int64(stmt, col);
            if (type == db::FieldType::Boolean) {
                sink.number(row, col, value != 0 ? 1 : 0, plain);
            } else {
                sink.number(row, col, double(value), plain);
            }
            return true;
        }
        case SQLITE_FLOAT:
            if (type != db::FieldType::Float) {
                return false;
            }
            sink.number(row, col, sqlite3_column_double(stmt, col), plain);
            return true;
        case SQLITE_TEXT: {
            // The view points into SQLite's memory, which lasts until the next step or a
            // conversion of this column, so it must not outlive the row.
            const std::string_view text(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                size_t(sqlite3_column_bytes(stmt, col)));
            const bool kept = writtenAsStored(type, text, sink.dates());
            // An empty text in a text field counts as handled though no cell is written, just as
            // in writeStored().
            if (kept && !text.empty()) {
                sink.utf8Text(row, col, text);
            }
            return kept;
        }
        default:
            return false;
    }
}

void beginTableSheet(const db::TableDef& table, SheetSink& sink) {
    std::vector<double> widths;
    for (const db::FieldDef& field : table.fields) {
        widths.push_back(exportColumnWidth(field));
    }
    sink.beginSheet(exportName(table), widths);
    CellStyle heading;
    heading.bold = true;
    for (int col = 0; col < table.fields.size(); ++col) {
        sink.text(0, col, table.fields.at(col).name, heading);
    }
    sink.setHeadingRows(0, 0);
}

db::Statement selectTableRows(db::Connection& connection, const db::TableDef& table) {
    return db::Statement(connection, exportSelect(table));
}

// Calls `writeRow` with the sheet row of each stored row; false when `progress` was stopped.
template <typename WriteRow>
bool eachRow(db::Statement& rows, RowProgress& progress, qint64& done, WriteRow writeRow) {
    // Row 0 holds the heading. `row` restarts with each table, while `done` runs on over the whole
    // export.
    int row = 1;
    while (rows.step()) {
        writeRow(row++);
        if (!progress.advance(++done)) {
            return false;
        }
    }
    return true;
}

}  // namespace

double exportColumnWidth(const db::FieldDef& field) {
    switch (field.type) {
        case db::FieldType::Text:
            // The clamp keeps very short and very long fields usable: a size of 3 gives 8, a size
            // of 200 gives 60.
            return std::clamp(double(field.size), 8.0, 60.0);
        case db::FieldType::Date:
            return 11;
        case db::FieldType::Float:
            return 12;
        default:
            return 8;
    }
}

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
    beginTableSheet(table, sink);
    db::Statement rows = selectTableRows(connection, table);
    return eachRow(rows, progress, done, [&](int row) {
        for (int col = 0; col < table.fields.size(); ++col) {
            writeStored(sink, row, col, table.fields.at(col).type, rows.value(col));
        }
    });
}

bool writeTableCsv(db::Connection& connection, const db::TableDef& table, CsvSink& sink,
                   RowProgress& progress, qint64& done) {
    beginTableSheet(table, sink);
    db::Statement rows = selectTableRows(connection, table);
    return eachRow(rows, progress, done, [&](int row) {
        for (int col = 0; col < table.fields.size(); ++col) {
            const db::FieldType type = table.fields.at(col).type;
            // On false the fast path has written nothing, so the slow path can write the same cell
            // without doubling it.
            if (!writeStoredCsv(sink, row, col, type, rows.handle())) {
                writeStored(sink, row, col, type, rows.value(col));
            }
        }
    });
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
        // A field without a label falls back to its name.
        sink.text(0, col, label.isEmpty() ? fields.at(col).name : label, heading);
    }
    sink.setHeadingRows(0, 0);
    const int count = items.recordCount();
    for (int i = 0; i < count; ++i) {
        for (int col = 0; col < fields.size(); ++col) {
            writeStored(sink, i + 1, col, fields.at(col).type, items.valueAt(i, col));
        }
        // A view is a single sheet, so the row number itself is the count of rows done.
        if (!progress.advance(i + 1)) {
            return false;
        }
    }
    return true;
}

}  // namespace exchange
