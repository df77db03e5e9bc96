/*
 * Builds an XLSX workbook in memory from pieces of XML and packs it as a zip archive, without a
 * zip library. A book goes through two stages: bookParts turns it into named parts, and zipParts
 * deflates them and writes the archive records byte by byte. The stages can be used apart, so a
 * test may change a part between them. Texts are put into the XML as given, so the caller must
 * escape them. A failure ends the process instead of being returned.
 */
#include "support/XlsxFixture.h"

#include <zlib.h>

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

namespace {

QByteArray deflated(const QByteArray& bytes) {
    // The zeroed stream makes zlib use its default allocator.
    z_stream stream{};
    // Negative window bits ask for a raw deflate stream without the zlib header and checksum,
    // which is what a zip entry holds.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        abortWith("cannot start deflating");
    }
    // deflateBound gives the largest possible packed size, so one call with Z_FINISH must reach
    // the end of the stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        abortWith("cannot deflate a part");
    }
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Zip fields are little-endian whatever the machine: 0x0800 in two bytes is written as 00 08.
void putLittle(QByteArray& out, quint64 value, int width) {
    for (int i = 0; i < width; ++i) {
        out.append(char((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

QByteArray zipParts(const QList<std::pair<QString, QByteArray>>& parts) {
    QByteArray archive;
    QByteArray directory;
    for (const auto& [name, bytes] : parts) {
        const QByteArray fileName = name.toUtf8();
        const QByteArray packed = deflated(bytes);
        // Zip takes the checksum over the unpacked bytes.
        const quint32 crc = quint32(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
        // Taken before the local header is appended, because the directory entry must point at the
        // start of that header.
        const quint64 offset = quint64(archive.size());
        // Fields shared by the local header and the directory entry, from "version needed" on.
        QByteArray common;
        putLittle(common, 20, 2);      // version needed
        putLittle(common, 0x0800, 2);  // names in UTF-8
        putLittle(common, 8, 2);       // deflated
        putLittle(common, 0, 4);       // time and date
        putLittle(common, crc, 4);
        putLittle(common, quint64(packed.size()), 4);
        putLittle(common, quint64(bytes.size()), 4);
        putLittle(common, quint64(fileName.size()), 2);
        putLittle(common, 0, 2);  // extra field
        putLittle(archive, 0x04034b50, 4);
        // The lengths in the common block tell a reader where the name ends and the packed data
        // begins, so this order is fixed.
        archive += common + fileName + packed;
        putLittle(directory, 0x02014b50, 4);
        putLittle(directory, 20, 2);  // version made by
        directory += common;
        putLittle(directory, 0, 2);  // comment
        putLittle(directory, 0, 2);  // disk
        putLittle(directory, 0, 2);  // internal attributes
        putLittle(directory, 0, 4);  // external attributes
        putLittle(directory, offset, 4);
        directory += fileName;
    }
    // The closing record stores where the directory starts, so the size is read before the
    // directory is appended.
    const quint64 directoryAt = quint64(archive.size());
    archive += directory;
    putLittle(archive, 0x06054b50, 4);
    putLittle(archive, 0, 4);  // disks
    // The count goes in twice: entries on this disk and entries in total, equal for an archive in
    // one piece.
    putLittle(archive, quint64(parts.size()), 2);
    putLittle(archive, quint64(parts.size()), 2);
    putLittle(archive, quint64(directory.size()), 4);
    putLittle(archive, directoryAt, 4);
    putLittle(archive, 0, 2);  // comment
    return archive;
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
        // Sheet files, sheet ids and relationship ids all count from 1, so the first sheet is
        // sheet1.xml with rId1 in both the workbook and its relationships.
        const QByteArray n = QByteArray::number(i + 1);
        sheets += "<sheet name=\"" + book.sheets.at(i).first.toUtf8() + "\" sheetId=\"" + n +
                  "\" r:id=\"rId" + n + "\"/>";
        links += relationship("rId" + n, "worksheet", "worksheets/sheet" + n + ".xml");
        parts.emplace_back(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                           kHeader + "<worksheet xmlns=\"" + kMain + "\"><sheetData>" +
                               book.sheets.at(i).second + "</sheetData></worksheet>");
    }
    if (!book.sharedStrings.isEmpty()) {
        // The letter ids cannot clash with the numbered ids of the sheets.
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
    // These parts need the finished sheet and link lists, so they are made last and put in front.
    // Each prepend goes before the one above it, which leaves the content types first, then the
    // package relationships, the workbook and its relationships.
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
    // A short write counts as a failure too, so a test never goes on with a cut file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        abortWith("cannot write a file");
    }
}

}  // namespace xlsx
