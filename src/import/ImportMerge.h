#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/TableDef.h"

namespace importing {

class SourceCopies;

// A source row that the merge left out although its own key was new, because another key of
// the local table already holds it: its name as the source holds it and the rest of its
// description.
struct LeftOutRow {
    QString name;
    QString details;

    // The whole row, as the saved list holds it.
    QString text() const { return name + details; }
    // The row as a message shows it: the name cut short, invisible characters made visible.
    QString shown() const;
};

// The user stopped the import: nothing was changed.
class ImportStopped : public db::AppError {
public:
    ImportStopped() : db::AppError(QStringLiteral("Импорт прерван")) {}
};

// What one merge added and left out.
struct MergeResult {
    int units = 0;
    int suppliers = 0;
    int sources = 0;
    int groups = 0;
    int items = 0;
    int components = 0;
    // Units whose short name is already used by another local unit (the short name is unique).
    QList<LeftOutRow> leftOutUnits;
    // Items whose name, year and supplier already belong to an item of another local group.
    QList<LeftOutRow> leftOutItems;
};

// Merges the six catalogue tables of another data folder into the open local folder. The source
// files are attached one at a time read-only by a bound path and copied into temporary tables,
// except the items, whose private copy stays attached for the merge: it is read in the order of
// its own group and name index, so that most source items are found known from the index alone.
// The merge runs in one transaction, so a failure at any step changes nothing. The local tables
// only gain rows: a source row is added when its key is not present locally.
class ImportMerge {
public:
    // Called before each step with its progress caption.
    using StepShown = std::function<void(const QString& caption)>;
    // Called now and then while the source is read and checked; true when the user asked to
    // stop (the statements of the merge stop through the work query's own handler).
    using StopAsked = std::function<bool()>;

    static const QString kReadCaption;  // "Чтение импортируемых данных "
    static const QString kUnitsCaption;
    static const QString kSuppliersCaption;
    static const QString kSourcesCaption;
    static const QString kGroupsCaption;
    static const QString kItemsCaption;
    static const QString kComponentsCaption;

    // Runs every statement on `work`, a query of `local`.
    ImportMerge(db::Connection& local, db::Query& work, StepShown stepShown = {},
                StopAsked stopAsked = {});
    // Drops the temporary copies while the connection is still open.
    ~ImportMerge();
    ImportMerge(const ImportMerge&) = delete;
    ImportMerge& operator=(const ImportMerge&) = delete;

    // Checks the six table files of `folder` and copies their rows into temporary tables,
    // reading private copies of the files. A folder that is not a data folder of this layout,
    // or a row that no local table could hold, is refused with a message naming the source
    // file (and the row and field); the source files are never written.
    void readSource(const QString& folder);
    // Adds the new rows of the copies to the local tables, in one transaction.
    MergeResult merge();
    // Merges copies that another reader filled (the rows of table files): `source` and
    // `action` name the import in the journal.
    void takeFilledCopies(const QString& source, const QString& action);

private:
    QString sourceFolder_;
    QString action_ = QStringLiteral("импорт");
    void copyTable(const QString& file, const QString& original, const db::TableDef& table);
    void attachItems(const QString& file, const QString& original);
    // The rows of `table` as the merge reads them: its temporary copy, or the attached items.
    QString rowsOf(const db::TableDef& table) const;
    void checkRows(const db::TableDef& table, const QString& original);
    void checkKeys(const db::TableDef& table, const QString& original);
    // A row whose key under `index` an earlier row already has; null when none.
    QVariant repeatedKey(const db::TableDef& table, const db::IndexDef& index);
    QString rowKeyText(const db::TableDef& table, qint64 rowid);
    void detachItems();
    int run(const QString& caption, const QString& sql);
    QList<LeftOutRow> leftOut(const QString& sql, const std::function<LeftOutRow()>& describe);
    void dropCopies();

    db::Connection& local_;
    db::Query& work_;
    StepShown stepShown_;
    StopAsked stopAsked_;
    QStringList copies_;
    // The private copies of the source files, while the items' copy is attached.
    std::unique_ptr<SourceCopies> files_;
    bool itemsAttached_ = false;
};

// Refuses a source folder that is missing or holds none or only part of the six table files,
// or holds something else (a folder, a device, a FIFO) in place of one.
void checkSourceFiles(const QString& folder);

// The completion message: the fixed text, then what was left out and why, each list cut to
// its first lines with the whole count.
QString completionText(const MergeResult& result);
// Every row left out, with their headings, as the saved list holds them; empty when none.
QString leftOutList(const MergeResult& result);

}  // namespace importing
