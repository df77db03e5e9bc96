#include "reports/CharPreviewWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Dialogs.h"
#include "app/Icons.h"
#include "app/Placement.h"
#include "print/CharOutput.h"
#include "print/OutputFile.h"
#include "reports/DestinationDialog.h"
#include "reports/PrintFailure.h"
#include "reports/ReportFiles.h"

const QString CharPreviewWindow::kFileFilter =
    QStringLiteral("Файлы для принтера (*.prn);;Все файлы (*)");

CharPreviewWindow::CharPreviewWindow(const QString& caption, const QString& formName,
                                     QWidget* parent)
    : QDialog(parent), printers_(print::printerDestinations), formName_(formName) {
    QVBoxLayout* layout =
        frameResizableWindow(*this, "CharPreviewWindow", caption, QSize(1000, 750));
    createToolBar();
    layout->addWidget(toolBar);
    pane = new print::CharPreviewPane(this);
    pane->setObjectName(QStringLiteral("pane"));
    pane->setAccessibleName(caption);
    layout->addWidget(pane, 1);
    connect(pane, &print::CharPreviewPane::currentPageChanged, this, [this] { updatePageState(); });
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
    connect(toolBar->AFirstPage, &QAction::triggered, this, [this] { pane->setCurrentPage(0); });
    connect(toolBar->APriorPage, &QAction::triggered, this,
            [this] { pane->setCurrentPage(pane->currentPage() - 1); });
    connect(toolBar->ANextPage, &QAction::triggered, this,
            [this] { pane->setCurrentPage(pane->currentPage() + 1); });
    connect(toolBar->ALastPage, &QAction::triggered, this,
            [this] { pane->setCurrentPage(pane->pageCount() - 1); });
    connect(APrint, &QAction::triggered, this,
            [this] { reports::runPrintCommand([this] { print(); }); });
    connect(AClose, &QAction::triggered, this, [this] { close(); });
    // Page Down and Page Up turn the pages.
    connect(new QShortcut(QKeySequence::MoveToNextPage, this), &QShortcut::activated,
            toolBar->ANextPage, &QAction::trigger);
    connect(new QShortcut(QKeySequence::MoveToPreviousPage, this), &QShortcut::activated,
            toolBar->APriorPage, &QAction::trigger);
}

void CharPreviewWindow::updatePageState() {
    const int count = pane->pageCount();
    const int current = count == 0 ? 0 : pane->currentPage() + 1;
    toolBar->showPage(current, count);
    APrint->setEnabled(count > 0);
}

void CharPreviewWindow::showPreview(print::CharReport report) {
    pane->setReport(std::move(report));
    updatePageState();
    setWindowState(windowState() | Qt::WindowMaximized);
    Dialogs::instance().showModal(this);
}

void CharPreviewWindow::printTo(const print::PortDestination& destination) {
    print::sendToDestination(destination, print::charReportBytes(pane->report()));
}

void CharPreviewWindow::print() {
    DestinationDialog dialog(printers_(), last_, this);
    if (Dialogs::instance().showModal(&dialog) != QDialog::Accepted) {
        return;
    }
    print::PortDestination destination = dialog.chosen();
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
    if (last_->kind == print::PortDestination::Kind::File) {
        last_->target.clear();
    }
    printTo(destination);
    if (destination.kind == print::PortDestination::Kind::File) {
        Dialogs::instance().notice(QStringLiteral("Отчет для принтера записан в файл «%1».")
                                       .arg(QDir::toNativeSeparators(destination.target)));
    }
}

void CharPreviewWindow::showEvent(QShowEvent* event) {
    if (!isMaximized()) {
        centreOnDesktop(*this);  // when restored
    }
    QDialog::showEvent(event);
}
