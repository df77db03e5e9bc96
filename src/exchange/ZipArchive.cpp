/*
 * Reads a zip archive from a seekable device: ZipArchive finds the end record near the end of the
 * file, follows it, or its 64-bit counterpart, to the directory and lists the entries.
 * ZipEntryReader then unpacks one entry piece by piece, checking the sizes and checksum claimed by
 * the directory. Archive and readers share one device and its position, so the device must outlive
 * them, and nothing else may move it between the reads of one entry. A caller must read until an
 * empty piece comes, because only then is the entry checked in full. Failures are thrown as
 * db::AppError.
 */
#include "exchange/ZipArchive.h"

#include <algorithm>

#include "db/Error.h"

namespace exchange {

namespace {

// Signatures as little-endian numbers: each record starts with the bytes 50 4B, "PK".
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kEnd64Signature = 0x06064b50;
constexpr quint32 kLocator64Signature = 0x07064b50;
constexpr quint32 kDirectorySignature = 0x02014b50;
constexpr quint32 kLocalSignature = 0x04034b50;
// Sizes of the fixed parts of the records; names, extra fields and comments come on top.
constexpr qint64 kEndSize = 22;
constexpr qint64 kLocatorSize = 20;
constexpr qint64 kEnd64Size = 56;
constexpr qint64 kDirectoryEntrySize = 46;
constexpr qint64 kLocalHeaderSize = 30;
constexpr qint64 kMaxCommentSize = 0xFFFF;
// Limits the directory, which is held in memory whole.
constexpr qint64 kMaxDirectoryBytes = qint64(64) << 20;
constexpr qint64 kPackedPiece = 64 * 1024;
constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;
constexpr quint16 kEncryptedFlag = 0x0001;
constexpr quint16 kUtf8NameFlag = 0x0800;

[[noreturn]] void fail(const QString& reason) {
    throw db::AppError(reason);
}

[[noreturn]] void damaged() {
    fail(QStringLiteral("архив zip повреждён"));
}

// Little-endian fields of a record held in memory, read with its bounds checked.
class Fields {
public:
    // Keeps a reference, so the array must be a named variable that outlives this object.
    explicit Fields(const QByteArray& bytes, qint64 at = 0) : bytes_(bytes), at_(at) {}

