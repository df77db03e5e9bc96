#pragma once

// The generated catalogue the benchmark measures on, and the reads and saved states that the
// measured sections share.

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <functional>
#include <memory>
#include <utility>

namespace db {
class Connection;
}

namespace bench {

// A temporary folder's pattern beside the executable: on the build directory's disk, not /tmp,
// which may be a small memory disk.
QString workFolderPattern(const QString& name);

// Steps through every row, reading each column as an integer; returns the number of rows.
qint64 readAll(db::Connection& connection, const QString& sql, const QVariantList& params = {});

qint64 rowCount(const QString& dataFolder, const QString& table);

// Writes every file of `folder` to disk and drops its pages from the page cache, so that the
// next read comes from the disk.
void dropFromPageCache(const QString& folder);

// Keeps the data folder below `root` when `complete` finds it whole, else makes it by `make`
// under another name and renames it, so that a broken-off run leaves nothing to reuse.
void reuseOrMake(const QString& root, const QString& what,
                 const std::function<bool(const QString& data)>& complete,
                 const std::function<void(const QString& root)>& make);

// The folder that holds `data`: generated for this run, or kept in --folder for the next.
class Catalogue {
public:
    Catalogue(int items, const QString& folder);

    QString root() const { return root_; }
    QString data() const;

private:
    static void generate(const QString& root, int items);

    std::unique_ptr<QTemporaryDir> temporary_;
    QString root_;
};

struct GroupSet {
    QList<int> codes;
    qint64 items = 0;
    QString keys() const;
    QVariantList codeValues() const;
};
using GroupSets = std::pair<GroupSet, GroupSet>;

// Two sets of groups without common members, each holding about a tenth of the items.
GroupSets twoGroupSets(db::Connection& connection);
// The same, read from the catalogue opened by the data module.
GroupSets twoGroupSets(const Catalogue& catalogue);

// "?,?,...": `count` parameters of a statement.
QString placeholders(int count);

// The keys of the groups that meet `condition`, joined as the group window joins them.
QString groupKeys(db::Connection& connection, const QString& condition);

// Keeps the marks and quantities of the selected groups' items and puts them back at the end,
// so that a catalogue kept in --folder serves the next run unchanged.
class SavedMarks {
public:
    explicit SavedMarks(db::Connection& connection);
    ~SavedMarks();
    SavedMarks(const SavedMarks&) = delete;
    SavedMarks& operator=(const SavedMarks&) = delete;

private:
    db::Connection& connection_;
};

// Keeps the selection flags of the groups and puts them back at the end.
class SavedSelection {
public:
    explicit SavedSelection(db::Connection& connection);
    ~SavedSelection();
    SavedSelection(const SavedSelection&) = delete;
    SavedSelection& operator=(const SavedSelection&) = delete;

private:
    db::Connection& connection_;
};

// Selects the groups of both sets and marks the first `marked` of their items by row id, with
// quantities; everything is put back when the object goes.
class ReportSelection {
public:
    ReportSelection(db::Connection& connection, const GroupSets& sets, int marked);

private:
    SavedSelection groups_;
    std::unique_ptr<SavedMarks> marks_;
};

}  // namespace bench
