/*
 * Gives catalogue fields and their values the Russian wording that people read. fieldLabel() looks
 * for a label of the table itself, then for a shared item label, and falls back to the field's own
 * name. valueText() settles null first and then words the value by the type of its field. The
 * label tables are static, built on first use and handed out by reference.
 */
#include "maintain/FieldLabels.h"

#include <QHash>
#include <QLocale>

#include "db/Format.h"

namespace maintain {

namespace {

using Labels = QHash<QString, QString>;

const Labels& itemLabels() {
    static const Labels labels{
        {QStringLiteral("NIZD"), QStringLiteral("Наименование изделия")},
        {QStringLiteral("OTMET"), QStringLiteral("Печатать?")},
        {QStringLiteral("KOL"), QStringLiteral("Кол-во (для описи)")},
        {QStringLiteral("KOLD"), QStringLiteral("Кол-во комплектующих")},
        {QStringLiteral("KGR"), QStringLiteral("Код группы")},
        {QStringLiteral("YEAR"), QStringLiteral("Год")},
        {QStringLiteral("KPOST"), QStringLiteral("Код поставщика")},
        {QStringLiteral("KEI"), QStringLiteral("Код ед. изм.")},
        {QStringLiteral("QTY_ZL"), QStringLiteral("Золото")},
        {QStringLiteral("QTY_SR"), QStringLiteral("Серебро")},
        {QStringLiteral("QTY_PL"), QStringLiteral("Платина")},
        {QStringLiteral("QTY_PD"), QStringLiteral("Палладий")},
        {QStringLiteral("QTY_RY"), QStringLiteral("Рутений")},
        {QStringLiteral("QTY_RO"), QStringLiteral("Родий")},
        {QStringLiteral("QTY_IR"), QStringLiteral("Иридий")},
        {QStringLiteral("NV"), QStringLiteral("Норма возврата")},
        {QStringLiteral("TU"), QStringLiteral("ТУ")},
        {QStringLiteral("TIPK"), QStringLiteral("Тип корпуса")},
        {QStringLiteral("SER"), QStringLiteral("Серия")},
        {QStringLiteral("KOP"), QStringLiteral("Код оператора")},
        {QStringLiteral("DATE_ENTER"), QStringLiteral("Дата ввода")},
        {QStringLiteral("KIST"), QStringLiteral("Код источника")},
    };
    return labels;
}

// Holds just the labels that belong to one table. For "mainsub" these are the kit fields and the
// two item fields worded differently there; the rest of its fields fall through to itemLabels().
// Lookup is case-sensitive, so the keys must be spelt as the table definition spells them: "kist"
// in sources, "KIST" in items.
const QHash<QString, Labels>& tableLabels() {
    static const QHash<QString, Labels> labels{
        {QStringLiteral("groups"),
         {{QStringLiteral("KGR"), QStringLiteral("Код группы")},
          {QStringLiteral("NGR"), QStringLiteral("Наименование группы")},
          {QStringLiteral("SEL"), QStringLiteral("Выбрать?")}}},
        {QStringLiteral("post"),
         {{QStringLiteral("KPOST"), QStringLiteral("Код поставщика")},
          {QStringLiteral("NPOST"), QStringLiteral("Наименование поставщика")}}},
        {QStringLiteral("edizm"),
         {{QStringLiteral("KEI"), QStringLiteral("Код")},
          {QStringLiteral("NEI"), QStringLiteral("Полное наименование")},
          {QStringLiteral("NKEI"), QStringLiteral("Краткое наименование")}}},
        {QStringLiteral("sources"),
         {{QStringLiteral("kist"), QStringLiteral("Код")},
          {QStringLiteral("nist"), QStringLiteral("Наименование источника")}}},
        {QStringLiteral("mainsub"),
         {{QStringLiteral("NIZD"), QStringLiteral("Наименование комплектующего изделия")},
          {QStringLiteral("KOLD"), QStringLiteral("Кол-во")},
          {QStringLiteral("NSB"), QStringLiteral("Наименование комплекта")},
          {QStringLiteral("YEARSB"), QStringLiteral("Год комплекта")},
          {QStringLiteral("KPOSTSB"), QStringLiteral("Поставщик комплекта")}}},
    };
    return labels;
}

}  // namespace

QString fieldLabel(const db::TableDef& table, const QString& field) {
    // A table without an entry, such as main, gives an empty set here. So KOLD reads "Кол-во" for
    // mainsub but "Кол-во комплектующих" for main.
    const Labels own = tableLabels().value(table.tableName);
    if (own.contains(field)) {
        return own.value(field);
    }
    // Items and kit components share the labels of the item fields.
    return itemLabels().value(field, field);
}

QString valueText(const db::FieldDef& field, const QVariant& value) {
    // Tested before the type, because a null number or flag would otherwise read as 0 or "нет".
    if (value.isNull()) {
        return QStringLiteral("пусто");
    }
    switch (field.type) {
        case db::FieldType::Text:
            // The quotes keep an empty text visible: it shows as «», apart from the "пусто" of a
            // null.
            return QStringLiteral("«%1»").arg(value.toString());
        case db::FieldType::Float:
            // The journal is read in Russian whatever the locale of the run: a decimal comma.
            return db::formatFloat(value.toDouble(), QStringLiteral("0.########"))
                .replace(QLatin1Char('.'), QLatin1Char(','));
        case db::FieldType::Boolean:
            // Flags are read as integers, and a value other than 0 counts as set.
            return value.toLongLong() != 0 ? QStringLiteral("да") : QStringLiteral("нет");
        default:
            return value.toString();
    }
}

}  // namespace maintain
