#pragma once

#include <zlib.h>
#include <QByteArray>
#include <QByteArrayView>

namespace print {

// Packs whole pieces of data into zlib streams, one stream a piece, at one level; the state is
// made once and reset between pieces.
class Deflater {
public:
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Puts the packed `data` into `packed` in place of what it held.
    void pack(QByteArrayView data, QByteArray& packed);

private:
    z_stream stream_{};
};

}  // namespace print
