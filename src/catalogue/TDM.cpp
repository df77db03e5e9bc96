/*
 * Sets up the catalogue's tables and queries once, in the constructor, and connects them to the
 * windows through callbacks that read settings from the client and write texts and counts back to
 * it. Opening a folder follows a strict order: the selected groups are collected first, because
 * the item table's filter needs them, then the lookup tables open, then the item table and what is
 * derived from it. The item filter, the group counts and the marked count share the state kept
 * here. After items are written past the item table, MoveItemCounts brings the counts up to date
 * without reopening it.
 */
#include "catalogue/TDM.h"

#include <QDir>

#include "catalogue/FieldPresentations.h"
#include "catalogue/Schema.h"
#include "db/PendingInput.h"
#include "db/TableFile.h"

using catalogue::edIzmTable;
using catalogue::groupsTable;
using catalogue::mainSubTable;
using catalogue::mainTable;
using catalogue::postTable;
using catalogue::report1Table;
using catalogue::report2Table;
using catalogue::sourcesTable;

namespace {

// Builds a presentation for a visible column; the fixed true is the visibility flag, which the
// list for tReport1 sets field by field instead. Labels are UTF-8 literals, hence the conversion.
db::FieldPresentation shown(const char* label, int width, const QString& format = QString()) {
    return db::FieldPresentation{QString::fromUtf8(label), width, true, format, false};
}

// Gives each field its presentation and makes the list's order the default column order.
void presentFields(db::Dataset& table, const QList<catalogue::PresentedField>& fields) {
    // The order is gathered in the same pass, so a field's place in the list decides its column,
    // and moving an entry moves the column.
    QStringList order;
    for (const catalogue::PresentedField& f : fields) {
        table.setPresentation(f.field, f.presentation);
        order << f.field;
    }
    table.setDefaultColumnOrder(order);
}

// Eight optional decimals, the precision MassToText also works with; setUpPresentation gives it to
// the mass columns of tReport2.
const QString kMassFormat = QStringLiteral("0.########");

}  // namespace

const QString TDM::kReadOnlyText = QStringLiteral(
    "Папка данных открыта только для чтения: изменить данные нельзя. Изменять их может "
    "только программа, которая открыла папку первой.");

