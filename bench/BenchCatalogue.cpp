/*
 * Prepares the data the benchmark measures on and undoes what measuring changes in it. A catalogue
 * is either generated into a temporary folder or looked for under a given one and built only when
 * it fails its checks. Group sets are then picked from its item counts, and a report selection
 * turns two of them into selected groups and marked items. The saved states copy the old values
 * into temp tables of the caller's connection and write them back by row id on destruction, so
 * that connection must outlive them.
 */
#include "BenchCatalogue.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <vector>

#include "Timing.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "catalogue/TextRoutines.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "demo/DemoCatalogue.h"
#include "support/SilentWindows.h"

namespace bench {

QString workFolderPattern(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(name + QStringLiteral("-XXXXXX"));
}

qint64 readAll(db::Connection& connection, const QString& sql, const QVariantList& params) {
    db::Statement statement = connection.prepare(sql);
    statement.bindAll(params);
    qint64 rows = 0;
    qint64 sum = 0;
    while (statement.step()) {
        for (int c = 0; c < statement.columnCount(); ++c) {
            sum += statement.int64(c);
        }
        ++rows;
    }
    return sum == -1 ? -rows : rows;  // keeps the reads from being dropped
}

// The table name is pasted into the SQL because an identifier cannot be a bound parameter.
qint64 rowCount(const QString& dataFolder, const QString& table) {
    db::Connection connection;
    catalogue::openDataFolder(connection, dataFolder, db::Access::ReadOnly);
    return connection.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong();
}

void dropFromPageCache(const QString& folder) {
    ::sync();
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        const int fd = ::open(QFile::encodeName(file.filePath()).constData(), O_RDONLY);
        if (fd < 0) {
            throw db::AppError(QStringLiteral("Не удалось открыть %1").arg(file.filePath()));
        }
        // A length of 0 means up to the end of the file. DONTNEED leaves dirty pages in the cache,
        // hence the sync before the loop. The call returns its error number instead of setting
        // errno, and the result is kept so that the descriptor is closed before any throw.
        const int failed = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
        if (failed != 0) {
            throw db::AppError(
                QStringLiteral("Страницы %1 не сброшены из кэша").arg(file.filePath()));
        }
    }
}

void reuseOrMake(const QString& root, const QString& what,
                 const std::function<bool(const QString& data)>& complete,
                 const std::function<void(const QString& root)>& make) {
    const QString data = QDir(root).filePath(QStringLiteral("data"));
    // The cheap existence test comes first, and `complete` runs only on a folder that passed the
    // schema check, so it may open the database.
    if (QFileInfo::exists(QDir(data).filePath(QStringLiteral("Main.dat"))) &&
        catalogue::checkDataFolder(data).isEmpty() && complete(data)) {
        out() << what << " взят из " << QDir::toNativeSeparators(root) << "\n";
        return;
    }
    const QString partial = root + QStringLiteral(".partial");
    // Clears what a broken-off run left behind. The old root has to go as well, since QDir's
    // rename does not replace an existing folder.
    QDir(partial).removeRecursively();
    QDir(root).removeRecursively();
    make(partial);
    if (!QDir().rename(partial, root)) {
        throw db::AppError(QStringLiteral("Не удалось переименовать %1").arg(partial));
    }
}

// ---------------------------------------------------------------- the catalogue

Catalogue::Catalogue(int items, const QString& folder) {
    if (folder.isEmpty()) {
        // The QTemporaryDir owns the folder and deletes it with the Catalogue, so paths from
        // root() and data() are valid only during its lifetime.
        temporary_ = std::make_unique<QTemporaryDir>(workFolderPattern("tarvix-bench"));
        root_ = temporary_->path();
        generate(root_, items);
        return;
    }
    root_ = QDir(folder).filePath(QStringLiteral("demo-%1").arg(items));
    // The item count is in the folder name and is also checked against the table. The second
    // lambda's `root` is the partial folder, not root_.
    reuseOrMake(
        root_, QStringLiteral("Каталог"),
        [items](const QString& data) { return rowCount(data, QStringLiteral("main")) == items; },
        [items](const QString& root) { generate(root, items); });
}

QString Catalogue::data() const {
    return QDir(root_).filePath(QStringLiteral("data"));
}

void Catalogue::generate(const QString& root, int items) {
    const QString data = QDir(root).filePath(QStringLiteral("data"));
    demo::DemoOptions options;
    options.items = items;
    out() << "Создание каталога (изделий: " << items << ", групп: " << demo::demoGroupCount(options)
          << ", поставщиков: " << demo::demoSupplierCount(options) << ")... ";
    // Shows the unfinished line before the long work starts; the elapsed time is added to it
    // afterwards.
    out().flush();
    const double ms = elapsedMs([&] {
        catalogue::createDataFolder(data);
        demo::fillDemoCatalogue(data, options);
    });
    out() << QString::number(ms / 1000, 'f', 1) << " с\n";
}

// ---------------------------------------------------------------- groups

QString GroupSet::keys() const {
    QStringList padded;
    for (int code : codes) {
        padded << PadGroupCode(QString::number(code));
    }
    return padded.join(QLatin1Char(','));
}

QVariantList GroupSet::codeValues() const {
    QVariantList values;
    for (int code : codes) {
        values << code;
    }
    return values;
}

