/*
 * Shows a page report and lets the user zoom, search, print, save and export it. showPreview()
 * hands layout and rows to the pane, which can go on preparing pages while the window is open; its
 * signals bring the tool bar up to date through updatePageState(). Commands that need the whole
 * report call finishPreparation() first, and those that print, save or search run inside
 * runPrintCommand(). One QPrinter, made on first need, carries the chosen queue and page setup
 * between commands. Spreadsheet export goes through the bound FormExport, which writes from its
 * table and not from the pane.
 */
#include "reports/PreviewWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QTemporaryFile>
#include <QToolButton>
#include <QVBoxLayout>

#include "db/Error.h"
#include "print/OutputFile.h"
#include "print/PdfExport.h"
#include "print/PortDestination.h"
#include "print/PrintFailure.h"
#include "print/ReportFile.h"
#include "reports/FormExport.h"
#include "reports/PagesProgress.h"
#include "reports/ReportFiles.h"
#include "seams/Dialogs.h"
#include "seams/Failure.h"
#include "seams/Guards.h"
#include "seams/Settings.h"
#include "widgets/Icons.h"
#include "widgets/Placement.h"

const QString PreviewWindow::kReportFilter =
    QStringLiteral("Подготовленные отчеты (*.tpr);;Все файлы (*)");
const QString PreviewWindow::kPdfFilter = QStringLiteral("Документы PDF (*.pdf)");

namespace {

// `percent` counts only with Fit::None; the fitted choices leave it 0.
struct ZoomChoice {
    const char* caption;
    print::PreviewPane::Fit fit;
    int percent;
};

// The order is that of the entries in cbZoom, and the index is what the settings keep, so moving
// an entry changes the meaning of a kept zoom.
constexpr ZoomChoice kZoomChoices[] = {
    {"По размеру страницы", print::PreviewPane::Fit::Page, 0},
    {"По ширине страницы", print::PreviewPane::Fit::Width, 0},
    {"50%", print::PreviewPane::Fit::None, 50},
    {"75%", print::PreviewPane::Fit::None, 75},
    {"100%", print::PreviewPane::Fit::None, 100},
    {"150%", print::PreviewPane::Fit::None, 150},
    {"200%", print::PreviewPane::Fit::None, 200},
};
constexpr int kInitialZoom = 1;  // fit width

const QString kPrinterKey = QStringLiteral("Print/pagePrinter");

}  // namespace

// Must stay below kPrinterKey: statics of one source file are initialised from top to bottom, and
// this one copies it.
const QString PreviewWindow::kLastPrinterKey = kPrinterKey;

namespace {}  // namespace

PreviewWindow::PreviewWindow(const char* className, const QString& caption, const QString& formName,
                             QWidget* parent)
    : QDialog(parent), formName_(formName) {
    QVBoxLayout* layout = frameResizableWindow(*this, className, caption, QSize(1000, 700));
    createToolBar();
    layout->addWidget(toolBar);
    pane = new print::PreviewPane(this);
    pane->setObjectName(QStringLiteral("pane"));
    pane->setAccessibleName(caption);
    layout->addWidget(pane, 1);
    // From here on the tool bar, its actions and the pane must exist: connectCommands() and
    // updatePageState() use them unchecked.
    connectCommands();
    updatePageState();
}

// Defined where QPrinter is a complete type, which the unique_ptr needs to delete it.
PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::bindProgress(ProgressDisplay& progress, bool& stopRequested) {
    progress_ = &progress;
    stopRequested_ = &stopRequested;
}

