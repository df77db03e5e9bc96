// d) to g): the bulk mark commands, the record search and the supplier filter of the main window.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>

#include "BenchCatalogue.h"
#include "Sections.h"
#include "Targets.h"
#include "Timing.h"
#include "browse/MarkCommands.h"
#include "browse/MarkSteps.h"
#include "browse/RecordSearch.h"
#include "browse/SupplierFilter.h"
#include "catalogue/TDM.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/PendingInput.h"
#include "db/Statement.h"
#include "seams/ProgressDisplay.h"
#include "support/ScriptedDialogs.h"
#include "support/SilentWindows.h"

namespace bench {

namespace {

// ---------------------------------------------------------------- mark commands

// The data module's side of the mark commands, telling its progress texts from the progress
// display's: both show "Завершение операции...", the data module when the statement gives up
// after a stop, the progress display when the command ends. The marked count goes on to the
// windows, as the main window shares it with the commands.
struct QueryTexts : StubClient {
    explicit QueryTexts(SilentWindows& windows) : windows(windows) {}
    void setMarkedCount(int count) override { windows.setMarkedCount(count); }
    void SetProgressText(const QString& text) override {
        if (onQueryText) {
            onQueryText(text);
        }
    }
    SilentWindows& windows;
    std::function<void(const QString&)> onQueryText;
};

// The main window's side: notes when the window takes commands again after a command.
struct MarkWindows : SilentWindows {
    void setMainWindowEnabled(bool enabled) override {
        if (enabled && onEnabled) {
            onEnabled();
        }
    }
    std::function<void()> onEnabled;
};

struct BulkResults {
    Pair markAll;
    Pair clearAll;
    Pair nullQty;
    Pair markAllRecord;  // the command with its undo record against the same run without it
    Pair clearAllRecord;
    Pair undoMarkAll;  // the undo of "Отметить все" against the command itself
    Stats redoMarkAll;
    Stats abortMs;   // from the stop to the progress call that aborts the statement
    Stats stopMs;    // from the stop to the window taking commands again, the slice rolled back
    Stats keptRows;  // the items the slices written before the stop marked
    qint64 selectedItems = 0;
    int stopAfterCalls = 0;
    QStringList plan;
};

QStringList queryPlan(db::Connection& connection, const QString& sql) {
    db::Statement explain = connection.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    QStringList lines;
    while (explain.step()) {
        lines << explain.text(3);
    }
    return lines;
}

void expectCount(db::Connection& connection, const QString& condition, qint64 expected,
                 const QString& step) {
    const qint64 found =
        connection
            .scalar(QStringLiteral("SELECT count(*) FROM main WHERE kgr IN (SELECT kgr FROM "
                                   "groups WHERE sel = true) AND ") +
                    condition)
            .toLongLong();
    if (found != expected) {
        throw db::AppError(
            QStringLiteral("%1: %2 изделий вместо %3").arg(step).arg(found).arg(expected));
    }
}

// "Отметить все", "Снять все" and "Обнулить количество" through the commands (statement and
// reopen of tM) against the same statements run bare on the same connection; then the time
// from a stop to the end of the aborted statement.
BulkResults measureBulk(const Catalogue& catalogue, int runs) {
    BulkResults result;
    MarkWindows windows;
    QueryTexts client(windows);
    TDM tdm(client);
    windows.dm = &tdm;
    tdm.OpenDataFolder(catalogue.root());
    browse::MarkCommands marks(tdm, windows, windows);
    db::Connection& connection = tdm.db1;
    const QString markAllSql = browse::MarkCommands::marksStatement(true);
    const QString clearAllSql = browse::MarkCommands::marksStatement(false);
    const QString nullQty = browse::MarkCommands::nullQuantityStatement();
    result.selectedItems = connection
                               .scalar(QStringLiteral("SELECT count(*) FROM main WHERE kgr IN "
                                                      "(SELECT kgr FROM groups WHERE sel = true)"))
                               .toLongLong();
    result.plan = queryPlan(connection, markAllSql);
    const SavedMarks saved(connection);
    // Bare runs on the program's own connection: another connection's writes would make the
    // item table rebuild its cache at the next reopen, which the program itself never causes.
    const auto bare = [&](const QString& sql) { return elapsedMs([&] { connection.exec(sql); }); };
    bare(clearAllSql);  // every measured step starts from the same state
    bare(nullQty);
    // Counts how often the running statement lets pending input be processed.
    int callsInStatement = 0;
    int markAllCalls = 0;
    db::setPendingInputProcessor([&] {
        callsInStatement += connection.isBusy() ? 1 : 0;
        QCoreApplication::processEvents();
    });
    // The command's run without its undo record: the statement with its progress, then tM.
    const auto withoutRecord = [&](const QString& sql) {
        return elapsedMs([&] {
            browse::BulkRun bulk(tdm, windows, windows);
            bulk.execute(sql);
            bulk.finish();
        });
    };
    const auto expectMarked = [&](qint64 expected, const QString& step) {
        if (windows.marked != expected) {
            throw db::AppError(QStringLiteral("%1: отмечено %2 вместо %3")
                                   .arg(step)
                                   .arg(windows.marked)
                                   .arg(expected));
        }
    };
    for (int r = 0; r < runs; ++r) {
        const int callsBefore = callsInStatement;
        const double markAll = elapsedMs([&] { marks.ASetAllOtmet(); });
        result.markAll.program.add(markAll);
        result.markAllRecord.program.add(markAll);
        result.undoMarkAll.bare.add(markAll);
        markAllCalls += callsInStatement - callsBefore;
        expectMarked(result.selectedItems, QStringLiteral("«Отметить все»"));
        result.undoMarkAll.program.add(elapsedMs([&] { tdm.history.undo(); }));
        expectMarked(0, QStringLiteral("Отмена «Отметить все»"));
        result.redoMarkAll.add(elapsedMs([&] { tdm.history.redo(); }));
        expectMarked(result.selectedItems, QStringLiteral("Повтор «Отметить все»"));
        const double clearAll = elapsedMs([&] { marks.AClearAllOtmet(); });
        result.clearAll.program.add(clearAll);
        result.clearAllRecord.program.add(clearAll);
        expectMarked(0, QStringLiteral("«Снять все»"));
        result.markAllRecord.bare.add(withoutRecord(markAllSql));
        expectMarked(result.selectedItems, QStringLiteral("«Отметить все» без записи"));
        result.clearAllRecord.bare.add(withoutRecord(clearAllSql));
        expectMarked(0, QStringLiteral("«Снять все» без записи"));
        result.markAll.bare.add(bare(markAllSql));
        result.clearAll.bare.add(bare(clearAllSql));
        result.nullQty.program.add(elapsedMs([&] { marks.ANullQty(); }));
        expectCount(connection, QStringLiteral("kol = 0"), result.selectedItems,
                    QStringLiteral("«Обнулить количество»"));
        result.nullQty.bare.add(bare(nullQty));
    }

    // The stop arrives while pending input is processed, halfway through the command.
    ScriptedDialogs dialogs;  // the notice after a stop that kept the slices written
    result.stopAfterCalls = std::max(1, markAllCalls / runs / 2);
    for (int r = 0; r < runs; ++r) {
        int calls = 0;
        QElapsedTimer sinceStop;
        double latency = -1;
        double abort = -1;
        client.onQueryText = [&](const QString& text) {
            if (sinceStop.isValid() && abort < 0 && text == browse::MarkCommands::kFinishingText) {
                abort = double(sinceStop.nsecsElapsed()) / 1e6;
            }
        };
        db::setPendingInputProcessor([&] {
            if (connection.isBusy() && ++calls == result.stopAfterCalls) {
                tdm.StopRequested = true;
                sinceStop.start();
            }
        });
        windows.onEnabled = [&] {
            if (sinceStop.isValid() && latency < 0) {
                latency = double(sinceStop.nsecsElapsed()) / 1e6;
            }
        };
        marks.ASetAllOtmet();
        windows.onEnabled = nullptr;
        client.onQueryText = nullptr;
        if (latency < 0 || abort < 0) {
            // On a small catalogue the statement may end before the stop arrives.
            connection.exec(clearAllSql);
            continue;
        }
        // The slices written before the stop stay, and the window shows them; the undo then
        // takes them back.
        expectCount(connection, QStringLiteral("otmet = 1"), windows.marked,
                    QStringLiteral("Остановленное «Отметить все»"));
        result.keptRows.add(windows.marked);
        if (windows.marked > 0) {
            tdm.history.undo();
            expectMarked(0, QStringLiteral("Отмена остановленного «Отметить все»"));
        }
        result.abortMs.add(abort);
        result.stopMs.add(latency);
    }
    db::setPendingInputProcessor([] { QCoreApplication::processEvents(); });
    return result;
}

// ---------------------------------------------------------------- record search

// The main window's search bar: a text found nowhere, in the name field.
struct BenchSearchBar : browse::SearchHost {
    QString text = QStringLiteral("нет такого изделия");
    QString status;
    QString searchText() const override { return text; }
    int searchEntry() const override { return 0; }
    void setSearchStatus(const QString& value) override { status = value; }
    void setFindCaption(const QString&) override {}
};

// A progress display that lets pending input be processed at every text, as the progress
// window does, and counts the texts.
struct SearchProgress : ProgressDisplay {
    explicit SearchProgress(TDM& dm) : dm(dm) {}
    void StartProgress(const QString&, bool) override { dm.StopRequested = false; }
    void SetProgressText(const QString&) override {
        ++texts;
        db::processPendingInput();
    }
    void EndProgress() override { dm.StopRequested = false; }
    TDM& dm;
    qint64 texts = 0;
};

struct SearchResults {
    Pair walk;
    Stats stopMs;  // from the stop to the end of the search
    qint64 items = 0;
    int stopAfterCalls = 0;
};

// A search without a match over the whole item view (every group selected) against the bare
// scan of the same field over the same rows; then the time from a stop to the search's end.
SearchResults measureSearch(const Catalogue& catalogue, int runs) {
    SearchResults result;
    SilentWindows windows;
    TDM tdm(windows);
    windows.dm = &tdm;
    tdm.OpenDataFolder(catalogue.root());
    db::Connection& connection = tdm.db1;
    windows.keys = groupKeys(connection, QStringLiteral("1"));
    tdm.tM.close();
    tdm.tM.open();
    result.items = tdm.tM.recordCount();
    const qint64 stored =
        connection.scalar(QStringLiteral("SELECT count(*) FROM main")).toLongLong();
    if (result.items != stored) {
        throw db::AppError(
            QStringLiteral("Поиск: в просмотре %1 изделий из %2").arg(result.items).arg(stored));
    }
    const ScriptedDialogs dialogs;  // the search only beeps
    BenchSearchBar bar;
    SearchProgress progress(tdm);
    bool fromStart = true;
    browse::RecordSearch search(browse::SearchMember::mainWindow(), tdm.tM, tdm.StopRequested,
                                progress, bar, fromStart);
    int calls = 0;
    const auto countCalls = [&calls] {
        ++calls;
        QCoreApplication::processEvents();
    };
    const auto bareScan = [&] {
        db::Statement statement = connection.prepare(QStringLiteral("SELECT nizd FROM main"));
        qint64 length = 0;
        while (statement.step()) {
            length += statement.text(0).size();
        }
        return length;
    };
    for (int r = 0; r < runs; ++r) {
        fromStart = true;
        progress.texts = 0;
        db::setPendingInputProcessor(countCalls);  // the first text processes pending input
        result.walk.program.add(elapsedMs([&] { search.run(); }));
        if (bar.status != browse::RecordSearch::kNotFound || progress.texts < result.items) {
            throw db::AppError(QStringLiteral("Поиск: «%1», %2 текстов на %3 изделий")
                                   .arg(bar.status)
                                   .arg(progress.texts)
                                   .arg(result.items));
        }
        result.walk.bare.add(elapsedMs([&] { bareScan(); }));
    }
    // The stop arrives while pending input is processed halfway through the walk; on a small
    // catalogue, whose whole walk takes one or two such calls, at the first.
    result.stopAfterCalls = std::max(1, calls / runs / 2);
    for (int r = 0; r < runs; ++r) {
        fromStart = true;
        QElapsedTimer sinceStop;
        int callsInRun = 0;
        db::setPendingInputProcessor([&] {
            if (++callsInRun == result.stopAfterCalls) {
                tdm.StopRequested = true;
                sinceStop.start();
            }
        });
        search.run();
        if (bar.status != QStringLiteral("Прервано") || !sinceStop.isValid()) {
            throw db::AppError(QStringLiteral("Остановленный поиск: «%1»").arg(bar.status));
        }
        result.stopMs.add(double(sinceStop.nsecsElapsed()) / 1e6);
    }
    db::setPendingInputProcessor([] { QCoreApplication::processEvents(); });
    return result;
}

// ---------------------------------------------------------------- supplier filter

// The main window's side of the supplier filter: the check box as the user leaves it, and a
// supplier list closed at once with the supplier it shows. The filter state lives in the
// client, which the item filter reads.
struct BenchFilterHost : browse::SupplierFilterHost {
    explicit BenchFilterHost(StubClient& c) : client(c) {}
    bool SupplierFilterOn() const override { return client.filterOn; }
    int FilterSupplierCode() const override { return client.filterCode; }
    void setSupplierFilter(bool on, int code) override {
        client.filterOn = on;
        client.filterCode = code;
    }
    bool filterBoxTicked() const override { return ticked; }
    void setFilterBoxTicked(bool t) override { ticked = t; }
    QString filterLabel() const override { return label; }
    void setFilterLabel(const QString& text) override { label = text; }
    void setFilterMenuTicked(bool) override {}
    void showSupplierList() override {}
    StubClient& client;
    bool ticked = false;
    QString label;
};

struct FilterResults {
    Pair on;
    Pair off;
    qint64 viewItems = 0;      // every group selected
    qint64 supplierItems = 0;  // of the supplier with the most items
    qint64 keptBytes = 0;      // what the item table keeps between opens after the runs
};

// The supplier filter on (for the supplier with the most items) and off again, every group
// selected, against the bare reads of the same views.
FilterResults measureSupplierFilter(const Catalogue& catalogue, int runs) {
    FilterResults result;
    SilentWindows windows;
    TDM tdm(windows);
    windows.dm = &tdm;
    tdm.OpenDataFolder(catalogue.root());
    db::Connection& connection = tdm.db1;
    windows.keys = groupKeys(connection, QStringLiteral("kgr < 10000"));
    tdm.tM.close();
    tdm.tM.open();
    result.viewItems = tdm.tM.recordCount();
    const int supplier =
        connection
            .scalar(QStringLiteral("SELECT kpost FROM main WHERE kgr < 10000 GROUP BY kpost "
                                   "ORDER BY count(*) DESC LIMIT 1"))
            .toInt();
    if (!tdm.tPost.locate({QStringLiteral("KPOST")}, {supplier})) {
        throw db::AppError(QStringLiteral("Фильтр: нет поставщика %1").arg(supplier));
    }
    BenchFilterHost host(windows);
    browse::SupplierFilter filter(tdm, host, windows);
    const QString ordered = QStringLiteral(" ORDER BY nizd, ifnull(year,0), ifnull(kpost,0)");
    for (int r = 0; r < runs; ++r) {
        host.ticked = true;
        result.on.program.add(elapsedMs([&] { filter.FilterBoxChanged(); }));
        result.supplierItems = tdm.tM.recordCount();
        if (!windows.filterOn || windows.filterCode != supplier || result.supplierItems == 0) {
            throw db::AppError(QStringLiteral("Фильтр не включился"));
        }
        host.ticked = false;
        result.off.program.add(elapsedMs([&] { filter.FilterBoxChanged(); }));
        if (windows.filterOn || tdm.tM.recordCount() != result.viewItems) {
            throw db::AppError(QStringLiteral("Фильтр не снялся"));
        }
        result.on.bare.add(elapsedMs([&] {
            readAll(connection,
                    QStringLiteral("SELECT rowid FROM main WHERE kgr < 10000 AND "
                                   "ifnull(kpost,0) = ?") +
                        ordered,
                    {supplier});
        }));
        result.off.bare.add(elapsedMs([&] {
            readAll(connection,
                    QStringLiteral("SELECT rowid FROM main WHERE kgr < 10000") + ordered);
        }));
    }
    result.keptBytes = tdm.tM.keptStateBytes();
    tdm.CloseAll();
    return result;
}

}  // namespace

// The time per marked item of "Отметить все" and "Снять все", in microseconds.
Stats perItem(const Pair& marks, qint64 items) {
    Stats result;
    for (size_t i = 0; i < marks.program.values.size(); ++i) {
        result.add(marks.program.values[i] * 1000 / double(items));
    }
    return result;
}

void benchMarks(const Catalogue& catalogue, int runs, const Catalogue* small) {
    const BulkResults bulk = measureBulk(catalogue, runs);
    out() << "   отметки: в выбранных группах " << bulk.selectedItems
          << " изделий; план запроса: " << bulk.plan.join(QStringLiteral("; ")) << "\n";
    const Targets& t = targets();
    checkPair(QStringLiteral("mark_all"), QStringLiteral("d) «Отметить все» (запрос + tM), мс"),
              QStringLiteral("мс"), bulk.markAll, Target::none(), t.marksRatio);
    checkPair(QStringLiteral("clear_all"), QStringLiteral("   «Снять все» (запрос + tM), мс"),
              QStringLiteral("мс"), bulk.clearAll, Target::none(), t.marksRatio);
    checkPair(QStringLiteral("null_quantity"),
              QStringLiteral("   «Обнулить количество» (запрос + tM), мс"), QStringLiteral("мс"),
              bulk.nullQty, Target::none(), Target::atMost(2));
    checkPair(QStringLiteral("mark_all_undo_record"),
              QStringLiteral("   «Отметить все» с записью для отмены, мс"), QStringLiteral("мс"),
              bulk.markAllRecord, Target::none(), t.undoRecordRatio,
              QStringLiteral("   то же без записи, мс"));
    checkPair(QStringLiteral("clear_all_undo_record"),
              QStringLiteral("   «Снять все» с записью для отмены, мс"), QStringLiteral("мс"),
              bulk.clearAllRecord, Target::none(), t.undoRecordRatio,
              QStringLiteral("   то же без записи, мс"));
    checkPair(QStringLiteral("mark_all_undo"), QStringLiteral("   отмена «Отметить все», мс"),
              QStringLiteral("мс"), bulk.undoMarkAll, Target::none(), t.undoRatio,
              QStringLiteral("   сама команда «Отметить все», мс"));
    printRow(QStringLiteral("   повтор «Отметить все», мс"), bulk.redoMarkAll);
    const Stats markPerItem = perItem(bulk.markAll, bulk.selectedItems);
    const Stats clearPerItem = perItem(bulk.clearAll, bulk.selectedItems);
    printRow(QStringLiteral("   «Отметить все» на изделие, мкс"), markPerItem);
    printRow(QStringLiteral("   «Снять все» на изделие, мкс"), clearPerItem);
    if (small) {
        const BulkResults base = measureBulk(*small, runs);
        const Stats markBase = perItem(base.markAll, base.selectedItems);
        const Stats clearBase = perItem(base.clearAll, base.selectedItems);
        out() << "   то же в каталоге из 100000 изделий (отмечаемых " << base.selectedItems
              << "), мкс на изделие: " << QString::number(markBase.median(), 'f', 2) << " и "
              << QString::number(clearBase.median(), 'f', 2) << "\n";
        Stats markGrowth;
        markGrowth.add(markPerItem.median() / markBase.median());
        Stats clearGrowth;
        clearGrowth.add(clearPerItem.median() / clearBase.median());
        check(QStringLiteral("mark_all_growth"),
              QStringLiteral("   рост времени на изделие «Отметить все», раз"),
              QStringLiteral("раз"), markGrowth, t.marksGrowth);
        check(QStringLiteral("clear_all_growth"),
              QStringLiteral("   рост времени на изделие «Снять все», раз"), QStringLiteral("раз"),
              clearGrowth, t.marksGrowth);
    }
    out() << "e) остановка «Отметить все» на " << bulk.stopAfterCalls
          << "-м вызове обработки ввода (середина команды)\n";
    if (bulk.stopMs.values.empty()) {
        out() << "   не измерено: запрос всякий раз кончался раньше остановки\n";
    } else {
        printRow(QStringLiteral("   до отказа запроса, мс"), bulk.abortMs);
        check(QStringLiteral("mark_all_stop"),
              QStringLiteral("   до готовности окна (с откатом части), мс"), QStringLiteral("мс"),
              bulk.stopMs, t.stopMs);
        printRow(QStringLiteral("   отмечено до остановки, изделий"), bulk.keptRows);
    }
}

void benchSearch(const Catalogue& catalogue, int runs) {
    const SearchResults search = measureSearch(catalogue, runs);
    out() << "f) поиск без совпадения по " << search.items
          << " изделиям (все группы); остановка на " << search.stopAfterCalls
          << "-м вызове обработки ввода\n";
    checkPair(QStringLiteral("search"), QStringLiteral("   поиск по наименованию, мс"),
              QStringLiteral("мс"), search.walk, Target::none(), Target::atMost(3));
    check(QStringLiteral("search_stop"),
          QStringLiteral("   остановка на середине: до конца поиска, мс"), QStringLiteral("мс"),
          search.stopMs, targets().stopMs);
}

void benchSupplierFilter(const Catalogue& catalogue, int runs) {
    const FilterResults filter = measureSupplierFilter(catalogue, runs);
    out() << "g) фильтр по поставщику: все группы выбраны (" << filter.viewItems
          << " изделий), у поставщика " << filter.supplierItems << "\n";
    checkPair(QStringLiteral("supplier_filter_on"),
              QStringLiteral("   включение (tM close+open, счёт), мс"), QStringLiteral("мс"),
              filter.on, Target::atMost(300), Target::none());
    checkPair(QStringLiteral("supplier_filter_off"),
              QStringLiteral("   снятие (tM close+open, счёт), мс"), QStringLiteral("мс"),
              filter.off, Target::atMost(300), Target::none());
    out() << "   сохраняемое состояние tM: "
          << QString::number(double(filter.keptBytes) / double(filter.viewItems), 'f', 1)
          << " байт на изделие (" << QString::number(double(filter.keptBytes) / 1048576, 'f', 1)
          << " МБ)\n";
}

}  // namespace bench
