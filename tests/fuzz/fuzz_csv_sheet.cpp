// A CSV file of any bytes, read in the code page and with the separator the input chooses (or
// guessed), as the table the input chooses. A failure must be the program's own error; every
// row read must keep to the bounds, every value of a row found sound must fit its field, and
// the rows written again as quoted UTF-8 must read back as the same cells.

#include <QBuffer>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "catalogue/Schema.h"
#include "db/Error.h"
#include "exchange/CsvReader.h"
#include "exchange/TableSource.h"

namespace {

using exchange::CsvOptions;
using exchange::CsvReader;
using exchange::SheetRow;

void fail(const char* what) {
    fprintf(stderr, "%s\n", what);
    abort();
}

std::unique_ptr<CsvReader> readerOf(const QByteArray& bytes, const CsvOptions& options) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return std::make_unique<CsvReader>(std::move(buffer), QStringLiteral("fuzz.csv"), options);
}

CsvOptions optionsOf(uint8_t choice) {
    CsvOptions options;
    const exchange::Encoding encodings[] = {
        exchange::Encoding::Utf8, exchange::Encoding::Windows1251, exchange::Encoding::Cp866};
    if (choice % 4 != 0) {
        options.encoding = encodings[choice % 4 - 1];
    }
    const char16_t separators[] = {u';', u',', u'\t'};
    if ((choice >> 2) % 4 != 0) {
        options.separator = QChar(separators[(choice >> 2) % 4 - 1]);
    }
    return options;
}

// Every row of the file, or nothing when the reader refuses it.
std::optional<QList<SheetRow>> rowsOf(const QByteArray& bytes, const CsvOptions& options) {
    try {
        QList<SheetRow> rows;
        const auto reader = readerOf(bytes, options);
        SheetRow row;
        qint64 line = 0;
        while (reader->next(row)) {
            if (row.line <= line || row.cells.size() > exchange::kMaxColumns) {
                fail("rows out of order or too wide");
            }
            line = row.line;
            for (const exchange::Cell& cell : row.cells) {
                if (cell.text().size() > exchange::kMaxCellChars) {
                    fail("a cell beyond the bound");
                }
            }
            rows << row;
        }
        return rows;
    } catch (const db::AppError&) {
        return std::nullopt;
    }
}

QByteArray quoted(const QList<SheetRow>& rows, QChar separator) {
    QByteArray bytes = "\xEF\xBB\xBF";
    for (const SheetRow& row : rows) {
        QStringList cells;
        for (const exchange::Cell& cell : row.cells) {
            cells << u'"' + QString(cell.text()).replace(u'"', QStringLiteral("\"\"")) + u'"';
        }
        bytes += cells.join(separator).toUtf8() + "\r\n";
    }
    return bytes;
}

void checkRoundTrip(const QList<SheetRow>& rows, QChar separator) {
    for (const SheetRow& row : rows) {
        qsizetype length = 0;
        for (const exchange::Cell& cell : row.cells) {
            length += cell.text().toUtf8().size() * 2 + 3;
        }
        if (length > exchange::kMaxCsvRowBytes) {
            return;  // written again, the row could pass the bound on its length
        }
    }
    CsvOptions options;
    options.encoding = exchange::Encoding::Utf8;
    options.separator = separator;
    const std::optional<QList<SheetRow>> again = rowsOf(quoted(rows, separator), options);
    if (!again || again->size() != rows.size()) {
        fail("the rows written again do not read back");
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (again->at(i).cells != rows.at(i).cells) {
            fail("a row written again reads back otherwise");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    fuzz::FuzzInput in(data, size);
    const CsvOptions options = optionsOf(in.byte());
    const QList<db::TableDef> tables = catalogue::catalogueTables();
    const db::TableDef& table = tables.at(in.byte() % tables.size());
    const QByteArray bytes = in.rest();

    const std::optional<QList<SheetRow>> rows = rowsOf(bytes, options);
    if (rows) {
        checkRoundTrip(*rows, readerOf(bytes, options)->separator());
    }
    try {
        exchange::TableSource source(table, readerOf(bytes, options), QStringLiteral("fuzz.csv"));
        fuzz::checkTableSource(source);
    } catch (const db::AppError&) {
        // refused with the program's own message
    }
    return 0;
}