GroupSets twoGroupSets(db::Connection& connection) {
    // The order depends only on the group codes, so an unchanged catalogue gives the same sets,
    // yet neighbouring codes are scattered: code 1 sorts by 7919 and code 2 by 15838 - 10007 =
    // 5831, so 2 comes first.
    db::Statement counts = connection.prepare(QStringLiteral(
        "SELECT kgr, count(*) FROM main GROUP BY kgr ORDER BY (kgr * 7919) % 10007"));
    qint64 total = 0;
    std::vector<std::pair<int, qint64>> groups;
    while (counts.step()) {
        groups.emplace_back(int(counts.int64(0)), counts.int64(1));
        total += counts.int64(1);
    }
    GroupSet sets[2];
    int current = 0;
    for (const auto& [code, count] : groups) {
        // Greedy filling with a tolerance. With 1000 items a set accepts a group only while it
        // stays at or under 100 + 20 = 120, and is finished from 100 - 20 = 80. A group that would
        // overshoot is skipped for good, not kept for the second set, so a set can end up short or
        // empty.
        if (current < 2 && sets[current].items + count <= total / 10 + total / 50) {
            sets[current].codes << code;
            sets[current].items += count;
        }
        if (current < 2 && sets[current].items >= total / 10 - total / 50) {
            ++current;
        }
    }
    return {sets[0], sets[1]};
}

GroupSets twoGroupSets(const Catalogue& catalogue) {
    // Declared before the TDM that is built on it, so it is destroyed after it. The returned sets
    // hold plain codes and counts and do not depend on the connection.
    SilentWindows windows;
    TDM tdm(windows);
    windows.dm = &tdm;
    tdm.OpenDataFolder(catalogue.root());
    return twoGroupSets(tdm.db1);
}

QString placeholders(int count) {
    QStringList marks;
    for (int i = 0; i < count; ++i) {
        marks << QStringLiteral("?");
    }
    return marks.join(QLatin1Char(','));
}

// The condition becomes part of the SQL text; "1" takes every group.
QString groupKeys(db::Connection& connection, const QString& condition) {
    QStringList keys;
    db::Statement groups = connection.prepare(
        QStringLiteral("SELECT kgr FROM groups WHERE %1 ORDER BY kgr").arg(condition));
    while (groups.step()) {
        keys << PadGroupCode(QString::number(groups.int64(0)));
    }
    return keys.join(QLatin1Char(','));
}

// ---------------------------------------------------------------- saved states

SavedMarks::SavedMarks(db::Connection& connection) : connection_(connection) {
    // Copies only items of groups selected at this moment, so select first and change marks
    // afterwards. The fixed table name allows one such object per connection at a time.
    connection_.exec(
        QStringLiteral("CREATE TEMP TABLE bench_saved AS SELECT rowid AS id, otmet, kol FROM main "
                       "WHERE kgr IN (SELECT kgr FROM groups WHERE sel = true)"));
}

SavedMarks::~SavedMarks() {
    // An exception must not leave a destructor, so a failed restore is only reported. Rows are
    // matched by row id, so a selection changed meanwhile does not matter.
    try {
        connection_.exec(
            QStringLiteral("UPDATE main SET otmet = s.otmet, kol = s.kol FROM temp.bench_saved s "
                           "WHERE main.rowid = s.id; DROP TABLE temp.bench_saved"));
    } catch (const db::AppError& error) {
        QTextStream(stderr) << "Отметки каталога не восстановлены: " << error.message() << "\n";
    }
}

SavedSelection::SavedSelection(db::Connection& connection) : connection_(connection) {
    connection_.exec(
        QStringLiteral("CREATE TEMP TABLE bench_saved_sel AS SELECT rowid AS id, sel FROM groups"));
}

SavedSelection::~SavedSelection() {
    try {
        connection_.exec(
            QStringLiteral("UPDATE groups SET sel = s.sel FROM temp.bench_saved_sel s "
                           "WHERE groups.rowid = s.id; DROP TABLE temp.bench_saved_sel"));
    } catch (const db::AppError& error) {
        QTextStream(stderr) << "Выбор групп не восстановлен: " << error.message() << "\n";
    }
}

ReportSelection::ReportSelection(db::Connection& connection, const GroupSets& sets, int marked)
    : groups_(connection) {
    const QVariantList codes = sets.first.codeValues() + sets.second.codeValues();
    // Sets the flag of every group, which also deselects those outside both sets. groups_ has
    // already saved the old flags in the initializer list.
    db::Statement select = connection.prepare(
        QStringLiteral("UPDATE groups SET sel = (kgr IN (%1))").arg(placeholders(codes.size())));
    select.bindAll(codes);
    select.run();
    // Has to stand between the selection, which decides what is saved, and the updates that
    // overwrite the marks. If a later statement throws, the finished members are still destroyed
    // and restore both states.
    marks_ = std::make_unique<SavedMarks>(connection);
    connection.exec(QStringLiteral(
        "UPDATE main SET otmet = 0 WHERE kgr IN (SELECT kgr FROM groups WHERE sel = 1)"));
    // Quantities follow from the row id and repeat between runs: row 12345 gets 345, row 3000 gets
    // 0. With fewer items than `marked`, all of them are marked.
    db::Statement mark = connection.prepare(QStringLiteral(
        "UPDATE main SET otmet = 1, kol = rowid % 1000 WHERE rowid IN (SELECT rowid FROM main "
        "WHERE kgr IN (SELECT kgr FROM groups WHERE sel = 1) ORDER BY rowid LIMIT ?)"));
    mark.bind(1, marked);
    mark.run();
}

}  // namespace bench