void PreviewWindow::createToolBar() {
    toolBar = new PreviewToolBar(this);
    createZoom();
    toolBar->addSeparator();
    toolBar->addPageMoves();
    toolBar->addSeparator();
    createFind();
    toolBar->addSeparator();
    APrint = toolBar->addCommand("APrint", QStringLiteral("Печать"),
                                 QStringLiteral("Печать отчета на принтере"), commandIcon(45));
    APageSetup = toolBar->addCommand("APageSetup", QStringLiteral("Параметры"),
                                     QStringLiteral("Параметры страницы для печати"),
                                     previewIcon(PreviewPicture::PageSetup));
    toolBar->addSeparator();
    AOpen = toolBar->addCommand("AOpen", QStringLiteral("Открыть"),
                                QStringLiteral("Открыть сохраненный отчет"),
                                previewIcon(PreviewPicture::Open));
    ASave = toolBar->addCommand("ASave", QStringLiteral("Сохранить"),
                                QStringLiteral("Сохранить отчет в файл"),
                                previewIcon(PreviewPicture::Save));
    APdf = toolBar->addCommand("APdf", QStringLiteral("PDF"),
                               QStringLiteral("Экспорт отчета в файл PDF"),
                               previewIcon(PreviewPicture::Pdf));
    AExportXlsx = toolBar->addCommand("AExportXlsx", reports::FormExport::kXlsxCaption,
                                      QStringLiteral("Сохранить отчет как книгу Excel"),
                                      previewIcon(PreviewPicture::Save));
    AExportCsv = toolBar->addCommand("AExportCsv", reports::FormExport::kCsvCaption,
                                     QStringLiteral("Сохранить отчет как таблицу CSV"),
                                     previewIcon(PreviewPicture::Save));
    toolBar->nameOverflowButton();
}

void PreviewWindow::createZoom() {
    cbZoom = new QComboBox(toolBar);
    cbZoom->setObjectName(QStringLiteral("cbZoom"));
    cbZoom->setAccessibleName(QStringLiteral("Масштаб"));
    cbZoom->setToolTip(QStringLiteral("Масштаб"));
    for (const ZoomChoice& choice : kZoomChoices) {
        cbZoom->addItem(QString::fromUtf8(choice.caption));
    }
    cbZoom->setCurrentIndex(kInitialZoom);
    toolBar->addWidget(cbZoom);
}

void PreviewWindow::createFind() {
    edFindText = new QLineEdit(toolBar);
    edFindText->setObjectName(QStringLiteral("edFindText"));
    edFindText->setAccessibleName(QStringLiteral("Текст для поиска"));
    edFindText->setPlaceholderText(QStringLiteral("Текст для поиска"));
    edFindText->setMaximumWidth(180);
    toolBar->addWidget(edFindText);
    AFind = toolBar->addCommand("AFind", QStringLiteral("Найти"),
                                QStringLiteral("Найти текст в отчете"), findIcon());
    AFindNext = toolBar->addCommand("AFindNext", QStringLiteral("Далее"),
                                    QStringLiteral("Найти следующее место"),
                                    previewIcon(PreviewPicture::FindNext));
}