    quint64 take(int width) {
        if (at_ < 0 || at_ + width > bytes_.size()) {
            damaged();
        }
        quint64 value = 0;
        // Goes from the highest byte down: the bytes 50 4B give 0x4B, then 0x4B50.
        for (int i = width - 1; i >= 0; --i) {
            value = (value << 8) | quint8(bytes_.at(at_ + i));
        }
        at_ += width;
        return value;
    }
    quint16 u16() { return quint16(take(2)); }
    quint32 u32() { return quint32(take(4)); }
    quint64 u64() { return take(8); }
    QByteArray bytes(qint64 count) {
        if (count < 0 || at_ + count > bytes_.size()) {
            damaged();
        }
        const QByteArray part = bytes_.mid(at_, count);
        at_ += count;
        return part;
    }
    // Goes through bytes(), so skipping past the end of the record is also reported as damage.
    void skip(qint64 count) { bytes(count); }
    qint64 at() const { return at_; }

private:
    const QByteArray& bytes_;
    qint64 at_;
};

QByteArray readAt(QIODevice& device, qint64 offset, qint64 count) {
    // The range is compared with the device's size before reading, so a false length cannot ask
    // for more memory than the file has bytes.
    if (offset < 0 || count < 0 || offset + count > device.size() || !device.seek(offset)) {
        damaged();
    }
    const QByteArray bytes = device.read(count);
    if (bytes.size() != count) {
        damaged();
    }
    return bytes;
}

// The 64-bit sizes and offset of an entry, in its extra field where the 32-bit ones are full.
void readZip64Extra(const QByteArray& extra, ZipEntry& entry, bool size, bool packed, bool offset) {
    Fields fields(extra);
    // The extra field is a chain of blocks, each with a 2-byte id, a 2-byte length and its data;
    // blocks with other ids are stepped over.
    while (fields.at() + 4 <= extra.size()) {
        const quint16 id = fields.u16();
        const quint16 length = fields.u16();
        if (id != 0x0001) {
            fields.skip(length);
            continue;
        }
        Fields own(extra, fields.at());
        // The block holds only the values whose 32-bit field is full, in this fixed order. If just
        // the packed size is full, it takes the first 8 bytes. Values too large for qint64 turn
        // negative and are refused by readDirectory().
        if (size) {
            entry.size = qint64(own.u64());
        }
        if (packed) {
            entry.packedSize = qint64(own.u64());
        }
        if (offset) {
            entry.headerOffset = qint64(own.u64());
        }
        return;
    }
    // The caller comes here only when some field is full, so an entry without this block has no
    // usable value.
    damaged();
}

}  // namespace

ZipArchive::ZipArchive(QIODevice& device, int maxEntries)
    : device_(device), maxEntries_(maxEntries) {
    if (!device_.isOpen() || device_.isSequential() || device_.size() < kEndSize) {
        fail(QStringLiteral("файл не является архивом zip"));
    }
    readEnd();
}

void ZipArchive::readEnd() {
    const qint64 fileSize = device_.size();
    // The record may be followed by a comment of up to 65535 bytes, so it starts at most 65557
    // bytes before the end of the file.
    const qint64 tail = std::min(fileSize, kEndSize + kMaxCommentSize);
    const QByteArray bytes = readAt(device_, fileSize - tail, tail);
    // Searches backwards from the last place where a whole record fits. The signature nearest the
    // end decides, and the search does not go on after it.
    for (qint64 at = tail - kEndSize; at >= 0; --at) {
        Fields end(bytes, at);
        if (end.u32() != kEndSignature) {
            continue;
        }
        const quint16 disk = end.u16();
        const quint16 directoryDisk = end.u16();
        end.u16();
        const quint16 count = end.u16();
        const quint32 size = end.u32();
        const quint32 offset = end.u32();
        const qint64 endAt = fileSize - tail + at;
        // A full field means that the real value is in the 64-bit record. This is tested before
        // the disk numbers, which may be full there as well.
        if (count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
            readEnd64(endAt);
        } else if (disk != 0 || directoryDisk != 0) {
            fail(QStringLiteral("архив zip из нескольких томов не поддерживается"));
        } else if (qint64(offset) + size > endAt) {
            damaged();
        } else {
            readDirectory(offset, size, count);
        }
        return;
    }
    fail(QStringLiteral("файл не является архивом zip"));
}

void ZipArchive::readEnd64(qint64 endAt) {
    if (endAt < kLocatorSize) {
        damaged();
    }
    // The locator stands directly before the end record and gives the place of the 64-bit one.
    const QByteArray locatorBytes = readAt(device_, endAt - kLocatorSize, kLocatorSize);
    Fields locator(locatorBytes);
    if (locator.u32() != kLocator64Signature) {
        damaged();
    }
    locator.u32();
    const qint64 end64At = qint64(locator.u64());
    if (end64At < 0 || end64At + kEnd64Size > endAt - kLocatorSize) {
        damaged();
    }
    const QByteArray endBytes = readAt(device_, end64At, kEnd64Size);
    Fields end(endBytes);
    if (end.u32() != kEnd64Signature) {
        damaged();
    }
    // Passes over the record's own size and two version fields; further down, the entry count of
    // this disk alone is skipped too.
    end.u64();
    end.u16();
    end.u16();
    const quint32 disk = end.u32();
    const quint32 directoryDisk = end.u32();
    end.u64();
    const quint64 count = end.u64();
    const quint64 size = end.u64();
    const quint64 offset = end.u64();
    if (disk != 0 || directoryDisk != 0) {
        fail(QStringLiteral("архив zip из нескольких томов не поддерживается"));
    }
    // Testing size first keeps the subtraction from going below zero. With the record at 1000 and
    // a size of 300, the offset may be at most 700.
    if (size > quint64(end64At) || offset > quint64(end64At) - size) {
        damaged();
    }
    // A count above the limit becomes -1, which readDirectory() reports as too many files, so a
    // huge value is never narrowed.
    readDirectory(qint64(offset), qint64(size), count > quint64(maxEntries_) ? -1 : qint64(count));
}

void ZipArchive::readDirectory(qint64 offset, qint64 size, qint64 count) {
    if (count < 0 || count > maxEntries_) {
        fail(QStringLiteral("в архиве больше %1 файлов").arg(maxEntries_));
    }
    // Each entry takes at least 46 bytes, so 100 entries need 4600. This ties the count to real
    // bytes before memory is reserved for it.
    if (size > kMaxDirectoryBytes || size < count * kDirectoryEntrySize) {
        damaged();
    }
    const QByteArray bytes = readAt(device_, offset, size);
    Fields directory(bytes);
    entries_.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        if (directory.u32() != kDirectorySignature) {
            damaged();
        }
        ZipEntry entry;
        // The skipped fields are versions, time and date, and later the disk number and
        // attributes, none of which reading needs.
        directory.skip(4);
        entry.flags = directory.u16();
        entry.method = directory.u16();
        directory.skip(4);
        entry.crc = directory.u32();
        const quint32 packed = directory.u32();
        const quint32 unpacked = directory.u32();
        const quint16 nameLength = directory.u16();
        const quint16 extraLength = directory.u16();
        const quint16 commentLength = directory.u16();
        directory.skip(8);
        const quint32 headerOffset = directory.u32();
        const QByteArray name = directory.bytes(nameLength);
        const QByteArray extra = directory.bytes(extraLength);
        // Needed even though the comment is unused: the next entry starts right behind it.
        directory.skip(commentLength);
        entry.name =
            (entry.flags & kUtf8NameFlag) ? QString::fromUtf8(name) : QString::fromLatin1(name);
        entry.packedSize = packed;
        entry.size = unpacked;
        entry.headerOffset = headerOffset;
        // The 32-bit values stand unless one is full; then only the full ones are replaced.
        if (packed == 0xFFFFFFFF || unpacked == 0xFFFFFFFF || headerOffset == 0xFFFFFFFF) {
            readZip64Extra(extra, entry, unpacked == 0xFFFFFFFF, packed == 0xFFFFFFFF,
                           headerOffset == 0xFFFFFFFF);
        }
        // An entry's local header must lie before the directory. The negative tests catch 64-bit
        // values that did not fit.
        if (entry.size < 0 || entry.packedSize < 0 || entry.headerOffset < 0 ||
            entry.headerOffset >= offset) {
            damaged();
        }
        entries_.append(entry);
    }
}

