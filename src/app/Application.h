#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <memory>

#include "app/SingleInstance.h"
#include "catalogue/DataModuleClient.h"

class TDM;
class TFormMain;
class TFormGroups;
class TProgress;
class TFormParams;
class TFormEditPost;
class TFormReport2p;
class TFormReport1;
class TFormImport;
class TFormExportCatalogue;
class TFormSheetImport;
class TFormReport1v;
class TFormReport2v;
class TFormSplash;
class HelpWindow;
class QApplication;

namespace catalogue {
class DataFolderLock;
}

// The program's start-up, single-instance test and quit sequence. It owns every window and the
// data module, created once in their fixed order, and gives the data module the windows' values.
class Application : public QObject, public DataModuleClient {
    Q_OBJECT
public:
    static const QString kStartupFailureText;
    static const QString kAlreadyRunningText;
    static const QString kCloseQuestion;
    // The question when another program holds the data folder: %1 the folder, %2 the user,
    // %3 the machine.
    static const QString kFolderHeldQuestion;
    // The main window's caption while the data folder is open read-only.
    static const QString kReadOnlyCaption;
    // The application's help file, named without a folder: the help window finds it.
    static const QString kHelpFile;

    explicit Application(const QString& executableFolder,
                         const QString& instanceKey = QStringLiteral("TFormMain"));
    ~Application() override;

    // When another copy runs on this desktop: asks it forward, shows the message, returns false.
    bool checkSingleInstance();
    // Creates the splash, every window and the data module and opens the data folder; on a
    // failure shows the start-up error box and returns false. Returns false too when another
    // program holds the data folder and the user did not ask to open it read-only.
    bool start();
    // True when start() ended because the user would not open a held folder read-only.
    bool declined() const { return declined_; }
    // Shows the main window as the settings keep it (maximised at a first start) and runs the
    // event loop until it closes.
    int run();
    // The close question of the main window; on OK keeps the main window's place in the
    // settings, writes them and closes the tables in their order.
    bool closeQuery();
    // Brings this copy to the front when another copy asked for it.
    void bringForward();

    TDM* dm() const { return dm_.get(); }
    TFormMain* formMain() const { return formMain_.get(); }
    TFormGroups* formGroups() const { return formGroups_.get(); }
    TProgress* progress() const { return progress_.get(); }
    TFormEditPost* formEditPost() const { return formEditPost_.get(); }
    TFormParams* formParams() const { return formParams_.get(); }
    TFormReport1v* formReport1v() const { return formReport1v_.get(); }
    TFormReport2v* formReport2v() const { return formReport2v_.get(); }
    TFormReport1* formReport1() const { return formReport1_.get(); }
    TFormReport2p* formReport2p() const { return formReport2p_.get(); }
    TFormImport* formImport() const { return formImport_.get(); }
    TFormExportCatalogue* formExportCatalogue() const { return formExportCatalogue_.get(); }
    TFormSheetImport* formSheetImport() const { return formSheetImport_.get(); }
    TFormSplash* splash() const { return splash_.get(); }
    TFormSplash* about() const { return about_.get(); }
    HelpWindow* help() const { return help_.get(); }
    // Class names of the windows in the order they were created (the data module as TDM).
    const QStringList& creationOrder() const { return creationOrder_; }

    // DataModuleClient
    QString SelectedGroupKeys() const override;
    void setSelectedGroupKeys(const QString& keys) override;
    void setSelectedGroupCount(int count) override;
    void ShowSelectedGroupCount() override;
    void setGroupPositionText(const QString& text) override;
    bool SupplierFilterOn() const override;
    int FilterSupplierCode() const override;
    void setMarkedCount(int count) override;
    void ShowMarkedCount() override;
    void setRecordCountText(const QString& text) override;
    void SelectStartSearchField() override;
    void RefreshItemCursor() override;
    void SetProgressText(const QString& text) override;

private:
    void createWindows();
    void AConnectTest();
    void takeDataFolder();
    // No output of the program (printout, PDF, saved report, export) may land in the data folder.
    void protectDataFolder();
    template <typename Window>
    std::unique_ptr<Window> create(const char* className);

    QString executableFolder_;
    SingleInstance instance_;
    std::unique_ptr<TFormSplash> splash_;
    std::unique_ptr<TFormMain> formMain_;
    std::unique_ptr<TFormGroups> formGroups_;
    std::unique_ptr<TProgress> progress_;
    std::unique_ptr<TFormParams> formParams_;
    std::unique_ptr<TFormEditPost> formEditPost_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<TFormReport2p> formReport2p_;
    std::unique_ptr<TFormReport1> formReport1_;
    std::unique_ptr<TFormImport> formImport_;
    std::unique_ptr<TFormExportCatalogue> formExportCatalogue_;
    std::unique_ptr<TFormSheetImport> formSheetImport_;
    std::unique_ptr<TFormReport1v> formReport1v_;
    std::unique_ptr<TFormReport2v> formReport2v_;
    std::unique_ptr<TFormSplash> about_;
    std::unique_ptr<HelpWindow> help_;
    std::unique_ptr<catalogue::DataFolderLock> folderLock_;
    bool declined_ = false;
    QStringList creationOrder_;
    QPointer<QWindow> lastActive_;
};

// The interface settings of the program: failure handler, Qt's Russian texts, tool tips, the
// 8-point font and the Russian locale when the system has none.
void setUpInterface(QApplication& app);

// The program: single instance, start-up guard, event loop.
int runProgram(int argc, char** argv);
