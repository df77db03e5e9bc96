#pragma once

#include <zlib.h>
#include <QByteArrayView>

namespace print {

// Unpacks a zlib stream piece by piece into the caller's buffer, never past the size it is
// told the stream unpacks to: a stream that unpacks to more or to less, is damaged, or has
// bytes after its end raises db::AppError as soon as that shows. Nothing is reserved ahead.
class Inflater {
public:
    Inflater(QByteArrayView packed, qint64 size);
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Unpacks up to `room` bytes into `out` and returns how many; 0 once the whole size is out
    // and the stream has ended there.
    qsizetype read(char* out, qsizetype room);

private:
    [[noreturn]] static void fail(const char* reason);
    void checkEnd();

    z_stream stream_{};
    qint64 size_;
    qint64 produced_ = 0;
    bool ended_ = false;
};

}  // namespace print
