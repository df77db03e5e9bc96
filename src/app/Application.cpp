/*
 * Brings the program up and takes it down: runProgram() prepares Qt and the dialogs, tests for a
 * running copy, then hands over to start() and run(). start() builds the windows and the data
 * module, binds them to one another and opens the data folder through AConnectTest(). From then on
 * the data module reaches the windows through the forwarding methods, and the import windows can
 * call AConnectTest() again. Closing passes through closeQuery(), and the destructor takes the
 * data module down before the windows.
 */
#include "app/Application.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QProxyStyle>
#include <QToolTip>

#include "app/HelpWindow.h"
#include "app/QtDialogs.h"
#include "app/QtTranslations.h"
#include "app/TFormMain.h"
#include "app/TFormSplash.h"
#include "app/TProgress.h"
#include "browse/TFormEditPost.h"
#include "catalogue/DataFolderLock.h"
#include "catalogue/Journal.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "exchange/TFormExportCatalogue.h"
#include "groups/TFormGroups.h"
#include "import/TFormImport.h"
#include "import/TFormSheetImport.h"
#include "print/OutputFile.h"
#include "reports/ReportFiles.h"
#include "reports/TFormParams.h"
#include "reports/TFormReport1.h"
#include "reports/TFormReport1v.h"
#include "reports/TFormReport2p.h"
#include "reports/TFormReport2v.h"
#include "seams/Dialogs.h"
#include "seams/Failure.h"
#include "seams/Guards.h"
#include "seams/Settings.h"

// The text ends in an open bracket: start() appends the failure's message and the closing bracket.
const QString Application::kStartupFailureText = QStringLiteral(
    "При запуске программы произошла ошибка. \nВозможно не хватает памяти.\nЗакройте часть "
    "программ и повторите запуск. \n\n(");
const QString Application::kAlreadyRunningText = QStringLiteral("Приложение уже запущено!");
const QString Application::kCloseQuestion = QStringLiteral("Завершить работу программы?");
const QString Application::kHelpFile = QStringLiteral("Tarvix.hlp");
const QString Application::kFolderHeldQuestion = QStringLiteral(
    "Папку данных %1 использует пользователь %2 на компьютере %3.\n\n"
    "Открыть папку только для чтения? Данные можно будет смотреть и печатать, но не изменять.");
const QString Application::kReadOnlyCaption = QStringLiteral("Tarvix (только для чтения)");

namespace {

// The user would not open a folder held by another program: the start-up ends without a
// failure.
struct StartDeclined {};

// The lock's holder record may lack a name: an empty user shows as "(неизвестно)" in the question,
// while "anna" passes through unchanged.
QString orUnknown(const QString& text) {
    return text.isEmpty() ? QStringLiteral("(неизвестно)") : text;
}

}  // namespace

Application::Application(const QString& executableFolder, const QString& instanceKey)
    : executableFolder_(executableFolder), instance_(instanceKey) {}

Application::~Application() {
    // The data module goes before the windows whose panes its handlers write.
    dm_.reset();
    // This setting lives outside the object, so it is cleared by hand. The folder lock is a member
    // and goes only after this body, when the data module is already gone.
    print::setProtectedFolders({});
}

bool Application::checkSingleInstance() {
    if (instance_.askRunningInstanceForward()) {
        Dialogs::instance().notice(kAlreadyRunningText);
        return false;
    }
    // Listening begins before any window exists, so a request can arrive during start-up;
    // bringForward() returns at once while there is no main window.
    instance_.listen([this] { bringForward(); });
    return true;
}

template <typename Window>
std::unique_ptr<Window> Application::create(const char* className) {
    auto window = std::make_unique<Window>();
    creationOrder_ << QString::fromLatin1(className);
    return window;
}

