#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// Small XLSX books for tests and fuzz targets, built from the XML text of their parts.
namespace xlsx {

// A zip archive of the named parts, each packed (deflated).
QByteArray zipParts(const QList<std::pair<QString, QByteArray>>& parts);

// The parts of a book of the usual layout.
struct Book {
    QList<std::pair<QString, QByteArray>> sheets;  // sheet name, the XML inside <sheetData>
    QByteArray sharedStrings;                      // the <si> items; no part when empty
    QByteArray styles;  // the XML inside <styleSheet> (numFmts, cellXfs); no part when empty
    bool date1904 = false;
};

// A whole book: content types, relationships, workbook, its sheets and the optional parts.
QByteArray bookBytes(const Book& book);
// The archive's parts of a book (for tests that damage one of them).
QList<std::pair<QString, QByteArray>> bookParts(const Book& book);

// Writes bytes to a file; fails the test (or aborts the fuzz target) when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);

}  // namespace xlsx
