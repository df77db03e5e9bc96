/*
 * Holds the default look of the catalogue's grids: the title, width and visibility of each field,
 * and a number format for masses. Every list is written as compact rows that presented() turns
 * into PresentedField values in the order given. fieldLabels() draws on the same lists, so a title
 * edited here changes both the grid and the label looked up for a stored field.
 */
#include "catalogue/FieldPresentations.h"

#include "catalogue/Schema.h"

namespace catalogue {

namespace {

// As a number pattern, "0" is a digit that is shown even when zero and "#" one shown only when
// needed, up to eight decimals.
const QString kMassFormat = QStringLiteral("0.########");

// A row in plain C strings, so that the lists below can be written as literals; the field name is
// read as Latin-1 and the label as UTF-8.
struct Shown {
    const char* field;
    const char* label;
    int width;
    bool visible;
};

QList<PresentedField> presented(std::initializer_list<Shown> fields) {
    QList<PresentedField> list;
    for (const Shown& f : fields) {
        const QString name = QString::fromLatin1(f.field);
        // The prefix alone marks a mass, case included: QTY_ZL gets the mass format, while KOL and
        // NV get an empty one.
        const bool mass = name.startsWith(QLatin1String("QTY_"));
        list << PresentedField{name,
                               {QString::fromUtf8(f.label), f.width, f.visible,
                                mass ? kMassFormat : QString(), false}};
    }
    return list;
}

}  // namespace

// The four *_NAME fields at the end are not columns of the item table, so fieldLabels() leaves
// them out.
QList<PresentedField> itemPresentations() {
    return presented({
        {"NIZD", "Наименование изделия", 83, true},
        {"OTMET", "Печатать?", 8, true},
        {"KOL", "Кол-во~(для описи)", 9, true},
        {"KOLD", "Кол-во комплектующих", 10, false},
        {"KGR", "Код группы", 10, false},
        {"YEAR", "Год", 10, false},
        {"KPOST", "Код поставщика", 10, false},
        {"KEI", "Код ед. изм.", 10, false},
        {"QTY_ZL", "Золото", 10, false},
        {"QTY_SR", "Серебро", 10, false},
        {"QTY_PL", "Платина", 10, false},
        {"QTY_PD", "Палладий", 10, false},
        {"QTY_RY", "Рутений", 10, false},
        {"QTY_RO", "Родий", 10, false},
        {"QTY_IR", "Иридий", 10, false},
        {"NV", "Норма возврата", 10, false},
        {"TU", "ТУ", 50, false},
        {"TIPK", "Тип корпуса", 50, false},
        {"SER", "Серия", 50, false},
        {"KOP", "Код оператора", 10, false},
        {"DATE_ENTER", "Дата ввода", 10, false},
        {"KIST", "Код источника", 10, false},
        {"POST_NAME", "Поставщик", 50, false},
        {"EI_NAME", "Ед. изм.", 6, false},
        {"GR_NAME", "Группа", 150, false},
        {"IST_NAME", "Источник", 50, false},
    });
}

// The rows with an empty title are all hidden, and fieldLabels() gives no label for them.
QList<PresentedField> kitPresentations() {
    return presented({
        {"NIZD", "Наименование~комплектующего изделия", 34, true},
        {"KOLD", "Кол-во", 5, true},
        {"NV", "Норма~возврата", 7, true},
        {"YEAR", "Год", 5, true},
        {"POST_NAME", "Поставщик", 20, true},
        {"EI_NAME", "Ед.~изм.", 6, true},
        {"TIPK", "Тип~корпуса", 6, true},
        {"SER", "Серия", 6, true},
        {"TU", "ТУ", 4, true},
        {"QTY_PL", "Платина", 10, false},
        {"QTY_ZL", "Золото", 10, false},
        {"QTY_SR", "Серебро", 10, false},
        {"QTY_PD", "Палладий", 10, false},
        {"QTY_RY", "Рутений", 10, false},
        {"QTY_RO", "Родий", 10, false},
        {"QTY_IR", "Иридий", 10, false},
        {"KPOST", "", 10, false},
        {"KEI", "", 10, false},
        {"KOP", "", 10, false},
        {"DATE_ENTER", "", 10, false},
        {"NSB", "", 10, false},
        {"YEARSB", "", 10, false},
        {"KPOSTSB", "", 10, false},
    });
}

QList<PresentedField> groupPresentations() {
    return presented({
        {"KGR", "Код~группы", 10, true},
        {"NGR", "Наименование~группы", 85, true},
        {"SEL", "", 5, false},
    });
}

QList<PresentedField> supplierPresentations() {
    return presented({
        {"KPOST", "Код~поставщика", 15, true},
        {"NPOST", "Наименование~поставщика", 74, true},
    });
}

// The names are in lower case because the source table's definition spells them so.
QList<PresentedField> sourcePresentations() {
    return presented({
        {"kist", "Код", 10, true},
        {"nist", "Наименование~источника", 86, true},
    });
}

QList<PresentedField> unitPresentations() {
    return presented({
        {"KEI", "Код", 21, true},
        {"NEI", "Полное~наименование", 59, true},
        {"NKEI", "Краткое~наименование", 20, true},
    });
}

QHash<QString, QString> fieldLabels(const db::TableDef& table) {
    const QString& name = table.tableName;
    // The table is recognised by its name; one that has no list here, such as a report table, gets
    // an empty result.
    const QList<PresentedField> list = name == mainTable().tableName      ? itemPresentations()
                                       : name == mainSubTable().tableName ? kitPresentations()
                                       : name == groupsTable().tableName  ? groupPresentations()
                                       : name == postTable().tableName    ? supplierPresentations()
                                       : name == sourcesTable().tableName ? sourcePresentations()
                                       : name == edIzmTable().tableName   ? unitPresentations()
                                                                          : QList<PresentedField>();
    QHash<QString, QString> labels;
    for (const PresentedField& f : list) {
        // The lookup drops fields that only the grid has. For the item table, TU is found and
        // labelled, while POST_NAME gives null and is skipped.
        const db::FieldDef* stored = table.field(f.field);
        if (stored != nullptr && !f.presentation.label.isEmpty()) {
            // The key is the spelling of the table definition, not that of the list above.
            labels.insert(stored->name, f.presentation.label);
        }
    }
    return labels;
}

}  // namespace catalogue
