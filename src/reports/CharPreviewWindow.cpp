/*
 * Shows a character-cell report page by page and sends it to a dot-matrix printer or a file. The
 * tool bar and the page keys move the pane, whose page signal brings the tool bar up to date.
 * print() looks for printers, asks for a destination, keeps the choice in the settings and hands
 * over to printTo(), which makes the bytes and sends them. Both slow steps run through waitFor(),
 * which shows progress and passes on a request to stop.
 */
#include "reports/CharPreviewWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "print/CharOutput.h"
#include "print/OutputFile.h"
#include "print/PrintFailure.h"
#include "reports/DestinationDialog.h"
#include "reports/ReportFiles.h"
#include "seams/Dialogs.h"
#include "seams/Guards.h"
#include "seams/ProgressDisplay.h"
#include "seams/Settings.h"
#include "widgets/Icons.h"
#include "widgets/Placement.h"

const QString CharPreviewWindow::kFileFilter =
    QStringLiteral("Файлы для принтера (*.prn);;Все файлы (*)");
const QString CharPreviewWindow::kSearchingText = QStringLiteral("Поиск принтеров...");
const QString CharPreviewWindow::kSendingText =
    QStringLiteral("Передача отчета в очередь печати «%1»...");

namespace {

const QString kKindKey = QStringLiteral("Print/dotMatrix.kind");
const QString kTargetKey = QStringLiteral("Print/dotMatrix.target");

// The destination printed to last, in this run or an earlier one.
std::optional<print::PortDestination> keptDestination() {
    using Kind = print::PortDestination::Kind;
    // The kind is kept as a number, so reordering the enum would change what stored settings mean.
    // The default of -1 is no kind and tells that nothing has been kept yet.
    const int kind = Settings::intValue(kKindKey, -1, int(Kind::Queue), int(Kind::File));
    if (kind < 0) {
        return std::nullopt;
    }
    return print::PortDestination{Kind(kind), Settings::textValue(kTargetKey)};
}

void keepDestination(const print::PortDestination& destination) {
    Settings::setValue(kKindKey, int(destination.kind));
    Settings::setValue(kTargetKey, destination.target);
}

// The progress display of one wait for the print system: shown at the first step, so that a
// program that answers at once shows nothing; ended on every way out.
class ProgressWait {
public:
    // Keeps a reference to `progress`, which must outlive this object.
    ProgressWait(const PrintProgress& progress, const QString& text)
        : progress_(progress), text_(text) {}

    // One step of the wait: the text painted, pending input processed, the stop looked at.
    bool step() {
        if (!shown_) {
            shown_.emplace(*progress_.display, text_, true);
        }
        progress_.display->SetProgressText(text_);
        // True asks the work to stop; without a stopRequested function the wait is never stopped
        // from here.
        return progress_.stopRequested && progress_.stopRequested();
    }

private:
    const PrintProgress& progress_;
    QString text_;
    std::optional<ProgressShown> shown_;
};

}  // namespace

CharPreviewWindow::CharPreviewWindow(const QString& caption, const QString& formName,
                                     QWidget* parent)
    : QDialog(parent),
      printers_([](const print::WaitStep& step) { return print::findPrinters(step); }),
      last_(keptDestination()),
      formName_(formName) {
    QVBoxLayout* layout =
        frameResizableWindow(*this, "CharPreviewWindow", caption, QSize(1000, 750));
    // Has to come before the addWidget() below, as it creates toolBar.
    createToolBar();
    layout->addWidget(toolBar);
    pane = new print::CharPreviewPane(this);
    pane->setObjectName(QStringLiteral("pane"));
    pane->setAccessibleName(caption);
    layout->addWidget(pane, 1);
    connect(pane, &print::CharPreviewPane::currentPageChanged, this, [this] { updatePageState(); });
    // No page has changed yet, so the first state of the tool bar is set by hand.
    updatePageState();
}

