/*
 * Lays out a report window as a tool bar, a warning label and a grid, and connects the grid to the
 * work table. The constructor creates the two fixed buttons; a derived window can then add export
 * commands and must call bindGrid before the label can tell anything about the table. Each
 * showReport checks the build state again before the modal display, so the label follows the table
 * as it is at that moment.
 */
#include "reports/ReportWindow.h"

#include <QHeaderView>
#include <QScreen>
#include <QVBoxLayout>

#include "dbui/DatasetModel.h"
#include "reports/BuildState.h"
#include "reports/FormExport.h"
#include "seams/Dialogs.h"
#include "seams/Failure.h"
#include "widgets/Icons.h"
#include "widgets/Placement.h"

const QString ReportWindow::kBuildHint =
    QStringLiteral("Сформировать отчет на основе отмеченных изделий в основном справочнике");
const QString ReportWindow::kReturnHint = QStringLiteral("Вернуться в основной справочник");

ReportWindow::ReportWindow(const char* className, const QString& caption, QWidget* parent)
    : QDialog(parent) {
    QVBoxLayout* layout = frameResizableWindow(*this, className, caption, QSize(800, 500));
    toolBar = new QToolBar(this);
    fixToolBar(*toolBar, 24);
    ABuild = addCommand("ABuild", QStringLiteral("Сформировать"), kBuildHint, 45);
    AReturn = addCommand("AReturn", QStringLiteral("Вернуться"), kReturnHint, 36);
    connect(AReturn, &QAction::triggered, this, [this] { close(); });
    layout->addWidget(toolBar);
    lblUnfinished = new QLabel(reports::BuildState::kNotice, this);
    lblUnfinished->setObjectName(QStringLiteral("lblUnfinished"));
    lblUnfinished->setStyleSheet(
        QStringLiteral("QLabel { color: #8b0000; background: #fff2cc; border: 1px solid #c9a227; "
                       "padding: 4px; font-weight: bold; }"));
    lblUnfinished->hide();
    layout->addWidget(lblUnfinished);
    grid = new dbui::DatasetGrid(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setAccessibleName(caption);
    grid->setWordWrap(true);
    grid->setTextElideMode(Qt::ElideRight);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    layout->addWidget(grid, 1);
}

QAction* ReportWindow::addCommand(const char* name, const QString& caption, const QString& hint,
                                  int icon, QAction* before) {
    auto* action = new QAction(commandIcon(icon), caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    // The first two calls find AReturn still null and append, which puts ABuild before AReturn.
    // Later buttons land in front of AReturn unless told otherwise, so it stays last.
    toolBar->insertAction(before ? before : AReturn, action);  // the end while there is none
    if (QWidget* button = toolBar->widgetForAction(action)) {
        button->setFixedSize(120, 40);
        button->setAccessibleName(caption);
    }
    return action;
}

void ReportWindow::addExportCommands(reports::FormExport& formExport) {
    using exchange::SheetFormat;
    const QList<QAction*> commands = toolBar->actions();
    // Both exports are inserted before the action that now follows ABuild, so they keep their
    // order: build, XLSX, CSV, then the rest. If nothing followed, value() would give null and
    // addCommand would fall back to AReturn.
    QAction* afterBuild = commands.value(commands.indexOf(ABuild) + 1);
    AExportXlsx = addCommand("AExportXlsx", reports::FormExport::kXlsxCaption,
                             QStringLiteral("Сохранить отчет как книгу Excel"), 45, afterBuild);
    AExportCsv = addCommand("AExportCsv", reports::FormExport::kCsvCaption,
                            QStringLiteral("Сохранить отчет как таблицу CSV"), 45, afterBuild);
    // The handlers hold a reference to formExport, so it must live as long as these actions can be
    // triggered.
    connect(AExportXlsx, &QAction::triggered, this,
            [&formExport] { runGuarded([&] { formExport.run(SheetFormat::Xlsx); }); });
    connect(AExportCsv, &QAction::triggered, this,
            [&formExport] { runGuarded([&] { formExport.run(SheetFormat::Csv); }); });
}

// Only the address of the table is kept, so the dataset must outlive its use by this window. The
// model is a child of the grid and is deleted with it.
void ReportWindow::bindGrid(db::Dataset& table, bool rowIndicator) {
    table_ = &table;
    auto* model = new dbui::DatasetModel(&table, grid);
    grid->setDatasetModel(model);
    grid->verticalHeader()->setVisible(rowIndicator);
}

void ReportWindow::showBuildState() {
    // Before bindGrid there is no table to ask, and the label stays hidden.
    lblUnfinished->setVisible(table_ && !reports::BuildState::isFinished(*table_));
}

void ReportWindow::showReport() {
    showBuildState();
    // Set before the window is shown, so showEvent already sees it maximised and skips the
    // centring.
    setWindowState(windowState() | Qt::WindowMaximized);
    Dialogs::instance().showModal(this);
}

void ReportWindow::showEvent(QShowEvent* event) {
    if (!isMaximized()) {
        centreOnDesktop(*this);  // when restored
    }
    QDialog::showEvent(event);
}