// Nothing is read here: db1 has no file yet, so the setup works from the table definitions alone.
// db1 is declared before the tables and queries that refer to it, so it is built before them and
// destroyed after them. The callbacks capture this, and the client is held by reference, so it
// must live as long as the callbacks can run.
TDM::TDM(DataModuleClient& client, QObject* parent)
    : QObject(parent),
      tGr(db1, groupsTable(), QStringLiteral("tGr")),
      tGroups(db1, groupsTable(), QStringLiteral("tGroups")),
      tM(db1, mainTable(), QStringLiteral("tM")),
      tMS(db1, mainSubTable(), QStringLiteral("tMS")),
      tPost(db1, postTable(), QStringLiteral("tPost")),
      tSources(db1, sourcesTable(), QStringLiteral("tSources")),
      tEdIzm(db1, edIzmTable(), QStringLiteral("tEdIzm")),
      tReport1(db1, report1Table(), QStringLiteral("tReport1")),
      tReport2(db1, report2Table(), QStringLiteral("tReport2")),
      qryCountIzdOnGr(db1, QStringLiteral("qryCountIzdOnGr")),
      qryCountOtmet(db1, QStringLiteral("qryCountOtmet")),
      qryTemp(db1, QStringLiteral("qryTemp")),
      client_(client) {
    StopRequested = false;
    setUpGroups();
    setUpItems();
    tMS.setReadOnly(true);
    tMS.setIndexFieldNames(QStringLiteral("NSB;YEARSB;KPOSTSB"));
    // Ties the kit rows to the current item: NSB, YEARSB and KPOSTSB must equal NIZD, YEAR and
    // KPOST of tM, pair by pair. The index set just above names the same detail fields in the same
    // order, so keep the two lists in step.
    tMS.setMasterLink(&tM,
                      {QStringLiteral("NSB"), QStringLiteral("YEARSB"), QStringLiteral("KPOSTSB")},
                      {QStringLiteral("NIZD"), QStringLiteral("YEAR"), QStringLiteral("KPOST")});
    // The shown name is found by matching KPOST of the row with KPOST in tPost, so tPost has to be
    // open before tMS shows rows.
    tMS.addLookupField(QStringLiteral("POST_NAME"), QStringLiteral("KPOST"), &tPost,
                       QStringLiteral("KPOST"), QStringLiteral("NPOST"), 50);
    tMS.addLookupField(QStringLiteral("EI_NAME"), QStringLiteral("KEI"), &tEdIzm,
                       QStringLiteral("KEI"), QStringLiteral("NKEI"), 6);
    tPost.setReadOnly(true);
    tPost.setIndexFieldNames(QStringLiteral("NPOST"));
    tSources.setReadOnly(true);
    tSources.setIndexFieldNames(QStringLiteral("nist"));
    tEdIzm.setReadOnly(true);
    tEdIzm.setIndexFieldNames(QStringLiteral("NKEI"));
    tReport1.setIndexFieldNames(QStringLiteral("id"));
    tReport2.setIndexFieldNames(QStringLiteral("ID"));
    // Comes after setUpGroups, because it also presents QTY_REC, which exists only once it has
    // been added as a calculated field.
    setUpPresentation();

    // Every item has a name (NOT NULL), so count(*) counts the same rows as count(nizd) without
    // reading each name from the index.
    qryCountIzdOnGr.setSqlLines({QStringLiteral("select kgr,"), QStringLiteral("count(*) \"qty\""),
                                 QStringLiteral("from main"), QStringLiteral("group by kgr")});
    // Counts marked items of the selected groups only; an item without a group joins to no row and
    // is left out.
    qryCountOtmet.setSqlLines(
        {QStringLiteral("select count(a.nizd) "), QStringLiteral("from main a, groups b "),
         QStringLiteral("where b.sel=true and a.kgr=b.kgr and a.otmet=true")});
    // The handler's result goes back to the query as its abort flag: true stops the running
    // statement.
    qryTemp.onProgress = [this](int percent) { return qryTempQueryProgress(percent); };
}

TDM::~TDM() = default;

void TDM::setUpGroups() {
    tGr.setIndexFieldNames(QStringLiteral("KGR"));
    tGr.addCalculatedField(QStringLiteral("QTY_REC"), db::FieldType::Int32);
    // QTY_REC is not stored anywhere; it is filled from qryCountIzdOnGr for each record and is 0
    // while that query is closed.
    tGr.onCalcFields = [this](db::Record& record) { tGrCalcFields(record); };
    tGr.afterOpen = [this] { tGrAfterOpen(); };
    tGr.afterScroll = [this] { tGrAfterScroll(); };
    // A second, read-only view of the groups table, so that the GR_NAME lookup of the items does
    // not depend on where tGr stands or whether it is open.
    tGroups.setReadOnly(true);
    tGroups.setIndexFieldNames(QStringLiteral("KGR"));
}