void Application::createWindows() {
    formMain_ = create<TFormMain>("TFormMain");
    formGroups_ = create<TFormGroups>("TFormGroups");
    progress_ = create<TProgress>("TProgress");
    formParams_ = create<TFormParams>("TFormParams");
    formEditPost_ = create<TFormEditPost>("TFormEditPost");
    // The data module takes this object as its client, and the client methods use the main, group
    // and progress windows without a null test. Those three must therefore exist before this line.
    dm_ = std::make_unique<TDM>(*this);
    creationOrder_ << QStringLiteral("TDM");
    formMain_->bindDataModule(*dm_, *progress_);
    formGroups_->bindDataModule(*dm_, *progress_);
    formMain_->bindGroupWindow(*formGroups_);
    formEditPost_->bindDataModule(*dm_, formMain_->supplierFilter(), *progress_);
    formMain_->bindSupplierList(*formEditPost_);
    progress_->bindDataModule(*dm_);
    formMain_->setCloseQuery([this] { return closeQuery(); });
    formReport2p_ = create<TFormReport2p>("TFormReport2p");
    formReport1_ = create<TFormReport1>("TFormReport1");
    formImport_ = create<TFormImport>("TFormImport");
    // The import window gets a way to open the data folder again. By then the folder lock is set,
    // so the question about another holder is not repeated.
    formImport_->bindDataModule(*dm_, *progress_, [this] { AConnectTest(); });
    formMain_->bindImportWindow(*formImport_);
    formReport1v_ = create<TFormReport1v>("TFormReport1v");
    formReport2v_ = create<TFormReport2v>("TFormReport2v");
    formReport1v_->bindDataModule(*dm_, *formMain_, *formParams_, *progress_);
    formReport2v_->bindDataModule(*dm_, *formMain_, *progress_);
    formReport1v_->bindPreview(*formReport1_);
    formReport2v_->bindPreview(*formReport2p_);
    formReport1_->bindProgress(*progress_, dm_->StopRequested);
    formReport2p_->bindProgress(*progress_, dm_->StopRequested);
    formMain_->bindReportWindows(*formReport1v_, *formReport2v_);
    // Not one of the windows made at start-up in their fixed order: it comes after them.
    formExportCatalogue_ = std::make_unique<TFormExportCatalogue>();
    // The export window receives three functions: one proposes a path from a name and suffix, one
    // gives the report folder, and one remembers the folder the user chose.
    formExportCatalogue_->bindDataModule(
        *dm_, *progress_,
        {[](const QString& name, const QString& suffix) {
             return reports::proposedReportPath(name, suffix);
         },
         [] { return reports::reportFolder(); },
         [](const QString& chosen) { reports::rememberReportFolder(chosen); }});
    formMain_->bindExportWindow(*formExportCatalogue_);
    formSheetImport_ = std::make_unique<TFormSheetImport>();
    formSheetImport_->bindDataModule(*dm_, *progress_, [this] { AConnectTest(); });
    formMain_->bindSheetImportWindow(*formSheetImport_);
}

// Runs at start-up and whenever an import window calls back. The lock is settled first, because it
// decides whether the data module is read-only before the folder opens. The guard is made before
// the opening, so protectDataFolder() runs even when OpenDataFolder() throws; if the user
// declines, the guard does not exist yet and nothing is protected.
void Application::AConnectTest() {
    if (!folderLock_) {
        takeDataFolder();
    }
    // The folder opened, or the one left after a failed opening, is protected from outputs.
    const UndoOnExit protect([this] { protectDataFolder(); });
    dm_->OpenDataFolder(executableFolder_);
}

// One program per data folder; a second one may only read it. A folder where no lock file can
// be made (missing, or on read-only media) opens as before and fails or refuses writes there.
void Application::takeDataFolder() {
    // The lock is taken on the "data" subfolder: for a program in /opt/app it is /opt/app/data.
    // OpenDataFolder() is given the program's folder itself.
    const QString folder = QDir(executableFolder_).filePath(QStringLiteral("data"));
    auto lock = std::make_unique<catalogue::DataFolderLock>(folder);
    if (lock->state() == catalogue::DataFolderLock::State::HeldByOther) {
        const catalogue::FolderHolder& holder = lock->holder();
        // The three values go into one arg() call, which fills the places in a single pass; a
        // folder name that contains "%2" is not filled in again.
        if (!Dialogs::instance().confirm(kFolderHeldQuestion.arg(QDir::toNativeSeparators(folder),
                                                                 orUnknown(holder.user),
                                                                 orUnknown(holder.host)))) {
            // The local lock object is destroyed on the way out and folderLock_ stays empty.
            // start() catches this type and shows no error box.
            throw StartDeclined{};
        }
        dm_->setReadOnly(true);
        formMain_->setWindowTitle(kReadOnlyCaption);
    }
    // Kept in the read-only case too: a set folderLock_ means the question is settled, so later
    // openings neither ask again nor change the mode.
    folderLock_ = std::move(lock);
}

void Application::protectDataFolder() {
    QStringList tableFiles;
    for (const db::TableDef& table : catalogue::allTables()) {
        tableFiles << table.fileName;
    }
    // The journal's file is added separately from the list of catalogue tables.
    tableFiles << catalogue::journalTable().fileName;
    print::setProtectedFolders({{dm_->dataFolder(), tableFiles}});
}

bool Application::start() {
    try {
        splash_ = std::make_unique<TFormSplash>();
        splash_->show();
        splash_->repaint();
        // The long work below runs on this same thread, so pending events are handled now to let
        // the splash appear first.
        QCoreApplication::processEvents();
        QGuiApplication::setApplicationDisplayName(QString());
        QCoreApplication::setApplicationName(QStringLiteral("Tarvix"));
        Settings::load();
        help_ = std::make_unique<HelpWindow>(executableFolder_);
        createWindows();
        formMain_->setHelpHandler(
            [this](const QString& topic) { help_->showHelp(kHelpFile, topic); });
        AConnectTest();
        splash_->hide();
        splash_.reset();
        // The about window is a second object of the splash's class, made after the first is gone.
        about_ = std::make_unique<TFormSplash>();
        formMain_->bindAboutWindow(*about_);
        // Qt reports a null window when the focus leaves the program. Skipping it keeps the last
        // window used, which bringForward() needs just when the program is in the background.
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            if (window) {
                lastActive_ = window;
            }
        });
        return true;
    } catch (const StartDeclined&) {
        // Lets runProgram() tell a refusal by the user from a failure.
        declined_ = true;
    } catch (const std::exception& failure) {
        // The splash stays on screen until the process ends.
        Dialogs::instance().error(kStartupFailureText + failureMessage(failure) +
                                  QStringLiteral(")"));
    } catch (...) {
        Dialogs::instance().error(kStartupFailureText + QStringLiteral("Неизвестная ошибка)"));
    }
    return false;
}

