#pragma once

#include <QIODevice>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/SheetSink.h"

namespace exchange {

// A sheet as CSV for a Russian spreadsheet: UTF-8 with a byte-order mark, ";" between fields,
// a decimal comma, CRLF after each record, a field quoted (quotes doubled) when it holds a ";",
// a quote or a line break. A joined cell keeps its text in its first field.
class CsvSink : public SheetSink {
public:
    enum class Dates { Russian, Iso };  // 24.12.2026 or 2026-12-24

    // Writes into `device`, which stays the caller's; `dates` chooses how a date is written.
    CsvSink(QIODevice& device, Dates dates);

    void beginSheet(const QString& name, const std::vector<double>& columnWidths) override;
    void text(int row, int col, const QString& text, const CellStyle& style) override;
    void number(int row, int col, double value, const CellStyle& style) override;
    void date(int row, int col, const QDate& date, const CellStyle& style) override;
    void total(int row, int col, int firstRow, int lastRow, double value,
               const CellStyle& style) override;
    void blank(int, int, const CellStyle&) override {}
    void mergedText(int firstRow, int firstCol, int, int, const QString& text,
                    const CellStyle& style) override {
        this->text(firstRow, firstCol, text, style);
    }

    // A text already in UTF-8, as text() would write it.
    void utf8Text(int row, int col, std::string_view text);
    Dates dates() const { return dates_; }

    // Writes the last record and everything held back; raises a failure of the device.
    void finish();

private:
    // The field at `row`, `col`, emptied for its new text.
    std::string& put(int row, int col);
    void moveTo(int row);
    void endRecord();
    void flushBuffer();

    QIODevice& device_;
    Dates dates_;
    int columns_ = 0;
    int row_ = 0;
    bool started_ = false;
    std::vector<std::string> fields_;  // of the current record, kept for their room
    size_t used_ = 0;                  // fields of the current record written to
    std::string buffer_;
};

// A CSV field: quoted when it holds the separator, a quote or a line break.
QString csvField(const QString& text);
// The same for a UTF-8 text, added to `out`.
void appendCsvField(std::string& out, std::string_view text);

}  // namespace exchange
