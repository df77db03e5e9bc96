#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <functional>
#include <memory>

#include "import/SheetImport.h"

class TDM;
class ProgressDisplay;

// "Файл → Импорт из таблиц (CSV, XLSX)…": a file for each of the six catalogue tables (or a
// folder whose files are matched by table name, or one XLSX book for all of them), a preview
// of the chosen file as it will be read, the mode, and the fault list of "Проверить".
class TFormSheetImport : public QDialog {
    Q_OBJECT
public:
    static const QString kCaption;  // "Импорт из таблиц (CSV, XLSX)"
    static const QString kLastFolderKey;

    explicit TFormSheetImport(QWidget* parent = nullptr);
    ~TFormSheetImport() override;

    // Binds "Проверить" and "Загрузить" to the data module; `connectTest` opens the data folder.
    void bindDataModule(TDM& dm, ProgressDisplay& progress, std::function<void()> connectTest);
    // Shows the window modally.
    void ImportSheets();

    // The plan the window holds now.
    importing::SheetPlan plan() const;
    // Puts `path` into the file field of `table` and previews it.
    void setFile(const QString& table, const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TableRow {
        QString table;
        QLineEdit* path = nullptr;
        QPushButton* choose = nullptr;
        exchange::CsvOptions csv;
    };

    QWidget* createFiles();
    QWidget* createPreview();
    QWidget* createFaults();
    void chooseFile(int row);
    void chooseFolder();
    void chooseBook();
    void preview(int row);
    void optionsChanged();
    void check();
    void load();
    void showFaults(const importing::SheetImport::Outcome& outcome);
    void saveFaults();

    std::unique_ptr<importing::SheetImport> command_;
    QList<TableRow> rows_;
    int previewed_ = -1;
    importing::SheetImport::Outcome lastOutcome_;

    QPushButton* btnFolder = nullptr;
    QPushButton* btnBook = nullptr;
    QLabel* labPreview = nullptr;
    QLabel* labRead = nullptr;
    QComboBox* cbEncoding = nullptr;
    QComboBox* cbSeparator = nullptr;
    QTableWidget* gridPreview = nullptr;
    QLabel* labUnknown = nullptr;
    QRadioButton* rbAdd = nullptr;
    QRadioButton* rbReplace = nullptr;
    QCheckBox* chbSkipFaulty = nullptr;
    QLabel* labFaults = nullptr;
    QTableWidget* gridFaults = nullptr;
    QPushButton* btnSaveFaults = nullptr;
    QPushButton* btnCheck = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnClose = nullptr;
};
