#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>
#include <memory>

#include "exchange/ZipArchive.h"

namespace exchange {

// Bounds of an XLSX book: the bytes unpacked from one part and from the whole book, and how
// far a part may unpack beyond its packed size (a zip bomb unpacks up to a thousandfold, a sheet
// rarely fiftyfold).
inline constexpr qint64 kMaxPartBytes = qint64(2) << 30;
inline constexpr qint64 kMaxBookBytes = qint64(4) << 30;
inline constexpr qint64 kMaxPartRatio = 200;
inline constexpr qint64 kRatioFreeBytes = qint64(64) << 20;  // unpacked before the ratio counts
inline constexpr int kMaxBookEntries = 10000;
inline constexpr int kMaxXmlDepth = 100;

// The zip archive of an XLSX book, opened for reading its parts one at a time.
class XlsxBook {
public:
    XlsxBook(std::unique_ptr<QIODevice> device, const QString& name);
    ~XlsxBook();
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    const QString& name() const { return name_; }
    // The archive's entry of that part, letters compared without case.
    std::optional<ZipEntry> part(const QString& name) const { return zip_->find(name); }
    bool hasPart(const QString& name) const { return part(name).has_value(); }
    // Unpacked bytes of all parts read so far.
    qint64& unpackedBytes() { return unpacked_; }
    const ZipArchive& zip() const { return *zip_; }

    [[noreturn]] void fail(const QString& what) const;

private:
    std::unique_ptr<QIODevice> device_;
    std::unique_ptr<ZipArchive> zip_;
    QString name_;
    qint64 unpacked_ = 0;
};

// One XML part of a book, read as a stream of tokens a piece at a time: a part that is not
// well-formed XML, holds a DTD, nests deeper than kMaxXmlDepth or unpacks beyond the bounds
// throws db::AppError naming the book and the part.
class XmlPart {
public:
    XmlPart(XlsxBook& book, const QString& part);
    ~XmlPart();
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    // Moves to the next start element, end element or text; false at the document's end.
    bool next();
    QXmlStreamReader& xml() { return xml_; }
    bool isStart(QLatin1StringView name) const {
        return xml_.isStartElement() && xml_.name() == name;
    }
    bool isEnd(QLatin1StringView name) const { return xml_.isEndElement() && xml_.name() == name; }
    int depth() const { return depth_; }
    // Reads the part to its end, checking what is left of it.
    void finish();
    [[noreturn]] void fail(const QString& what) const;

private:
    bool feed();
    void drain();
    [[noreturn]] void failTooLarge(qint64 unpacked) const;

    XlsxBook& book_;
    QString part_;
    std::unique_ptr<ZipEntryReader> file_;
    QXmlStreamReader xml_;
    qint64 packed_ = 0;
    qint64 unpacked_ = 0;
    qint64 fedSinceToken_ = 0;
    bool ended_ = false;
    int depth_ = 0;
};

}  // namespace exchange
