/*
 * Runs the program's Application object inside the test process, on temporary data folders, and
 * checks its start, its end and what it keeps between runs. Scripted dialogs stand in for the
 * user: answers are queued before the action that asks, and the log is compared afterwards. Tests
 * about settings take a Look of the windows, a plain value that can be compared across runs. A
 * second program is either another object with the same key or a forked process that holds the
 * folder lock. Objects are scoped with care, since a program still alive keeps its folder locked.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include "app/Application.h"
#include "app/QtDialogs.h"
#include "app/QtTranslations.h"
#include "app/SingleInstance.h"
#include "app/TFormMain.h"
#include "app/TFormSplash.h"
#include "app/TProgress.h"
#include "browse/TFormEditPost.h"
#include "catalogue/DataFolderLock.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/Error.h"
#include "groups/TFormGroups.h"
#include "import/ImportCommand.h"
#include "reports/ReportFiles.h"
#include "reports/TFormParams.h"
#include "reports/TFormReport1v.h"
#include "reports/TFormReport2v.h"
#include "seams/Guards.h"
#include "seams/ProgressDisplay.h"
#include "seams/Settings.h"
#include "support/ChildProcess.h"
#include "support/Find.h"
#include "support/FixtureFolder.h"
#include "support/HomeFolder.h"
#include "support/ScriptedDialogs.h"
#include "widgets/SizingPanel.h"

namespace {

// The process id keeps test programs running side by side apart, and the counter keeps calls
// within one process apart. Two copies that are meant to meet must therefore share one stored
// result; calling this twice gives strangers.
QString uniqueKey() {
    static int counter = 0;
    return QStringLiteral("TFormMain-test-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

// Only group 7 is flagged, so the tests expect its two items and one mark. К155ЛА3 is marked as
// well but belongs to group 12, which is not flagged, and so stays out of both counts.
void fillSmallCatalogue(const FixtureFolder& folder) {
    folder.exec({
        QStringLiteral("INSERT INTO groups VALUES (7, 'Реле', 1), (12, 'Микросхемы', 0)"),
        QStringLiteral("INSERT INTO post VALUES (1, 'Завод')"),
        QStringLiteral(
            "INSERT INTO main (nizd, kgr, year, kpost, otmet) VALUES "
            "('РЭС-9', 7, 1990, 1, 1), ('РЭС-10', 7, 1991, 1, 0), ('К155ЛА3', 12, 1980, 1, 1)"),
    });
}

// Leaves a socket file that nobody listens on, as a killed copy of the program does.
void leaveStaleSocket(const QString& name) {
    const QString path = QDir::temp().filePath(name);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy is cut to the size of sun_path and always terminated, so a long temporary path
    // would bind under a shortened name; the check for the file below would then fail.
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path));
    // Binding creates the socket file, and closing the descriptor does not remove it. With no
    // listen call, a later connection is refused although the file exists.
    QVERIFY(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
    ::close(fd);
    QVERIFY(QFile::exists(path));
}

using catalogue::DataFolderLock;

// The bytes of every table file of a data folder (the lock file is no table).
QMap<QString, QByteArray> tableBytes(const QString& data) {
    QMap<QString, QByteArray> bytes;
    for (const db::TableDef& table : catalogue::allTables()) {
        QFile file(QDir(data).filePath(table.fileName));
        // A file that cannot be opened gets no entry, so comparing two of these maps finds a
        // vanished table as well as a changed one.
        if (file.open(QIODevice::ReadOnly)) {
            bytes.insert(table.fileName, file.readAll());
        }
    }
    return bytes;
}

// Another copy of the program on the same folder, in a process of its own: it holds the folder
// the way start-up does (the lock, then the tables open) and sends its process id. It opens no
// window: painting in a child forked from a test that painted waits for threads it lacks.
std::unique_ptr<ChildProcess> startHolder(const FixtureFolder& folder, qint64& pid) {
    auto holder = std::make_unique<ChildProcess>([data = folder.data()] {
        // The lock is a local of a function that never returns once the folder is open, so it
        // lasts until the process is killed.
        const DataFolderLock lock(data);
        if (lock.state() != DataFolderLock::State::Held) {
            return 1;
        }
        db::Connection connection;
        catalogue::openDataFolder(connection, data);
        // Sent only after the lock is taken and the tables are open, so a parent that has received
        // it knows the folder is held. The padding gives the message the fixed length the parent
        // reads: 4711 travels as four digits and eight spaces.
        ChildProcess::send(QByteArray::number(qint64(getpid())).leftJustified(12, ' '));
        for (;;) {
            pause();
        }
        return 0;
    });
    // Text that is no number gives 0, which the caller must check before using the id.
    pid = holder->receive(12).trimmed().toLongLong();
    return holder;
}

// A progress display whose ending fails, as a window that cannot be hidden would.
class FailingProgress : public ProgressDisplay {
public:
    void StartProgress(const QString&, bool) override { ++starts; }
    void SetProgressText(const QString&) override {}
    void EndProgress() override {
        // Counted before the throw, so a failed ending still shows as one attempt.
        ++ends;
        throw db::AppError(QStringLiteral("Окно не закрыто"));
    }
    int starts = 0;
    int ends = 0;
};

// What the settings keep of the windows: the main window's place and panels, the widths of
// every grid, the field of every search bar and the report parameters.
struct Look {
    QRect normalGeometry;
    bool maximized = false;
    QList<bool> panels;
    int bottomHeight = 0;
    bool bottomCollapsed = false;
    QMap<QString, QList<int>> columnWidths;
    QMap<QString, int> searchFields;
    bool groupNames = false;
    bool kit = false;

    // Compares each field, so a setting added to Look is covered by the restart tests once lookOf
    // fills it in. Add it to the debug output too, or a mismatch will print two equal-looking
    // texts.
    bool operator==(const Look&) const = default;
};

QDebug operator<<(QDebug debug, const Look& look) {
    return debug << look.normalGeometry << look.maximized << look.panels << look.bottomHeight
                 << look.bottomCollapsed << look.columnWidths << look.searchFields
                 << look.groupNames << look.kit;
}

// QCOMPARE finds this overload by the argument's type and prints both values when they differ. It
// releases the text with delete[], which is why the result comes from qstrdup.
char* toString(const Look& look) {
    QString text;
    // The temporary QDebug is destroyed at the end of this statement, so the text is complete
    // before it is converted.
    QDebug(&text) << look;
    return qstrdup(text.toUtf8().constData());
}

// The windows whose grids and search boxes are recorded and changed. The parameters window is not
// among them; its two check boxes are handled by name. Missing windows would give null pointers,
// so call this only after a successful start.
QList<QWidget*> windowsOf(const Application& program) {
    return {program.formMain(), program.formGroups(), program.formEditPost(),
            program.formReport1v(), program.formReport2v()};
}

Look lookOf(const Application& program) {
    const TFormMain& main = *program.formMain();
    Look look;
    // For a maximised window this is the place it would return to, so it can be compared whether
    // or not the window is maximised.
    look.normalGeometry = main.normalGeometry();
    look.maximized = main.isMaximized();
    for (const char* entry : {"panelToolBar", "panelSearch", "panelNavigator"}) {
        look.panels << child<QAction>(main, entry)->isChecked();
    }
    const SizingPanel& bottom = *child<SizingPanel>(main, "bottomPanel");
    // The open height and the collapsed state are recorded apart, so a collapsed panel is still
    // checked for the height it opens to.
    look.bottomHeight = bottom.openHeight();
    look.bottomCollapsed = bottom.isCollapsed();
    for (QWidget* window : windowsOf(program)) {
        for (const dbui::DatasetGrid* grid : window->findChildren<dbui::DatasetGrid*>()) {
            QList<int> widths;
            for (int column = 0; column < grid->model()->columnCount(); ++column) {
                widths << grid->columnWidth(column);
            }
            // The window's name is part of the key, so grids with the same name in two windows do
            // not overwrite each other.
            look.columnWidths.insert(window->objectName() + '.' + grid->objectName(), widths);
        }
        // A window without a search box simply gets no entry.
        if (auto* field = window->findChild<QComboBox*>(QStringLiteral("cbFindField"))) {
            look.searchFields.insert(window->objectName(), field->currentIndex());
        }
    }
    look.groupNames = child<QCheckBox>(*program.formParams(), "chbR1Grouped")->isChecked();
    look.kit = child<QCheckBox>(*program.formParams(), "chbR1Compl")->isChecked();
    return look;
}

// Changes every setting of `program` away from its default, as a user would.
void changeEverySetting(Application& program) {
    TFormMain& main = *program.formMain();
    // The window starts maximised, so it is made normal first; the rectangle set next is then its
    // actual place.
    main.showNormal();
    main.setGeometry(QRect(30, 40, 700, 500));
    // Triggering flips a checkable action, so the panel ends up hidden only when it was shown
    // before. Calling this function twice would bring both panels back.
    child<QAction>(main, "panelNavigator")->trigger();
    child<QAction>(main, "panelSearch")->trigger();
    SizingPanel& bottom = *child<SizingPanel>(main, "bottomPanel");
    bottom.setOpenHeight(120);
    bottom.setCollapsed(true);
    for (QWidget* window : windowsOf(program)) {
        for (dbui::DatasetGrid* grid : window->findChildren<dbui::DatasetGrid*>()) {
            // Widening by a fixed step rather than setting a width makes the result differ from
            // any starting width.
            grid->setColumnWidth(0, grid->columnWidth(0) + 37);
        }
        if (auto* field = window->findChild<QComboBox*>(QStringLiteral("cbFindField"))) {
            // The last entry differs from the first only when the box has more than one.
            field->setCurrentIndex(field->count() - 1);
        }
    }
    TFormParams& params = *program.formParams();
    // The two boxes are set against their defaults, which are checked for this one and unchecked
    // for the next.
    child<QCheckBox>(params, "chbR1Grouped")->setChecked(false);
    child<QCheckBox>(params, "chbR1Compl")->setChecked(true);
}

// One run of the program on `folder` up to its main window shown, as the settings keep it.
struct Run {
    // A fresh key keeps the runs of one test from taking each other for a running copy. When the
    // start fails, nothing is shown and the started flag stays false, so tests check the flag
    // before they use the windows.
    explicit Run(const FixtureFolder& folder) : program(folder.root(), uniqueKey()) {
        started = program.start();
        if (started) {
            program.formMain()->showAsKept();
        }
    }
    // Closes the main window with OK to the close question, as the user ends a run.
    bool close() {
        // The question is asked inside close(), so its answer must already be in the script.
        dialogs.answer(true);
        return program.formMain()->close();
    }
    // Members are built in this order and destroyed in reverse. The scripted dialogs are therefore
    // in place before the program is constructed and outlive it, and no real message box can
    // appear in between.
    ScriptedDialogs dialogs;
    Application program;
    bool started = false;
};

ino_t inodeOf(const QString& path) {
    // The word struct is needed because stat also names the function called below. A failed call
    // gives 0 as the result.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The look of a user's first start.
Look firstStartLook(const FixtureFolder& folder) {
    // Built before the run and destroyed after it, so the program finds no earlier settings and
    // stays within this home for its whole life.
    HomeFolder home;
    Run run(folder);
    return lookOf(run.program);
}

}  // namespace

// Qt Test calls the private slots in the order declared here. A slot whose name ends in _data runs
// before its namesake and fills the table, and the namesake then runs once for each row.
class TestApp : public QObject {
    Q_OBJECT
private slots:
    void secondCopyFindsTheFirstAndAsksItForward();
    void staleSocketOfAKilledCopyIsReplaced();
    void startUpCreatesWindowsInOrderAndOpensTheFolder();
    void startUpFailureShowsTheGuardMessage_data();
    void startUpFailureShowsTheGuardMessage();
    void closeQuestionCancelKeepsTablesOpen();
    void closeQuestionOkClosesTables();
    void firstActivationLeavesOnlyMarkAndQuantityWritable();
    void secondStartShowsMessageAndRestoresTheFirst();
    void folderLockNamesItsHolderUntilReleased();
    void folderLockRefusesWhatIsNoPlainFile();
    void secondProgramOnTheFolderMayOnlyRead();
    void qtTextsAreRussian_data();
    void qtTextsAreRussian();
    void folderChooserShowsNoEnglish();
    void guardsShowAFailedUndoAndLeaveTheScope();
    void firstStartLooksAsBefore();
    void settingsSurviveARestart();
    void damagedSettingsStartTheDefaults_data();
    void damagedSettingsStartTheDefaults();
    void resetBringsBackTheDefaults();
    void windowOffEveryScreenComesBackOnThePrimary();
    void settingsFileIsReplacedWholeAndKeepsRussian();
};

void TestApp::secondCopyFindsTheFirstAndAsksItForward() {
    const QString key = uniqueKey();
    SingleInstance first(key);
    int activations = 0;
    QVERIFY(first.listen([&] { ++activations; }));
    SingleInstance second(key);
    QVERIFY(second.askRunningInstanceForward(200));
    // The listener lives on this same thread, so the request reaches it only when events are
    // processed. The retrying macro does that; a plain comparison could run too early.
    QTRY_COMPARE(activations, 1);
    SingleInstance other(uniqueKey());
    // A different key finds nobody, which shows that the answer above came from the shared key and
    // not from just any listener.
    QVERIFY(!other.askRunningInstanceForward(200));
}

void TestApp::staleSocketOfAKilledCopyIsReplaced() {
    const QString key = uniqueKey();
    leaveStaleSocket(SingleInstance::socketName(key));
    SingleInstance next(key);
    // The file exists but nobody accepts connections on it, so this program must conclude that it
    // is the first.
    QVERIFY(!next.askRunningInstanceForward(200));
    int activations = 0;
    // A leftover file blocks binding to the same path, so listening succeeds only if the stale
    // file is replaced. The third copy then proves that the new socket really answers.
    QVERIFY(next.listen([&] { ++activations; }));
    SingleInstance later(key);
    QVERIFY(later.askRunningInstanceForward(200));
    QTRY_COMPARE(activations, 1);
}

void TestApp::startUpCreatesWindowsInOrderAndOpensTheFolder() {
    ScriptedDialogs dialogs;
    FixtureFolder folder;
    fillSmallCatalogue(folder);
    Application program(folder.root(), uniqueKey());
    QVERIFY(program.checkSingleInstance());
    QVERIFY(program.start());
    // The whole order is compared, so a window added, dropped or moved in the start-up changes
    // this list.
    QCOMPARE(program.creationOrder(),
             QStringList({"TFormMain", "TFormGroups", "TProgress", "TFormParams", "TFormEditPost",
                          "TDM", "TFormReport2p", "TFormReport1", "TFormImport", "TFormReport1v",
                          "TFormReport2v"}));
    QVERIFY(dialogs.log().isEmpty());
    QVERIFY(!program.splash());
    QVERIFY(program.about());
    QVERIFY(!program.about()->isVisible());
    // The about window is hidden, so isVisible() would be false for any button in it. Asking
    // relative to the window tells whether the button would show once the window does.
    QVERIFY(!child<QPushButton>(*program.about(), "btnClose")->isVisibleTo(program.about()));
    TDM& dm = *program.dm();
    QVERIFY(dm.tM.isOpen());
    QCOMPARE(dm.tM.recordCount(), 2);
    QCOMPARE(child<QLabel>(*program.formMain(), "paneRecordCount")->text(),
             QStringLiteral("Всего:  2"));
    QCOMPARE(child<QLabel>(*program.formMain(), "paneMarked")->text(),
             QStringLiteral("Отмечено: 1"));
    // The key is the group number padded to four digits: 7 becomes 0007.
    QCOMPARE(program.formGroups()->SelectedGroupKeys(), QStringLiteral("0007"));
    QCOMPARE(child<QLabel>(*program.formGroups(), "panelSelected")->text(),
             QStringLiteral("Помечено записей: 1"));
    QCOMPARE(child<dbui::DatasetGrid>(*program.formMain(), "gridMain")->model()->rowCount(), 2);
    // РЭС-10 comes first although it was inserted second: the names sort as text, and the
    // character 1 comes before 9.
    QCOMPARE(child<dbui::DatasetGrid>(*program.formMain(), "gridMain")
                 ->model()
                 ->index(0, 0)
                 .data()
                 .toString(),
             QStringLiteral("РЭС-10"));
}

void TestApp::startUpFailureShowsTheGuardMessage_data() {
    QTest::addColumn<QString>("removedFile");
    QTest::addColumn<bool>("removeFolder");
    QTest::newRow("missing table file") << QStringLiteral("Post.dat") << false;
    // The empty file name is not used in this row, because the flag selects the other branch.
    QTest::newRow("missing data folder") << QString() << true;
}

void TestApp::startUpFailureShowsTheGuardMessage() {
    QFETCH(QString, removedFile);
    QFETCH(bool, removeFolder);
    ScriptedDialogs dialogs;
    FixtureFolder folder;
    QString missing;
    if (removeFolder) {
        QVERIFY(QDir(folder.data()).removeRecursively());
        missing = QDir::toNativeSeparators(folder.data());
    } else {
        QVERIFY(QFile::remove(folder.file(removedFile)));
        missing = QDir::toNativeSeparators(folder.file(removedFile));
    }
    // Listed after the damage and before the program exists, so the comparison at the end shows
    // whether a failed start left anything in the root folder.
    const QStringList before =
        QDir(folder.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    Application program(folder.root(), uniqueKey());
    QVERIFY(!program.start());
    const QStringList errors = dialogs.texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    // The message is a fixed text followed by the cause in brackets. The start, the closing
    // bracket and the missing path are checked separately, so the wording of the cause itself may
    // vary.
    QVERIFY2(errors.first().startsWith(
                 QStringLiteral("При запуске программы произошла ошибка. \nВозможно не хватает "
                                "памяти.\nЗакройте часть программ и повторите запуск. \n\n(")),
             qPrintable(errors.first()));
    QVERIFY(errors.first().endsWith(QLatin1Char(')')));
    QVERIFY2(errors.first().contains(missing), qPrintable(errors.first()));
    QVERIFY(!program.formMain()->isVisible());
    // A successful start removes the splash window, while a failed one leaves it on the screen.
    QVERIFY(program.splash() && program.splash()->isVisible());
    QCOMPARE(QDir(folder.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    if (!removeFolder) {
        // The listing above does not descend into subfolders, so a table file created anew inside
        // the data folder has to be looked for separately.
        QVERIFY(!QFile::exists(folder.file(removedFile)));
    }
}

void TestApp::closeQuestionCancelKeepsTablesOpen() {
    ScriptedDialogs dialogs;
    FixtureFolder folder;
    Application program(folder.root(), uniqueKey());
    QVERIFY(program.start());
    program.formMain()->show();
    dialogs.answer(false);
    // QWidget::close() returns false when the window refuses the close event, which is how the
    // declined question reaches the caller.
    QVERIFY(!program.formMain()->close());
    QCOMPARE(dialogs.texts(QStringLiteral("confirm")), QStringList{"Завершить работу программы?"});
    QVERIFY(program.formMain()->isVisible());
    QVERIFY(program.dm()->tM.isOpen());
    QVERIFY(program.dm()->db1.isOpen());
}

void TestApp::closeQuestionOkClosesTables() {
    ScriptedDialogs dialogs;
    FixtureFolder folder;
    Application program(folder.root(), uniqueKey());
    QVERIFY(program.start());
    program.formMain()->show();
    dialogs.answer(true);
    QVERIFY(program.formMain()->close());
    TDM& dm = *program.dm();
    // Named one by one so that a table left open is reported by its own name. A dataset added to
    // the data module and opened at start belongs in this list as well.
    for (db::Dataset* table : {&dm.tGr, &dm.tMS, &dm.tM, &dm.tReport1, &dm.tReport2, &dm.tEdIzm,
                               &dm.tPost, &dm.tSources, &dm.tGroups}) {
        QVERIFY2(!table->isOpen(), qPrintable(table->name()));
    }
    QVERIFY(!dm.qryCountIzdOnGr.isOpen());
    QVERIFY(!dm.db1.isOpen());
    QVERIFY(!dm.sessionActive);
}

void TestApp::firstActivationLeavesOnlyMarkAndQuantityWritable() {
    ScriptedDialogs dialogs;
    FixtureFolder folder;
    fillSmallCatalogue(folder);
    Application program(folder.root(), uniqueKey());
    QVERIFY(program.start());
    TDM& dm = *program.dm();
    // The field can still be written after the start. The restriction comes with the first
    // activation, so the same check is repeated with the opposite result below.
    QVERIFY(!dm.tM.field(QStringLiteral("NIZD")).readOnly);
    QEvent activate(QEvent::WindowActivate);
    // The event is sent directly and handled before the call returns, so the test does not depend
    // on the window system giving the window focus.
    QCoreApplication::sendEvent(program.formMain(), &activate);
    QVERIFY(!program.formMain()->FirstActivation());
    QVERIFY(dm.tM.field(QStringLiteral("NIZD")).readOnly);
    QVERIFY(dm.tM.field(QStringLiteral("KGR")).readOnly);
    QVERIFY(!dm.tM.field(QStringLiteral("OTMET")).readOnly);
    QVERIFY(!dm.tM.field(QStringLiteral("KOL")).readOnly);
    // Editing starts first, so that the exception below comes from the field being read-only and
    // not from the dataset being outside an edit.
    dm.tM.edit();
    QVERIFY_THROWS_EXCEPTION(db::AppError,
                             dm.tM.setValue(QStringLiteral("NIZD"), QStringLiteral("x")));
    // The refused value leaves the dataset in its edit, so the quantity can be set and posted
    // without a second edit().
    dm.tM.setValue(QStringLiteral("KOL"), 5);
    dm.tM.post();
    QCOMPARE(dm.tM.value(QStringLiteral("KOL")).toInt(), 5);
}

void TestApp::secondStartShowsMessageAndRestoresTheFirst() {
    ScriptedDialogs dialogs;
    FixtureFolder folder;
    const QString key = uniqueKey();
    Application first(folder.root(), key);
    // This call has to come before the second program makes its own, since that is how the first
    // becomes the copy to be found.
    QVERIFY(first.checkSingleInstance());
    QVERIFY(first.start());
    first.formMain()->showMinimized();
    // Window states change through the window system, so both the minimising here and the
    // restoring below are waited for.
    QTRY_VERIFY(first.formMain()->isMinimized());
    Application second(folder.root(), key);
    QVERIFY(!second.checkSingleInstance());
    QCOMPARE(dialogs.texts(QStringLiteral("notice")), QStringList{"Приложение уже запущено!"});
    // The second program is stopped before start(), so its data module was never created.
    QVERIFY(!second.dm());
    QTRY_VERIFY(!first.formMain()->isMinimized());
}

void TestApp::folderLockNamesItsHolderUntilReleased() {
    FixtureFolder folder;
    const QString lockFile = folder.file(DataFolderLock::kFileName);
    // A file left by a killed copy holds no lock: the next program takes the folder.
    QFile leftover(lockFile);
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.write("user=прежний\nhost=старый\npid=1\n");
    leftover.close();
    auto first = std::make_unique<DataFolderLock>(folder.data());
    QCOMPARE(first->state(), DataFolderLock::State::Held);
    const catalogue::FolderHolder me = DataFolderLock::thisProgram();
    QVERIFY(!me.user.isEmpty() && !me.host.isEmpty());
    // Refused even within one process. A lock owned by the process, as classic POSIX record locks
    // are, would let this second one through.
    DataFolderLock second(folder.data());
    QCOMPARE(second.state(), DataFolderLock::State::HeldByOther);
    QCOMPARE(second.holder().user, me.user);
    QCOMPARE(second.holder().host, me.host);
    QCOMPARE(second.holder().pid, qint64(getpid()));
    // The lock file does not trouble the check of the folder.
    QCOMPARE(catalogue::checkDataFolder(folder.data()), QStringList());
    // Destroying the holder is what releases the folder; the file itself may stay behind.
    first.reset();
    // The temporary lives to the end of this statement, so the lock is taken, checked and released
    // again.
    QCOMPARE(DataFolderLock(folder.data()).state(), DataFolderLock::State::Held);
    // No folder, no lock file: the opening then says what is missing.
    QVERIFY(QDir(folder.data()).removeRecursively());
    QCOMPARE(DataFolderLock(folder.data()).state(), DataFolderLock::State::Unlockable);
    // A failed attempt must not create the folder, or the later opening would complain about
    // missing tables instead of a missing folder.
    QVERIFY(!QFileInfo::exists(folder.data()));
}

void TestApp::folderLockRefusesWhatIsNoPlainFile() {
    FixtureFolder folder;
    const QString lockFile = folder.file(DataFolderLock::kFileName);
    // A link in the lock file's place would have the holder's text written over a table.
    const QByteArray items = tableBytes(folder.data()).value(QStringLiteral("Main.dat"));
    QVERIFY(QFile::link(folder.file(QStringLiteral("Main.dat")), lockFile));
    QCOMPARE(DataFolderLock(folder.data()).state(), DataFolderLock::State::Unlockable);
    QCOMPARE(tableBytes(folder.data()).value(QStringLiteral("Main.dat")), items);
    // Removing a symbolic link deletes the link itself and leaves the table it points to in place.
    QVERIFY(QFile::remove(lockFile));
    // A directory under the lock file's name can be opened neither as a lock nor by replacing its
    // content, and must give the same answer as the link.
    QVERIFY(QDir(folder.data()).mkdir(DataFolderLock::kFileName));
    QCOMPARE(DataFolderLock(folder.data()).state(), DataFolderLock::State::Unlockable);
}

void TestApp::secondProgramOnTheFolderMayOnlyRead() {
    FixtureFolder folder;
    fillSmallCatalogue(folder);
    // Gives the import command a complete folder to read, so its refusal below cannot be put down
    // to a bad source.
    FixtureFolder source;
    qint64 holderPid = 0;
    std::unique_ptr<ChildProcess> holder = startHolder(folder, holderPid);
    // A different process id proves that the lock is really held from outside this process.
    QVERIFY(holderPid > 0 && holderPid != qint64(getpid()));
    QFile lockFile(folder.file(DataFolderLock::kFileName));
    QVERIFY(lockFile.open(QIODevice::ReadOnly));
    // The line break is part of the search, so that id 12 is not found inside pid=123.
    QVERIFY(lockFile.readAll().contains("pid=" + QByteArray::number(holderPid) + "\n"));
    const catalogue::FolderHolder me = DataFolderLock::thisProgram();
    // All three texts go in with one call, so a percent sign followed by a digit in the folder's
    // path is not taken for a placeholder.
    const QString question = Application::kFolderHeldQuestion.arg(
        QDir::toNativeSeparators(folder.data()), me.user, me.host);
    // Read while the other process has the tables open; the holder writes nothing, so these bytes
    // serve as the reference for the rest of the test.
    const QMap<QString, QByteArray> before = tableBytes(folder.data());

    {
        // Declined: the program ends without a failure and opens nothing.
        ScriptedDialogs dialogs;
        dialogs.answer(false);
        Application program(folder.root(), uniqueKey());
        QVERIFY(program.checkSingleInstance());
        QVERIFY(!program.start());
        // start() returns false for a failure and for a refusal alike. This flag, together with
        // the empty list of errors, tells the two apart.
        QVERIFY(program.declined());
        QCOMPARE(dialogs.texts(QStringLiteral("confirm")), QStringList{question});
        QCOMPARE(dialogs.texts(QStringLiteral("error")), QStringList());
        QVERIFY(!program.dm()->db1.isOpen());
    }
    {
        // Read-only: the items show, and every command that writes refuses before it starts.
        ScriptedDialogs dialogs;
        // Yes to the question means opening the folder for reading only, not taking it over from
        // its holder.
        dialogs.answer(true);
        Application program(folder.root(), uniqueKey());
        QVERIFY(program.start());
        QCOMPARE(dialogs.texts(QStringLiteral("confirm")), QStringList{question});
        TDM& dm = *program.dm();
        QVERIFY(dm.isReadOnly());
        QCOMPARE(program.formMain()->windowTitle(), Application::kReadOnlyCaption);
        QCOMPARE(dm.tM.recordCount(), 2);
        QCOMPARE(child<QLabel>(*program.formMain(), "paneMarked")->text(),
                 QStringLiteral("Отмечено: 1"));
        // Built directly on the program's data module and progress window, with a callback that
        // does nothing, so the import runs without its own window.
        importing::ImportCommand import(dm, *program.progress(), [] {});
        // The functions hold references to locals of this block and must not outlive it. A new
        // command that writes to the tables should get a row here.
        const QList<std::pair<const char*, std::function<void()>>> commands = {
            {"mark", [&] { child<QAction>(*program.formMain(), "ASetOtmet")->trigger(); }},
            {"mark all", [&] { child<QAction>(*program.formMain(), "ASetAllOtmet")->trigger(); }},
            {"clear all marks",
             [&] { child<QAction>(*program.formMain(), "AClearAllOtmet")->trigger(); }},
            {"quantity", [&] { child<QAction>(*program.formMain(), "ASetQty")->trigger(); }},
            {"null quantities",
             [&] { child<QAction>(*program.formMain(), "ANullQty")->trigger(); }},
            {"group mark", [&] { child<QAction>(*program.formGroups(), "ACheck")->trigger(); }},
            {"all groups", [&] { child<QAction>(*program.formGroups(), "ACheckAll")->trigger(); }},
            {"report 1", [&] { child<QAction>(*program.formReport1v(), "ABuild")->trigger(); }},
            {"report 2", [&] { child<QAction>(*program.formReport2v(), "ABuild")->trigger(); }},
            {"import", [&] { import.Start(source.data()); }},
        };
        for (const auto& [name, command] : commands) {
            // The log is emptied before each command and then compared as a whole, so a question
            // or window shown ahead of the refusal also fails the check.
            dialogs.clear();
            command();
            QVERIFY2(dialogs.log() == QStringList{"error: " + TDM::kReadOnlyText},
                     qPrintable(QStringLiteral("%1: %2").arg(name, dialogs.log().join('|'))));
        }
        // The storage itself refuses a write that no command checked.
        QVERIFY_THROWS_EXCEPTION(db::DbError,
                                 dm.db1.exec(QStringLiteral("UPDATE main SET otmet = 0")));
        // Checked after all commands and the direct write, so any of them that reached a table
        // file would show here.
        QCOMPARE(tableBytes(folder.data()), before);
    }
    // A killed holder frees the folder: the next program writes without a question.
    holder->kill();
    // Waiting makes sure the process has ended; its lock goes with it, and the next start would
    // otherwise race against it.
    QVERIFY(holder->wait().killedBySignal);
    ScriptedDialogs dialogs;
    Application program(folder.root(), uniqueKey());
    QVERIFY(program.start());
    QCOMPARE(dialogs.log(), QStringList());
    QVERIFY(!program.dm()->isReadOnly());
    // A probe from outside the program: the folder counts as held again, now with this process's
    // own id.
    const DataFolderLock other(folder.data());
    QCOMPARE(other.state(), DataFolderLock::State::HeldByOther);
    QCOMPARE(other.holder().pid, qint64(getpid()));
    child<QAction>(*program.formMain(), "ASetAllOtmet")->trigger();
    QCOMPARE(child<QLabel>(*program.formMain(), "paneMarked")->text(),
             QStringLiteral("Отмечено: 2"));
    // Marking the second item changes the files. This also shows that the equal bytes above mean
    // something, since a write does become visible in them.
    QVERIFY(tableBytes(folder.data()) != before);
}

void TestApp::qtTextsAreRussian_data() {
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("disambiguation");
    QTest::addColumn<QString>("expected");  // empty: any Russian text
    QTest::newRow("button Cancel")
        << QByteArray("QPlatformTheme") << QByteArray("Cancel") << QByteArray() << QString();
    QTest::newRow("Look in") << QByteArray("QFileDialog") << QByteArray("Look in:") << QByteArray()
                             << QString();
    QTest::newRow("Files of type")
        << QByteArray("QFileDialog") << QByteArray("Files of type:") << QByteArray() << QString();
    QTest::newRow("column Name") << QByteArray("QFileSystemModel") << QByteArray("Name")
                                 << QByteArray() << QString();
    QTest::newRow("Show Details") << QByteArray("QMessageBox") << QByteArray("Show Details...")
                                  << QByteArray() << QString();
    // Texts the system's translation lacks.
    QTest::newRow("type Folder") << QByteArray("QAbstractFileIconProvider") << QByteArray("Folder")
                                 << QByteArray("All other platforms") << QStringLiteral("Папка");
    QTest::newRow("type Drive") << QByteArray("QAbstractFileIconProvider") << QByteArray("Drive")
                                << QByteArray() << QStringLiteral("Диск");
}

void TestApp::qtTextsAreRussian() {
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, disambiguation);
    QFETCH(QString, expected);
    // Static, so the translations are installed once and not again for each row of the table.
    static const QStringList loaded = loadQtTranslations(*qApp);
    QVERIFY2(loaded.size() == 1 && loaded.first().endsWith(QLatin1String("qtbase_ru.qm")),
             qPrintable(loaded.join(QLatin1Char(','))));
    // Translators are asked for the same context, source and disambiguation that Qt uses itself,
    // which avoids opening a window for each text. An empty disambiguation is passed as a null
    // pointer.
    const QString text = QCoreApplication::translate(
        context.constData(), source.constData(),
        disambiguation.isEmpty() ? nullptr : disambiguation.constData());
    if (expected.isEmpty()) {
        // An untranslated text comes back as its English source, so a single Cyrillic letter is
        // enough to tell the two apart without fixing the wording.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("[а-яА-Я]"))), qPrintable(text));
    } else {
        QCOMPARE(text, expected);
    }
}

void TestApp::folderChooserShowsNoEnglish() {
    // As at start-up: Qt's texts, and the Russian locale when the system has none.
    setUpInterface(static_cast<QApplication&>(*QCoreApplication::instance()));
    QTemporaryDir start;
    // The chooser needs at least one entry: with an empty folder the timer below would keep
    // finding no rows and never close the dialog.
    QVERIFY(QDir(start.path()).mkdir(QStringLiteral("Склад")));
    QStringList shown;
    bool seen = false;
    QTimer poll;
    // chooseFolder() blocks in the dialog's own event loop, so the dialog can be examined only
    // from a timer that fires inside that loop. Each tick returns early until the dialog, its tree
    // and its rows exist.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* view = chooser ? chooser->findChild<QTreeView*>() : nullptr;
        if (!view || !view->model()) {
            return;
        }
        const QModelIndex root = view->rootIndex();
        QAbstractItemModel& model = *view->model();
        if (model.rowCount(root) == 0) {
            return;  // the folder is still being read
        }
        for (int row = 0; row < model.rowCount(root); ++row) {
            shown << model.index(row, 2, root).data().toString();  // the type column
            shown << model.index(row, 3, root).data().toString();  // the date of change
        }
        for (int column = 0; column < model.columnCount(root); ++column) {
            shown << model.headerData(column, Qt::Horizontal).toString();
        }
        for (const QLabel* label : chooser->findChildren<QLabel*>()) {
            if (label->isVisible()) {
                shown << label->text();
            }
        }
        for (const QAbstractButton* button : chooser->findChildren<QAbstractButton*>()) {
            if (button->isVisible()) {
                shown << button->text() << button->toolTip();
            }
        }
        // Only the box with the file types is read. The box with the path is left out, since the
        // temporary folder's path may well contain Latin letters.
        if (auto* types = chooser->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            for (int i = 0; i < types->count(); ++i) {
                shown << types->itemText(i);
            }
        }
        seen = true;
        // Rejecting the dialog ends its loop and lets chooseFolder() return, with an empty string
        // for the cancelled choice.
        chooser->reject();
    });
    poll.start(20);
    QtDialogs dialogs;
    QCOMPARE(dialogs.chooseFolder(QStringLiteral("Выбор папки"), start.path()), QString());
    QVERIFY(seen);
    // These two texts show that the type column and the buttons were really collected; an empty
    // list would pass the search for Latin letters below.
    QVERIFY(shown.contains(QStringLiteral("Папка")));
    QVERIFY(shown.contains(QStringLiteral("Отмена")));
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (const QString& text : shown) {
        QVERIFY2(!text.contains(latin), qPrintable(text));
    }
}

// An undo that fails on the way out is shown through the dialogs and never thrown from the
// guard's destructor: the scope is left as usual, and what follows it runs.
void TestApp::guardsShowAFailedUndoAndLeaveTheScope() {
    ScriptedDialogs dialogs;
    {
        // The guard is the only thing in its block, so the failing undo runs at the closing brace,
        // inside the destructor.
        const UndoOnExit undo([] { throw db::AppError(QStringLiteral("Откат не удался")); });
    }
    QCOMPARE(dialogs.texts(QStringLiteral("error")), QStringList{"Откат не удался"});

    dialogs.clear();
    int runs = 0;
    {
        UndoOnExit undo([&runs] { ++runs; });
        // A dismissed guard does nothing when it is destroyed, so the single run counted below
        // belongs to the next block.
        undo.dismiss();
    }
    {
        const UndoOnExit undo([&runs] { ++runs; });
    }
    QCOMPARE(runs, 1);

    // The progress ends once however it is left, and its failed ending is shown once.
    FailingProgress progress;
    {
        ProgressShown shown(progress, QStringLiteral("Ждите..."), false);
        // Ends the progress early. The destructor follows at the brace and must not end it a
        // second time, even though this first attempt failed.
        shown.end();
    }
    QCOMPARE(progress.starts, 1);
    QCOMPARE(progress.ends, 1);
    QCOMPARE(dialogs.texts(QStringLiteral("error")), QStringList{"Окно не закрыто"});

    // A flag is lowered also when its scope is left by a failure.
    bool running = false;
    try {
        // The guard raises the flag when it is made, and unwinding destroys the guard before the
        // handler is entered.
        const FlagRaised raised(running);
        QVERIFY(running);
        throw db::AppError(QStringLiteral("Сбой"));
    } catch (const db::AppError&) {
    }
    QVERIFY(!running);
}

// With no settings the windows look as they always did at a start: the main window maximised
// over its 640 x 561, every panel shown, the bottom panel open at 197 pixels, the first search
// fields and the report parameters checked and unchecked.
void TestApp::firstStartLooksAsBefore() {
    FixtureFolder folder;
    fillSmallCatalogue(folder);
    HomeFolder home;
    Run run(folder);
    QVERIFY(run.started);
    // Taken before the loop below, which resets the grids' widths and would otherwise hide a wrong
    // start.
    const Look look = lookOf(run.program);
    QVERIFY(look.maximized);
    QCOMPARE(look.normalGeometry.size(), QSize(640, 561));
    QCOMPARE(look.panels, QList<bool>({true, true, true}));
    QCOMPARE(look.bottomHeight, 197);
    QVERIFY(!look.bottomCollapsed);
    QVERIFY(look.groupNames);
    QVERIFY(!look.kit);
    QCOMPARE(look.searchFields.value(QStringLiteral("TFormMain")), 0);
    // The widths of the grids are those their fields give, in characters.
    for (QWidget* window : windowsOf(run.program)) {
        for (dbui::DatasetGrid* grid : window->findChildren<dbui::DatasetGrid*>()) {
            const QString name = window->objectName() + '.' + grid->objectName();
            // Recomputes the widths from the fields, giving the expected values on whatever font
            // the test machine uses; fixed pixel numbers would not hold everywhere.
            grid->applyColumnWidths();
            QList<int> widths;
            for (int column = 0; column < grid->model()->columnCount(); ++column) {
                widths << grid->columnWidth(column);
            }
            QCOMPARE(look.columnWidths.value(name), widths);
        }
    }
    QVERIFY(run.dialogs.log().isEmpty());
}

void TestApp::settingsSurviveARestart() {
    FixtureFolder folder;
    fillSmallCatalogue(folder);
    // Runs in a home of its own, before this test makes the one that its two runs share.
    const Look first = firstStartLook(folder);
    HomeFolder home;
    Look changed;
    {
        // The block ends this program before the next one starts. Otherwise the folder would still
        // be locked and the second start would ask its question.
        Run run(folder);
        QVERIFY(run.started);
        changeEverySetting(run.program);
        // Read back from the windows instead of assumed, because a window may adjust what it was
        // given. It must happen before the close.
        changed = lookOf(run.program);
        QVERIFY(run.close());
    }
    // Guards the test itself: if the changes had no effect, the comparison after the restart would
    // prove nothing.
    QVERIFY(changed != first);
    QVERIFY(QFile::exists(QDir(home.config()).filePath(QStringLiteral("Tarvix/Tarvix.ini"))));
    Run again(folder);
    QVERIFY(again.started);
    QCOMPARE(lookOf(again.program), changed);
    QVERIFY(again.dialogs.log().isEmpty());
}

void TestApp::damagedSettingsStartTheDefaults_data() {
    QTest::addColumn<QByteArray>("content");
    // The length is given because the text begins with a zero byte, where a plain C string would
    // end.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[[[\x01=\n\x80\x81", 12);
    // Each value parses as a line but must be turned down for its default. With groupNames=0, for
    // instance, the box has to stay checked, and a bottom height of 9999 must still give 197.
    QTest::newRow("values of the wrong kind") << QByteArray(
        "[MainWindow]\ngeometry=abc\nmaximized=maybe\nbottomPanel.height=9999\n"
        "bottomPanel.collapsed=2\npanelNavigator.shown=@Rect(1 2 3 4)\n"
        "[Columns]\nTFormMain.gridMain=x, -5, 100000\n"
        "[Search]\nTFormMain.field=77\n[Report1]\ngroupNames=0\n");
    QTest::newRow("cut off in the middle") << QByteArray("[MainWindow]\ngeometry=@Rect(10 20");
    // Empty content is the sign for the test to create a folder under the file's name.
    QTest::newRow("a folder in place of the file") << QByteArray();
}

void TestApp::damagedSettingsStartTheDefaults() {
    QFETCH(QByteArray, content);
    FixtureFolder folder;
    fillSmallCatalogue(folder);
    const Look defaults = firstStartLook(folder);
    HomeFolder home;
    const QString file = QDir(home.config()).filePath(QStringLiteral("Tarvix/Tarvix.ini"));
    // The program has not run in this home yet, so the folder for its settings has to be made
    // first.
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    if (content.isEmpty()) {
        QVERIFY(QDir().mkpath(file));
    } else {
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // The file object ends with this branch, which flushes and closes it before the settings
        // are loaded.
        damaged.write(content);
    }
    // Reads the settings again, because the damaged file was put in place after the home was set
    // up.
    Settings::load();
    Run run(folder);
    QVERIFY(run.started);
    QVERIFY(run.dialogs.log().isEmpty());
    QCOMPARE(lookOf(run.program), defaults);
    // Closing must succeed as well, even in the row where a folder stands in the way of writing
    // the settings.
    QVERIFY(run.close());
}

void TestApp::resetBringsBackTheDefaults() {
    FixtureFolder folder;
    fillSmallCatalogue(folder);
    const Look defaults = firstStartLook(folder);
    HomeFolder home;
    reports::rememberReportFolder(home.documents() + QStringLiteral("/report.pdf"));
    {
        Run run(folder);
        changeEverySetting(run.program);
        // Makes sure there is something to reset; otherwise the comparisons below would hold
        // without the menu command doing anything.
        QVERIFY(lookOf(run.program) != defaults);
        QAction* reset = child<QAction>(*run.program.formMain(), "menuResetSettings");
        QCOMPARE(reset->text(), QStringLiteral("Сбросить настройки"));
        reset->trigger();
        // The open windows take the defaults at once.
        Look now = lookOf(run.program);
        // Compared field by field instead of as a whole Look: the window's position is left open,
        // and only its size and maximised state are checked further down.
        QCOMPARE(now.panels, defaults.panels);
        QCOMPARE(now.bottomHeight, defaults.bottomHeight);
        QCOMPARE(now.bottomCollapsed, defaults.bottomCollapsed);
        QCOMPARE(now.columnWidths, defaults.columnWidths);
        QCOMPARE(now.searchFields, defaults.searchFields);
        QCOMPARE(now.groupNames, defaults.groupNames);
        QCOMPARE(now.kit, defaults.kit);
        QVERIFY(run.program.formMain()->isMaximized());
        QCOMPARE(run.program.formMain()->normalGeometry().size(), QSize(640, 561));
        QCOMPARE(reports::reportFolder(), home.documents());
        QVERIFY(run.close());
    }
    // Closing the first run must not bring the changed look back, so a new start has to show the
    // defaults as well.
    Run again(folder);
    QCOMPARE(lookOf(again.program).panels, defaults.panels);
    QCOMPARE(lookOf(again.program).columnWidths, defaults.columnWidths);
    QVERIFY(again.program.formMain()->isMaximized());
}

void TestApp::windowOffEveryScreenComesBackOnThePrimary() {
    FixtureFolder folder;
    HomeFolder home;
    Settings::setValue(QStringLiteral("MainWindow/geometry"), QRect(9000, 7000, 700, 500));
    // Stated outright, because the default is maximised and the window's own rectangle would then
    // not be what is on the screen.
    Settings::setValue(QStringLiteral("MainWindow/maximized"), false);
    Settings::sync();
    Run run(folder);
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect placed = run.program.formMain()->geometry();
    // The whole rectangle must lie on the primary screen, not just a corner of it. The text prints
    // the place as numbers when it does not.
    QVERIFY2(desktop.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                      .arg(placed.x())
                                                      .arg(placed.y())
                                                      .arg(placed.width())
                                                      .arg(placed.height())));
    // The size is kept as far as the screen allows: 700 x 500 stays as it is on 1280 x 1024 but
    // becomes 640 x 480 on a screen of that size.
    QCOMPARE(placed.size(), QSize(700, 500).boundedTo(desktop.size()));
    QVERIFY(!run.program.formMain()->isMaximized());
}

// The file is written to a new file that replaces the old one (a failed write leaves the old
// file), and a Russian folder name comes back as it went.
void TestApp::settingsFileIsReplacedWholeAndKeepsRussian() {
    HomeFolder home;
    const QString russian = home.path() + QStringLiteral("/Отчёты «лом» за год");
    QVERIFY(QDir().mkpath(russian));
    // Takes the path of a report file and remembers the folder it is in, which is what the last
    // comparison expects back.
    reports::rememberReportFolder(russian + QStringLiteral("/опись.pdf"));
    Settings::sync();
    const QString file = Settings::fileName();
    // Writing into an existing file keeps its inode, while a new file renamed over it brings
    // another. Comparing the two numbers tells which way the settings were saved.
    const ino_t before = inodeOf(file);
    // Stays open to the end of the test, so the old inode remains in use and its number cannot be
    // given to the new file.
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Looks at the raw bytes as UTF-8, so the name must stand in the file as readable text and not
    // as escape codes.
    QVERIFY(QString::fromUtf8(written.readAll()).contains(QStringLiteral("Отчёты «лом» за год")));
    Settings::setValue(QStringLiteral("Report1/kit"), true);
    Settings::sync();
    QVERIFY(inodeOf(file) != before);
    // The settings file must be the only one in its folder: no temporary file may remain after the
    // replacement.
    QVERIFY(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files) ==
            QStringList{QStringLiteral("Tarvix.ini")});
    // Loads from the file again, so the values below come from the disk and not from memory.
    Settings::load();
    QCOMPARE(reports::reportFolder(), russian);
    QVERIFY(Settings::boolValue(QStringLiteral("Report1/kit"), false));
}

// Supplies main() with the application object and runs the slots. The include after it is needed
// because a class with Q_OBJECT in a source file gets its generated code only that way.
QTEST_MAIN(TestApp)
#include "tst_app.moc"
