// a), b) and c): opening the data folder, reopening the item table, the memory it takes.

#include <QString>

#include "BenchCatalogue.h"
#include "Sections.h"
#include "Targets.h"
#include "Timing.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "support/SilentWindows.h"

namespace bench {

namespace {

// The opening sequence against the reads it must make; with `cold`, each of the two starts with
// the catalogue's files out of the page cache.
Pair measureOpening(const Catalogue& catalogue, int runs, bool cold) {
    Pair result;
    for (int r = 0; r < runs; ++r) {
        {
            // Each run gets fresh windows and a fresh TDM, so OpenDataFolder starts from nothing
            // opened earlier. The block ends their lives before the bare half begins.
            SilentWindows windows;
            TDM tdm(windows);
            // TDM takes the windows in its constructor, so the link back can only be set
            // afterwards. It is made before anything is opened.
            windows.dm = &tdm;
            if (cold) {
                dropFromPageCache(catalogue.data());
            }
            result.program.add(elapsedMs([&] { tdm.OpenDataFolder(catalogue.root()); }));
            tdm.CloseAll();
        }
        // The program's half has just read these files, which would leave the bare half a warm
        // cache.
        if (cold) {
            dropFromPageCache(catalogue.data());
        }
        // Opening this connection is not timed: the bare figure holds just the three reads below,
        // while the program's figure covers the whole of OpenDataFolder.
        db::Connection connection;
        catalogue::openDataFolder(connection, catalogue.data());
        result.bare.add(elapsedMs([&] {
            readAll(connection,
                    QStringLiteral("SELECT rowid FROM main ORDER BY nizd, ifnull(year,0), "
                                   "ifnull(kpost,0), rowid"));
            readAll(connection, QStringLiteral("SELECT kgr, count(*) FROM main GROUP BY kgr"));
            readAll(connection,
                    QStringLiteral("select count(a.nizd) from main a, groups b where b.sel=1 and "
                                   "a.kgr=b.kgr and a.otmet=1"));
        }));
    }
    return result;
}

// Reopening the item table after the selected groups changed.
Pair measureReopen(const Catalogue& catalogue, int runs, GroupSets& sets) {
    Pair result;
    SilentWindows windows;
    TDM tdm(windows);
    windows.dm = &tdm;
    tdm.OpenDataFolder(catalogue.root());
    // Filled from the open catalogue for the caller, which prints the sets and hands them on.
    sets = twoGroupSets(tdm.db1);
    db::Connection connection;
    // A second connection stays open beside the TDM's own through the loop, so neither half's time
    // includes opening the folder.
    catalogue::openDataFolder(connection, catalogue.data());
    for (int r = 0; r < runs; ++r) {
        // Runs 0, 2, 4 take the first set and runs 1, 3, 5 the second, so successive reopenings
        // switch between the two sets.
        const GroupSet& set = r % 2 == 0 ? sets.first : sets.second;
        windows.setSelectedGroupKeys(set.keys());
        result.program.add(elapsedMs([&] {
            tdm.tM.close();
            tdm.tM.open();
        }));
        // A reopening that shows the wrong number of items stops the benchmark, so its time is
        // never reported as valid.
        if (tdm.tM.recordCount() != set.items) {
            throw db::AppError(QStringLiteral("Повторное открытие показало %1 изделий вместо %2")
                                   .arg(tdm.tM.recordCount())
                                   .arg(set.items));
        }
        // The placeholders are counted from the same list that is bound to them, so the two must
        // stay together.
        const QVariantList codes = set.codeValues();
        result.bare.add(elapsedMs([&] {
            readAll(connection,
                    QStringLiteral("SELECT rowid FROM main WHERE kgr IN (%1) ORDER BY nizd, "
                                   "ifnull(year,0), ifnull(kpost,0)")
                        .arg(placeholders(int(codes.size()))),
                    codes);
        }));
    }
    tdm.CloseAll();
    return result;
}

}  // namespace

void benchOpening(const Catalogue& catalogue, int runs) {
    const Pair warm = measureOpening(catalogue, runs, false);
    checkPair(QStringLiteral("opening_warm"), QStringLiteral("a) открытие папки данных (TDM), мс"),
              QStringLiteral("мс"), warm, targets().openingWarmMs, Target::none());
    // Here the cache is dropped before each half, so the warm runs above do not favour these
    // figures.
    const Pair cold = measureOpening(catalogue, runs, true);
    checkPair(QStringLiteral("opening_cold"),
              QStringLiteral("   то же, файлы каталога вне кэша ОС, мс"), QStringLiteral("мс"),
              cold, targets().openingColdMs, Target::none());
}

GroupSets benchReopen(const Catalogue& catalogue, int runs) {
    GroupSets sets;
    // This call fills sets through its reference, so it has to come before the sizes are printed.
    const Pair reopen = measureReopen(catalogue, runs, sets);
    out() << "   выбраны группы по " << sets.first.codes.size() << " и " << sets.second.codes.size()
          << " (" << sets.first.items << " и " << sets.second.items << " изделий)\n";
    checkPair(QStringLiteral("group_change"),
              QStringLiteral("b) смена выбранных групп: tM close+open, мс"), QStringLiteral("мс"),
              reopen, Target::atMost(150), Target::none());
    return sets;
}

}  // namespace bench
