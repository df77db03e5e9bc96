/*
 * Writes the cells of a sheet as CSV records through a buffer of about 1 MiB. Each cell goes
 * through put() into fields_, the current record; a cell of a later row makes moveTo() end the
 * records before it. Rows must therefore come in ascending order, while the cells of one row may
 * come in any order. The last record and the buffer reach the device only in finish(), which has
 * to be called at the end.
 */
#include "exchange/CsvSink.h"

#include <algorithm>

#include "db/Error.h"
#include "exchange/NumberText.h"

namespace exchange {

namespace {

constexpr size_t kBufferSize = 1 << 20;

bool needsQuotes(std::string_view text) {
    for (const char c : text) {
        if (c == ';' || c == '"' || c == '\n' || c == '\r') {
            return true;
        }
    }
    return false;
}

}  // namespace

// The characters looked for are ASCII, which no other character's UTF-8 bytes contain.
void appendCsvField(std::string& out, std::string_view text) {
    if (!needsQuotes(text)) {
        out.append(text);
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

QString csvField(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::string field;
    appendCsvField(field, std::string_view(utf8.constData(), size_t(utf8.size())));
    return QString::fromUtf8(field.data(), qsizetype(field.size()));
}

CsvSink::CsvSink(QIODevice& device, Dates dates) : device_(device), dates_(dates) {
    buffer_.reserve(kBufferSize + (1 << 16));
    buffer_.append("\xEF\xBB\xBF");
}

void CsvSink::beginSheet(const QString&, const std::vector<double>& columnWidths) {
    columns_ = int(columnWidths.size());
}

std::string& CsvSink::put(int row, int col) {
    moveTo(row);
    if (size_t(col) >= fields_.size()) {
        fields_.resize(size_t(col) + 1);
    }
    used_ = std::max(used_, size_t(col) + 1);
    std::string& field = fields_[size_t(col)];
    field.clear();
    return field;
}

void CsvSink::moveTo(int row) {
    started_ = true;
    // Skipped rows become records too: going from row 0 to row 2 ends record 0 and writes an empty
    // record 1, so row numbers keep their meaning.
    while (row_ < row) {
        endRecord();
        ++row_;
    }
}

void CsvSink::endRecord() {
    // Short records are padded to the sheet's width: two fields in a sheet of four columns give
    // "a;b;;".
    const size_t count = std::max(used_, size_t(columns_));
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            buffer_ += ';';
        }
        if (i < used_) {
            appendCsvField(buffer_, fields_[i]);
            // Emptied so that a column the next record does not write cannot repeat this text.
            fields_[i].clear();
        }
    }
    buffer_.append("\r\n");
    used_ = 0;
    if (buffer_.size() >= kBufferSize) {
        flushBuffer();
    }
}

void CsvSink::flushBuffer() {
    if (device_.write(buffer_.data(), qint64(buffer_.size())) != qint64(buffer_.size())) {
        throw db::AppError(
            QStringLiteral("Не удалось записать файл: %1").arg(device_.errorString()));
    }
    buffer_.clear();
}

void CsvSink::text(int row, int col, const QString& text, const CellStyle&) {
    const QByteArray utf8 = text.toUtf8();
    put(row, col).append(utf8.constData(), size_t(utf8.size()));
}

void CsvSink::utf8Text(int row, int col, std::string_view text) {
    put(row, col).append(text);
}

void CsvSink::number(int row, int col, double value, const CellStyle&) {
    appendPlainNumber(put(row, col), value, ',');
}

void CsvSink::date(int row, int col, const QDate& date, const CellStyle&) {
    const QString text = date.toString(dates_ == Dates::Iso ? QStringLiteral("yyyy-MM-dd")
                                                            : QStringLiteral("dd.MM.yyyy"));
    this->text(row, col, text, {});
}

void CsvSink::total(int row, int col, int, int, double value, const CellStyle& style) {
    // CSV holds no formulas, so the ready sum is written and the row range is left unused.
    number(row, col, value, style);
}

void CsvSink::finish() {
    // Without this flag a sink given no cells would write an empty record, and a second call would
    // write one more.
    if (started_) {
        endRecord();
        started_ = false;
    }
    flushBuffer();
}

}  // namespace exchange
