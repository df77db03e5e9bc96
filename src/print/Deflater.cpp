/*
 * Compresses each piece of data in a single zlib call, into a buffer sized beforehand for the
 * worst case and then cut to the length really used.
 */
#include "print/Deflater.h"

#include <QString>
#include <limits>

#include "db/Error.h"

namespace print {

Deflater::Deflater(int level) {
    if (deflateInit(&stream_, level) != Z_OK) {
        throw db::AppError(QStringLiteral("Не удалось начать сжатие: не хватает памяти"));
    }
}

Deflater::~Deflater() {
    deflateEnd(&stream_);
}

void Deflater::pack(QByteArrayView data, QByteArray& packed) {
    // The packed bound can exceed the input and must fit uInt too, hence half the range.
    if (data.size() > std::numeric_limits<uInt>::max() / 2) {
        throw db::AppError(QStringLiteral("Слишком большой кусок данных для сжатия"));
    }
    deflateReset(&stream_);
    // This may move or overwrite the buffer, so `data` must not point into `packed`.
    packed.resize(qsizetype(deflateBound(&stream_, uLong(data.size()))));
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream_.avail_in = uInt(data.size());
    stream_.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream_.avail_out = uInt(packed.size());
    // The bound leaves room for the whole stream, so one call ends it.
    if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) {
        throw db::AppError(QStringLiteral("Не удалось сжать данные"));
    }
    packed.resize(qsizetype(stream_.total_out));
}

}  // namespace print