void CharPreviewWindow::createToolBar() {
    toolBar = new PreviewToolBar(this);
    toolBar->addPageMoves();
    toolBar->addSeparator();
    APrint = toolBar->addCommand("APrint", QStringLiteral("Печать"),
                                 QStringLiteral("Печать отчета на матричном принтере или в файл"),
                                 commandIcon(45));
    AClose =
        toolBar->addCommand("AClose", QStringLiteral("Закрыть"),
                            QStringLiteral("Закрыть предварительный просмотр"), commandIcon(2));
    toolBar->nameOverflowButton();
    // `pane` does not exist yet when these are connected; the lambdas read it through `this` when
    // a command is triggered.
    connect(toolBar->AFirstPage, &QAction::triggered, this, [this] { pane->setCurrentPage(0); });
    connect(toolBar->APriorPage, &QAction::triggered, this,
            [this] { pane->setCurrentPage(pane->currentPage() - 1); });
    connect(toolBar->ANextPage, &QAction::triggered, this,
            [this] { pane->setCurrentPage(pane->currentPage() + 1); });
    connect(toolBar->ALastPage, &QAction::triggered, this,
            [this] { pane->setCurrentPage(pane->pageCount() - 1); });
    connect(APrint, &QAction::triggered, this,
            [this] { print::runPrintCommand([this] { print(); }); });
    connect(AClose, &QAction::triggered, this, [this] { close(); });
    // Page Down and Page Up turn the pages.
    connect(new QShortcut(QKeySequence::MoveToNextPage, this), &QShortcut::activated,
            toolBar->ANextPage, &QAction::trigger);
    connect(new QShortcut(QKeySequence::MoveToPreviousPage, this), &QShortcut::activated,
            toolBar->APriorPage, &QAction::trigger);
}

void CharPreviewWindow::updatePageState() {
    const int count = pane->pageCount();
    // Pages count from 0 in the pane and from 1 on the tool bar; 0 of 0 stands for no pages.
    const int current = count == 0 ? 0 : pane->currentPage() + 1;
    toolBar->showPage(current, count);
    APrint->setEnabled(count > 0);
}

void CharPreviewWindow::showPreview(print::CharReport report) {
    pane->setReport(std::move(report));
    // Called directly, so that the page count and the print command are right even if the new
    // report leaves the current page number as it was.
    updatePageState();
    // Adds the maximised flag and keeps the other state flags.
    setWindowState(windowState() | Qt::WindowMaximized);
    Dialogs::instance().showModal(this);
}

void CharPreviewWindow::waitFor(const QString& text,
                                const std::function<void(const print::WaitStep&)>& work) {
    // Without a display the work runs with an empty step, so there is nothing to show and nothing
    // to ask about stopping.
    if (!progress_.display) {
        work({});
        return;
    }
    ProgressWait wait(progress_, text);
    // The step refers to a local object, so `work` must not keep it after returning. Leaving this
    // function, also by an exception, destroys `wait` and with it the progress display.
    work([&wait] { return wait.step(); });
}

void CharPreviewWindow::printTo(const print::PortDestination& destination) {
    // The whole report is turned into bytes before the wait begins, so the progress text covers
    // the sending alone.
    const QByteArray bytes = print::charReportBytes(pane->report());
    waitFor(kSendingText.arg(destination.target), [&](const print::WaitStep& step) {
        print::sendToDestination(destination, bytes, step);
    });
}

void CharPreviewWindow::print() {
    print::PrinterList found;
    waitFor(kSearchingText, [&](const print::WaitStep& step) { found = printers_(step); });
    DestinationDialog dialog(found.printers, last_, found.problem, this);
    // Cancelling here, or in the file dialog below, leaves last_ and the settings as they were.
    if (Dialogs::instance().showModal(&dialog) != QDialog::Accepted) {
        return;
    }
    print::PortDestination destination = dialog.chosen();
    // For a file the first dialog settles only the kind; the path is asked for here and an empty
    // one means the user gave up.
    if (destination.kind == print::PortDestination::Kind::File) {
        destination.target = Dialogs::instance().saveFileName(
            QStringLiteral("Печать в файл"),
            reports::proposedReportPath(formName_, QStringLiteral("prn")), kFileFilter);
        if (destination.target.isEmpty()) {
            return;
        }
        print::checkOutputPath(destination.target);  // a refused folder is not proposed again
        reports::rememberReportFolder(destination.target);
    }
    last_ = destination;
    // The path is dropped from what is kept: the next run remembers that a file was chosen but
    // asks for its name again. `destination` still has the path for printTo().
    if (last_->kind == print::PortDestination::Kind::File) {
        last_->target.clear();
    }
    // Kept before sending, so a printer that fails is still the one offered next time.
    keepDestination(*last_);
    printTo(destination);
    // Reached only when printTo() returns; an error raised in it skips the notice.
    if (destination.kind == print::PortDestination::Kind::File) {
        Dialogs::instance().notice(QStringLiteral("Отчет для принтера записан в файл «%1».")
                                       .arg(QDir::toNativeSeparators(destination.target)));
    }
}

void CharPreviewWindow::showEvent(QShowEvent* event) {
    // showPreview() sets the maximised state before the window is shown, so centring is skipped on
    // that path.
    if (!isMaximized()) {
        centreOnDesktop(*this);  // when restored
    }
    QDialog::showEvent(event);
}
