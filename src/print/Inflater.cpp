/*
 * Unpacks a zlib stream in steps while checking it against the size announced for it. Each read
 * asks for no more than is still due; once everything is out, a further read looks for the
 * stream's end, where the total and the leftover input are checked.
 */
#include "print/Inflater.h"

#include <QString>
#include <algorithm>
#include <limits>

#include "db/Error.h"

namespace print {

Inflater::Inflater(QByteArrayView packed, qint64 size) : size_(size) {
    if (packed.size() > std::numeric_limits<uInt>::max()) {
        fail("сжатые данные слишком длинные");
    }
    if (inflateInit(&stream_) != Z_OK) {
        throw db::AppError(QStringLiteral("Не удалось начать распаковку: не хватает памяти"));
    }
    // The input is not copied, so the packed bytes must outlive this object.
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream_.avail_in = uInt(packed.size());
}

Inflater::~Inflater() {
    inflateEnd(&stream_);
}

void Inflater::fail(const char* reason) {
    throw db::AppError(QString::fromUtf8(reason));
}

qsizetype Inflater::read(char* out, qsizetype room) {
    if (ended_) {
        return 0;
    }
    // With the whole size out, one byte more is asked for only to learn that none comes.
    char spare = 0;
    const qint64 left = size_ - produced_;
    const bool probing = left == 0;
    // For a size of 5 and a room of 8 this asks for 5, and the next call, if the end has not shown
    // yet, for 1 spare byte. `room` must be above 0 while bytes are due.
    const auto asked = uInt(probing ? 1 : std::min<qint64>({room, left, 1 << 20}));
    for (;;) {
        stream_.next_out = reinterpret_cast<Bytef*>(probing ? &spare : out);
        stream_.avail_out = asked;
        const int result = inflate(&stream_, Z_NO_FLUSH);
        const qsizetype got = qsizetype(asked - stream_.avail_out);
        if (probing && got > 0) {
            fail("распакованные данные длиннее, чем записано");
        }
        produced_ += got;
        if (result == Z_STREAM_END) {
            ended_ = true;
            checkEnd();
            return got;
        }
        if (result != Z_OK) {
            fail(result == Z_BUF_ERROR ? "сжатые данные обрываются" : "сжатые данные повреждены");
        }
        // Zlib may take in input, such as the header, without giving output; 0 would tell the
        // caller the end was reached, so the loop goes on.
        if (got > 0) {
            return got;
        }
        if (stream_.avail_in == 0) {
            fail("сжатые данные обрываются");
        }
    }
}

void Inflater::checkEnd() {
    if (produced_ != size_) {
        fail("распакованные данные короче, чем записано");
    }
    if (stream_.avail_in != 0) {
        fail("после сжатых данных есть лишние байты");
    }
}

}  // namespace print
