// i) and j): the two report builds.

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>

#include "BenchCatalogue.h"
#include "Sections.h"
#include "Timing.h"
#include "catalogue/TDM.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/PendingInput.h"
#include "db/Statement.h"
#include "reports/Report1Builder.h"
#include "reports/Report2Builder.h"
#include "support/ScriptedDialogs.h"
#include "support/SilentWindows.h"

namespace bench {

namespace {

// The main window, the parameters window (report 1 with both options) and a progress display
// that lets pending input be processed at every text, as the window does.
struct ReportWindows : SilentWindows {
    ReportWindows() {
        onProgressText = [](const QString&) { db::processPendingInput(); };
    }
};

// The boxes a build showed: none when it went through.
qsizetype boxesShown(const ScriptedDialogs& dialogs) {
    return dialogs.texts(QStringLiteral("error")).size() +
           dialogs.texts(QStringLiteral("notice")).size();
}

// The keys of the groups stored as selected, as the group window builds them.
QString storedGroupKeys(db::Connection& connection) {
    return groupKeys(connection, QStringLiteral("sel = 1"));
}

// Selects the groups of both sets and marks the first `marked` of their items by row id, with
// quantities; everything is put back when the object goes.
class ReportSelection {
public:
    ReportSelection(db::Connection& connection, const GroupSets& sets, int marked)
        : groups_(connection) {
        const QVariantList codes = sets.first.codeValues() + sets.second.codeValues();
        db::Statement select =
            connection.prepare(QStringLiteral("UPDATE groups SET sel = (kgr IN (%1))")
                                   .arg(placeholders(codes.size())));
        select.bindAll(codes);
        select.run();
        marks_ = std::make_unique<SavedMarks>(connection);
        connection.exec(QStringLiteral(
            "UPDATE main SET otmet = 0 WHERE kgr IN (SELECT kgr FROM groups WHERE sel = 1)"));
        db::Statement mark = connection.prepare(QStringLiteral(
            "UPDATE main SET otmet = 1, kol = rowid % 1000 WHERE rowid IN (SELECT rowid FROM main "
            "WHERE kgr IN (SELECT kgr FROM groups WHERE sel = 1) ORDER BY rowid LIMIT ?)"));
        mark.bind(1, marked);
        mark.run();
    }

private:
    SavedSelection groups_;
    std::unique_ptr<SavedMarks> marks_;
};

// The bare work of a report 2 build: the work table emptied and the same rows written from the
// same selection by one statement.
qint64 bareReport2(db::Connection& connection) {
    connection.exec(QStringLiteral("DELETE FROM report2"));
    connection.exec(QStringLiteral(
        "INSERT INTO report2 (id, nizd, nv, kold, qty_zl, qty_sr, qty_pl, qty_pd, sum_zl, sum_sr, "
        "sum_pl, sum_pd) SELECT row_number() OVER (ORDER BY nizd, ifnull(year, 0), "
        "ifnull(kpost, 0)), nizd, ifnull(nv, 0), ifnull(kol, 0), ifnull(qty_zl, 0), "
        "ifnull(qty_sr, 0), ifnull(qty_pl, 0), ifnull(qty_pd, 0), "
        "ifnull(nv, 0) * (ifnull(kol, 0) * ifnull(qty_zl, 0)) / 100.0, "
        "ifnull(nv, 0) * (ifnull(kol, 0) * ifnull(qty_sr, 0)) / 100.0, "
        "ifnull(nv, 0) * (ifnull(kol, 0) * ifnull(qty_pl, 0)) / 100.0, "
        "ifnull(nv, 0) * (ifnull(kol, 0) * ifnull(qty_pd, 0)) / 100.0 "
        "FROM main WHERE otmet = 1 AND kgr IN (SELECT kgr FROM groups WHERE sel = 1)"));
    return connection.scalar(QStringLiteral("SELECT count(*) FROM report2")).toLongLong();
}

// The bare work of a report 1 build: the work table emptied and the item rows of the same
// selection written by one statement into Report1.DAT, with its indexes, in group and name
// order, masses as text and the supplier and source names looked up.
qint64 bareReport1(db::Connection& connection) {
    connection.exec(QStringLiteral("DELETE FROM report1"));
    connection.exec(QStringLiteral(
        "INSERT INTO report1 (id, is_group, num, nizd, zl, sr, pl, pl_group, year, nv, npost, "
        "nist, kol) SELECT row_number() OVER w, 0, row_number() OVER w, m.nizd, "
        "substr(printf('%.8f', m.qty_zl), 1, 11), substr(printf('%.8f', m.qty_sr), 1, 11), "
        "substr(printf('%.8f', m.qty_pl), 1, 11), "
        "substr(printf('%.8f', ifnull(m.qty_pd, 0) + ifnull(m.qty_ro, 0) + ifnull(m.qty_ry, 0) "
        "+ ifnull(m.qty_ir, 0)), 1, 11), nullif(m.year, 0), nullif(m.nv, 0), "
        "(SELECT npost FROM post WHERE kpost = m.kpost), "
        "(SELECT nist FROM sources WHERE kist = m.kist), ifnull(m.kold, 0) "
        "FROM main m WHERE m.otmet = 1 AND m.kgr IN (SELECT kgr FROM groups WHERE sel = 1) "
        "WINDOW w AS (ORDER BY m.kgr, m.nizd)"));
    return connection.scalar(QStringLiteral("SELECT count(*) FROM report1")).toLongLong();
}

struct BuildResults {
    Pair report2;
    Pair report1;         // against the statement of report 2, as the target is set
    Pair report1OwnRows;  // against the item rows written into Report1.DAT by one statement
    Stats memory2;        // MB above the idle figure
    Stats memory1;
    qint64 rows2 = 0;
    qint64 rows1 = 0;
};

Stats reportMemory(const Catalogue& catalogue, const QString& which, int runs) {
    Stats megabytes;
    for (int r = 0; r < runs; ++r) {
        const QStringList figures =
            runProbe({QStringLiteral("--report-probe"), which, catalogue.root()},
                     QStringLiteral("Замер памяти отчета не удался: "));
        megabytes.add((figures.value(1).toDouble() - figures.value(0).toDouble()) / 1024);
    }
    return megabytes;
}

// The two report builds over `marked` marked items of selected groups, against the bare
// statement that writes the same rows.
BuildResults measureReports(const Catalogue& catalogue, int runs, const GroupSets& sets,
                            int marked) {
    BuildResults result;
    ReportWindows windows;
    TDM tdm(windows);
    windows.dm = &tdm;
    tdm.OpenDataFolder(catalogue.root());
    db::Connection& connection = tdm.db1;
    const ReportSelection selection(connection, sets, marked);
    windows.keys = storedGroupKeys(connection);
    tdm.tM.close();
    tdm.tM.open();
    reports::Report1Builder report1(tdm, windows, windows);
    reports::Report2Builder report2(tdm, windows, windows);
    const auto count = [&](const char* table) {
        return connection.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong();
    };
    for (int r = 0; r < runs; ++r) {
        ScriptedDialogs dialogs;
        dialogs.answer(true);  // "Сформировать новый отчет?" of each build
        dialogs.answer(true);
        result.report2.program.add(elapsedMs([&] { report2.build(); }));
        result.rows2 = count("report2");
        result.report1.program.add(elapsedMs([&] { report1.build(); }));
        result.rows1 = count("report1");
        qint64 bareRows = 0;
        const double bare = elapsedMs([&] { bareRows = bareReport2(connection); });
        result.report2.bare.add(bare);
        result.report1.bare.add(bare);
        result.report1OwnRows.program.add(result.report1.program.values.back());
        qint64 bareItemRows = 0;
        result.report1OwnRows.bare.add(elapsedMs([&] { bareItemRows = bareReport1(connection); }));
        if (bareItemRows != marked) {
            throw db::AppError(QStringLiteral("Отчет 1 без программы: %1 строк").arg(bareItemRows));
        }
        if (bareRows != result.rows2 || result.rows2 != marked || boxesShown(dialogs) != 0) {
            throw db::AppError(QStringLiteral("Отчет 2: %1 строк, без программы %2, сообщений %3")
                                   .arg(result.rows2)
                                   .arg(bareRows)
                                   .arg(boxesShown(dialogs)));
        }
    }
    result.memory2 = reportMemory(catalogue, QStringLiteral("2"), std::min(runs, 3));
    result.memory1 = reportMemory(catalogue, QStringLiteral("1"), std::min(runs, 3));
    return result;
}

}  // namespace

int reportProbe(const QString& which, const QString& root) {
    ReportWindows windows;
    TDM tdm(windows);
    windows.dm = &tdm;
    tdm.OpenDataFolder(root);
    windows.keys = storedGroupKeys(tdm.db1);
    tdm.tM.close();
    tdm.tM.open();
    ScriptedDialogs dialogs;
    dialogs.answer(true);  // "Сформировать новый отчет?"
    QFile status(QStringLiteral("/proc/self/status"));
    const auto field = [&status](const char* name) {
        status.open(QIODevice::ReadOnly);
        const QString text = QString::fromLatin1(status.readAll());
        status.close();
        const QRegularExpression line(QStringLiteral("%1:\\s*(\\d+)\\s*kB").arg(name));
        return line.match(text).captured(1).toLongLong();
    };
    const qint64 idle = field("VmRSS");
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) {
        throw db::AppError(QStringLiteral("Пик памяти не сбрасывается (/proc/self/clear_refs)"));
    }
    reset.close();
    if (which == QLatin1String("1")) {
        reports::Report1Builder(tdm, windows, windows).build();
    } else {
        reports::Report2Builder(tdm, windows, windows).build();
    }
    out() << idle << " " << field("VmHWM") << "\n";
    return boxesShown(dialogs) == 0 ? 0 : 1;
}

