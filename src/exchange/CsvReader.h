#pragma once

#include <QByteArray>
#include <QIODevice>
#include <memory>

#include "exchange/SheetReader.h"

namespace exchange {

// Reads a CSV file row by row (RFC 4180: fields in double quotes may hold the separator, line
// breaks and doubled quotes), a piece of the file at a time. The code page (UTF-8 with or
// without a byte-order mark, Windows-1251, CP866) and the separator (';', ',' or tab) are
// found from the file's start unless given. Every cell is a text or empty.
class CsvReader : public SheetReader {
public:
    CsvReader(const QString& path, const CsvOptions& options = {});
    // Reads an open device; `name` names it in messages.
    CsvReader(std::unique_ptr<QIODevice> device, const QString& name,
              const CsvOptions& options = {});

    bool next(SheetRow& row) override;
    QString description() const override;

    Encoding encoding() const { return encoding_; }
    QChar separator() const { return QChar::fromLatin1(separator_); }

private:
    enum class State { CellStart, Unquoted, Quoted, QuoteSeen };

    void start(const CsvOptions& options);
    bool fill();
    void take(char c);
    void takeRun();
    void endCell(SheetRow& row);
    bool endLine(SheetRow& row);
    [[noreturn]] void fail(qint64 line, const QString& what) const;

    std::unique_ptr<QIODevice> device_;
    QString name_;
    Encoding encoding_ = Encoding::Utf8;
    char separator_ = ';';
    QByteArray buffer_;
    qsizetype pos_ = 0;
    QByteArray cell_;
    State state_ = State::CellStart;
    qint64 line_ = 1;       // the line the next byte is on
    qint64 rowLine_ = 1;    // the line the current row started on
    qint64 quoteLine_ = 1;  // the line of the quote that opened the current field
    qsizetype rowBytes_ = 0;
    bool skipLineFeed_ = false;  // a CR ended the line: a LF right after it belongs to it
};

}  // namespace exchange
