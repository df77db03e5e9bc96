#pragma once

#include <zlib.h>

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <optional>

namespace exchange {

// One file of a zip archive as its central directory describes it.
struct ZipEntry {
    QString name;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    qint64 packedSize = 0;
    qint64 size = 0;
    qint64 headerOffset = 0;
};

// The table of contents of a zip archive read from a random-access device: the end record (or
// its 64-bit form) and the central directory. Anything that does not add up (offsets outside the
// file, more entries than `maxEntries`, a directory cut short) throws db::AppError with a reason
// in Russian; the caller puts the file's name in front.
class ZipArchive {
public:
    ZipArchive(QIODevice& device, int maxEntries);

    const QList<ZipEntry>& entries() const { return entries_; }
    // The entry of that name, letters compared without case.
    std::optional<ZipEntry> find(const QString& name) const;
    QIODevice& device() const { return device_; }

private:
    void readEnd();
    void readEnd64(qint64 endAt);
    void readDirectory(qint64 offset, qint64 size, qint64 count);

    QIODevice& device_;
    int maxEntries_;
    QList<ZipEntry> entries_;
};

// The unpacked bytes of one entry, read piece by piece (stored or deflated). It never yields
// more than the size the directory gives and checks the size and the checksum at the end, so a
// part that unpacks to more or less than it claims, is encrypted, packed by another method or
// damaged throws db::AppError as soon as that shows.
class ZipEntryReader {
public:
    ZipEntryReader(const ZipArchive& archive, const ZipEntry& entry);
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    // Up to `room` further bytes; empty once the whole entry is out.
    QByteArray read(qsizetype room);

private:
    QByteArray readPacked(qsizetype room);
    QByteArray inflatePiece(qsizetype room);
    void account(const QByteArray& piece);

    QIODevice& device_;
    ZipEntry entry_;
    qint64 packedLeft_ = 0;
    qint64 produced_ = 0;
    quint32 crc_ = 0;
    z_stream stream_{};
    bool inflating_ = false;
    bool streamEnded_ = false;
    QByteArray input_;
};

}  // namespace exchange
