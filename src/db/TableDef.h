#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace db {

enum class FieldType { UInt16, Int16, Int32, Float, Text, Boolean, Date };

struct FieldDef {
    QString name;  // as the catalogue spells it (NIZD, kist, ...)
    FieldType type = FieldType::Text;
    int size = 0;  // characters, for text
    bool required = false;
    bool caseInsensitive = false;  // compared with the Russian collation
    bool mass = false;             // a metal mass in grams: at least 0, below kMassLimit
    bool nonNegative = false;      // an integer from 0 up

    QString column() const { return name.toLower(); }
};

// No real component holds a kilogram of a metal per unit; a mass from here up is an error.
inline constexpr double kMassLimit = 1e6;

// A float of a table is a finite number; a mass is also at least 0 and below kMassLimit.
bool isFiniteNumber(double value);
bool isValidMass(double value);
// Why a value does not fit a field, in plain words; empty when it fits. Only the rules a
// writer of the program checks itself (types, ranges, masses, dates, required fields).
QString valueFault(const FieldDef& field, const QVariant& value);
// An SQL condition true for a value of the field's column that valueFault refuses.
QString faultyValueCondition(const FieldDef& field);

struct IndexDef {
    QString name;  // empty for the primary index
    QStringList fields;
    bool unique = false;
    bool caseInsensitive = false;
};

// One table of one file: the physical layout that every writer must obey.
struct TableDef {
    QString fileName;   // "Main.dat"
    QString tableName;  // "main": also the schema name of the attached file
    QList<FieldDef> fields;
    QList<IndexDef> indexes;  // the first is the primary index

    const FieldDef* field(const QString& name) const;
    // The index that an ordering by `leading` fields walks: the one with exactly these fields,
    // else the first that starts with them; nothing when no index does.
    const IndexDef* orderingIndex(const QStringList& leading) const;
    const IndexDef& primaryIndex() const { return indexes.first(); }
    QString sqlIndexName(const IndexDef& index) const;
};

// Inclusive range of an integer type.
std::pair<qint64, qint64> integerRange(FieldType type);
// Inclusive range of an integer field: its type's, from 0 for a field that is never negative.
std::pair<qint64, qint64> valueRange(const FieldDef& field);
bool isInteger(FieldType type);

// The key expression of a field in a unique index: an empty value is one value (0 or '').
// With `alias`, the column is read from that table of the statement.
QString keyExpression(const TableDef& table, const FieldDef& field,
                      const QString& alias = QString());
// ORDER BY terms for an index, matching the expressions of the index itself.
QStringList orderExpressions(const TableDef& table, const IndexDef& index);

// The table's columns in the order of its fields, quoted and parted by commas: a select list.
QString columnList(const TableDef& table);

// The statement that creates one index of the table; with `schema`, in that attached file.
QString createIndexStatement(const TableDef& table, const IndexDef& index,
                             const QString& schema = QString());
// Statements that create the table, its indexes and the triggers that cut text to its size.
QStringList createStatements(const TableDef& table);

// Application id written to every table file of the program.
inline constexpr int kApplicationId = 0x54525658;  // "TRVX"

}  // namespace db