void TDM::setUpItems() {
    tM.setIndexFieldNames(QStringLiteral("NIZD;YEAR;KPOST"));
    // The listed fields are exactly those tMFilterRecord reads; a further field used there has to
    // be listed here too. openGroupCounts also relies on the kept KGR values.
    tM.setRecordFilter([this](const db::Record& record) { return tMFilterRecord(record); },
                       {QStringLiteral("KGR"), QStringLiteral("KPOST")});
    tM.beforeFiltering = [this] { tMBeforeFiltering(); };
    tM.setFiltered(true);
    // The positions are looked up once, so that the filter, which runs for record after record,
    // need not search by field name.
    kgrField_ = tM.fieldIndex(QStringLiteral("KGR"));
    kpostField_ = tM.fieldIndex(QStringLiteral("KPOST"));
    tM.afterOpen = [this] { tMAfterOpen(); };
    tM.setGetText(QStringLiteral("NV"), [this](const QVariant& v) { return tMNVGetText(v); });
    tM.addLookupField(QStringLiteral("POST_NAME"), QStringLiteral("KPOST"), &tPost,
                      QStringLiteral("KPOST"), QStringLiteral("NPOST"), 50);
    tM.addLookupField(QStringLiteral("EI_NAME"), QStringLiteral("KEI"), &tEdIzm,
                      QStringLiteral("KEI"), QStringLiteral("NKEI"), 6);
    tM.addLookupField(QStringLiteral("GR_NAME"), QStringLiteral("KGR"), &tGroups,
                      QStringLiteral("KGR"), QStringLiteral("NGR"), 150);
    tM.addLookupField(QStringLiteral("IST_NAME"), QStringLiteral("KIST"), &tSources,
                      QStringLiteral("kist"), QStringLiteral("nist"), 50);
}

void TDM::setUpPresentation() {
    // Written out in full rather than through shown(), since this is the one column here whose
    // last flag is true.
    tGr.setPresentation(QStringLiteral("SEL"), {QStringLiteral("Выбрать?"), 8, true, {}, true});
    tGr.setPresentation(QStringLiteral("KGR"), shown("Код~группы", 10));
    tGr.setPresentation(QStringLiteral("NGR"), shown("Наименование~группы", 54));
    tGr.setPresentation(QStringLiteral("QTY_REC"), shown("Кол-во~изделий", 10));
    tGr.setDefaultColumnOrder({QStringLiteral("SEL"), QStringLiteral("KGR"), QStringLiteral("NGR"),
                               QStringLiteral("QTY_REC")});

    presentFields(tGroups, catalogue::groupPresentations());
    presentFields(tM, catalogue::itemPresentations());
    presentFields(tMS, catalogue::kitPresentations());
    presentFields(tPost, catalogue::supplierPresentations());
    presentFields(tSources, catalogue::sourcePresentations());
    presentFields(tEdIzm, catalogue::unitPresentations());

    const struct {
        const char* field;
        const char* label;
        int width;
        bool visible;
    } report1[] = {
        {"num", "№", 10, true},
        {"nizd", "Наименование~изделия", 25, true},
        {"year", "Год", 4, true},
        {"nv", "Норма~возврата", 14, true},
        {"zl", "Золото", 11, true},
        {"sr", "Серебро", 11, true},
        {"pl", "Платина", 11, true},
        {"pl_group", "Платиновая~группа", 16, true},
        {"npost", "Предприятие", 12, true},
        {"nist", "Источник", 8, true},
        {"kol", "", 10, false},
        {"id", "№", 4, false},
        {"is_group", "", 10, false},
    };
    QStringList report1Order;
    for (const auto& f : report1) {
        const QString name = QString::fromLatin1(f.field);
        tReport1.setPresentation(name, {QString::fromUtf8(f.label), f.width, f.visible, {}, false});
        // Hidden fields are put in the order as well, so the list names every field presented
        // above, visible or not.
        report1Order << name;
    }
    tReport1.setDefaultColumnOrder(report1Order);

    const struct {
        const char* field;
        const char* label;
        int width;
        bool mass;
    } report2[] = {
        {"ID", "№", 4, false},
        {"NIZD", "Наименование~изделия", 25, false},
        {"NV", "Норма~возврата", 14, false},
        {"KOLD", "Кол-во", 10, false},
        {"QTY_ZL", "Золото~на единицу", 10, true},
        {"QTY_SR", "Серебро~на единицу", 10, true},
        {"QTY_PL", "Платина~на единицу", 10, true},
        {"QTY_PD", "Палладий~на единицу", 10, true},
        {"SUM_ZL", "Золото~всего", 10, true},
        {"SUM_SR", "Серебро~всего", 10, true},
        {"SUM_PL", "Платина~всего", 10, true},
        {"SUM_PD", "Палладий~всего", 10, true},
    };
    QStringList report2Order;
    for (const auto& f : report2) {
        const QString name = QString::fromLatin1(f.field);
        // Only the columns flagged as masses get the eight-decimal format; the others pass an
        // empty one.
        tReport2.setPresentation(name, {QString::fromUtf8(f.label), f.width, true,
                                        f.mass ? kMassFormat : QString(), false});
        report2Order << name;
    }
    tReport2.setDefaultColumnOrder(report2Order);
}

