// The fault table: each row puts the data folder, a table file, the disk or an import source
// into a fault, runs the program's operation on it in a child process, and checks the exact
// Russian message the user sees, that the program goes on (or, at start-up, ends after the
// start-up message), and that nothing was lost: every table as before, every file sound, and a
// damaged file left exactly as it was. The output rows aim a printout, a PDF or a saved report
// at the data folder, or at a file on a disk that fails: the data folder stays byte for byte as
// it was, and so does a file that was at the target.

#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "app/Application.h"
#include "app/TFormMain.h"
#include "browse/MarkCommands.h"
#include "catalogue/DataFolderLock.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/PendingInput.h"
#include "db/RussianCollation.h"
#include "demo/DemoCatalogue.h"
#include "import/ImportCommand.h"
#include "maintain/MaintainCommands.h"
#include "print/ReportData.h"
#include "print/ReportPreparer.h"
#include "reports/BuildState.h"
#include "reports/CharPreviewWindow.h"
#include "reports/DestinationDialog.h"
#include "reports/Layouts.h"
#include "reports/Report1Builder.h"
#include "reports/Report2Builder.h"
#include "reports/TFormReport2p.h"
#include "reports/TFormReport2v.h"
#include "seams/Failure.h"
#include "support/ChildProcess.h"
#include "support/FaultVfs.h"
#include "support/Find.h"
#include "support/FixtureFolder.h"
#include "support/FolderState.h"
#include "support/ReportFileWriter.h"
#include "support/ScriptedDialogs.h"
#include "support/SilentWindows.h"

namespace {

enum class Fault {
    FullDuringMarkAll,
    FullDuringReport,
    FullDuringImport,
    FullDuringCompaction,
    FullDuringReport1,
    SmallDiskMarkAll,
    SmallDiskReport,
    SmallDiskReport1,
    SmallDiskImport,
    SmallDiskImportRebuild,
    ReadOnlyFolder,
    ReadOnlyFile,
    LockedFile,
    LockedFileImport,
    LockedAtStartup,
    TruncatedFile,
    DamagedPage,
    TextFile,
    OtherTable,
    DirectoryFile,
    ImportDamaged,
    ImportTruncated,
    ImportForeign,
    ImportInfiniteMass,
    ImportHugeMass,
    ImportWalSource,
    ImportReadOnlySource,
    InfiniteMassReports,
    CollationChanged,
    PrintOntoTable,           // the dot-matrix file named as Main.dat of the data folder
    PdfOntoJournal,           // a PDF named as a journal, through a link to the data folder
    SavedReportOntoHardLink,  // a saved report onto a hard link to Main.dat
    PrintOnFullDisk,          // each over an earlier file, on a disk with 8 KB free
    PdfOnFullDisk,
    SavedReportOnFullDisk,
    PrintIntoReadOnlyFolder,  // each over an earlier file, in a read-only folder
    PdfIntoReadOnlyFolder,
    SecondProgramOnFolder,     // another program holds the folder: this one opens it read-only
    UnfinishedReport,          // an earlier run left the inventory's build cut short
    CraftedReportFile,         // a prepared report declaring 100,000,000 pages is opened
    FullDuringMaintenance,     // a group's items moved and the group removed: the disk is full
    RefusedDuringMaintenance,  // the same save: the group's removal refused after the moves
};

// What the child saw and left behind.
struct Outcome {
    bool unavailable = false;  // the fault could not be made here (no mount namespace)
    QString why;
    QStringList errors;
    QStringList notices;
    bool started = true;   // the program got through its start-up
    bool running = false;  // after the failure the data module still reads the items
    QStringList problems;
    QMap<QString, QStringList> rows;
    QMap<QString, bool> finished;           // per report work table: its last build marked finished
    QMap<QString, QByteArray> filesBefore;  // hashes of the data files before the program ran
    QMap<QString, QByteArray> filesAfter;
    bool indexWrongBefore = false;  // the collation row: the check failed before the start
    bool indexWrongAfter = false;   // and after the program opened the folder
    QStringList itemOrder;          // the item view's names, in order, after the start
    QStringList retryErrors;        // the import run again once the fault is gone
    QStringList retryNotices;
    QString room;  // "нужно N МБ, свободно M МБ" as the import saw it
    QMap<QString, QByteArray> sourceBefore;  // hashes of the import source's files
    QMap<QString, QByteArray> sourceAfter;
    QStringList questions;      // the confirmation boxes shown
    QStringList shown;          // what the program's windows showed of the fault
    QStringList journalBefore;  // the change journal's lines around the operation
    QStringList journalAfter;
    QString historyBefore;  // what the history would take back, and how many steps it holds
    QString historyAfter;
    QMap<QString, QByteArray> outputBefore;  // hashes of the output folder's files
    QMap<QString, QByteArray> outputAfter;
};

QDataStream& operator<<(QDataStream& out, const Outcome& o) {
    return out << o.unavailable << o.why << o.errors << o.notices << o.started << o.running
               << o.problems << o.rows << o.finished << o.filesBefore << o.filesAfter
               << o.indexWrongBefore << o.indexWrongAfter << o.itemOrder << o.retryErrors
               << o.retryNotices << o.room << o.sourceBefore << o.sourceAfter << o.questions
               << o.shown << o.outputBefore << o.outputAfter << o.journalBefore << o.journalAfter
               << o.historyBefore << o.historyAfter;
}

QDataStream& operator>>(QDataStream& in, Outcome& o) {
    return in >> o.unavailable >> o.why >> o.errors >> o.notices >> o.started >> o.running >>
           o.problems >> o.rows >> o.finished >> o.filesBefore >> o.filesAfter >>
           o.indexWrongBefore >> o.indexWrongAfter >> o.itemOrder >> o.retryErrors >>
           o.retryNotices >> o.room >> o.sourceBefore >> o.sourceAfter >> o.questions >> o.shown >>
           o.outputBefore >> o.outputAfter >> o.journalBefore >> o.journalAfter >>
           o.historyBefore >> o.historyAfter;
}

QMap<QString, QByteArray> fileHashes(const QString& folder) {
    QMap<QString, QByteArray> hashes;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (name == catalogue::DataFolderLock::kFileName) {
            continue;  // the lock of the running program, not a data file
        }
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            hashes.insert(name, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1));
        }
    }
    return hashes;
}

void writeFile(const QString& path, const QByteArray& bytes, qint64 offset = -1) {
    QFile file(path);
    if (!file.open(offset < 0 ? QIODevice::WriteOnly | QIODevice::Truncate
                              : QIODevice::ReadWrite)) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    if (offset >= 0) {
        file.seek(offset);
    }
    file.write(bytes);
}

