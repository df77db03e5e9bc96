// An XLSX book: the input's bytes as the archive itself, or a book of the usual layout whose
// sheet, shared strings, styles and sheet name the input writes, or such a book with one of its
// parts replaced by the input's bytes; read as the table the input chooses. A failure must be
// the program's own error; every row read must keep to the bounds and every value of a row
// found sound must fit its field.

#include <QBuffer>

#include "FuzzSupport.h"
#include "catalogue/Schema.h"
#include "db/Error.h"
#include "exchange/TableSource.h"
#include "exchange/XlsxReader.h"
#include "support/XlsxFixture.h"

namespace {

QByteArray field(fuzz::FuzzInput& in) {
    return in.bytes(in.u16());
}

QByteArray archiveOf(fuzz::FuzzInput& in) {
    const uint8_t mode = in.byte() % 3;
    if (mode == 0) {
        return in.rest();
    }
    xlsx::Book book;
    book.date1904 = (in.byte() & 1) != 0;
    const QString name = QString::fromUtf8(field(in));
    const QByteArray sheet = field(in);
    book.sheets = {{QStringLiteral("first"), "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"},
                   {name, sheet}};
    book.sharedStrings = field(in);
    book.styles = field(in);
    QList<std::pair<QString, QByteArray>> parts = xlsx::bookParts(book);
    if (mode == 2) {
        parts[in.byte() % parts.size()].second = in.rest();
    }
    return xlsx::zipParts(parts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    fuzz::FuzzInput in(data, size);
    const QList<db::TableDef> tables = catalogue::catalogueTables();
    const db::TableDef& table = tables.at(in.byte() % tables.size());
    const QByteArray archive = archiveOf(in);
    try {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(archive);
        buffer->open(QIODevice::ReadOnly);
        auto reader = std::make_unique<exchange::XlsxReader>(
            std::move(buffer), QStringLiteral("fuzz.xlsx"), table.tableName);
        exchange::TableSource source(table, std::move(reader), QStringLiteral("fuzz.xlsx"));
        fuzz::checkTableSource(source);
    } catch (const db::AppError&) {
        // refused with the program's own message
    }
    return 0;
}