int Application::run() {
    formMain_->showAsKept();
    return QApplication::exec();
}

bool Application::closeQuery() {
    if (!Dialogs::instance().confirm(kCloseQuestion)) {
        return false;
    }
    // The order matters: the window's place must be in the settings before they are written. When
    // the user refuses, none of these steps has run.
    formMain_->keepPlace();
    Settings::sync();
    dm_->CloseAll();
    return true;
}

void Application::bringForward() {
    if (!formMain_) {
        return;
    }
    if (formMain_->isMinimized()) {
        // Only the minimised bit is cleared, so a window that was maximised before comes back
        // maximised.
        formMain_->setWindowState(formMain_->windowState() & ~Qt::WindowMinimized);
        formMain_->show();
        return;
    }
    // A modal window blocks input to the others, so it takes precedence over the last active
    // window.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && modal->isEnabled()) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    // The pointer becomes null by itself when its window is destroyed; then, or when that window
    // is hidden, the main window is raised instead.
    if (lastActive_ && lastActive_->isVisible()) {
        lastActive_->raise();
        lastActive_->requestActivate();
        return;
    }
    formMain_->show();
    formMain_->raise();
    formMain_->activateWindow();
}

// This and the following methods pass the data module's calls on to the windows and may be used
// only after createWindows() has made them.
QString Application::SelectedGroupKeys() const {
    return formGroups_->SelectedGroupKeys();
}
void Application::setSelectedGroupKeys(const QString& keys) {
    formGroups_->setSelectedGroupKeys(keys);
}
void Application::setSelectedGroupCount(int count) {
    formGroups_->setSelectedGroupCount(count);
}
void Application::ShowSelectedGroupCount() {
    formGroups_->ShowSelectedGroupCount();
}
void Application::setGroupPositionText(const QString& text) {
    formGroups_->setPositionText(text);
}
bool Application::SupplierFilterOn() const {
    return formMain_->SupplierFilterOn();
}
int Application::FilterSupplierCode() const {
    return formMain_->FilterSupplierCode();
}
void Application::setMarkedCount(int count) {
    formMain_->setMarkedCount(count);
}
void Application::ShowMarkedCount() {
    formMain_->ShowMarkedCount();
}
void Application::setRecordCountText(const QString& text) {
    formMain_->setRecordCountText(text);
}
void Application::SelectStartSearchField() {
    formMain_->SelectStartSearchField();
}
void Application::RefreshItemCursor() {
    formMain_->RefreshItemCursor();
}
void Application::SetProgressText(const QString& text) {
    progress_->SetProgressText(text);
}

namespace {

// Failures that escape an event handler reach the default handling instead of Qt's code.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    // After a failure the event counts as not handled and the event loop goes on, so one failing
    // handler does not end the program.
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& failure) {
            showFailure(failureMessage(failure));
        } catch (...) {
            showFailure(QStringLiteral("Неизвестная ошибка"));
        }
        return false;
    }
};

// Tool-tips appear after the pointer rests 500 ms, drawn as pale yellow balloons.
class BalloonTipStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay) {
            return 500;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void setUpToolTips() {
    // QApplication takes ownership of the style object.
    QApplication::setStyle(new BalloonTipStyle);
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe1));
    tips.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(tips);
}

}  // namespace

void setUpInterface(QApplication& app) {
    loadQtTranslations(app);
    setUpToolTips();
    // The windows are laid out for an 8-point interface font.
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    // Without a locale of the user's own (the C locale) the program speaks Russian throughout.
    if (QLocale::system().name() == QLatin1String("C")) {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
}

// The order of the locals matters: they are destroyed in reverse, so the windows go while the
// dialogs and the Qt application still exist. The exit code is 0 for a second copy or a declined
// folder, 1 for a failed start, and otherwise the event loop's result.
int runProgram(int argc, char** argv) {
    GuardedApplication app(argc, argv);
    QtDialogs dialogs;
    // Must come before checkSingleInstance(), which may already show a notice.
    Dialogs::install(&dialogs);
    setUpInterface(app);
    Application program(QCoreApplication::applicationDirPath());
    if (!program.checkSingleInstance()) {
        return 0;
    }
    if (!program.start()) {
        return program.declined() ? 0 : 1;
    }
    return program.run();
}
