#include "exchange/CsvSink.h"

#include "db/Error.h"
#include "exchange/NumberText.h"

namespace exchange {

namespace {

constexpr qsizetype kBufferSize = 1 << 16;

}  // namespace

QString csvField(const QString& text) {
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r')) {
            quoted = true;
            break;
        }
    }
    if (!quoted) {
        return text;
    }
    QString field = text;
    field.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

CsvSink::CsvSink(QIODevice& device, Dates dates) : device_(device), dates_(dates) {
    buffer_.append("\xEF\xBB\xBF");
}

void CsvSink::beginSheet(const QString&, const std::vector<double>& columnWidths) {
    columns_ = int(columnWidths.size());
}

void CsvSink::put(int row, int col, const QString& text) {
    moveTo(row);
    if (col >= fields_.size()) {
        fields_.resize(col + 1);
    }
    fields_[col] = text;
}

void CsvSink::moveTo(int row) {
    started_ = true;
    while (row_ < row) {
        endRecord();
        ++row_;
    }
}

void CsvSink::endRecord() {
    if (fields_.size() < columns_) {
        fields_.resize(columns_);
    }
    for (qsizetype i = 0; i < fields_.size(); ++i) {
        if (i > 0) {
            buffer_.append(';');
        }
        buffer_.append(csvField(fields_.at(i)).toUtf8());
    }
    buffer_.append("\r\n");
    fields_.clear();
    if (buffer_.size() >= kBufferSize) {
        flushBuffer();
    }
}

void CsvSink::flushBuffer() {
    if (device_.write(buffer_) != buffer_.size()) {
        throw db::AppError(
            QStringLiteral("Не удалось записать файл: %1").arg(device_.errorString()));
    }
    buffer_.clear();
}

void CsvSink::text(int row, int col, const QString& text, const CellStyle&) {
    put(row, col, text);
}

void CsvSink::number(int row, int col, double value, const CellStyle&) {
    put(row, col, plainNumber(value, QLatin1Char(',')));
}

void CsvSink::date(int row, int col, const QDate& date, const CellStyle&) {
    put(row, col,
        date.toString(dates_ == Dates::Iso ? QStringLiteral("yyyy-MM-dd")
                                           : QStringLiteral("dd.MM.yyyy")));
}

void CsvSink::total(int row, int col, int, int, double value, const CellStyle& style) {
    number(row, col, value, style);
}

void CsvSink::finish() {
    if (started_) {
        endRecord();
        started_ = false;
    }
    flushBuffer();
}

}  // namespace exchange
