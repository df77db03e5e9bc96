#pragma once

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QToolBar>
#include <functional>
#include <optional>
#include <vector>

#include "print/CharPreparer.h"
#include "print/CharPreviewPane.h"
#include "print/PortDestination.h"
#include "reports/PreviewToolBar.h"

class ProgressDisplay;

// Where a print shows its waits for the print system: the progress display with its stop
// button, and the stop request that the button raises.
struct PrintProgress {
    ProgressDisplay* display = nullptr;
    std::function<bool()> stopRequested;
};

// The preview of a character report: its pages under a tool bar of page moves and print. Print
// asks where to (a printer present or a file) and sends every page there; a failure leaves the
// preview and its pages as they were. A file written is named in a notice. Shown modally for
// each report.
class CharPreviewWindow : public QDialog {
    Q_OBJECT
public:
    static const QString kFileFilter;
    static const QString kSearchingText;  // while the print queues are listed
    static const QString kSendingText;    // while a queue takes the report; %1 the queue

    // `formName` is the form's short name, the start of the file name proposed.
    CharPreviewWindow(const QString& caption, const QString& formName, QWidget* parent = nullptr);

    // Shows `report` modally from its first page and returns when the window is closed.
    void showPreview(print::CharReport report);

    // The printers offered by print; by default those present on this computer.
    void setPrinterSource(std::function<print::PrinterList(const print::WaitStep&)> source) {
        printers_ = std::move(source);
    }
    // Shows the waits for the print system in the progress display, which can stop them.
    void setProgress(PrintProgress progress) { progress_ = std::move(progress); }
    // Sends every page to `destination`.
    void printTo(const print::PortDestination& destination);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createToolBar();
    void print();
    void updatePageState();
    // Runs `work`, which waits for the print system, showing `text` with the stop button once
    // the wait lasts.
    void waitFor(const QString& text, const std::function<void(const print::WaitStep&)>& work);

    std::function<print::PrinterList(const print::WaitStep&)> printers_;
    PrintProgress progress_;
    // The destination printed to last, a file without its name; kept in the settings from run
    // to run.
    std::optional<print::PortDestination> last_;
    QString formName_;

    PreviewToolBar* toolBar = nullptr;
    QAction* APrint = nullptr;
    QAction* AClose = nullptr;
    print::CharPreviewPane* pane = nullptr;
};
