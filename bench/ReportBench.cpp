// i) and j): the two report builds.

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>

#include "BenchCatalogue.h"
#include "Sections.h"
#include "Targets.h"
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

// The masses of a row of report 1 as the report writes them, from the row alias `t`.
QString massTexts(const QString& t) {
    return QStringLiteral(
               "substr(printf('%.8f', t.qty_zl), 1, 11), substr(printf('%.8f', t.qty_sr), 1, 11), "
               "substr(printf('%.8f', t.qty_pl), 1, 11), substr(printf('%.8f', ifnull(t.qty_pd, 0) "
               "+ ifnull(t.qty_ro, 0) + ifnull(t.qty_ry, 0) + ifnull(t.qty_ir, 0)), 1, 11), "
               "nullif(t.year, 0), nullif(t.nv, 0), (SELECT npost FROM post WHERE kpost = "
               "t.kpost)")
        .replace(QStringLiteral("t."), t + QLatin1Char('.'));
}

// The bare work of a report 1 build with groups and components: the work table emptied and the
// same rows written by one statement into Report1.DAT, with its indexes: a heading per group of
// marked items, the marked items in group and name order, each kit followed by its components,
// masses as text, the supplier and source names looked up, the items numbered.
qint64 bareReport1(db::Connection& connection) {
    connection.exec(QStringLiteral("DELETE FROM report1"));
    connection.exec(
        QStringLiteral(
            "INSERT INTO report1 (id, is_group, num, nizd, zl, sr, pl, pl_group, year, nv, npost, "
            "nist, kol) "
            "WITH marked AS (SELECT m.rowid AS r, m.* FROM main m WHERE m.otmet = 1 AND m.kgr IN "
            "(SELECT kgr FROM groups WHERE sel = 1)), "
            "rows (k, part, name_key, r, c, is_group, nizd, zl, sr, pl, pl_group, year, nv, "
            "npost, nist, kol) AS ("
            "SELECT d.kgr, 0, NULL, 0, 0, 1, (SELECT ngr FROM groups g WHERE g.kgr = d.kgr), '', "
            "'', '', '', '', '', '', '', NULL FROM (SELECT DISTINCT kgr FROM marked) d "
            "UNION ALL "
            "SELECT i.kgr, 1, i.nizd, i.r, 0, 0, i.nizd, %1, (SELECT nist FROM sources WHERE kist "
            "= i.kist), ifnull(i.kold, 0) FROM marked i "
            "UNION ALL "
            "SELECT i.kgr, 1, i.nizd, i.r, s.rowid, 0, ' - ' || s.nizd, %2, '', ifnull(s.kold, 0) "
            "FROM marked i JOIN mainsub s ON s.nsb = i.nizd AND ifnull(s.yearsb, 0) = "
            "ifnull(i.year, 0) AND ifnull(s.kpostsb, 0) = ifnull(i.kpost, 0)) "
            "SELECT row_number() OVER w, is_group, CASE WHEN part = 1 AND c = 0 THEN sum(part = "
            "1 AND c = 0) OVER w END, nizd, zl, sr, pl, pl_group, year, nv, npost, nist, kol "
            "FROM rows WINDOW w AS (ORDER BY k, part, name_key COLLATE RUSSIAN_CI, r, c)")
            .arg(massTexts(QStringLiteral("i")), massTexts(QStringLiteral("s"))));
    return connection.scalar(QStringLiteral("SELECT count(*) FROM report1")).toLongLong();
}

struct BuildResults {
    Pair report2;
    Pair report1;   // the first run is the first build after the opening
    Stats memory2;  // MB above the idle figure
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
        result.report1.program.add(elapsedMs([&] { report1.build(); }));
        result.rows1 = count("report1");
        result.report2.program.add(elapsedMs([&] { report2.build(); }));
        result.rows2 = count("report2");
        qint64 bareRows1 = 0;
        result.report1.bare.add(elapsedMs([&] { bareRows1 = bareReport1(connection); }));
        if (bareRows1 != result.rows1) {
            throw db::AppError(QStringLiteral("Отчет 1: %1 строк, без программы %2")
                                   .arg(result.rows1)
                                   .arg(bareRows1));
        }
        qint64 bareRows = 0;
        result.report2.bare.add(elapsedMs([&] { bareRows = bareReport2(connection); }));
        if (bareRows != result.rows2 || result.rows2 != marked || boxesShown(dialogs) != 0) {
            throw db::AppError(QStringLiteral("Отчет 2: %1 строк, без программы %2, сообщений %3")
                                   .arg(result.rows2)
                                   .arg(bareRows)
                                   .arg(boxesShown(dialogs)));
        }
    }
    result.memory2 = reportMemory(catalogue, QStringLiteral("2"), std::min(runs, 3));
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
    const Targets& t = targets();
    out() << "i) отчет 1 с группами и комплектацией по " << marked
          << " отмеченным изделиям: " << built.rows1 << " строк\n";
    checkPair(QStringLiteral("report1_build"), QStringLiteral("   «Сформировать» (перечень), мс"),
              QStringLiteral("мс"), built.report1, t.report1FirstMs, t.report1FirstRatio);
    out() << "j) отчет 2 по " << built.rows2 << " отмеченным изделиям выбранных групп\n";
    checkPair(QStringLiteral("report2_build"), QStringLiteral("   «Сформировать» (опись), мс"),
              QStringLiteral("мс"), built.report2, Target::none(), Target::atMost(2));
    check(QStringLiteral("report2_memory"), QStringLiteral("   память сверх простоя, МБ"),
          QStringLiteral("МБ"), built.memory2, Target::atMost(50));
}

}  // namespace bench
