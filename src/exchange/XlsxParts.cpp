#include "exchange/XlsxParts.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include "db/Error.h"

namespace exchange {

namespace {

constexpr qint64 kPieceBytes = 256 * 1024;
// No token of a sound part needs more unpacked text than this before it is complete.
constexpr qint64 kMaxBytesPerToken = qint64(4) << 20;

}  // namespace

XlsxBook::XlsxBook(std::unique_ptr<QIODevice> device, const QString& name)
    : device_(std::move(device)), zip_(std::make_unique<QuaZip>(device_.get())), name_(name) {
    if (!zip_->open(QuaZip::mdUnzip)) {
        fail(QStringLiteral("файл не является книгой XLSX (не архив zip)"));
    }
    if (zip_->getEntriesCount() > kMaxBookEntries) {
        fail(QStringLiteral("в архиве книги больше %1 частей").arg(kMaxBookEntries));
    }
}

XlsxBook::~XlsxBook() {
    zip_->close();
}

bool XlsxBook::hasPart(const QString& part) {
    return zip_->setCurrentFile(part, QuaZip::csInsensitive);
}

void XlsxBook::fail(const QString& what) const {
    throw db::AppError(QStringLiteral("%1: %2").arg(name_, what));
}

XmlPart::XmlPart(XlsxBook& book, const QString& part) : book_(book), part_(part) {
    if (!book_.hasPart(part)) {
        book_.fail(QStringLiteral("в книге нет части %1").arg(part));
    }
    QuaZipFileInfo64 info;
    if (!book_.zip().getCurrentFileInfo(&info)) {
        fail(QStringLiteral("оглавление архива повреждено"));
    }
    packed_ = qint64(info.compressedSize);
    file_ = std::make_unique<QuaZipFile>(&book_.zip());
    if (!file_->open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("часть не читается (архив повреждён или зашифрован)"));
    }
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
    const QByteArray piece = file_->read(kPieceBytes);
    if (piece.isEmpty()) {
        if (file_->getZipError() != 0) {
            fail(
                QStringLiteral("архив повреждён (ошибка распаковки %1)").arg(file_->getZipError()));
        }
        ended_ = true;
        return false;
    }
    unpacked_ += piece.size();
    book_.unpackedBytes() += piece.size();
    fedSinceToken_ += piece.size();
    if (unpacked_ > kMaxPartBytes || book_.unpackedBytes() > kMaxBookBytes ||
        (unpacked_ > kRatioFreeBytes && unpacked_ > kMaxPartRatio * std::max<qint64>(packed_, 1))) {
        fail(QStringLiteral("распакованные данные превышают допустимый объём (%1 МБ из %2 байт "
                            "архива): это не обычная книга")
                 .arg(unpacked_ >> 20)
                 .arg(packed_));
    }
    if (fedSinceToken_ > kMaxBytesPerToken) {
        fail(QStringLiteral("элемент XML длиннее %1 МБ").arg(kMaxBytesPerToken >> 20));
    }
    xml_.addData(piece);
    return true;
}

bool XmlPart::next() {
    for (;;) {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        switch (token) {
            case QXmlStreamReader::Invalid:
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
                --depth_;
                return true;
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