void PreviewWindow::connectCommands() {
    using print::runPrintCommand;
    // The signal comes from the user's choice alone, so setting the index from code, as
    // takeKeptZoom() does, writes nothing back to the settings.
    connect(cbZoom, &QComboBox::activated, this, [this](int index) {
        zoomChosen(index);
        Settings::setValue(zoomKey(), index);
    });
    connect(toolBar->AFirstPage, &QAction::triggered, this, [this] { pane->setCurrentPage(0); });
    connect(toolBar->APriorPage, &QAction::triggered, this,
            [this] { pane->setCurrentPage(pane->currentPage() - 1); });
    connect(toolBar->ANextPage, &QAction::triggered, this,
            [this] { pane->setCurrentPage(pane->currentPage() + 1); });
    connect(toolBar->ALastPage, &QAction::triggered, this, [this] {
        runPrintCommand([this] {
            // Until preparation is finished, pageCount() covers just the pages made so far, and
            // the last of them need not be the report's last.
            pane->finishPreparation();
            pane->setCurrentPage(pane->pageCount() - 1);
        });
    });
    connect(AFind, &QAction::triggered, this, [this] { runPrintCommand([this] { findText(); }); });
    connect(AFindNext, &QAction::triggered, this,
            [this] { runPrintCommand([this] { findNextText(); }); });
    connect(edFindText, &QLineEdit::returnPressed, AFind, &QAction::trigger);
    // The old find is cleared with each edit, so that "Далее" starts a new search for the new
    // text.
    connect(edFindText, &QLineEdit::textChanged, this, [this] {
        pane->clearFind();
        updatePageState();
    });
    connect(APrint, &QAction::triggered, this, [this] { runPrintCommand([this] { print(); }); });
    connect(APageSetup, &QAction::triggered, this,
            [this] { runPrintCommand([this] { pageSetup(); }); });
    connect(AOpen, &QAction::triggered, this,
            [this] { runPrintCommand([this] { openReportFile(); }); });
    connect(ASave, &QAction::triggered, this, [this] { runPrintCommand([this] { save(); }); });
    connect(APdf, &QAction::triggered, this,
            [this] { runPrintCommand([this] { exportToPdf(); }); });
    // export_ is not checked here: updatePageState() keeps both actions disabled until
    // bindExport() has set it.
    connect(AExportXlsx, &QAction::triggered, this,
            [this] { runGuarded([this] { export_->run(exchange::SheetFormat::Xlsx); }); });
    connect(AExportCsv, &QAction::triggered, this,
            [this] { runGuarded([this] { export_->run(exchange::SheetFormat::Csv); }); });
    connect(pane, &print::PreviewPane::pagesChanged, this, [this] { updatePageState(); });
    connect(pane, &print::PreviewPane::currentPageChanged, this, [this] { updatePageState(); });
}

void PreviewWindow::zoomChosen(int index) {
    // `index` must be a row of kZoomChoices, 0 to 6; it is not checked.
    const ZoomChoice& choice = kZoomChoices[index];
    if (choice.fit == print::PreviewPane::Fit::None) {
        pane->setPercent(choice.percent);
    } else {
        pane->setFit(choice.fit);
    }
}

QString PreviewWindow::zoomKey() const {
    return QStringLiteral("Preview/%1.zoom").arg(objectName());
}

void PreviewWindow::takeKeptZoom() {
    // With nothing kept the default is fit width. 0 and 6 are passed as bounds, since the index
    // goes straight into kZoomChoices.
    const int index = Settings::intValue(zoomKey(), kInitialZoom, 0, cbZoom->count() - 1);
    cbZoom->setCurrentIndex(index);
    zoomChosen(index);
}

void PreviewWindow::findText() {
    if (edFindText->text().isEmpty()) {
        return;
    }
    if (pane->find(edFindText->text()) == 0) {
        Dialogs::instance().beep();
    }
}

void PreviewWindow::findNextText() {
    // With no hits, as after a search that found nothing, the text is searched for anew.
    if (pane->hits().empty()) {
        findText();
    } else {
        pane->findNext();
    }
}

QPrinter& PreviewWindow::printer() {
    // Made once and then kept, so that the queue and page setup chosen in one command are there
    // for the next.
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // The print queue chosen last, while it is there.
        const QString kept = Settings::textValue(kPrinterKey);
        if (!kept.isEmpty() && QPrinterInfo::availablePrinterNames().contains(kept)) {
            printer_->setPrinterName(kept);
        }
        resetPageSetup();
    }
    return *printer_;
}

// The page setup of a newly shown report is its own paper and orientation, with no margins.
void PreviewWindow::resetPageSetup() {
    // Without a printer there is nothing to set yet; printer() calls this again when it makes one.
    // An empty page size gives no layout to take over.
    if (printer_ && !pane->report().pageSize().isEmpty()) {
        printer_->setFullPage(false);
        printer_->setPageLayout(print::pageLayoutOf(pane->report()));
    }
}

