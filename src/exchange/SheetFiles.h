#pragma once

#include <QString>
#include <functional>

#include "exchange/CsvSink.h"

namespace exchange {

enum class SheetFormat { Xlsx, Csv };

// The suffix of the format's files ("xlsx", "csv") and the filter of its file dialogs.
QString sheetSuffix(SheetFormat format);
QString sheetFilter(SheetFormat format);

// Writes a file of one sheet, or of several in a workbook, through `write`, which returns
// false when it was stopped. The file is there whole or not at all: a failure or a stop leaves
// the target as it was; a target in the data folder is refused before anything is written.
bool writeSheetFile(const QString& path, SheetFormat format, CsvSink::Dates dates,
                    const std::function<bool(SheetSink&)>& write);

}  // namespace exchange