void TDM::closeQueries() {
    qryCountIzdOnGr.close();
    qryCountOtmet.close();
    qryTemp.close();
}

// Can be called again in the same run: it first closes whatever an earlier call opened, including
// what a failed call left behind. A failure to open the folder is passed on to the caller.
void TDM::OpenDataFolder(const QString& executableFolder) {
    sessionActive = true;
    // Closing the database closes every table and query still open on it.
    for (db::Dataset* table :
         {&tGr, &tMS, &tM, &tReport1, &tReport2, &tEdIzm, &tPost, &tSources, &tGroups}) {
        // The list puts tMS before its master tM, and the tables that use lookups before the
        // lookup tables themselves.
        table->close();
    }
    closeQueries();
    db1.close();
    history.clear();
    dataFolder_ = QDir(executableFolder).filePath(QStringLiteral("data"));
    catalogue::openDataFolder(db1, dataFolder_,
                              readOnly_ ? db::Access::ReadOnly : db::Access::ReadWrite);
    // The opening walks the item file whole, an index in the order of its keys: read from a
    // cold disk page by page, that takes several times as long as reading the file.
    db::readAhead(db1.fileOf(mainTable().tableName));
    // tGr is open here only for the walk that collects the selected groups. It must come before tM
    // opens, since tMBeforeFiltering takes the key list from the client; with an old list the
    // items of the wrong groups would be shown. Opening tGr also runs tGrAfterOpen, which puts the
    // number of selected groups into the window.
    tGr.open();
    BuildSelectedGroupKeys();
    tGr.close();
    // The lookup tables open before tM and tMS, whose name columns are looked up in them.
    for (db::Dataset* lookupSource : {&tPost, &tEdIzm, &tSources, &tGroups}) {
        lookupSource->open();
    }
    // Prepared before tM opens, because tMAfterOpen runs this count through showMarkedCount.
    qryCountOtmet.prepare();
    tM.open();
    // Needs the open item table, as the counts come from the values it keeps rather than from a
    // statement.
    openGroupCounts();
    tMS.open();
    tReport1.open();
    tReport2.open();
    client_.SelectStartSearchField();
    client_.RefreshItemCursor();
}

void TDM::openGroupCounts() {
    // The item table keeps the group of every stored item for its filter, read from the table's
    // own rows: that read visits every page of the table's tree, so that a damaged file is
    // refused at the start rather than by the item grid later, and the counts need no walk of
    // their own.
    const QMap<qint64, int> counts = tM.storedValueCounts(kgrField_);
    QVector<QVector<QVariant>> rows;
    rows.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Items without a group are collected under the marker kNull; it is turned back into a
        // null so that it cannot pass for a real code, just as "group by" would give a null group.
        const QVariant kgr = it.key() == db::IntegerColumn::kNull ? QVariant() : QVariant(it.key());
        rows.append({kgr, QVariant(qint64(it.value()))});
    }
    // Fills the query with ready rows instead of running its statement; each row therefore follows
    // the column order of that statement, kgr and then qty.
    qryCountIzdOnGr.openWithRows(rows);
}

// Closes tGr before the query its calculated column reads, and the lookup tables after the tables
// that use them. Closing qryCountIzdOnGr a second time in closeQueries changes nothing.
void TDM::CloseAll() {
    for (db::Dataset* table : {&tGr}) {
        table->close();
    }
    qryCountIzdOnGr.close();
    for (db::Dataset* table :
         {&tMS, &tM, &tReport1, &tReport2, &tEdIzm, &tPost, &tSources, &tGroups}) {
        table->close();
    }
    closeQueries();
    // The prepared statements are given up before the database closes: SQLite keeps a closed
    // connection, and with it the files, alive until its last statement is finalised.
    qryCountIzdOnGr.unprepare();
    qryCountOtmet.unprepare();
    qryTemp.unprepare();
    db1.close();
    sessionActive = false;
}

