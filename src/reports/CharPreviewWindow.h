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

// The preview of a character report: its pages under a tool bar of page moves and print. Print
// asks where to (a printer present or a file) and sends every page there; a failure leaves the
// preview and its pages as they were. A file written is named in a notice. Shown modally for
// each report.
class CharPreviewWindow : public QDialog {
    Q_OBJECT
public:
    static const QString kFileFilter;

    // `formName` is the form's short name, the start of the file name proposed.
    CharPreviewWindow(const QString& caption, const QString& formName, QWidget* parent = nullptr);

    // Shows `report` modally from its first page and returns when the window is closed.
    void showPreview(print::CharReport report);

    // The printers offered by print; by default those present on this computer.
    void setPrinterSource(std::function<std::vector<print::PortDestination>()> source) {
        printers_ = std::move(source);
    }
    // Sends every page to `destination`.
    void printTo(const print::PortDestination& destination);

    PreviewToolBar* toolBar = nullptr;
    QAction* APrint = nullptr;
    QAction* AClose = nullptr;
    print::CharPreviewPane* pane = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createToolBar();
    void print();
    void updatePageState();

    std::function<std::vector<print::PortDestination>()> printers_;
    // The destination printed to last, a file without its name.
    std::optional<print::PortDestination> last_;
    QString formName_;
};