void truncateFile(const QString& path, qint64 size) {
    if (!QFile::resize(path, size)) {
        throw std::runtime_error("cannot truncate " + path.toStdString());
    }
}

// Page 2 of a table file, the root of its table, overwritten with noise.
void damagePage(const QString& path) {
    writeFile(path, QByteArray(4096, '\x5a'), 4096);
}

// A mount namespace of the child's own, where it may mount without touching the machine.
bool ownMounts(QString& why) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            why = QStringLiteral("no mount namespace: %1")
                      .arg(QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        writeFile(QStringLiteral("/proc/self/setgroups"), "deny");
        writeFile(QStringLiteral("/proc/self/uid_map"),
                  QByteArray::number(uid) + " " + QByteArray::number(uid) + " 1");
        writeFile(QStringLiteral("/proc/self/gid_map"),
                  QByteArray::number(gid) + " " + QByteArray::number(gid) + " 1");
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = QStringLiteral("cannot make mounts private");
        return false;
    }
    return true;
}

// Makes `path` (a folder or a file) read-only: a read-only bind mount, which holds for root
// too, or else the permission bits.
bool makeReadOnly(const QString& path, QString& why) {
    const QByteArray p = path.toLocal8Bit();
    if (ownMounts(why) && mount(p.constData(), p.constData(), nullptr, MS_BIND, nullptr) == 0 &&
        mount(nullptr, p.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
        return true;
    }
    if (geteuid() == 0) {
        why = QStringLiteral("root ignores permission bits and no read-only mount: ") + why;
        return false;
    }
    const QFileInfo info(path);
    if (info.isDir()) {
        for (const QString& name : QDir(path).entryList(QDir::Files)) {
            QFile(QDir(path).filePath(name)).setPermissions(QFileDevice::ReadOwner);
        }
        return QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    return QFile(path).setPermissions(QFileDevice::ReadOwner);
}

// A small disk: a tmpfs over the data folder holding the tables and a filler file that leaves
// `room` bytes free. Returns the filler's path, empty when no tmpfs can be mounted here.
QString smallDisk(const QString& pristine, const QString& data, const std::function<qint64()>& room,
                  QString& why) {
    if (!ownMounts(why)) {
        return QString();
    }
    if (mount("tarvix-small", data.toLocal8Bit().constData(), "tmpfs", 0, "size=8m") != 0) {
        why = QStringLiteral("cannot mount tmpfs");
        return QString();
    }
    copyFolder(pristine, data);
    const QString filler = QDir(data).filePath(QStringLiteral("filler"));
    QFile file(filler);
    file.open(QIODevice::WriteOnly);
    const QByteArray block(65536, '\0');
    while (file.write(block) == block.size() && file.flush()) {
    }
    file.close();
    truncateFile(filler, QFileInfo(filler).size() - room());
    return filler;
}

// Every file of `source` switched to WAL, with a new supplier written only into the WAL: a
// second process writes it and ends without closing, so the WAL and its index stay.
void leaveWal(const QString& source) {
    ChildProcess writer([source] {
        auto* connection = new db::Connection;  // never closed: the WAL stays as written
        catalogue::openDataFolder(*connection, source);
        for (const db::TableDef& table : catalogue::catalogueTables()) {
            connection->exec(
                QStringLiteral("PRAGMA \"%1\".journal_mode = WAL").arg(table.tableName));
            connection->exec(
                QStringLiteral("PRAGMA \"%1\".wal_autocheckpoint = 0").arg(table.tableName));
        }
        connection->exec(QStringLiteral("INSERT INTO post VALUES (990, 'Только в журнале')"));
        ChildProcess::send("written");
        _exit(0);
        return 0;
    });
    if (writer.receiveAll() != "written" ||
        !QFileInfo::exists(QDir(source).filePath(QStringLiteral("Post.dat-wal")))) {
        throw std::runtime_error("the WAL source was not written");
    }
    writer.wait();
}

// The folder beside the data folder that the output rows write into, and the earlier file there.
QString outputFolder(const QString& root) {
    return QDir(root).filePath(QStringLiteral("out"));
}
const QString kEarlierOutput = QStringLiteral("отчет.out");

// A small disk over the output folder holding an earlier output and a filler that leaves `room`
// bytes free. False when no tmpfs can be mounted here.
bool smallOutputDisk(const QString& out, qint64 room, QString& why) {
    if (!ownMounts(why)) {
        return false;
    }
    if (mount("tarvix-out", out.toLocal8Bit().constData(), "tmpfs", 0, "size=1m") != 0) {
        why = QStringLiteral("cannot mount tmpfs");
        return false;
    }
    writeFile(QDir(out).filePath(kEarlierOutput), QByteArray(3000, 'e'));
    const QString filler = QDir(out).filePath(QStringLiteral("filler"));
    QFile file(filler);
    file.open(QIODevice::WriteOnly);
    const QByteArray block(65536, '\0');
    while (file.write(block) == block.size() && file.flush()) {
    }
    file.close();
    truncateFile(filler, QFileInfo(filler).size() - room);
    return true;
}

// A second process holding an exclusive lock on a table file until it is killed.
std::unique_ptr<ChildProcess> lockFile(const QString& path) {
    auto locker = std::make_unique<ChildProcess>([path] {
        db::Connection connection;
        connection.openPrimary(path);
        connection.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        ChildProcess::send("ready");
        for (;;) {
            pause();
        }
        return 0;
    });
    if (locker->receive(5) != "ready") {
        throw std::runtime_error("the locker did not lock");
    }
    return locker;
}

// The item index built by a comparison in reverse order, with another collation version
// stored in every file: what a change of the collation library leaves.
void reverseCollationIndexes(const QString& data) {
    db::Connection connection;
    catalogue::openDataFolder(connection, data);
    static db::RussianCollator collator;
    sqlite3_create_collation_v2(
        connection.handle(), db::kRussianCollation, SQLITE_UTF8, nullptr,
        [](void*, int la, const void* a, int lb, const void* b) {
            return -collator.compareUtf8(static_cast<const char*>(a), la,
                                         static_cast<const char*>(b), lb);
        },
        nullptr);
    for (const db::TableDef& table : catalogue::allTables()) {
        connection.exec(QStringLiteral("REINDEX \"%1\".\"%1\"").arg(table.tableName));
        connection.exec(QStringLiteral("PRAGMA \"%1\".user_version = 1").arg(table.tableName));
    }
}

// SQLite's check of each file alone, without the program's opening (which would rebuild).
bool integrityFails(const QString& data) {
    for (const db::TableDef& table : catalogue::allTables()) {
        db::Connection connection;
        connection.openPrimary(QDir(data).filePath(table.fileName));
        if (connection.scalar(QStringLiteral("PRAGMA integrity_check")).toString() != "ok") {
            return true;
        }
    }
    return false;
}

bool isStartupFault(Fault fault) {
    switch (fault) {
        case Fault::LockedAtStartup:
        case Fault::TruncatedFile:
        case Fault::DamagedPage:
        case Fault::TextFile:
        case Fault::OtherTable:
        case Fault::DirectoryFile:
            return true;
        default:
            return false;
    }
}

bool isOutputFault(Fault fault) {
    return fault >= Fault::PrintOntoTable && fault <= Fault::PdfIntoReadOnlyFolder;
}

// The rows that run the whole program, its windows and commands.
bool runsProgram(Fault fault) {
    return fault >= Fault::PrintOntoTable && fault <= Fault::CraftedReportFile;
}

bool retriesImport(Fault fault) {
    return fault == Fault::FullDuringImport || fault == Fault::SmallDiskImport ||
           fault == Fault::SmallDiskImportRebuild || fault == Fault::LockedFileImport;
}

// The rows where the import goes through: its notice is shown and rows are added.
bool importsRows(Fault fault) {
    return fault == Fault::FullDuringCompaction || fault == Fault::ImportWalSource ||
           fault == Fault::ImportReadOnlySource;
}

bool buildsReports(Fault fault) {
    return fault == Fault::FullDuringReport || fault == Fault::SmallDiskReport ||
           fault == Fault::FullDuringReport1 || fault == Fault::SmallDiskReport1 ||
           fault == Fault::InfiniteMassReports;
}

// Puts the folder or the source into the fault before the program starts. Returns false when
// the fault cannot be made here.
bool prepare(Fault fault, const QString& pristine, const QString& data, const QString& source,
             Outcome& outcome, QString& filler) {
    const QString main = QDir(data).filePath(QStringLiteral("Main.dat"));
    const QString sourceMain = QDir(source).filePath(QStringLiteral("Main.dat"));
    const QString out = outputFolder(QFileInfo(data).path());
    switch (fault) {
        case Fault::SmallDiskMarkAll:
        case Fault::SmallDiskReport:
        case Fault::SmallDiskReport1:
            filler = smallDisk(
                pristine, data, [] { return 8192; }, outcome.why);
            return !filler.isEmpty();
        case Fault::SmallDiskImport:
            // Room for a copy of the largest file, far from the merge and its rebuild.
            filler = smallDisk(
                pristine, data, [&] { return QFileInfo(main).size() + 8192; }, outcome.why);
            return !filler.isEmpty();
        case Fault::SmallDiskImportRebuild:
            // Just less than the merge and the rebuild after it take together: the merge
            // alone would fit.
            filler = smallDisk(
                pristine, data,
                [&] { return importing::ImportCommand::roomNeeded(data, source) - 65536; },
                outcome.why);
            return !filler.isEmpty();
        case Fault::ImportInfiniteMass:
        case Fault::ImportHugeMass: {
            db::Connection connection;
            catalogue::openDataFolder(connection, source);
            connection.exec(QStringLiteral("PRAGMA ignore_check_constraints = 1"));
            connection.exec(
                fault == Fault::ImportInfiniteMass
                    ? QStringLiteral("INSERT INTO main (nizd, kgr, year, kpost, qty_zl) VALUES "
                                     "('Плата бесконечная', 1, 1990, 1, 1e999)")
                    : QStringLiteral("INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd, qty_pd) "
                                     "VALUES ('Блок', 1990, 1, 'Винт', 1e308)"));
            return true;
        }
        case Fault::ImportWalSource:
            leaveWal(source);
            return true;
        case Fault::ImportReadOnlySource:
            return makeReadOnly(source, outcome.why);
        case Fault::ReadOnlyFolder:
            return makeReadOnly(data, outcome.why);
        case Fault::ReadOnlyFile:
            return makeReadOnly(main, outcome.why);
        case Fault::TruncatedFile:
            truncateFile(main, 3 * 4096);
            return true;
        case Fault::DamagedPage:
            damagePage(main);
            return true;
        case Fault::TextFile:
            writeFile(main, QByteArray("Наименование;Группа\nРеле РЭС-9;7\n"));
            return true;
        case Fault::OtherTable: {
            QFile::remove(main);
            QFile::copy(QDir(data).filePath(QStringLiteral("Post.dat")), main);
            return true;
        }
        case Fault::DirectoryFile:
            QFile::remove(main);
            return QDir().mkdir(main);
        case Fault::ImportDamaged:
            damagePage(sourceMain);
            return true;
        case Fault::ImportTruncated:
            truncateFile(sourceMain, QFileInfo(sourceMain).size() / 2);
            return true;
        case Fault::ImportForeign:
            writeFile(QDir(source).filePath(QStringLiteral("Post.dat")),
                      QByteArray("КОД;ПРЕДПРИЯТИЕ\n1;Завод\n"));
            return true;
        case Fault::CollationChanged:
            reverseCollationIndexes(data);
            outcome.indexWrongBefore = integrityFails(data);
            return true;
        case Fault::PdfOntoJournal:
            return QFile::link(data, QDir(out).filePath("data-link"));
        case Fault::SavedReportOntoHardLink:
            return ::link(QFile::encodeName(main).constData(),
                          QFile::encodeName(QDir(out).filePath("copy.tpr")).constData()) == 0;
        case Fault::PrintOnFullDisk:
        case Fault::PdfOnFullDisk:
        case Fault::SavedReportOnFullDisk:
            return smallOutputDisk(out, 8192, outcome.why);
        case Fault::PrintIntoReadOnlyFolder:
        case Fault::PdfIntoReadOnlyFolder:
            writeFile(QDir(out).filePath(kEarlierOutput), QByteArray(3000, 'e'));
            return makeReadOnly(out, outcome.why);
        case Fault::UnfinishedReport: {
            // As a build killed after its first rows leaves the table.
            db::Connection connection;
            catalogue::openDataFolder(connection, data);
            connection.exec(
                QStringLiteral("CREATE TABLE report2.build_state (finished INTEGER "
                               "NOT NULL, row_count INTEGER NOT NULL)"));
            connection.exec(QStringLiteral("INSERT INTO report2.build_state VALUES (0, 0)"));
            return true;
        }
        case Fault::CraftedReportFile: {
            const QByteArray pages = ReportFileWriter().sheet().fonts(0).u32(100'000'000).body();
            writeFile(QDir(out).filePath(QStringLiteral("crafted.tpr")),
                      ReportFileWriter::framed(ReportFileWriter::packedWithZeros(
                          pages, qint64(100'000'000) * 8, quint32(pages.size() + 800'000'000))));
            return true;
        }
        default:
            return true;
    }
}

// Where each output row writes.
QString outputTarget(Fault fault, const QString& root) {
    const QDir out(outputFolder(root));
    switch (fault) {
        case Fault::PrintOntoTable:
            return QDir(root).filePath(QStringLiteral("data/Main.dat"));
        case Fault::PdfOntoJournal:
            return out.filePath(QStringLiteral("data-link/Main.dat-journal"));
        case Fault::SavedReportOntoHardLink:
            return out.filePath(QStringLiteral("copy.tpr"));
        default:
            return out.filePath(kEarlierOutput);
    }
}

bool printsForDotMatrix(Fault fault) {
    return fault == Fault::PrintOntoTable || fault == Fault::PrintOnFullDisk ||
           fault == Fault::PrintIntoReadOnlyFolder;
}

bool savesReport(Fault fault) {
    return fault == Fault::SavedReportOntoHardLink || fault == Fault::SavedReportOnFullDisk;
}

// Writes an output of some 100 KB to the row's target through its window's command.
void writeOutput(Fault fault, Application& program, ScriptedDialogs& dialogs,
                 const QString& target) {
    if (printsForDotMatrix(fault)) {
        print::CharReport report;
        report.columns = 100;
        for (int page = 0; page < 20; ++page) {
            QStringList lines;
            for (int line = 0; line < 60; ++line) {
                lines << QStringLiteral("Лист %1, строка %2 ").arg(page).arg(line).repeated(4);
            }
            report.pages.push_back({lines, {}});
        }
        CharPreviewWindow window(QStringLiteral("Просмотр"), QStringLiteral("Перечень"));
        window.setPrinterSource([](const print::WaitStep&) { return print::PrinterList{}; });
        child<print::CharPreviewPane>(window, "pane")->setReport(report);
        dialogs.whileModal([](QWidget* dialog) {
            qobject_cast<DestinationDialog*>(dialog)->choose(print::PortDestination::Kind::File);
        });
        dialogs.answer(int(QDialog::Accepted));
        dialogs.answer(target);
        child<QAction>(window, "APrint")->trigger();
        return;
    }
    print::ListReportData rows({"ID", "NIZD", "KOLD", "NV", "QTY_ZL", "QTY_SR", "QTY_PL", "QTY_PD",
                                "SUM_ZL", "SUM_SR", "SUM_PL", "SUM_PD"});
    for (int row = 1; row <= 2000; ++row) {
        // Names that do not compress, so that the saved report is large too.
        const QByteArray noise =
            QCryptographicHash::hash(QByteArray::number(row), QCryptographicHash::Sha256);
        rows.addRow({row, QString::fromLatin1(noise.toHex()), row, 95, 0.001 * row, 0.5, 0, 0,
                     0.001 * row, 0.5, 0, 0});
    }
    PreviewWindow& window = *program.formReport2p();
    child<print::PreviewPane>(window, "pane")
        ->setReport(print::prepareReport(reports::inventoryLayout(), rows));
    dialogs.answer(target);
    (savesReport(fault) ? child<QAction>(window, "ASave") : child<QAction>(window, "APdf"))
        ->trigger();
}

// Arms the full disk of the fault VFS at the progress text where the operation writes.
void armFullDisk(Fault fault, const QString& text) {
    const bool now =
        (fault == Fault::FullDuringMarkAll && text == browse::MarkCommands::kBusyText) ||
        (fault == Fault::FullDuringReport && text.startsWith(QStringLiteral("Обработано"))) ||
        (fault == Fault::FullDuringReport1 && text.startsWith(QStringLiteral("Обработано"))) ||
        (fault == Fault::FullDuringImport && text == importing::ImportMerge::kItemsCaption) ||
        (fault == Fault::FullDuringCompaction && text == importing::ImportCommand::kOptimizeText);
    if (now && faultvfs::callCount() == 0) {
        faultvfs::failWritesFrom(1, SQLITE_FULL);
        faultvfs::startCounting();
    }
}

bool savesMaintenance(Fault fault) {
    return fault == Fault::FullDuringMaintenance || fault == Fault::RefusedDuringMaintenance;
}

// The change journal's lines, oldest first, and the history's state.
QStringList journalLines(TDM& dm) {
    QStringList lines;
    db::Statement s = dm.db1.prepare(QStringLiteral(
        "SELECT table_name, row_key, action, changes FROM journal.journal ORDER BY rowid"));
    while (s.step()) {
        lines << QStringLiteral("%1 [%2] %3: %4").arg(s.text(0), s.text(1), s.text(2), s.text(3));
    }
    return lines;
}
QString historyState(TDM& dm) {
    return QStringLiteral("%1 (%2)").arg(dm.history.undoCaption()).arg(dm.history.count());
}

// The maintenance save of the fault rows: the first group's items moved into the second group
// and the first group removed, many rows in one transaction. A first change goes through, so
// that the history and the journal hold a step before the fault.
void saveMaintenance(Fault fault, TDM& dm, Outcome& outcome) {
    maintain::MaintainCommands commands(dm);
    const int code = dm.db1.scalar(QStringLiteral("SELECT min(kgr) FROM main")).toInt();
    const int target =
        dm.db1.scalar(QStringLiteral("SELECT min(kgr) FROM groups WHERE kgr > ?"), {code}).toInt();
    commands.addRow(catalogue::sourcesTable(), {{"kist", qint64(77)}, {"nist", "Письмо"}});
    outcome.journalBefore = journalLines(dm);
    outcome.historyBefore = historyState(dm);
    if (fault == Fault::RefusedDuringMaintenance) {
        dm.db1.exec(
            QStringLiteral("CREATE TEMP TRIGGER refuse_group BEFORE DELETE ON "
                           "groups.groups BEGIN SELECT RAISE(ABORT, 'группа занята'); "
                           "END"));
    } else {
        // The disk fills up after the first writes of the save.
        faultvfs::failWritesAfter(8, SQLITE_FULL);
        faultvfs::startCounting();
    }
    runGuarded([&] { commands.removeGroupMovingItems(code, target); });
    faultvfs::failWritesAfter(-1, SQLITE_OK);
    faultvfs::stopCounting();
    if (fault == Fault::RefusedDuringMaintenance) {
        dm.db1.exec(QStringLiteral("DROP TRIGGER temp.refuse_group"));
    }
    outcome.journalAfter = journalLines(dm);
    outcome.historyAfter = historyState(dm);
    // The source added first is taken back, so that the tables are those of the start.
    dm.history.undo();
}

// The operation each row runs once the program has opened the folder.
void operate(Fault fault, TDM& dm, SilentWindows& windows, ScriptedDialogs& dialogs,
             const QString& root, const QString& source, Outcome& outcome) {
    browse::MarkCommands marks(dm, windows, windows);
    switch (fault) {
        case Fault::FullDuringReport:
        case Fault::SmallDiskReport: {
            reports::Report2Builder builder(dm, windows, windows);
            dialogs.answer(true);
            builder.build();
            break;
        }
        case Fault::FullDuringReport1:
        case Fault::SmallDiskReport1: {
            reports::Report1Builder builder(dm, windows, windows);
            dialogs.answer(true);
            builder.build();
            break;
        }
        case Fault::InfiniteMassReports: {
            reports::Report1Builder report1(dm, windows, windows);
            reports::Report2Builder report2(dm, windows, windows);
            dialogs.answer(true);
            report1.build();
            dialogs.answer(true);
            report2.build();
            break;
        }
        case Fault::FullDuringImport:
        case Fault::FullDuringCompaction:
        case Fault::SmallDiskImport:
        case Fault::SmallDiskImportRebuild:
        case Fault::LockedFileImport:
        case Fault::ImportInfiniteMass:
        case Fault::ImportHugeMass:
        case Fault::ImportWalSource:
        case Fault::ImportReadOnlySource:
        case Fault::ImportDamaged:
        case Fault::ImportTruncated:
        case Fault::ImportForeign: {
            importing::ImportCommand import(dm, windows, [&] { dm.OpenDataFolder(root); });
            import.Start(source);
            break;
        }
        case Fault::ReadOnlyFile:
            dm.tM.first();
            marks.ASetOtmet();
            break;
        case Fault::CollationChanged:
            break;
        case Fault::FullDuringMaintenance:
        case Fault::RefusedDuringMaintenance:
            saveMaintenance(fault, dm, outcome);
            break;
        default:
            marks.ASetAllOtmet();
            break;
    }
}

// The operation of the rows that run the whole program but write no output.
void operateProgram(Fault fault, Application& program, ScriptedDialogs& dialogs,
                    const QString& root, Outcome& outcome) {
    switch (fault) {
        case Fault::SecondProgramOnFolder:
            child<QAction>(*program.formMain(), "ASetAllOtmet")->trigger();
            break;
        case Fault::UnfinishedReport: {
            // The report window says so, and so does every page of its preview.
            QLabel* notice = child<QLabel>(*program.formReport2v(), "lblUnfinished");
            dialogs.whileModal([&](QWidget*) {
                if (notice->isVisible()) {
                    outcome.shown << notice->text();
                }
            });
            dialogs.answer(int(QDialog::Rejected));
            child<QAction>(*program.formMain(), "ARep2")->trigger();
            PreviewWindow& preview = *program.formReport2p();
            dialogs.whileModal([&](QWidget*) {
                child<print::PreviewPane>(preview, "pane")->finishPreparation();
                for (int page = 0; page < child<print::PreviewPane>(preview, "pane")->pageCount();
                     ++page) {
                    for (const print::PreparedText& text :
                         child<print::PreviewPane>(preview, "pane")->report().page(page).texts) {
                        if (text.text == reports::BuildState::kPageLine) {
                            outcome.shown
                                << QStringLiteral("страница %1: %2").arg(page + 1).arg(text.text);
                        }
                    }
                }
            });
            dialogs.answer(int(QDialog::Accepted));
            child<QAction>(*program.formReport2v(), "APrint")->trigger();
            break;
        }
        case Fault::CraftedReportFile:
            dialogs.answer(QDir(outputFolder(root)).filePath(QStringLiteral("crafted.tpr")));
            child<QAction>(*program.formReport2p(), "AOpen")->trigger();
            break;
        default:
            break;
    }
}

// What the program reads and the folder holds after the operation.
void noteState(TDM& dm, const QString& data, Outcome& outcome) {
    dm.tM.first();
    outcome.running = dm.tM.isOpen() && dm.tM.recordCount() > 0 &&
                      !dm.tM.value(QStringLiteral("NIZD")).toString().isEmpty();
    for (dm.tM.first(); !dm.tM.eof(); dm.tM.next()) {
        outcome.itemOrder << dm.tM.value(QStringLiteral("NIZD")).toString();
    }
    outcome.filesAfter = fileHashes(data);
    outcome.indexWrongAfter = integrityFails(data);
    const FolderState state = FolderState::read(data);
    outcome.problems = state.problems;
    outcome.rows = state.rows;
    outcome.finished = state.finished;
}

// The child's work: the fault, the program on it, the fault taken away, the state left.
int runFault(Fault fault, const QString& pristine, const QString& root, const QString& source) {
    Outcome outcome;
    const QString data = QDir(root).filePath(QStringLiteral("data"));
    faultvfs::install();
    db::setPendingInputProcessor([] {});
    QString filler;
    std::unique_ptr<ChildProcess> locker;
    QDir().mkpath(outputFolder(root));
    if (!prepare(fault, pristine, data, source, outcome, filler)) {
        outcome.unavailable = true;
    } else {
        if (fault == Fault::LockedAtStartup) {
            locker = lockFile(QDir(data).filePath(QStringLiteral("Main.dat")));
        }
        outcome.filesBefore = fileHashes(data);
        outcome.outputBefore = fileHashes(outputFolder(root));
        ScriptedDialogs dialogs;
        if (runsProgram(fault)) {
            std::unique_ptr<catalogue::DataFolderLock> holder;
            if (fault == Fault::SecondProgramOnFolder) {
                holder = std::make_unique<catalogue::DataFolderLock>(data);
                dialogs.answer(true);  // open it read-only
            }
            Application program(root, QStringLiteral("TFormMain-faults-%1").arg(getpid()));
            outcome.started = program.start();
            if (isOutputFault(fault)) {
                writeOutput(fault, program, dialogs, outputTarget(fault, root));
            } else {
                operateProgram(fault, program, dialogs, root, outcome);
            }
            outcome.questions = dialogs.texts(QStringLiteral("confirm"));
            outcome.errors = dialogs.texts(QStringLiteral("error"));
            outcome.notices = dialogs.texts(QStringLiteral("notice"));
            outcome.outputAfter = fileHashes(outputFolder(root));
            noteState(*program.dm(), data, outcome);
        } else if (isStartupFault(fault)) {
            Application program(root, QStringLiteral("TFormMain-faults-%1").arg(getpid()));
            outcome.started = program.start();
            outcome.errors = dialogs.texts(QStringLiteral("error"));
            outcome.notices = dialogs.texts(QStringLiteral("notice"));
            locker.reset();
            outcome.filesAfter = fileHashes(data);
        } else {
            SilentWindows windows;
            TDM dm(windows);
            windows.dm = &dm;
            windows.onProgressText = [fault](const QString& text) { armFullDisk(fault, text); };
            dm.OpenDataFolder(root);
            if (fault == Fault::LockedFile || fault == Fault::LockedFileImport) {
                locker = lockFile(QDir(data).filePath(QStringLiteral("Main.dat")));
            }
            outcome.room =
                QStringLiteral("нужно %1 МБ, свободно %2 МБ")
                    .arg(importing::ImportCommand::roomNeeded(data, source) / (1024 * 1024) + 1)
                    .arg(QStorageInfo(data).bytesAvailable() / (1024 * 1024));
            outcome.sourceBefore = fileHashes(source);
            operate(fault, dm, windows, dialogs, root, source, outcome);
            outcome.sourceAfter = fileHashes(source);
            outcome.errors = dialogs.texts(QStringLiteral("error"));
            outcome.notices = dialogs.texts(QStringLiteral("notice"));
            dialogs.clear();
            // The fault goes away: the disk has room, the lock is released.
            faultvfs::failWritesFrom(0, SQLITE_OK);
            faultvfs::stopCounting();
            if (!filler.isEmpty()) {
                QFile::remove(filler);
            }
            locker.reset();
            noteState(dm, data, outcome);
            if (retriesImport(fault)) {
                // With the fault gone the same session imports the same folder.
                importing::ImportCommand import(dm, windows, [&] { dm.OpenDataFolder(root); });
                import.Start(source);
                outcome.retryErrors = dialogs.texts(QStringLiteral("error"));
                outcome.retryNotices = dialogs.texts(QStringLiteral("notice"));
            }
            dm.CloseAll();
        }
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << outcome;
    ChildProcess::send(bytes);
    return 0;
}

void fillCatalogue(const FixtureFolder& folder, quint32 seed, int items) {
    demo::DemoOptions options;
    options.items = items;
    options.seed = seed;
    options.groups = 10;
    options.suppliers = 12;
    options.selectedItemShare = 0.5;
    demo::fillDemoCatalogue(folder.data(), options);
    folder.exec(QStringLiteral("INSERT INTO report2 (id, nizd) VALUES (1, 'прежняя опись')"));
}

const QString kStartup = QStringLiteral(
    "При запуске программы произошла ошибка. \nВозможно не хватает памяти.\nЗакройте часть "
    "программ и повторите запуск. \n\n(");
const QString kBuildFailure = QStringLiteral("Произошла ошибка. Возможно не хватает памяти. \n");
const QString kNotImported = QStringLiteral("Импорт не выполнен, каталог не изменён.\n");
const QString kPrintFailure =
    kBuildFailure + QStringLiteral(" Большие отчеты рекомендуем печатать частями.\n");

}  // namespace

Q_DECLARE_METATYPE(Fault)

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void faultLosesNothing_data();
    void faultLosesNothing();
};

void TestFaults::faultLosesNothing_data() {
    // %1 is the data folder, %2 the import source, %3 the output folder, all with the
    // platform's separators.
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message");

    const QString full = QStringLiteral("недостаточно места на диске (database or disk is full)");
    QTest::newRow("disk full during mark all (fault VFS)")
        << Fault::FullDuringMarkAll << "%1/Main.dat: " + full;
    QTest::newRow("disk full during report 2 build (fault VFS)")
        << Fault::FullDuringReport << kBuildFailure + "%1/Report2.DAT: " + full;
    QTest::newRow("disk full during import (fault VFS)")
        << Fault::FullDuringImport << kNotImported + "%1/Main.dat: " + full;
    QTest::newRow("disk full during the rebuild after the merge (fault VFS)")
        << Fault::FullDuringCompaction
        << importing::ImportCommand::kNotCompactedText + "%1/Main.dat: " + full;
    QTest::newRow("disk full during report 1 build: one box (fault VFS)")
        << Fault::FullDuringReport1 << kBuildFailure + "%1/Report1.DAT: " + full;
    QTest::newRow("disk full during mark all (small tmpfs)")
        << Fault::SmallDiskMarkAll << "%1/Main.dat: " + full;
    QTest::newRow("disk full during report 2 build (small tmpfs)")
        << Fault::SmallDiskReport << kBuildFailure + "%1/Report2.DAT: " + full;
    const QString noRoom = kNotImported +
                           "%1: недостаточно места на диске для импорта и сжатия "
                           "таблиц (%R)";
    QTest::newRow("disk full during report 1 build: one box (small tmpfs)")
        << Fault::SmallDiskReport1 << kBuildFailure + "%1/Report1.DAT: " + full;
    QTest::newRow("disk full during import (small tmpfs)") << Fault::SmallDiskImport << noRoom;
    QTest::newRow("disk holds the merge but not the rebuild (small tmpfs)")
        << Fault::SmallDiskImportRebuild << noRoom;
    QTest::newRow("data folder read-only") << Fault::ReadOnlyFolder
                                           << QStringLiteral(
                                                  "%1/Main.dat: файл доступен только для чтения "
                                                  "(attempt to write a readonly database)");
    QTest::newRow("one table file read-only") << Fault::ReadOnlyFile
                                              << QStringLiteral(
                                                     "%1/Main.dat: файл доступен только для чтения "
                                                     "(attempt to write a readonly database)");
    QTest::newRow("table file locked by another process")
        << Fault::LockedFile
        << QStringLiteral(
               "%1/Main.dat: файл занят другой программой "
               "(database is locked)");
    QTest::newRow("table file locked by another process during import")
        << Fault::LockedFileImport
        << kNotImported + "%1/Main.dat: файл занят другой программой (database is locked)";
    QTest::newRow("table file locked at start-up")
        << Fault::LockedAtStartup
        << kStartup + "%1/Main.dat: файл занят другой программой (database is locked))";
    QTest::newRow("table file truncated")
        << Fault::TruncatedFile
        << kStartup +
               "%1/Main.dat: файл повреждён или не является таблицей программы (database disk "
               "image is malformed))";
    QTest::newRow("table file with a damaged page")
        << Fault::DamagedPage
        << kStartup +
               "%1/Main.dat: файл повреждён или не является таблицей программы (database disk "
               "image is malformed))";
    QTest::newRow("table file is a text file")
        << Fault::TextFile
        << kStartup +
               "%1/Main.dat: файл повреждён или не является таблицей программы (file is not a "
               "database))";
    QTest::newRow("table file holds another table")
        << Fault::OtherTable
        << kStartup + "%1/Main.dat: файл не является таблицей программы (нет таблицы main))";
    QTest::newRow("table file is a folder")
        << Fault::DirectoryFile << kStartup + "%1/Main.dat не является файлом таблицы)";
    QTest::newRow("import source with a damaged page")
        << Fault::ImportDamaged
        << kNotImported +
               "%2/Main.dat: файл повреждён или не является таблицей программы (database disk "
               "image is malformed)";
    QTest::newRow("import source truncated")
        << Fault::ImportTruncated
        << kNotImported +
               "%2/Main.dat: файл повреждён или не является таблицей программы (database disk "
               "image is malformed)";
    QTest::newRow("import source holds a text file")
        << Fault::ImportForeign
        << kNotImported +
               "%2/Post.dat: файл повреждён или не является таблицей программы (file is not a "
               "database)";
    QTest::newRow("import source with an infinite mass")
        << Fault::ImportInfiniteMass
        << kNotImported +
               "%2/Main.dat: запись NIZD «Плата бесконечная», YEAR 1990, KPOST 1: поле QTY_ZL: "
               "масса inf г вне допустимых пределов (от 0 до 1000000 г)";
    QTest::newRow("import source with a mass of 1e308")
        << Fault::ImportHugeMass
        << kNotImported +
               "%2/MainSub.dat: запись NSB «Блок», YEARSB 1990, KPOSTSB 1, NIZD «Винт», YEAR "
               "пусто, KPOST пусто: поле QTY_PD: масса 1e+308 г вне допустимых пределов (от 0 "
               "до 1000000 г)";
    QTest::newRow("import source in WAL mode") << Fault::ImportWalSource << QString();
    QTest::newRow("import source read-only") << Fault::ImportReadOnlySource << QString();
    QTest::newRow("catalogue holding infinite masses: reports build")
        << Fault::InfiniteMassReports << QString();
    QTest::newRow("collation version changed") << Fault::CollationChanged << QString();
    QTest::newRow("dot-matrix file onto Main.dat")
        << Fault::PrintOntoTable
        << QStringLiteral(
               "Файл «%1/Main.dat» — таблица каталога Main.dat; запись отчёта в него "
               "запрещена. Выберите другой файл.");
    QTest::newRow("PDF onto a journal through a link to the data folder")
        << Fault::PdfOntoJournal
        << QStringLiteral(
               "Файл «%3/data-link/Main.dat-journal» — журнал таблицы каталога "
               "Main.dat; запись отчёта в него запрещена. Выберите другой файл.");
    QTest::newRow("saved report onto a hard link to Main.dat")
        << Fault::SavedReportOntoHardLink
        << QStringLiteral(
               "Файл «%3/copy.tpr» — таблица каталога Main.dat; запись отчёта в него "
               "запрещена. Выберите другой файл.");
    const QString noSpace = QStringLiteral("No space left on device");
    QTest::newRow("dot-matrix file on a full disk")
        << Fault::PrintOnFullDisk
        << kPrintFailure + "Не удалось записать отчет в файл «%3/отчет.out» (" + noSpace + ")";
    QTest::newRow("PDF on a full disk")
        << Fault::PdfOnFullDisk
        << kPrintFailure + "Не удалось записать PDF в файл «%3/отчет.out»: " + noSpace;
    QTest::newRow("saved report on a full disk")
        << Fault::SavedReportOnFullDisk
        << kPrintFailure + "Не удалось сохранить отчёт в файл «%3/отчет.out» (" + noSpace + ")";
    QTest::newRow("dot-matrix file in a read-only folder")
        << Fault::PrintIntoReadOnlyFolder
        << kPrintFailure + "Не удалось открыть файл «%3/отчет.out»: нет прав на запись в файл (";
    QTest::newRow("PDF in a read-only folder")
        << Fault::PdfIntoReadOnlyFolder
        << kPrintFailure + "Не удалось записать PDF в файл «%3/отчет.out»: ";
    QTest::newRow("second program on the folder opens it read-only")
        << Fault::SecondProgramOnFolder << TDM::kReadOnlyText;
    QTest::newRow("report left unfinished by an earlier run")
        << Fault::UnfinishedReport << QString();
    QTest::newRow("disk full during a maintenance save (fault VFS)")
        << Fault::FullDuringMaintenance << "%1/Main.dat: " + full;
    QTest::newRow("statement refused in the middle of a maintenance save")
        << Fault::RefusedDuringMaintenance
        << "%1/GROUPS.DAT: нарушено ограничение таблицы (группа занята)";
    QTest::newRow("prepared report declaring 100,000,000 pages")
        << Fault::CraftedReportFile
        << kPrintFailure +
               "Не удалось открыть отчёт «%3/crafted.tpr»: Файл отчёта повреждён: в нём "
               "100000000 страниц, а в отчёте их бывает не больше 1000000";
}

void TestFaults::faultLosesNothing() {
    QFETCH(Fault, fault);
    QFETCH(QString, message);
    FixtureFolder pristine;
    fillCatalogue(pristine, 1, 300);
    FixtureFolder source;
    fillCatalogue(source, 2, 600);
    if (fault == Fault::InfiniteMassReports) {
        // A file made before the checks on floats, holding masses that are no masses.
        dropFloatChecks(pristine.file(QStringLiteral("Main.dat")));
        pristine.exec(QStringLiteral(
            "UPDATE main SET qty_zl = 1e999, qty_pd = 1e308, otmet = 1, kol = 3 WHERE rowid "
            "IN (SELECT m.rowid FROM main m JOIN groups g ON g.kgr = m.kgr WHERE g.sel = 1 "
            "LIMIT 2)"));
    }
    const FolderState before = FolderState::read(pristine.data());
    QVERIFY(before.sound());
    QTemporaryDir root;
    const QString data = QDir(root.path()).filePath(QStringLiteral("data"));
    copyFolder(pristine.data(), data);

    ChildProcess child(
        [&] { return runFault(fault, pristine.data(), root.path(), source.data()); });
    const QByteArray bytes = child.receiveAll();
    QCOMPARE(child.wait().exitCode, 0);
    Outcome outcome;
    QDataStream in(bytes);
    in >> outcome;
    QVERIFY2(in.status() == QDataStream::Ok, bytes.left(300).constData());
    if (outcome.unavailable) {
        QSKIP(qPrintable(QStringLiteral("fault not available here: ") + outcome.why));
    }

    const QString text = QString(message)
                             .replace("%1", QDir::toNativeSeparators(data))
                             .replace("%2", QDir::toNativeSeparators(source.data()))
                             .replace("%3", QDir::toNativeSeparators(outputFolder(root.path())))
                             .replace("%R", outcome.room);
    if (importsRows(fault)) {
        // The import went through: its notice, and in it what did not.
        QCOMPARE(outcome.errors, QStringList());
        QCOMPARE(outcome.notices.size(), 1);
        QVERIFY(outcome.notices.first().startsWith(QStringLiteral("Импорт данных завершен")));
        QVERIFY2(outcome.notices.first().contains(text), qPrintable(outcome.notices.first()));
    } else if (isOutputFault(fault) && !message.contains(QStringLiteral("запрещена"))) {
        // The system's own words for the failure end the message.
        QVERIFY2(outcome.errors.size() == 1, qPrintable(outcome.notices.join('\n')));
        QVERIFY2(outcome.errors.first().startsWith(text), qPrintable(outcome.errors.first()));
        QCOMPARE(outcome.notices, QStringList());
    } else {
        QCOMPARE(outcome.errors, message.isEmpty() ? QStringList() : QStringList{text});
        QCOMPARE(outcome.notices, QStringList());
    }
    // The import reads its source and never writes it.
    QCOMPARE(outcome.sourceAfter, outcome.sourceBefore);
    if (fault == Fault::SecondProgramOnFolder) {
        // Asked first, naming this user as the holder.
        QCOMPARE(outcome.questions.size(), 1);
        QVERIFY2(outcome.questions.first().startsWith(
                     QStringLiteral("Папку данных %1 использует пользователь ")
                         .arg(QDir::toNativeSeparators(data))),
                 qPrintable(outcome.questions.first()));
    }
    if (fault == Fault::UnfinishedReport) {
        // The window's notice, then the line once on every page of the preview.
        QVERIFY2(outcome.shown.size() >= 2, qPrintable(outcome.shown.join('\n')));
        QCOMPARE(outcome.shown.first(), reports::BuildState::kNotice);
        for (int page = 1; page < outcome.shown.size(); ++page) {
            QCOMPARE(
                outcome.shown.at(page),
                QStringLiteral("страница %1: %2").arg(page).arg(reports::BuildState::kPageLine));
        }
    }
    if (isStartupFault(fault)) {
        // The start-up ends after its message, and the program wrote nothing.
        QVERIFY(!outcome.started);
        QCOMPARE(outcome.filesAfter, outcome.filesBefore);
        return;
    }
    if (isOutputFault(fault)) {
        // The data folder byte for byte as it was; the earlier output too, with nothing beside.
        QVERIFY(outcome.started);
        QCOMPARE(outcome.filesAfter, outcome.filesBefore);
        QCOMPARE(outcome.outputAfter, outcome.outputBefore);
        if (outputTarget(fault, root.path()).endsWith(kEarlierOutput)) {
            QVERIFY(outcome.outputBefore.contains(kEarlierOutput));
        }
    }
    QVERIFY2(outcome.running, "the program does not read its items after the failure");
    QVERIFY2(outcome.problems.isEmpty(), qPrintable(outcome.problems.join('\n')));
    QStringList changed;
    for (auto it = before.rows.cbegin(); it != before.rows.cend(); ++it) {
        if (outcome.rows.value(it.key()) != it.value()) {
            changed << it.key();
        }
    }
    if (buildsReports(fault)) {
        // A build empties its work table first; the catalogue is untouched.
        for (const QString& table : changed) {
            QVERIFY2(table.startsWith(QStringLiteral("report")), qPrintable(table));
        }
        if (fault == Fault::FullDuringReport || fault == Fault::SmallDiskReport) {
            // The report is the previous one, or marked unfinished.
            QVERIFY(changed.isEmpty() || changed == QStringList{QStringLiteral("report2")});
            QVERIFY(outcome.rows.value(QStringLiteral("report2")).size() <= 1);
            QVERIFY(changed.isEmpty() ? outcome.finished.value(QStringLiteral("report2"))
                                      : !outcome.finished.value(QStringLiteral("report2")));
        }
        if (fault == Fault::InfiniteMassReports) {
            QVERIFY(outcome.rows.value(QStringLiteral("report1")).join('\n').contains("'ошибка'"));
        }
    } else if (importsRows(fault)) {
        // The import only adds.
        QVERIFY(!changed.isEmpty());
        for (const QString& table : changed) {
            for (const QString& row : before.rows.value(table)) {
                QVERIFY2(outcome.rows.value(table).contains(row), qPrintable(row));
            }
        }
        if (fault == Fault::ImportWalSource) {
            QVERIFY(outcome.rows.value(QStringLiteral("post"))
                        .contains(QStringLiteral("990|'Только в журнале'")));
        }
    } else {
        QCOMPARE(changed, QStringList());
    }
    if (retriesImport(fault)) {
        QCOMPARE(outcome.retryErrors, QStringList());
        QCOMPARE(outcome.retryNotices.size(), 1);
        QVERIFY(outcome.retryNotices.first().startsWith(QStringLiteral("Импорт данных завершен")));
    }
    if (savesMaintenance(fault)) {
        // Nothing of the save stays: no journal line, no step in the history.
        QVERIFY(outcome.journalBefore.size() == 1);
        QCOMPARE(outcome.journalAfter, outcome.journalBefore);
        QCOMPARE(outcome.historyBefore,
                 QStringLiteral("Отменить: добавление источника «Письмо» (1)"));
        QCOMPARE(outcome.historyAfter, outcome.historyBefore);
    }
    if (fault == Fault::CollationChanged) {
        QVERIFY2(outcome.indexWrongBefore, "the reversed index did not fail the check");
        QVERIFY2(!outcome.indexWrongAfter, "the program did not rebuild the indexes");
        QStringList sorted = outcome.itemOrder;
        const db::RussianCollator collator;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const QString& a, const QString& b) {
            return collator.compare(a, b) < 0;
        });
        QVERIFY(outcome.itemOrder.size() > 10);
        QCOMPARE(outcome.itemOrder, sorted);
    }
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