// QPrinter counts pages from 1, the pane from 0, and a `last` of -1 stands for the end of the
// report. Of 10 pages, a range of 3 to 5 gives 2 to 4, and 8 to 20 gives 7 to 9 after the cut to
// the last page.
bool PreviewWindow::printTo(QPrinter& target) {
    pane->finishPreparation();
    int first = 0;
    int last = -1;
    if (target.printRange() == QPrinter::PageRange && target.fromPage() > 0) {
        first = target.fromPage() - 1;
        last = target.toPage() > 0 ? target.toPage() - 1 : -1;
    } else if (target.printRange() == QPrinter::CurrentPage) {
        first = last = pane->currentPage();
    }
    last = last < 0 ? pane->pageCount() - 1 : std::min(last, pane->pageCount() - 1);
    reports::PagesProgress progress(progress_, stopRequested_, QStringLiteral("Печать"),
                                    last - first + 1);
    return print::printPagesFitted(pane->report(), target, first, last, [&](int number, int total) {
        if (progress.nextPage(number, total)) {
            return true;
        }
        // abort() drops the print run; the false then ends the page loop.
        target.abort();
        return false;
    });
}

void PreviewWindow::print() {
    pane->finishPreparation();
    QPrinter& device = printer();
    // The dialog is given the full page count, which is why preparation is finished first. Both
    // settings are renewed because the printer is reused and may still hold the range of the last
    // print.
    device.setFromTo(1, pane->pageCount());
    device.setPrintRange(QPrinter::AllPages);
    if (!Dialogs::instance().choosePrinter(device)) {
        return;
    }
    // Neither case names a print queue, so nothing is remembered.
    if (device.outputFormat() != QPrinter::NativeFormat || device.printerName().isEmpty()) {
        printTo(device);  // a file chosen in the dialog
        return;
    }
    // Kept before printing, so the queue is remembered even if the print then fails or is stopped.
    Settings::setValue(kPrinterKey, device.printerName());
#ifdef Q_OS_WIN
    printTo(device);
#else
    printToQueue(device);
#endif
}

// The pages go to the queue as a PDF through lp, which says why a queue refuses them; Qt's own
// hand-over drops that answer.
void PreviewWindow::printToQueue(const QPrinter& device) {
    // open() creates the file and gives it the name that the PDF printer writes to. The file is
    // removed when `document` goes out of scope, on a stop or an exception too.
    QTemporaryFile document(QDir::temp().filePath(QStringLiteral("tarvix-print-XXXXXX.pdf")));
    if (!document.open()) {
        throw db::AppError(QStringLiteral("Не удалось создать временный файл для печати (%1)")
                               .arg(document.errorString()));
    }
    QPrinter pages(QPrinter::HighResolution);
    pages.setOutputFormat(QPrinter::PdfFormat);
    pages.setOutputFileName(document.fileName());
    pages.setDocName(windowTitle());
    // The user's choices are copied to the PDF printer, so printTo() picks the same pages. The
    // number of copies is not among them; it goes to the queue below.
    pages.setFullPage(device.fullPage());
    pages.setPageLayout(device.pageLayout());
    pages.setPrintRange(device.printRange());
    pages.setFromTo(device.fromPage(), device.toPage());
    if (!printTo(pages)) {
        return;  // stopped
    }
    // Read by name through a file object of its own, since the PDF printer wrote under that name
    // and not through `document`.
    QFile written(document.fileName());
    if (!written.open(QIODevice::ReadOnly)) {
        throw db::AppError(QStringLiteral("Не удалось прочитать временный файл печати «%1» (%2)")
                               .arg(written.fileName(), written.errorString()));
    }
    const QByteArray bytes = written.readAll();
    print::sendDocumentToQueue(device.printerName(), bytes, windowTitle(), device.copyCount());
}

void PreviewWindow::pageSetup() {
    // Changes stay in printer_ until another report is shown or opened, when resetPageSetup()
    // replaces them.
    Dialogs::instance().pageSetup(printer());
}

