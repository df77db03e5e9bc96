// i) and j): the two report builds.

#include <sqlite3.h>
#include <QCryptographicHash>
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
#include "reports/ReportBuild.h"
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

// mass_text(x) or mass_text(pd, ro, ry, rh): the text of a mass, or of the platinum group's
// sum, as the report writes it: SQLite's printf rounds the eighth decimal otherwise than the
// program's text routine, which the bare statement shares to write the same rows.
void massTextFunction(sqlite3_context* context, int count, sqlite3_value** values) {
    const auto mass = [values](int i) {
        return sqlite3_value_type(values[i]) == SQLITE_NULL
                   ? QVariant()
                   : QVariant(sqlite3_value_double(values[i]));
    };
    const double value = count == 1
                             ? reports::massOf(mass(0))
                             : reports::platinumGroupMass(mass(0), mass(1), mass(2), mass(3));
    const QByteArray text = reports::massText(value).toUtf8();
    if (text.isEmpty()) {
        sqlite3_result_null(context);
    } else {
        sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
}

void addMassText(db::Connection& connection) {
    for (const int arguments : {1, 4}) {
        sqlite3_create_function(connection.handle(), "mass_text", arguments,
                                SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, massTextFunction,
                                nullptr, nullptr);
    }
}

// The texts of a row of report 1 as the report writes them, from the row alias `t`: the masses
// cut to their field, the year and the norm empty for 0, the supplier's name.
QString rowTexts(const QString& t) {
    const auto number = [](const QString& value) {
        return QStringLiteral("CASE WHEN ifnull(%1, 0) = 0 THEN NULL ELSE CAST(%1 AS TEXT) END")
            .arg(value);
    };
    return QStringList{
        QStringLiteral("substr(mass_text(t.qty_zl), 1, 11)"),
        QStringLiteral("substr(mass_text(t.qty_sr), 1, 11)"),
        QStringLiteral("substr(mass_text(t.qty_pl), 1, 11)"),
        QStringLiteral("substr(mass_text(t.qty_pd, t.qty_ro, t.qty_ry, t.qty_ir), 1, 11)"),
        number(QStringLiteral("t.year")),
        number(QStringLiteral("t.nv")),
        QStringLiteral("(SELECT nullif(npost, '') FROM post WHERE kpost = t.kpost)")}
        .join(QStringLiteral(", "))
        .replace(QStringLiteral("t."), t + QLatin1Char('.'));
}

// The bare work of a report 1 build with groups and components: the work table emptied and the
// same rows written by one statement into Report1.DAT, with its indexes: the marked items of
// the selected groups numbered in group and name order, a heading before the first item of each
// group, each item followed by its kit components in the kit table's order (their name, year and
// supplier, found through the kit table's key index), masses as text, the names looked up.
qint64 bareReport1(db::Connection& connection) {
    connection.exec(QStringLiteral("DELETE FROM report1"));
    addMassText(connection);
    db::Statement insert = connection.prepare(
        QStringLiteral(
            "INSERT INTO report1 (id, is_group, num, nizd, zl, sr, pl, pl_group, year, nv, npost, "
            "nist, kol) "
            "WITH items AS MATERIALIZED (SELECT row_number() OVER (ORDER BY m.kgr, m.nizd, "
            "m.rowid) AS n, m.* FROM main m WHERE m.otmet = 1 AND m.kgr IN (SELECT kgr FROM "
            "groups WHERE sel = 1)), "
            "lines (n, part, c, is_group, num, nizd, zl, sr, pl, pl_group, year, nv, npost, "
            "nist, kol) AS ("
            "SELECT min(i.n), 0, 0, 1, NULL, (SELECT nullif(ngr, '') FROM groups g WHERE g.kgr = "
            "i.kgr), NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL FROM items i GROUP BY "
            "i.kgr "
            "UNION ALL "
            "SELECT i.n, 1, 0, 0, i.n, i.nizd, %1, (SELECT nullif(nist, '') FROM sources WHERE "
            "kist = i.kist), ifnull(i.kold, 0) FROM items i "
            "UNION ALL "
            "SELECT i.n, 2, row_number() OVER (PARTITION BY i.n ORDER BY ifnull(s.nizd, '') "
            "COLLATE RUSSIAN_CI, ifnull(s.year, 0), ifnull(s.kpost, 0), s.rowid), 0, NULL, "
            "' - ' || ifnull(s.nizd, ''), %2, NULL, ifnull(s.kold, 0) FROM items i CROSS JOIN "
            "mainsub s "
            "ON ifnull(s.nsb, '') COLLATE RUSSIAN_CI = ifnull(i.nizd, '') AND ifnull(s.yearsb, 0) "
            "= "
            "ifnull(i.year, 0) AND ifnull(s.kpostsb, 0) = ifnull(i.kpost, 0)) "
            "SELECT row_number() OVER (ORDER BY n, part, c), is_group, num, nizd, zl, sr, pl, "
            "pl_group, year, nv, npost, nist, kol FROM lines")
            .arg(rowTexts(QStringLiteral("i")), rowTexts(QStringLiteral("s"))));
    insert.run();
    return connection.scalar(QStringLiteral("SELECT count(*) FROM report1")).toLongLong();
}

// A digest of every row of report 1 in id order, each value with its type: two builds that
// wrote the same rows have the same digest.
QByteArray report1Digest(db::Connection& connection) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    db::Statement rows = connection.prepare(QStringLiteral(
        "SELECT id, is_group, num, nizd, zl, sr, pl, pl_group, year, nv, npost, nist, kol FROM "
        "report1 ORDER BY id"));
    while (rows.step()) {
        for (int c = 0; c < 13; ++c) {
            hash.addData(rows.isNull(c) ? QByteArray("\x01null") : rows.text(c).toUtf8());
            hash.addData(QByteArray("\x00", 1));
        }
    }
    return hash.result();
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
        const QByteArray built = report1Digest(connection);
        result.report2.program.add(elapsedMs([&] { report2.build(); }));
        result.rows2 = count("report2");
        qint64 bareRows1 = 0;
        result.report1.bare.add(elapsedMs([&] { bareRows1 = bareReport1(connection); }));
        if (bareRows1 != result.rows1 || report1Digest(connection) != built) {
            throw db::AppError(QStringLiteral("Отчет 1: %1 строк, без программы %2%3")
                                   .arg(result.rows1)
                                   .arg(bareRows1)
                                   .arg(bareRows1 == result.rows1
                                            ? QStringLiteral(", но строки другие")
                                            : QString()));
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
