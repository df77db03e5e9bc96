// h): closing the group window after a change.

#include <QString>

#include "BenchCatalogue.h"
#include "Sections.h"
#include "Timing.h"
#include "catalogue/TDM.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "groups/GroupCommands.h"
#include "support/SilentWindows.h"

namespace bench {

namespace {

// The key list rebuilt from tGr and tM reopened under the new keys, against the bare reads of
// the group flags and of the item rows of the selected groups in view order.
Pair measureGroupClose(const Catalogue& catalogue, int runs, const GroupSets& sets) {
    Pair result;
    SilentWindows windows;
    TDM tdm(windows);
    windows.dm = &tdm;
    tdm.OpenDataFolder(catalogue.root());
    db::Connection& connection = tdm.db1;
    const SavedSelection saved(connection);
    const QVariantList codes = sets.first.codeValues();
    db::Statement select = connection.prepare(
        QStringLiteral("UPDATE groups SET sel = (kgr IN (%1))").arg(placeholders(codes.size())));
    select.bindAll(codes);
    select.step();
    groups::GroupCommands commands(tdm, windows, windows);
    // One group of the other set goes in and out of the selection, run by run.
    const int toggled = sets.second.codes.front();
    const qint64 toggledItems =
        connection.scalar(QStringLiteral("SELECT count(*) FROM main WHERE kgr = ?"), {toggled})
            .toLongLong();
    for (int r = 0; r < runs; ++r) {
        commands.ViewGroups([&] {
            if (!tdm.tGr.locate({QStringLiteral("KGR")}, {toggled})) {
                throw db::AppError(QStringLiteral("Нет группы %1").arg(toggled));
            }
            commands.ACheck();
            result.program.add(elapsedMs([&] { commands.CloseSteps(); }));
        });
        const qint64 expected = sets.first.items + (r % 2 == 0 ? toggledItems : 0);
        if (tdm.tM.recordCount() != expected) {
            throw db::AppError(QStringLiteral("После закрытия окна групп %1 изделий вместо %2")
                                   .arg(tdm.tM.recordCount())
                                   .arg(expected));
        }
        result.bare.add(elapsedMs([&] {
            readAll(connection, QStringLiteral("SELECT kgr, sel FROM groups ORDER BY kgr"));
            readAll(
                connection,
                QStringLiteral("SELECT rowid FROM main WHERE kgr IN (SELECT kgr FROM groups "
                               "WHERE sel = 1) ORDER BY nizd, ifnull(year,0), ifnull(kpost,0)"));
        }));
    }
    return result;
}

}  // namespace

void benchGroupClose(const Catalogue& catalogue, int runs, const GroupSets& sets) {
    const Pair groupClose = measureGroupClose(catalogue, runs, sets);
    checkPair(QStringLiteral("group_window_close"),
              QStringLiteral("h) закрытие окна групп после изменения, мс"), QStringLiteral("мс"),
              groupClose, Target::atMost(500), Target::none());
}

}  // namespace bench