// Ignores letter case, and the first of several equal names wins.
std::optional<ZipEntry> ZipArchive::find(const QString& name) const {
    for (const ZipEntry& entry : entries_) {
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0) {
            return entry;
        }
    }
    return std::nullopt;
}

ZipEntryReader::ZipEntryReader(const ZipArchive& archive, const ZipEntry& entry)
    : device_(archive.device()), entry_(entry) {
    if (entry_.flags & kEncryptedFlag) {
        fail(QStringLiteral("файл %1 в архиве зашифрован").arg(entry_.name));
    }
    if (entry_.method != kStored && entry_.method != kDeflated) {
        fail(QStringLiteral("файл %1 в архиве сжат неизвестным способом (%2)")
                 .arg(entry_.name)
                 .arg(entry_.method));
    }
    // The local header is read for its own name and extra lengths, since its extra field may
    // differ in length from the directory's.
    const QByteArray header = readAt(device_, entry_.headerOffset, kLocalHeaderSize);
    Fields local(header);
    if (local.u32() != kLocalSignature) {
        damaged();
    }
    // With the signature's 4 bytes this reaches offset 26, where the two lengths stand. For a
    // header at 0, a 19-byte name and no extra field, the data starts at 49.
    local.skip(22);
    const qint64 dataAt =
        entry_.headerOffset + kLocalHeaderSize + local.u16() + qint64(local.u16());
    // Leaves the device at the first packed byte, from where readPacked() simply reads on.
    if (dataAt + entry_.packedSize > device_.size() || !device_.seek(dataAt)) {
        damaged();
    }
    packedLeft_ = entry_.packedSize;
    crc_ = quint32(crc32(0, nullptr, 0));
    if (entry_.method == kDeflated) {
        // Negative window bits select raw deflate data, which is how zip stores it, without a zlib
        // header.
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) {
            fail(QStringLiteral("не хватает памяти для распаковки"));
        }
        inflating_ = true;
    } else if (entry_.packedSize != entry_.size) {
        damaged();
    }
}

