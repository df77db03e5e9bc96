#pragma once

#include <QIODevice>
#include <QList>
#include <QString>
#include <memory>

#include "exchange/SheetReader.h"

namespace exchange {

class XlsxBook;
class XmlPart;

// Bounds of the shared strings, which are held in memory while the sheet is read.
inline constexpr qsizetype kMaxSharedChars = qsizetype(64) << 20;
inline constexpr qsizetype kMaxSharedStrings = qsizetype(8) << 20;
inline constexpr qsizetype kMaxCellStyles = 65536;

// The texts of a book's shared-strings part, packed one after another.
class SharedStrings {
public:
    void append(const QString& text);
    qsizetype size() const { return ends_.size(); }
    QString at(qsizetype index) const;
    qsizetype chars() const { return pool_.size(); }

private:
    QString pool_;
    QList<qsizetype> ends_;
};

// Reads one sheet of an XLSX book row by row, streaming the sheet's XML: the sheet named
// `sheetName` (letter case not significant), else the first. Cells hold shared or inline
// strings, numbers, yes/no values, and dates: numbers whose cell format is a date format
// (the built-in formats 14 to 22 or a custom one with days, months or years).
class XlsxReader : public SheetReader {
public:
    XlsxReader(const QString& path, const QString& sheetName);
    XlsxReader(std::unique_ptr<QIODevice> device, const QString& name, const QString& sheetName);
    ~XlsxReader() override;

    bool next(SheetRow& row) override;
    QString description() const override;
    const QString& sheetName() const { return sheet_; }

private:
    struct Target;
    void open(const QString& sheetName);
    void readStyles(const QString& part);
    void readSharedStrings(const QString& part);
    Cell readCell(qint64 line, qsizetype& column);
    QString readText(const QString& where);
    Cell makeCell(const QString& type, qsizetype style, const QString& value,
                  const QString& where) const;

    std::unique_ptr<XlsxBook> book_;
    std::unique_ptr<XmlPart> sheetXml_;
    QString sheet_;
    bool date1904_ = false;
    QList<bool> dateStyles_;
    SharedStrings strings_;
    qint64 lastRow_ = 0;
};

// Whether a custom number format shows a date: days, months or years outside quoted text,
// escapes and bracketed parts (months only when no hours or seconds make them minutes).
bool isDateFormat(const QString& formatCode);
// The date of a serial number of a book (days since 1900, or since 1904 in a 1904 book);
// an invalid date for a number that is none.
QDate serialDate(double serial, bool date1904);

}  // namespace exchange
