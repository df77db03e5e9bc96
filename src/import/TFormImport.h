#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <memory>

class TDM;
class ProgressDisplay;
namespace importing {
class ImportCommand;
}

// The folder chooser of the import window: keeps the folder last confirmed in it.
class FolderChooser {
public:
    static const QString kTitle;  // "Выберите папку"
    // The settings' key of the folder chosen last, where the chooser of a new run starts.
    static const QString kLastFolderKey;

    // Opens the chooser at the current folder, or before the first choice of the run at the one
    // chosen in an earlier run; true when the user confirmed a folder.
    bool execute();
    const QString& directory() const { return directory_; }

private:
    QString directory_;
};

// The import window: the chosen folder, the button that opens the folder chooser, and the bar
// with "Старт" and "Отмена". Created once; the chosen folder stays for the next showing.
class TFormImport : public QDialog {
    Q_OBJECT
public:
    static const QString kCaption;  // "Импорт данных"
    static const QString kNoPathText;  // "Выберите путь к импортируемым данным"

    explicit TFormImport(QWidget* parent = nullptr);
    ~TFormImport() override;

    // Binds "Старт" to the data module; `connectTest` opens the data folder again.
    void bindDataModule(TDM& dm, ProgressDisplay& progress, std::function<void()> connectTest);
    // The folder last confirmed in the folder chooser, empty before the first.
    const QString& chosenFolder() const { return selDir.directory(); }

private:
    void chooseFolder();
    void start();

    std::unique_ptr<importing::ImportCommand> command_;

    QLabel* labDir = nullptr;
    QPushButton* btnDir = nullptr;
    QDialogButtonBox* buttonBar = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    FolderChooser selDir;
};
