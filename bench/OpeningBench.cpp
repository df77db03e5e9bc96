// a), b) and c): opening the data folder, reopening the item table, the memory it takes.

#include <QString>

#include "BenchCatalogue.h"
#include "Sections.h"
#include "Timing.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "support/SilentWindows.h"

namespace bench {

namespace {

// The opening sequence against the reads it must make.
Pair measureOpening(const Catalogue& catalogue, int runs) {
    Pair result;
    for (int r = 0; r < runs; ++r) {
        {
            SilentWindows windows;
            TDM tdm(windows);
            windows.dm = &tdm;
            result.program.add(elapsedMs([&] { tdm.OpenDataFolder(catalogue.root()); }));
            tdm.CloseAll();
        }
        db::Connection connection;
        catalogue::openDataFolder(connection, catalogue.data());
        result.bare.add(elapsedMs([&] {
            readAll(connection,
                    QStringLiteral("SELECT rowid FROM main ORDER BY nizd, ifnull(year,0), "
                                   "ifnull(kpost,0), rowid"));
            readAll(connection, QStringLiteral("SELECT kgr, count(nizd) FROM main GROUP BY kgr"));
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
    sets = twoGroupSets(tdm.db1);
    db::Connection connection;
    catalogue::openDataFolder(connection, catalogue.data());
    for (int r = 0; r < runs; ++r) {
        const GroupSet& set = r % 2 == 0 ? sets.first : sets.second;
        windows.setSelectedGroupKeys(set.keys());
        result.program.add(elapsedMs([&] {
            tdm.tM.close();
            tdm.tM.open();
        }));
        if (tdm.tM.recordCount() != set.items) {
            throw db::AppError(QStringLiteral("Повторное открытие показало %1 изделий вместо %2")
                                   .arg(tdm.tM.recordCount())
                                   .arg(set.items));
        }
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
    const Pair opening = measureOpening(catalogue, runs);
    printRow(QStringLiteral("a) открытие папки данных (TDM), мс"), opening.program, "≤ 1000 мс");
    printRow(QStringLiteral("   чтения SQLite без программы, мс"), opening.bare, "");
    printRatio(opening, "≤ 2");
}

GroupSets benchReopen(const Catalogue& catalogue, int runs) {
    GroupSets sets;
    const Pair reopen = measureReopen(catalogue, runs, sets);
    out() << "   выбраны группы по " << sets.first.codes.size() << " и " << sets.second.codes.size()
          << " (" << sets.first.items << " и " << sets.second.items << " изделий)\n";
    printRow(QStringLiteral("b) смена выбранных групп: tM close+open, мс"), reopen.program,
             "≤ 150 мс");
    printRow(QStringLiteral("   SELECT rowid ... WHERE kgr IN, мс"), reopen.bare, "");
    printRatio(reopen, "");
    return sets;
}

int memoryProbe(const QString& root) {
    SilentWindows windows;
    TDM tdm(windows);
    windows.dm = &tdm;
    tdm.OpenDataFolder(root);
    out() << peakResidentKb() << "\n";
    return 0;
}

void benchOpenMemory(const Catalogue& catalogue, int runs) {
    Stats megabytes;
    for (int r = 0; r < runs; ++r) {
        const QStringList figures = runProbe({QStringLiteral("--memory-probe"), catalogue.root()},
                                             QStringLiteral("Замер памяти не удался: "));
        megabytes.add(figures.value(0).toDouble() / 1024);
    }
    printRow(QStringLiteral("c) пиковая память после открытия, МБ"), megabytes, "≤ 200 МБ");
}

}  // namespace bench