// To be called before the first change of a command, so that a refusal leaves nothing half done.
void TDM::RequireWritable() const {
    if (readOnly_) {
        throw db::AppError(kReadOnlyText);
    }
}

// Joins the padded codes of the selected groups with commas: groups 7 and 120 give "0007,0120".
// The comma also keeps the end of one code and the start of the next from being read as a code by
// GroupKeySet.
void TDM::BuildSelectedGroupKeys() {
    QString keys;
    // The walk leaves tGr at its end with its views suspended; the group window resumes them.
    if (!tGr.controlsDisabled()) {
        // Views that are already suspended are left as they are, so repeated walks do not pile up
        // suspensions.
        tGr.disableControls();
    }
    tGr.first();
    while (!tGr.eof()) {
        const QVariant sel = tGr.value(QStringLiteral("SEL"));
        // A null SEL counts as not selected.
        if (!sel.isNull() && sel.toLongLong() != 0) {
            const QVariant kgr = tGr.value(QStringLiteral("KGR"));
            // A missing code becomes an empty text, and PadGroupCode answers an empty text for
            // that and for five digits or more; such groups are skipped below.
            const QString key =
                PadGroupCode(kgr.isNull() ? QString() : QString::number(kgr.toLongLong()));
            if (!key.isEmpty()) {
                keys += keys.isEmpty() ? key : QStringLiteral(",") + key;
            }
        }
        tGr.next();
    }
    // Set even when nothing is selected: the empty list then lets no item through the filter.
    client_.setSelectedGroupKeys(keys);
}

// Takes the window settings once per pass, so that all the records of a pass are judged by the
// same values.
void TDM::tMBeforeFiltering() {
    const QString keys = client_.SelectedGroupKeys();
    // Building the set scans the whole text and fills a table of 10000 flags, so it is done only
    // when the text has changed.
    if (keys != groupKeys_.keys()) {
        groupKeys_ = GroupKeySet(keys);
    }
    supplierFilterOn_ = client_.SupplierFilterOn();
    filterSupplierCode_ = client_.FilterSupplierCode();
}

// A record passes when its group is selected and, with the supplier filter on, its supplier is the
// chosen one. With keys "0007,0120", group 120 passes and group 12 does not.
bool TDM::tMFilterRecord(const db::Record& record) const {
    const std::optional<qint64> kgr = record.integer(kgrField_);
    // An item without a group is not shown, whatever is selected.
    if (!kgr || !groupKeys_.contains(int(*kgr))) {
        return false;
    }
    if (!supplierFilterOn_) {
        return true;
    }
    // A missing supplier is taken as 0, so the filter code 0 finds the items that have none.
    return record.integer(kpostField_).value_or(0) == filterSupplierCode_;
}

void TDM::tMAfterOpen() {
    showMarkedCount();
    client_.setRecordCountText(QStringLiteral("Всего:  ") + QString::number(tM.recordCount()));
}

// Runs the count afresh each time, since closing and reopening the query executes it again. A
// failure while the result is read shows 0; a failure to open the query goes to the caller.
void TDM::showMarkedCount() {
    qryCountOtmet.close();
    qryCountOtmet.open();
    int marked = 0;
    try {
        qryCountOtmet.first();
        marked = int(qryCountOtmet.value(0).toLongLong());
    } catch (const std::exception&) {
        marked = 0;
    }
    qryCountOtmet.close();
    client_.setMarkedCount(marked);
    client_.ShowMarkedCount();
}

