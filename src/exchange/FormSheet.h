#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include "exchange/SheetSink.h"
#include "print/ReportData.h"
#include "print/Template.h"

namespace exchange {

class RowProgress;

// A printed form as one sheet: what the form's page layout shows, laid on a grid whose columns
// are the framed boxes of its heading.
struct FormSheet {
    const print::Template* layout = nullptr;
    QString sheetName;
    // Fields the form prints from text that holds a number, with how each shows; the cell
    // keeps the number. Fields of numeric values show in the General style unless named here.
    QHash<QString, NumberStyle> numbers;
    // Lines put above the title, such as the notice of a report built only in part.
    QStringList notices;
    QDate date;  // the date the form is made on
};

// Writes the form over every row of `data`: the title lines, the date, the heading with its
// joined cells, one row per data row in order, the totals of the summary, its other lines.
// Returns false when `progress` was stopped.
bool writeFormSheet(const FormSheet& form, const print::ReportData& data, SheetSink& sink,
                    RowProgress& progress);

}  // namespace exchange
