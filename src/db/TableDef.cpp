/*
 * Turns a table description into SQL and checks values against it. createStatements() joins the
 * column definitions, indexes and cutting triggers, while valueFault() tests a value in memory and
 * faultyValueCondition() expresses similar tests as SQL for rows already stored. These rules and
 * the CHECK clauses share kMassLimit and the integer ranges, so a change to one form has to be
 * weighed against the others. Unique indexes and the orderings that walk them take their terms
 * from keyExpression(), which keeps the two alike.
 */
#include "db/TableDef.h"

#include <QDate>
#include <algorithm>
#include <cmath>

#include "db/RussianCollation.h"

namespace db {

// The pointer leads into `fields` and holds only while that list is unchanged. An unknown name
// gives null.
const FieldDef* TableDef::field(const QString& name) const {
    for (const FieldDef& f : fields) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0) {
            return &f;
        }
    }
    return nullptr;
}

namespace {

// True when the index begins with the given fields in the given order, ignoring case: an index on
// (a, b) starts with (A) but not with (b).
bool startsWith(const IndexDef& index, const QStringList& leading) {
    if (index.fields.size() < leading.size()) {
        return false;
    }
    for (int i = 0; i < leading.size(); ++i) {
        if (index.fields.at(i).compare(leading.at(i), Qt::CaseInsensitive) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

const IndexDef* TableDef::orderingIndex(const QStringList& leading) const {
    // An empty list is a prefix of any index, so without this test the second loop would return
    // the first index.
    if (leading.isEmpty()) {
        return nullptr;
    }
    // Exact matches get a pass of their own. With indexes on (a, b) and then (a), an ordering by
    // (a) takes the second one, though the first also starts with it.
    for (const IndexDef& index : indexes) {
        if (index.fields.size() == leading.size() && startsWith(index, leading)) {
            return &index;
        }
    }
    for (const IndexDef& index : indexes) {
        if (startsWith(index, leading)) {
            return &index;
        }
    }
    return nullptr;
}

// SQLite keeps index names in one namespace per schema, hence the table name in front. In table
// "main" the primary index becomes main_pk, and one named "ByName" becomes main_byname.
QString TableDef::sqlIndexName(const IndexDef& index) const {
    return index.name.isEmpty() ? tableName + QStringLiteral("_pk")
                                : tableName + QStringLiteral("_") + index.name.toLower();
}

std::pair<qint64, qint64> integerRange(FieldType type) {
    switch (type) {
        case FieldType::UInt16:
            return {0, 65535};
        case FieldType::Int16:
            return {-32768, 32767};
        case FieldType::Int32:
            return {-2147483648LL, 2147483647LL};
        case FieldType::Boolean:
            return {0, 1};
        // Types that are not integers get an empty-looking {0, 0}, which is no real limit; the
        // callers here ask isInteger() first.
        default:
            return {0, 0};
    }
}

// Only the lower bound can move: a non-negative Int16 gives 0 to 32767, while UInt16 stays 0 to
// 65535.
std::pair<qint64, qint64> valueRange(const FieldDef& field) {
    auto range = integerRange(field.type);
    if (field.nonNegative) {
        range.first = std::max<qint64>(range.first, 0);
    }
    return range;
}

bool isInteger(FieldType type) {
    return type == FieldType::UInt16 || type == FieldType::Int16 || type == FieldType::Int32 ||
           type == FieldType::Boolean;
}

bool isFiniteNumber(double value) {
    return std::isfinite(value);
}

// The upper limit itself is refused: 999999.9 passes and 1000000 does not.
bool isValidMass(double value) {
    return std::isfinite(value) && value >= 0.0 && value < kMassLimit;
}

namespace {

// Covers the LongLong that Statement::value() returns and a plain int. A bool variant is not whole
// here, so a Boolean field takes 0 or 1 as an integer.
bool isWhole(const QVariant& value) {
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int;
}

bool isNumber(const QVariant& value) {
    return isWhole(value) || value.typeId() == QMetaType::Double;
}

}  // namespace

// Null is settled first, so the type tests below see only real values. For a UInt16 field, 70000
// is reported as outside 0 to 65535, while the text "7" is a wrong type, since nothing is
// converted before the type test.
QString valueFault(const FieldDef& field, const QVariant& value) {
    if (value.isNull()) {
        return field.required ? QStringLiteral("не заполнено обязательное поле") : QString();
    }
    const QString wrongType = QStringLiteral("значение неверного типа");
    if (isInteger(field.type)) {
        if (!isWhole(value)) {
            return wrongType;
        }
        const auto [low, high] = integerRange(field.type);
        const qint64 number = value.toLongLong();
        return number < low || number > high ? QStringLiteral(
                                                   "значение %1 вне допустимого "
                                                   "диапазона (от %2 до %3)")
                                                   .arg(number)
                                                   .arg(low)
                                                   .arg(high)
                                             : QString();
    }
    switch (field.type) {
        case FieldType::Float: {
            // Whole numbers are welcome in a float field, as SQLite turns them into REAL on
            // storing.
            if (!isNumber(value)) {
                return wrongType;
            }
            const double number = value.toDouble();
            // A mass that is NaN or infinite is caught here too, because isValidMass() demands a
            // finite number.
            if (field.mass && !isValidMass(number)) {
                return QStringLiteral("масса %1 г вне допустимых пределов (от 0 до %2 г)")
                    .arg(QString::number(number), QString::number(kMassLimit, 'f', 0));
            }
            return isFiniteNumber(number) ? QString()
                                          : QStringLiteral("значение %1 не является числом")
                                                .arg(QString::number(number));
        }
        // The length test refuses text that goes on after the date, such as a time of day, which
        // the ISO parser may let through. An impossible day such as 2024-02-30 fails in the
        // parser.
        case FieldType::Date: {
            const QString text = value.toString();
            return value.typeId() == QMetaType::QString &&
                           QDate::fromString(text, Qt::ISODate).isValid() && text.size() == 10
                       ? QString()
                       : QStringLiteral("неверная дата");
        }
        // Only text fields get here. Text longer than the field is no fault, because the table's
        // trigger cuts it; numbers pass as well, and only binary data is of the wrong type.
        default:
            if (value.typeId() == QMetaType::QByteArray) {
                return wrongType;
            }
            return field.required && value.toString().isEmpty()
                       ? QStringLiteral("не заполнено обязательное поле")
                       : QString();
    }
}

// The result can hold an OR at its top level, so a caller that joins it to other terms with AND
// must put it in brackets.
QString faultyValueCondition(const FieldDef& f) {
    const QString c = f.column();
    QString missing = f.required ? QStringLiteral("%1 IS NULL OR ").arg(c) : QString();
    if (isInteger(f.type)) {
        // The IS NOT NULL guard is needed because typeof(NULL) is 'null', which would otherwise
        // count as a wrong type in an optional column. A missing value is a fault only through the
        // prefix for required fields.
        const auto [low, high] = integerRange(f.type);
        return missing + QStringLiteral(
                             "(%1 IS NOT NULL AND (typeof(%1) <> 'integer' OR %1 NOT "
                             "BETWEEN %2 AND %3))")
                             .arg(c)
                             .arg(low)
                             .arg(high);
    }
    switch (f.type) {
        case FieldType::Float: {
            // The limit is written out as 1000000.0 to match the CHECK in floatCheck(). In the
            // other branch only an infinity exceeds the largest double.
            const QString range = f.mass
                                      ? QStringLiteral("NOT (%1 >= 0 AND %1 < %2)")
                                            .arg(c, QString::number(kMassLimit, 'f', 1))
                                      : QStringLiteral("abs(%1) > 1.7976931348623157e308").arg(c);
            return missing + QStringLiteral(
                                 "(%1 IS NOT NULL AND (typeof(%1) NOT IN ('integer', "
                                 "'real') OR %2))")
                                 .arg(c, range);
        }
        // date() gives NULL for text it cannot read, and a comparison by <> would then be NULL and
        // miss the row; IS NOT yields true. For '2024-02-30' the added zero days give
        // '2024-03-01', which differs from the stored text.
        case FieldType::Date:
            return missing + QStringLiteral(
                                 "(%1 IS NOT NULL AND (typeof(%1) <> 'text' OR "
                                 "length(%1) <> 10 OR %1 IS NOT date(%1, '+0 days')))")
                                 .arg(c);
        default:
            // Empty is no character at all, as valueFault reads it, whatever the column's
            // collation says (and without a call into it for every row).
            return missing +
                   (f.required ? QStringLiteral("%1 = '' COLLATE BINARY OR ").arg(c) : QString()) +
                   QStringLiteral("typeof(%1) = 'blob'").arg(c);
    }
}

namespace {

// The condition that a float column holds a finite number, and a mass one within its limits.
QString floatCheck(const FieldDef& f) {
    const QString c = f.column();
    if (f.mass) {
        return QStringLiteral(" CHECK (%1 IS NULL OR (%1 >= 0 AND %1 < %2))")
            .arg(c, QString::number(kMassLimit, 'f', 1));
    }
    // Infinities lie beyond the largest double; SQLite stores no NaN.
    return QStringLiteral(" CHECK (%1 IS NULL OR abs(%1) <= 1.7976931348623157e308)").arg(c);
}

// A required, non-negative Int16 field "nizd" gives: nizd INTEGER NOT NULL CHECK (nizd BETWEEN 0
// AND 32767). The table is STRICT, which admits only a few type names, so dates are stored as TEXT
// and booleans as INTEGER, and a text's size is left to the trigger.
QString columnDefinition(const FieldDef& f) {
    const QString c = f.column();
    QString sql = c;
    switch (f.type) {
        case FieldType::Text:
            sql += QStringLiteral(" TEXT");
            break;
        case FieldType::Float:
            sql += QStringLiteral(" REAL");
            break;
        case FieldType::Date:
            sql += QStringLiteral(" TEXT");
            break;
        default:
            sql += QStringLiteral(" INTEGER");
            break;
    }
    if (f.required) {
        sql += QStringLiteral(" NOT NULL");
    }
    if (f.caseInsensitive) {
        sql += QStringLiteral(" COLLATE ") + QLatin1String(kRussianCollation);
    }
    // No IS NULL branch is needed, since a CHECK that comes out as NULL passes and an optional
    // column may stay empty.
    if (isInteger(f.type)) {
        const auto [low, high] = valueRange(f);
        sql += QStringLiteral(" CHECK (%1 BETWEEN %2 AND %3)").arg(c).arg(low).arg(high);
    } else if (f.type == FieldType::Float) {
        sql += floatCheck(f);
    } else if (f.type == FieldType::Date) {
        // date(x, '+0 days') gives back the same text only for a real calendar date in ISO form.
        sql += QStringLiteral(" CHECK (%1 IS NULL OR %1 IS date(%1, '+0 days'))").arg(c);
    } else if (f.type == FieldType::Text && f.required) {
        sql += QStringLiteral(" CHECK (%1 <> '')").arg(c);  // an empty text is no value
    }
    return sql;
}

// Builds the trigger that shortens overlong text after a row is written; with size 5, 'abcdefg'
// becomes 'abcde'. Both length() and substr() count characters, so Cyrillic letters count as one
// each. A text field needs a real size: at the default 0 its whole text would be cut away.
QString cutTrigger(const TableDef& table, const QString& event) {
    QStringList conditions;
    QStringList assignments;
    QStringList columns;
    for (const FieldDef& f : table.fields) {
        if (f.type != FieldType::Text) {
            continue;
        }
        const QString c = f.column();
        columns << c;
        conditions << QStringLiteral("length(new.%1) > %2").arg(c).arg(f.size);
        assignments << QStringLiteral("%1 = substr(%1, 1, %2)").arg(c).arg(f.size);
    }
    if (columns.isEmpty()) {
        return {};
    }
    // An update that sets no text column does not fire the trigger. The trigger's own UPDATE does
    // set them, but by then the lengths fit and the WHEN condition is false.
    const QString on = event == QLatin1String("INSERT")
                           ? QStringLiteral("INSERT")
                           : QStringLiteral("UPDATE OF ") + columns.join(QStringLiteral(", "));
    // The UPDATE sets the text columns together, even if just one is too long; substr() leaves the
    // shorter ones as they are.
    return QStringLiteral(
               "CREATE TRIGGER %1_cut_%2 AFTER %3 ON %1 WHEN %4 BEGIN UPDATE %1 SET %5 WHERE rowid "
               "= new.rowid; END")
        .arg(table.tableName, event.toLower(), on, conditions.join(QStringLiteral(" OR ")),
             assignments.join(QStringLiteral(", ")));
}

}  // namespace

// SQLite treats NULLs in a unique index as different from each other, so two rows with an empty
// key part would both be accepted. Folding NULL into '' or 0 makes them collide, and also makes
// NULL equal to a stored '' or 0. A lookup must use this same expression, or SQLite cannot match
// it to the index.
QString keyExpression(const TableDef&, const FieldDef& field, const QString& alias) {
    const QString c = alias.isEmpty() ? field.column() : alias + u'.' + field.column();
    if (field.required) {
        return c;
    }
    // The result of ifnull() does not carry the column's collation, so it is named again. An
    // optional case-insensitive "kist" with alias "t" gives: ifnull(t.kist, '') COLLATE
    // RUSSIAN_CI.
    if (field.type == FieldType::Text) {
        return QStringLiteral("ifnull(%1, '') COLLATE %2")
            .arg(c, field.caseInsensitive ? QLatin1String(kRussianCollation)
                                          : QLatin1String("BINARY"));
    }
    if (field.type == FieldType::Float) {
        return QStringLiteral("ifnull(%1, 0.0)").arg(c);
    }
    return QStringLiteral("ifnull(%1, 0)").arg(c);
}

QStringList orderExpressions(const TableDef& table, const IndexDef& index) {
    QStringList terms;
    for (const QString& name : index.fields) {
        // The pointer is used without a test, so the names in an index must be names of fields in
        // its table.
        const FieldDef* f = table.field(name);
        terms << (index.unique ? keyExpression(table, *f) : f->column());
    }
    return terms;
}

// In SQLite the schema belongs to the index name, and the table after ON stays bare, being looked
// up in that same schema.
QString createIndexStatement(const TableDef& table, const IndexDef& index, const QString& schema) {
    const QString name = schema.isEmpty()
                             ? table.sqlIndexName(index)
                             : QStringLiteral("\"%1\".%2").arg(schema, table.sqlIndexName(index));
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), name, table.tableName,
             orderExpressions(table, index).join(QStringLiteral(", ")));
}

// The table comes first because the indexes and triggers refer to it. Each string holds one
// complete statement, to be run in the order of the list; a table without text fields gets no
// triggers.
QStringList createStatements(const TableDef& table) {
    QStringList columns;
    for (const FieldDef& f : table.fields) {
        columns << columnDefinition(f);
    }
    QStringList sql;
    sql << QStringLiteral("CREATE TABLE %1 (%2) STRICT")
               .arg(table.tableName, columns.join(QStringLiteral(", ")));
    for (const IndexDef& index : table.indexes) {
        sql << createIndexStatement(table, index);
    }
    for (const QString& event : {QStringLiteral("INSERT"), QStringLiteral("UPDATE")}) {
        const QString trigger = cutTrigger(table, event);
        if (!trigger.isEmpty()) {
            sql << trigger;
        }
    }
    return sql;
}

// With this list, column i of the result belongs to fields.at(i), so rows can be read by position
// whatever the order of columns in the file.
QString columnList(const TableDef& table) {
    QStringList columns;
    for (const FieldDef& field : table.fields) {
        columns << QStringLiteral("\"%1\"").arg(field.column());
    }
    return columns.join(QStringLiteral(", "));
}

}  // namespace db