// Nets the changes per group before touching the counts. An item moved from group 5 to group 8
// gives -1 and +1; an item edited within group 5 appears in both lists, gives 0 and is skipped.
void TDM::MoveItemCounts(const QList<CountedItem>& gone, const QList<CountedItem>& come) {
    QHash<qint64, qint64> moved;
    bool marked = false;
    for (const CountedItem& item : gone) {
        --moved[item.kgr];
        // One marked item in either list is enough: a mark that was removed shows up only in gone,
        // a new one only in come.
        marked = marked || item.marked;
    }
    for (const CountedItem& item : come) {
        ++moved[item.kgr];
        marked = marked || item.marked;
    }
    // While the counts are closed there is nothing to move; openGroupCounts makes them anew from
    // the item table.
    if (qryCountIzdOnGr.isOpen()) {
        for (auto it = moved.cbegin(); it != moved.cend(); ++it) {
            if (it.value() == 0) {
                continue;
            }
            if (qryCountIzdOnGr.locate(QStringLiteral("kgr"), it.key())) {
                const qint64 count = qryCountIzdOnGr.value(QStringLiteral("qty")).toLongLong();
                qryCountIzdOnGr.setValue(QStringLiteral("qty"), count + it.value());
            } else {
                // A group without a row had no items when the counts were made, so the net change
                // is its whole count.
                qryCountIzdOnGr.appendRow({it.key(), it.value()});
            }
        }
        if (tGr.isOpen()) {
            // The calculated QTY_REC of the rows on show still holds the old counts until it is
            // worked out again.
            tGr.refreshValues();
        }
    }
    // The marks are few and indexed: counting them again costs less than knowing the groups.
    if (marked) {
        showMarkedCount();
    }
    client_.setRecordCountText(QStringLiteral("Всего:  ") + QString::number(tM.recordCount()));
}

// Both null and 0 are shown as an empty cell; 15 is shown as "15".
QString TDM::tMNVGetText(const QVariant& value) const {
    if (value.isNull() || value.toLongLong() == 0) {
        return QString();
    }
    return QString::number(value.toLongLong());
}

// Counts with qryTemp, closing first whatever it still had open. count(kgr) passes over groups
// without a code, as BuildSelectedGroupKeys does.
void TDM::tGrAfterOpen() {
    qryTemp.close();
    qryTemp.setSql(QStringLiteral(" select count(kgr) from groups where sel = true "));
    qryTemp.open();
    int count = 0;
    try {
        qryTemp.first();
        count = int(qryTemp.value(0).toLongLong());
    } catch (const std::exception&) {
        count = 0;
    }
    qryTemp.close();
    client_.setSelectedGroupCount(count);
    client_.ShowSelectedGroupCount();
}

// Runs on each move of the cursor; on the third of forty groups the text reads "Запись: 3 из 40".
void TDM::tGrAfterScroll() {
    client_.setGroupPositionText(
        QStringLiteral("Запись: %1 из %2").arg(tGr.recNo()).arg(tGr.recordCount()));
}

void TDM::tGrCalcFields(db::Record& record) {
    qint64 count = 0;
    const QVariant kgr = record.value(QStringLiteral("KGR"));
    // The locate comes last, since it needs an open query and a real code; a group not found there
    // keeps the count 0.
    if (qryCountIzdOnGr.isOpen() && !kgr.isNull() &&
        qryCountIzdOnGr.locate(QStringLiteral("kgr"), kgr)) {
        count = qryCountIzdOnGr.value(QStringLiteral("qty")).toLongLong();
    }
    record.setValue(QStringLiteral("QTY_REC"), count);
}

// The flag is copied before pending input is handled. A stop requested during that handling
// therefore takes effect at the next progress call, after the text has announced that the
// operation is ending.
bool TDM::qryTempQueryProgress(int percent) {
    const bool abort = StopRequested;
    if (StopRequested) {
        client_.SetProgressText(QStringLiteral("Завершение операции..."));
    } else {
        client_.SetProgressText(QueryProgressCaption + QString::number(percent) +
                                QStringLiteral("%"));
    }
    // Lets the windows react while a long statement runs; without it the user's request to stop
    // would not arrive until the statement had ended.
    db::processPendingInput();
    return abort;
}
