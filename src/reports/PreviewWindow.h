#pragma once

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <memory>

#include "print/PreviewPane.h"
#include "print/ReportData.h"
#include "print/Template.h"
#include "reports/PreviewToolBar.h"

class ProgressDisplay;
class QPrinter;
namespace reports {
class FormExport;
}

// The window of a page report's preview: the pages over the whole window under a tool bar of
// zoom, page moves, text search, print, page setup, open, save and PDF export. It opens
// maximised and is shown modally for each report. The file dialogs propose the form's short
// name with the date; a file written is named in a notice.
class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    static const QString kReportFilter;
    static const QString kPdfFilter;
    // The settings' key of the print queue chosen last, which the print dialog offers first.
    static const QString kLastPrinterKey;

    // `formName` is the form's short name, the start of the file names proposed.
    PreviewWindow(const char* className, const QString& caption, const QString& formName,
                  QWidget* parent);
    ~PreviewWindow() override;

    // The progress window and the flag its stop button raises, shown while a PDF is written
    // or more than a few pages are printed. Unbound, these run without it.
    void bindProgress(ProgressDisplay& progress, bool& stopRequested);

    // Prepares `layout` over `data` (failures before the window shows raise), shows the window
    // modally with the first page while the rest is prepared, and returns when it is closed.
    void showPreview(const print::Template& layout, const print::ReportData& data);
    // "Экспорт в Excel (XLSX)" and "Экспорт в CSV" write the report's form through
    // `formExport`; unbound, the two commands stay disabled.
    void bindExport(reports::FormExport& formExport);

    // Prints the whole report, or the pages chosen in the printer, on the printer's page setup.
    // Returns false when the stop button stopped it; the printer's job is dropped then.
    bool printTo(QPrinter& printer);
    // The printer of the print and page setup commands; its page setup starts as the report's,
    // on the print queue chosen last while it is there. A queue chosen in the print dialog takes
    // the pages as a PDF through lp.
    QPrinter& printer();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createToolBar();
    void createZoom();
    void createFind();
    void connectCommands();
    void zoomChosen(int index);
    // The zoom chosen last in this preview, fit to width at a first start.
    void takeKeptZoom();
    QString zoomKey() const;
    void findText();
    void findNextText();
    void print();
    void printToQueue(const QPrinter& device);
    void pageSetup();
    // "Открыть": a prepared report from a file. Not named open(), which would override
    // QDialog::open() and turn every window-modal showing into a file chooser.
    void openReportFile();
    void save();
    void exportToPdf();
    void resetPageSetup();
    void updatePageState();
    QString askSaveName(const QString& caption, const QString& filter, const QString& suffix);

    QString formName_;
    std::unique_ptr<QPrinter> printer_;
    ProgressDisplay* progress_ = nullptr;
    bool* stopRequested_ = nullptr;

    PreviewToolBar* toolBar = nullptr;
    QComboBox* cbZoom = nullptr;
    QLineEdit* edFindText = nullptr;
    QAction* AFind = nullptr;
    QAction* AFindNext = nullptr;
    QAction* APrint = nullptr;
    QAction* APageSetup = nullptr;
    QAction* AOpen = nullptr;
    QAction* ASave = nullptr;
    QAction* APdf = nullptr;
    QAction* AExportXlsx = nullptr;
    QAction* AExportCsv = nullptr;
    reports::FormExport* export_ = nullptr;
    print::PreviewPane* pane = nullptr;
};
