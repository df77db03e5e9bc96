#pragma once

#include <QDate>
#include <QString>

#include "exchange/FormSheet.h"
#include "exchange/SheetFiles.h"

class ProgressDisplay;

namespace db {
class Dataset;
}

namespace reports {

// A report's form exported as a spreadsheet: "Экспорт в Excel (XLSX)" and "Экспорт в CSV" of
// the report windows and their previews. The file dialog proposes the form's short name with
// the date in the folder used last; a notice names the file written.
class FormExport {
public:
    static const QString kXlsxCaption;
    static const QString kCsvCaption;

    // `formName` starts the proposed names ("Опись лома 2026-12-24.xlsx").
    FormExport(db::Dataset& table, exchange::FormSheet form, const QString& formName);

    // The progress window and the flag its stop button raises; unbound, nothing shows.
    void bindProgress(ProgressDisplay& progress, bool& stopRequested);

    // Asks for the file and writes it, then names it in a notice.
    void run(exchange::SheetFormat format);
    // Writes the form over the rows of the table to `path`, made on `date`. Returns false when
    // stopped; the file is then not there.
    bool write(const QString& path, exchange::SheetFormat format,
               const QDate& date = QDate::currentDate());

private:
    db::Dataset& table_;
    exchange::FormSheet form_;
    QString formName_;
    ProgressDisplay* progress_ = nullptr;
    bool* stopRequested_ = nullptr;
};

// The sheets of the two forms over their work tables.
FormExport listExport(db::Dataset& report1);
FormExport inventoryExport(db::Dataset& report2);

}  // namespace reports
