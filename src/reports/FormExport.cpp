/*
 * Writes a report's form over the rows of its table as a spreadsheet. run() asks for a file name
 * and reports the outcome, while write() does the work: it completes a copy of the form and feeds
 * the rows through writeFormSheet() into the sink that writeSheetFile() supplies. A bound progress
 * display and stop flag are held by pointer and must outlive the runs. listExport() and
 * inventoryExport() pair a report's layout with its number styles.
 */
#include "reports/FormExport.h"

#include <QDir>

#include "db/Dataset.h"
#include "exchange/RowProgress.h"
#include "print/ReportData.h"
#include "reports/BuildState.h"
#include "reports/Layouts.h"
#include "reports/ReportFiles.h"
#include "seams/Dialogs.h"
#include "seams/Guards.h"

namespace reports {

const QString FormExport::kXlsxCaption = QStringLiteral("Экспорт в Excel (XLSX)");
const QString FormExport::kCsvCaption = QStringLiteral("Экспорт в CSV");

FormExport::FormExport(db::Dataset& table, exchange::FormSheet form, const QString& formName)
    : table_(table), form_(std::move(form)), formName_(formName) {}

void FormExport::bindProgress(ProgressDisplay& progress, bool& stopRequested) {
    progress_ = &progress;
    stopRequested_ = &stopRequested;
}

bool FormExport::write(const QString& path, exchange::SheetFormat format, const QDate& date) {
    // Keeps the table's views suspended while the rows are read, and resumes them after a stop or
    // a failure too.
    const ViewsSuspended suspended(table_);
    if (!table_.isOpen()) {
        table_.open();
    }
    // The date and the notice go into a copy. Put into form_, the notice would be there twice
    // after a second export of an unfinished build.
    exchange::FormSheet form = form_;
    form.date = date;
    if (!BuildState::isFinished(table_)) {
        form.notices << BuildState::kPageLine;
    }
    const print::DatasetReportData rows(table_);
    const QString operation = format == exchange::SheetFormat::Xlsx
                                  ? QStringLiteral("Экспорт в Excel")
                                  : QStringLiteral("Экспорт в CSV");
    exchange::RowProgress progress(progress_, stopRequested_, operation, rows.rowCount());
    return exchange::writeSheetFile(path, format, exchange::CsvSink::Dates::Russian,
                                    [&](exchange::SheetSink& sink) {
                                        return exchange::writeFormSheet(form, rows, sink, progress);
                                    });
}

void FormExport::run(exchange::SheetFormat format) {
    const bool xlsx = format == exchange::SheetFormat::Xlsx;
    const QString name =
        askReportFile(xlsx ? kXlsxCaption : kCsvCaption, formName_, exchange::sheetFilter(format),
                      exchange::sheetSuffix(format));
    if (name.isEmpty()) {
        return;
    }
    const QString shown = QDir::toNativeSeparators(name);
    // The box opens after write() has returned, thus with its progress and view suspension already
    // released. An exception from write() skips the box and goes to the caller.
    Dialogs::instance().notice(
        write(name, format)
            ? QStringLiteral("Отчет сохранен в файл «%1».").arg(shown)
            : QStringLiteral("Экспорт остановлен, файл «%1» не записан.").arg(shown));
}

namespace {

exchange::FormSheet formOf(const print::Template& layout, const QString& sheetName) {
    exchange::FormSheet form;
    // Just the address is kept, so the layout must outlive the form. listLayout() and
    // inventoryLayout() return static objects, which do.
    form.layout = &layout;
    form.sheetName = sheetName;
    return form;
}

}  // namespace

FormExport listExport(db::Dataset& report1) {
    using exchange::NumberStyle;
    exchange::FormSheet form = formOf(listLayout(), QStringLiteral("Перечень"));
    // The builder writes the masses as text with up to eight decimals; the cells keep numbers.
    form.numbers = {{QStringLiteral("zl"), NumberStyle::Decimal8},
                    {QStringLiteral("sr"), NumberStyle::Decimal8},
                    {QStringLiteral("pl"), NumberStyle::Decimal8},
                    {QStringLiteral("pl_group"), NumberStyle::Decimal8},
                    {QStringLiteral("nv"), NumberStyle::Integer},
                    {QStringLiteral("year"), NumberStyle::Integer},
                    {QStringLiteral("num"), NumberStyle::Integer},
                    {QStringLiteral("kol"), NumberStyle::Integer}};
    return FormExport(report1, form, QStringLiteral("Перечень изделий"));
}

// The sheet is named «Опись», while the proposed file names start with «Опись лома».
FormExport inventoryExport(db::Dataset& report2) {
    using exchange::NumberStyle;
    exchange::FormSheet form = formOf(inventoryLayout(), QStringLiteral("Опись"));
    form.numbers = {{QStringLiteral("ID"), NumberStyle::Integer},
                    {QStringLiteral("KOLD"), NumberStyle::Integer},
                    {QStringLiteral("NV"), NumberStyle::Integer}};
    return FormExport(report2, form, QStringLiteral("Опись лома"));
}

}  // namespace reports