ZipEntryReader::~ZipEntryReader() {
    if (inflating_) {
        inflateEnd(&stream_);
    }
}

// An empty piece means the end of the entry. `room` must be above zero, or account() would take
// the empty result for the end.
QByteArray ZipEntryReader::read(qsizetype room) {
    QByteArray piece = inflating_ ? inflatePiece(room) : readPacked(room);
    account(piece);
    return piece;
}

// Serves stored entries directly and feeds inflatePiece() with packed bytes; empty once the
// entry's packed bytes are used up.
QByteArray ZipEntryReader::readPacked(qsizetype room) {
    const qint64 count = std::min<qint64>(room, packedLeft_);
    if (count == 0) {
        return {};
    }
    QByteArray piece = device_.read(count);
    if (piece.size() != count) {
        damaged();
    }
    packedLeft_ -= count;
    return piece;
}

// Fills up to `room` bytes and keeps unused input in input_ and stream_ for the next call. With a
// size of 100 and a room of 40, the calls ask for 40, 40 and 21 bytes; a sound stream gives 20 in
// the last, and the call after it returns nothing.
QByteArray ZipEntryReader::inflatePiece(qsizetype room) {
    // One byte beyond the claimed size is asked for, so that a longer stream shows.
    const qint64 wanted = std::min<qint64>(room, entry_.size - produced_ + 1);
    QByteArray out(qsizetype(wanted), Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < wanted && !streamEnded_) {
        if (stream_.avail_in == 0) {
            input_ = readPacked(kPackedPiece);
            if (input_.isEmpty()) {
                damaged();  // the packed bytes end before the stream does
            }
            stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
            stream_.avail_in = uInt(input_.size());
        }
        stream_.next_out = reinterpret_cast<Bytef*>(out.data() + filled);
        stream_.avail_out = uInt(wanted - filled);
        const int status = inflate(&stream_, Z_NO_FLUSH);
        filled = wanted - stream_.avail_out;
        if (status == Z_STREAM_END) {
            streamEnded_ = true;
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            damaged();
        }
    }
    out.truncate(qsizetype(filled));
    return out;
}

void ZipEntryReader::account(const QByteArray& piece) {
    if (piece.isEmpty()) {
        // At the end the length must match exactly, and a deflated stream must also have reached
        // its end mark; stored data has none.
        if (produced_ != entry_.size || (inflating_ && !streamEnded_)) {
            damaged();
        }
        // Compared only here, so pieces handed out earlier are unconfirmed until read() returns an
        // empty one.
        if (crc_ != entry_.crc) {
            fail(QStringLiteral("файл %1 в архиве повреждён (контрольная сумма не совпадает)")
                     .arg(entry_.name));
        }
        return;
    }
    produced_ += piece.size();
    // Stops at the first piece that exceeds the claimed size, so an entry cannot unpack without
    // limit.
    if (produced_ > entry_.size) {
        fail(QStringLiteral("файл %1 в архиве распаковывается в больший объём, чем указан")
                 .arg(entry_.name));
    }
    // Runs over the unpacked bytes and carries on from piece to piece, so the size of the pieces
    // does not affect the result.
    crc_ =
        quint32(crc32(crc_, reinterpret_cast<const Bytef*>(piece.constData()), uInt(piece.size())));
}

}  // namespace exchange
