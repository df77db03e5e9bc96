#pragma once

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QToolBar>

#include "dbui/DatasetGrid.h"

namespace db {
class Dataset;
}
namespace reports {
class FormExport;
}

// What the two report windows share: the tool bar of pictured buttons over a read-only grid of
// the work table; the window opens maximised and always shows the report built last.
class ReportWindow : public QDialog {
    Q_OBJECT
public:
    static const QString kBuildHint;   // the tool tip of "Сформировать"
    static const QString kReturnHint;  // the tool tip of "Вернуться"

    ReportWindow(const char* className, const QString& caption, QWidget* parent);

    // Shows the window modally, maximised.
    void showReport();
    // Shows the notice over the grid while the work table holds a report built only in part.
    void showBuildState();

protected:
    QToolBar* toolBar = nullptr;
    QAction* ABuild = nullptr;
    QAction* AReturn = nullptr;
    QLabel* lblUnfinished = nullptr;  // the notice of a report built only in part
    QAction* AExportXlsx = nullptr;
    QAction* AExportCsv = nullptr;
    dbui::DatasetGrid* grid = nullptr;

    // A tool-bar button of the window's size, placed before `before`, else before "Вернуться"
    // once that exists.
    QAction* addCommand(const char* name, const QString& caption, const QString& hint, int icon,
                        QAction* before = nullptr);
    // "Экспорт в Excel (XLSX)" and "Экспорт в CSV" of the work table's form, after
    // "Сформировать".
    void addExportCommands(reports::FormExport& formExport);
    // The grid over the work table's default columns.
    void bindGrid(db::Dataset& table, bool rowIndicator);
    void showEvent(QShowEvent* event) override;

private:
    db::Dataset* table_ = nullptr;
};
