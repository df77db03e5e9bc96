#pragma once

#include <QChar>
#include <QString>
#include <memory>
#include <optional>

#include "exchange/Cell.h"

namespace exchange {

// Bounds of what a table file from outside may hold; past them it is refused, so that any
// file is read in bounded memory and time.
inline constexpr qsizetype kMaxCellChars = 32 * 1024;  // characters of one cell
inline constexpr qsizetype kMaxColumns = 1024;         // columns of one row
inline constexpr qsizetype kMaxCsvRowBytes = 1 << 20;  // bytes of one CSV row

// The code page of a CSV file.
enum class Encoding { Utf8, Windows1251, Cp866 };
QString encodingName(Encoding encoding);

// How a CSV file is read; what is not given is found from the file's start.
struct CsvOptions {
    std::optional<Encoding> encoding;
    std::optional<QChar> separator;  // ';', ',' or '\t'
};

// Streams the rows of one sheet of a table file, the first (heading) row included. A file that
// cannot be read throws db::AppError with a message naming the file and the place.
class SheetReader {
public:
    virtual ~SheetReader() = default;
    // The next row holding at least one value; false after the last one.
    virtual bool next(SheetRow& row) = 0;
    // How the file is read, for the user to see: "UTF-8, разделитель «;»", "лист «main»".
    virtual QString description() const = 0;
};

// Opens a .csv (or .txt) file as a CSV sheet, an .xlsx file as its sheet named `sheetName`
// (letter case not significant) or else its first sheet; refuses any other file.
std::unique_ptr<SheetReader> openSheet(const QString& path, const QString& sheetName,
                                       const CsvOptions& csv = {});

}  // namespace exchange