void PreviewWindow::openReportFile() {
    const QString name = Dialogs::instance().openFileName(QStringLiteral("Открыть отчет"),
                                                          reports::reportFolder(), kReportFilter);
    if (name.isEmpty()) {
        return;
    }
    // The folder is remembered before the file is read, hence also when opening it fails.
    reports::rememberReportFolder(name);
    pane->setReport(print::openReport(name));
    // Has to follow setReport(), as it reads the paper from the pane's report.
    resetPageSetup();
}

QString PreviewWindow::askSaveName(const QString& caption, const QString& filter,
                                   const QString& suffix) {
    return reports::askReportFile(caption, formName_, filter, suffix);
}

void PreviewWindow::save() {
    pane->finishPreparation();
    const QString name =
        askSaveName(QStringLiteral("Сохранить отчет"), kReportFilter, QStringLiteral("tpr"));
    if (!name.isEmpty()) {
        print::saveReport(pane->report(), name);
        Dialogs::instance().notice(
            QStringLiteral("Отчет сохранен в файл «%1».").arg(QDir::toNativeSeparators(name)));
    }
}

void PreviewWindow::exportToPdf() {
    pane->finishPreparation();
    const QString name =
        askSaveName(QStringLiteral("Экспорт в PDF"), kPdfFilter, QStringLiteral("pdf"));
    if (name.isEmpty()) {
        return;
    }
    bool written = false;
    {
        // The inner block ends the progress before the notice opens.
        reports::PagesProgress progress(progress_, stopRequested_, QStringLiteral("Экспорт в PDF"),
                                        pane->pageCount());
        written = print::exportPdf(pane->report(), name, [&](int number, int total) {
            return progress.nextPage(number, total);
        });
    }
    const QString shown = QDir::toNativeSeparators(name);
    Dialogs::instance().notice(
        written ? QStringLiteral("Отчет сохранен в файл PDF «%1».").arg(shown)
                : QStringLiteral("Экспорт в PDF остановлен, файл «%1» не записан.").arg(shown));
}

void PreviewWindow::updatePageState() {
    const int count = pane->pageCount();
    // The pane counts from 0, the tool bar from 1; 0 of 0 means no pages.
    const int current = count == 0 ? 0 : pane->currentPage() + 1;
    toolBar->showPage(current, count, pane->isPreparing());
    AFindNext->setEnabled(!edFindText->text().isEmpty());
    AFind->setEnabled(!edFindText->text().isEmpty());
    for (QAction* action : {APrint, ASave, APdf}) {
        action->setEnabled(count > 0);
    }
    for (QAction* action : {AExportXlsx, AExportCsv}) {
        action->setEnabled(export_ != nullptr);
    }
}

void PreviewWindow::bindExport(reports::FormExport& formExport) {
    export_ = &formExport;
    updatePageState();
}

void PreviewWindow::showPreview(const print::Template& layout, const print::ReportData& data) {
    // Comes first, since the page setup and the tool bar state below are read from the pane's new
    // report.
    pane->prepare(layout, data);
    takeKeptZoom();
    resetPageSetup();
    updatePageState();
    setWindowState(windowState() | Qt::WindowMaximized);
    // `layout` and `data` belong to the caller and may be gone once this returns, while pages may
    // still be in preparation when the window closes. The guard stops that, on an exception as
    // well.
    const UndoOnExit stopPreparing([this] { pane->stopPreparation(); });
    Dialogs::instance().showModal(this);
}

void PreviewWindow::showEvent(QShowEvent* event) {
    // Centred on the desktop when restored.
    if (const QScreen* desktop = screen(); desktop && !isMaximized()) {
        // The size stays and the frame moves: 1000 by 700 on an available area of 1920 by 1040 at
        // the origin goes to (460, 170).
        QRect frame = frameGeometry();
        frame.moveCenter(desktop->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}