void benchReports(const Catalogue& catalogue, int runs, const GroupSets& sets, int marked) {
    const BuildResults built = measureReports(catalogue, runs, sets, marked);
    out() << "i) отчет 2 по " << built.rows2 << " отмеченным изделиям выбранных групп\n";
    printRow(QStringLiteral("   «Сформировать» (опись), мс"), built.report2.program, "");
    printRow(QStringLiteral("   DELETE + INSERT ... SELECT без программы, мс"), built.report2.bare,
             "");
    printRatio(built.report2, "≤ 2");
    printRow(QStringLiteral("   память сверх простоя, МБ"), built.memory2, "≤ 50 МБ");
    out() << "j) отчет 1 с группами и комплектацией: " << built.rows1 << " строк\n";
    printRow(QStringLiteral("   «Сформировать» (перечень), мс"), built.report1.program, "");
    printRatio(built.report1, "≤ 3");
    out() << "   те же строки изделий в Report1.DAT одним INSERT ... SELECT:\n";
    printRow(QStringLiteral("   DELETE + INSERT ... SELECT без программы, мс"),
             built.report1OwnRows.bare, "");
    printRatio(built.report1OwnRows, "");
    printRow(QStringLiteral("   память сверх простоя, МБ"), built.memory1, "≤ 50 МБ");
}

}  // namespace bench
