#include "support/XlsxFixture.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QFile>
#include <cstdio>
#include <cstdlib>

namespace xlsx {

namespace {

[[noreturn]] void abortWith(const char* what) {
    fprintf(stderr, "xlsx fixture: %s\n", what);
    abort();
}

const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kRelations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const QByteArray kPackageRelations = "http://schemas.openxmlformats.org/package/2006/relationships";

QByteArray relationship(const QByteArray& id, const QByteArray& type, const QByteArray& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRelations + "/" + type + "\" Target=\"" +
           target + "\"/>";
}

}  // namespace

QByteArray zipParts(const QList<std::pair<QString, QByteArray>>& parts) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        QuaZip zip(&buffer);
        if (!zip.open(QuaZip::mdCreate)) {
            abortWith("cannot create the archive");
        }
        for (const auto& [name, bytes] : parts) {
            QuaZipFile file(&zip);
            if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name))) {
                abortWith("cannot add a part");
            }
            file.write(bytes);
            file.close();
        }
        zip.close();
    }
    return buffer.data();
}

QList<std::pair<QString, QByteArray>> bookParts(const Book& book) {
    QByteArray sheets;
    QByteArray links;
    QByteArray types =
        kHeader +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"rels\" ContentType=\"application/"
        "vnd.openxmlformats-package.relationships+xml\"/>";
    QList<std::pair<QString, QByteArray>> parts;
    for (qsizetype i = 0; i < book.sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        sheets += "<sheet name=\"" + book.sheets.at(i).first.toUtf8() + "\" sheetId=\"" + n +
                  "\" r:id=\"rId" + n + "\"/>";
        links += relationship("rId" + n, "worksheet", "worksheets/sheet" + n + ".xml");
        parts.emplace_back(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                           kHeader + "<worksheet xmlns=\"" + kMain + "\"><sheetData>" +
                               book.sheets.at(i).second + "</sheetData></worksheet>");
    }
    if (!book.sharedStrings.isEmpty()) {
        links += relationship("rIdS", "sharedStrings", "sharedStrings.xml");
        parts.emplace_back(
            QStringLiteral("xl/sharedStrings.xml"),
            kHeader + "<sst xmlns=\"" + kMain + "\">" + book.sharedStrings + "</sst>");
    }
    if (!book.styles.isEmpty()) {
        links += relationship("rIdT", "styles", "styles.xml");
        parts.emplace_back(
            QStringLiteral("xl/styles.xml"),
            kHeader + "<styleSheet xmlns=\"" + kMain + "\">" + book.styles + "</styleSheet>");
    }
    parts.prepend({QStringLiteral("xl/_rels/workbook.xml.rels"),
                   kHeader + "<Relationships xmlns=\"" + kPackageRelations + "\">" + links +
                       "</Relationships>"});
    parts.prepend({QStringLiteral("xl/workbook.xml"),
                   kHeader + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelations + "\">" +
                       (book.date1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>") +
                       "<sheets>" + sheets + "</sheets></workbook>"});
    parts.prepend({QStringLiteral("_rels/.rels"),
                   kHeader + "<Relationships xmlns=\"" + kPackageRelations + "\">" +
                       relationship("rId1", "officeDocument", "xl/workbook.xml") +
                       "</Relationships>"});
    parts.prepend({QStringLiteral("[Content_Types].xml"), types + "</Types>"});
    return parts;
}

QByteArray bookBytes(const Book& book) {
    return zipParts(bookParts(book));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        abortWith("cannot write a file");
    }
}

}  // namespace xlsx
