/*
 * Checks entered values against the table's definition and the catalogue's own limits, and words
 * the first fault found. fieldFault judges one value, rowFault runs it over the whole table and
 * adds the field's label, and requireValidRow turns the result into an exception. An empty string
 * means "no fault" throughout, and the values themselves are not altered.
 */
#include "maintain/RowValidation.h"

#include <QDate>

#include "db/Error.h"
#include "maintain/FieldLabels.h"

namespace maintain {

namespace {

bool isYearField(const QString& name) {
    return name == QLatin1String("YEAR") || name == QLatin1String("YEARSB");
}

// Fields that maintenance fills always, though the tables let them be empty: an item belongs
// to a group, a component has a name, and the small tables' rows have names.
bool requiredByHand(const db::TableDef& table, const QString& name) {
    // A table that is not listed gets an empty list, which leaves the decision to
    // FieldDef::required alone.
    static const QHash<QString, QStringList> required{
        {QStringLiteral("main"), {QStringLiteral("KGR")}},
        {QStringLiteral("mainsub"), {QStringLiteral("NIZD")}},
        {QStringLiteral("groups"), {QStringLiteral("NGR")}},
        {QStringLiteral("post"), {QStringLiteral("NPOST")}},
        {QStringLiteral("edizm"), {QStringLiteral("NKEI")}},
    };
    return required.value(table.tableName).contains(name);
}

// Text of nothing but spaces is empty; the number 0 is not, so it satisfies a required field.
bool isEmptyValue(const QVariant& value) {
    return value.isNull() ||
           (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty());
}

}  // namespace

bool isRequired(const db::TableDef& table, const QString& name) {
    const db::FieldDef* f = table.field(name);
    return f && (f->required || requiredByHand(table, name));
}

QString fieldFault(const db::TableDef& table, const QString& name, const QVariant& value) {
    const db::FieldDef* f = table.field(name);
    if (!f) {
        return QStringLiteral("нет такого поля в таблице %1").arg(table.fileName);
    }
    // Empty values end here, so the checks below can count on a value being there.
    if (isEmptyValue(value)) {
        return isRequired(table, name) ? QStringLiteral("не заполнено обязательное поле")
                                       : QString();
    }
    // The text is measured untrimmed: three letters and three trailing spaces are 6 characters and
    // too long for a field of 5.
    if (f->type == db::FieldType::Text && value.typeId() == QMetaType::QString &&
        value.toString().size() > f->size) {
        return QStringLiteral("текст из %1 знаков длиннее допустимых %2")
            .arg(value.toString().size())
            .arg(f->size);
    }
    // Dates are expected as ISO text. 2023-02-30 does not parse and is refused as no date;
    // 1899-12-31 parses and is refused for its year.
    if (f->type == db::FieldType::Date && value.typeId() == QMetaType::QString) {
        const QDate date = QDate::fromString(value.toString(), Qt::ISODate);
        if (!date.isValid()) {
            return QStringLiteral("нет такой даты: %1").arg(value.toString());
        }
        if (date.year() < kFirstYear || date.year() > kLastYear) {
            return QStringLiteral("дата %1 вне пределов (от %2 до %3 года)")
                .arg(date.toString(QStringLiteral("dd.MM.yyyy")))
                .arg(kFirstYear)
                .arg(kLastYear);
        }
    }
    // A value of another type, such as text given for a number field, passes by these checks and
    // is left to db::valueFault.
    if (db::isInteger(f->type) &&
        (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)) {
        const auto [low, high] = db::valueRange(*f);
        const qint64 number = value.toLongLong();
        if (number < low || number > high) {
            return QStringLiteral("значение %1 вне допустимого диапазона (от %2 до %3)")
                .arg(number)
                .arg(low)
                .arg(high);
        }
        // Narrower than the range of the field's type, which was checked first: 100 passes, 101 is
        // refused.
        if (name == QLatin1String("NV") && number > kMaxNorm) {
            return QStringLiteral("норма %1 вне пределов (от 0 до %2 процентов)")
                .arg(number)
                .arg(kMaxNorm);
        }
        // 0 means that there is no year: 0, 1900 and 2100 pass, 1899 and 2101 do not.
        if (isYearField(name) && number != 0 && (number < kFirstYear || number > kLastYear)) {
            return QStringLiteral("год %1 вне пределов (0, если года нет, или от %2 до %3)")
                .arg(number)
                .arg(kFirstYear)
                .arg(kLastYear);
        }
    }
    return db::valueFault(*f, value);
}

// The row has to be complete: a field missing from the map reads as null and is a fault when it is
// required.
QString rowFault(const db::TableDef& table, const QVariantMap& row) {
    // In the order of the table's fields, so that the first fault is the first on the form.
    for (const db::FieldDef& f : table.fields) {
        const QString fault = fieldFault(table, f.name, row.value(f.name));
        if (!fault.isEmpty()) {
            return QStringLiteral("Поле «%1»: %2.").arg(fieldLabel(table, f.name), fault);
        }
    }
    // Names unknown to the table are never met by the loop above, so they are looked for
    // separately, once the known fields have passed.
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (!table.field(it.key())) {
            return QStringLiteral("В таблице %1 нет поля %2.").arg(table.fileName, it.key());
        }
    }
    return QString();
}

void requireValidRow(const db::TableDef& table, const QVariantMap& row) {
    const QString fault = rowFault(table, row);
    if (!fault.isEmpty()) {
        throw db::AppError(fault);
    }
}

}  // namespace maintain
