/*
 * Opens the zip archive of a book and feeds its XML parts to a stream parser piece by piece,
 * counting the bytes as they are unpacked. XmlPart::next() drives it: when the parser runs out of
 * data, feed() unpacks another piece, checks the bounds and hands it over. The count for the whole
 * book lives in XlsxBook, so parts read one after another draw on the same allowance. Errors of
 * the archive are caught and thrown again with the names of book and part.
 */
#include "exchange/XlsxParts.h"

#include "db/Error.h"

namespace exchange {

namespace {

constexpr qint64 kPieceBytes = 256 * 1024;
// No token of a sound part needs more unpacked text than this before it is complete.
constexpr qint64 kMaxBytesPerToken = qint64(4) << 20;

}  // namespace

XlsxBook::XlsxBook(std::unique_ptr<QIODevice> device, const QString& name)
    : device_(std::move(device)), name_(name) {
    try {
        zip_ = std::make_unique<ZipArchive>(*device_, kMaxBookEntries);
    } catch (const db::AppError& error) {
        fail(QStringLiteral("файл не является книгой XLSX (%1)").arg(error.message()));
    }
}

// Members are destroyed in reverse order of declaration, so the archive goes before the device it
// was made on.
XlsxBook::~XlsxBook() = default;

void XlsxBook::fail(const QString& what) const {
    throw db::AppError(QStringLiteral("%1: %2").arg(name_, what));
}

XmlPart::XmlPart(XlsxBook& book, const QString& part) : book_(book), part_(part) {
    const std::optional<ZipEntry> entry = book_.part(part);
    if (!entry) {
        book_.fail(QStringLiteral("в книге нет части %1").arg(part));
    }
    packed_ = entry->packedSize;
    // This tests the size the entry states, before anything is unpacked; feed() counts the bytes
    // that really come out.
    if (entry->size > kMaxPartBytes) {
        failTooLarge(entry->size);
    }
    try {
        file_ = std::make_unique<ZipEntryReader>(book_.zip(), *entry);
    } catch (const db::AppError& error) {
        fail(error.message());
    }
}

void XmlPart::failTooLarge(qint64 unpacked) const {
    fail(QStringLiteral("распакованные данные превышают допустимый объём (%1 МБ из %2 байт "
                        "архива): это не обычная книга")
             .arg(unpacked >> 20)
             .arg(packed_));
}

XmlPart::~XmlPart() {
    file_.reset();
}

void XmlPart::fail(const QString& what) const {
    book_.fail(QStringLiteral("часть %1: %2").arg(part_, what));
}

bool XmlPart::feed() {
    if (ended_) {
        return false;
    }
    QByteArray piece;
    try {
        piece = file_->read(kPieceBytes);
    } catch (const db::AppError& error) {
        fail(error.message());
    }
    if (piece.isEmpty()) {
        ended_ = true;
        return false;
    }
    unpacked_ += piece.size();
    book_.unpackedBytes() += piece.size();
    fedSinceToken_ += piece.size();
    // The ratio counts only above 64 MiB: a part packed into 1 MiB may unpack to 200 MiB, and one
    // of 100 KiB, for which the ratio alone gives about 20 MiB, may still reach 64 MiB.
    if (unpacked_ > kMaxPartBytes || book_.unpackedBytes() > kMaxBookBytes ||
        (unpacked_ > kRatioFreeBytes && unpacked_ > kMaxPartRatio * std::max<qint64>(packed_, 1))) {
        failTooLarge(unpacked_);
    }
    // next() sets this count back to zero at each token, so it grows only while one token stays
    // incomplete and the parser has to hold it all.
    if (fedSinceToken_ > kMaxBytesPerToken) {
        fail(QStringLiteral("элемент XML длиннее %1 МБ").arg(kMaxBytesPerToken >> 20));
    }
    xml_.addData(piece);
    return true;
}

void XmlPart::drain() {
    // The rest of the part is read too, so that its size and checksum are checked at its end.
    while (feed()) {
    }
}

void XmlPart::finish() {
    while (next()) {
    }
}

bool XmlPart::next() {
    for (;;) {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        switch (token) {
            case QXmlStreamReader::Invalid:
                // Running out of data is no lasting error for QXmlStreamReader: after addData()
                // reading goes on where it stopped. The first call also comes through here, as
                // nothing has been fed yet. Once feed() has no more, the same error means a
                // truncated part.
                if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError && feed()) {
                    continue;
                }
                fail(QStringLiteral("XML повреждён (строка %1, позиция %2: %3)")
                         .arg(xml_.lineNumber())
                         .arg(xml_.columnNumber())
                         .arg(xml_.errorString()));
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("XML содержит объявление DTD или сущность"));
            case QXmlStreamReader::EndDocument:
                drain();
                return false;
            case QXmlStreamReader::StartElement:
                fedSinceToken_ = 0;
                if (++depth_ > kMaxXmlDepth) {
                    fail(
                        QStringLiteral("элементы XML вложены глубже %1 уровней").arg(kMaxXmlDepth));
                }
                return true;
            case QXmlStreamReader::EndElement:
                fedSinceToken_ = 0;
                // At an end tag depth() is already the level outside the element. Readers rely on
                // this: they note depth() - 1 at the start tag and stop at the end tag with that
                // depth.
                --depth_;
                return true;
            // One text may arrive as several of these tokens, so callers have to append them.
            case QXmlStreamReader::Characters:
                fedSinceToken_ = 0;
                return true;
            default:
                fedSinceToken_ = 0;
                continue;
        }
    }
}

}  // namespace exchange
