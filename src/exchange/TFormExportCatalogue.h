#pragma once

#include <QDialog>
#include <QRadioButton>
#include <functional>

#include "exchange/CatalogueExport.h"

class ProgressDisplay;
class TDM;

// "Файл → Экспорт каталога…": the items as the main window shows them, or the six tables in
// the import's format, as XLSX or CSV. The window asks what and how; then a file (or, for the
// six CSV files, a folder) is chosen, written, and named in a notice.
class TFormExportCatalogue : public QDialog {
    Q_OBJECT
public:
    static const QString kCaption;

    // Where the file dialogs start and what they propose, and how the folder chosen is kept.
    struct Files {
        std::function<QString(const QString& name, const QString& suffix)> proposedPath;
        std::function<QString()> folder;
        std::function<void(const QString& chosen)> remember;
    };

    explicit TFormExportCatalogue(QWidget* parent = nullptr);

    void bindDataModule(TDM& dm, ProgressDisplay& progress, Files files);
    // Shows the window; on "Экспортировать" runs the export chosen.
    void ExportCatalogue();

    bool itemViewChosen() const { return rbItems->isChecked(); }
    exchange::SheetFormat formatChosen() const;

private:
    void exportItems(exchange::SheetFormat format);
    void exportTables(exchange::SheetFormat format);
    QString askFile(const QString& name, exchange::SheetFormat format);
    exchange::ExportProgress progress() const;

    TDM* dm_ = nullptr;
    ProgressDisplay* progress_ = nullptr;
    Files files_;

    QRadioButton* rbItems = nullptr;
    QRadioButton* rbTables = nullptr;
    QRadioButton* rbXlsx = nullptr;
    QRadioButton* rbCsv = nullptr;
};
