#pragma once

#include <zlib.h>
#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QtEndian>
#include <cstring>

// Writes prepared-report files field by field, so that a test can make the files the program
// never writes: counts past the bounds, sizes that lie, packed bodies that unpack to more.
class ReportFileWriter {
public:
    ReportFileWriter& u8(quint8 v) { return raw(&v, 1); }
    ReportFileWriter& u16(quint16 v) { return little(v); }
    ReportFileWriter& u32(quint32 v) { return little(v); }
    ReportFileWriter& f32(float v) {
        quint32 bits;
        std::memcpy(&bits, &v, 4);
        return little(bits);
    }
    ReportFileWriter& f64(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        return little(bits);
    }
    ReportFileWriter& text(const QString& s) {
        const QByteArray utf8 = s.toUtf8();
        u32(quint32(utf8.size()));
        body_.append(utf8);
        return *this;
    }
    // The page size, A4 landscape.
    ReportFileWriter& sheet() { return f64(297).f64(210); }
    ReportFileWriter& font(const QString& family, double size = 10, quint8 style = 0) {
        return text(family).f64(size).u8(style);
    }
    // The font list: `count` fonts of families "Шрифт 0", "Шрифт 1" …
    ReportFileWriter& fonts(quint32 count) {
        u32(count);
        for (quint32 i = 0; i < count; ++i) {
            font(QStringLiteral("Шрифт %1").arg(i));
        }
        return *this;
    }
    ReportFileWriter& textRun(float x, float y, const QString& s, quint16 fontIndex = 0) {
        return f32(x).f32(y).f32(40).f32(4).f32(20).u16(fontIndex).u8(0).text(s);
    }
    ReportFileWriter& line(float x1, float y1, float x2, float y2, float width = 0.3f) {
        return f32(x1).f32(y1).f32(x2).f32(y2).f32(width);
    }
    // `count` pages with no text and no lines.
    ReportFileWriter& emptyPages(quint32 count) {
        body_.append(QByteArray(qsizetype(count) * 8, '\0'));
        return *this;
    }
    const QByteArray& body() const { return body_; }

    // The file as the program writes it: the body packed by qCompress.
    QByteArray file() const { return framed(qCompress(body_)); }

    // A file around a packed body (qCompress's: the unpacked size, big-endian, then zlib).
    static QByteArray framed(const QByteArray& packed) {
        QByteArray header(8, '\0');
        qToLittleEndian<quint32>(1, header.data());
        qToLittleEndian<quint32>(quint32(packed.size()), header.data() + 4);
        return QByteArrayLiteral("TARVIX-PREPARED-REPORT\n") + header +
               QCryptographicHash::hash(packed, QCryptographicHash::Sha256) + packed;
    }

    // A packed body of `head` followed by `zeros` zero bytes, saying it unpacks to `declared`;
    // packed a piece at a time, so that gigabytes are never held.
    static QByteArray packedWithZeros(const QByteArray& head, qint64 zeros, quint32 declared) {
        QByteArray out(4, '\0');
        qToBigEndian(declared, out.data());
        z_stream stream{};
        deflateInit(&stream, Z_BEST_COMPRESSION);
        const QByteArray block(1 << 20, '\0');
        QByteArray buffer(1 << 16, '\0');
        const auto pack = [&](const QByteArray& in, qsizetype size, int flush) {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
            stream.avail_in = uInt(size);
            do {
                stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
                stream.avail_out = uInt(buffer.size());
                deflate(&stream, flush);
                out.append(buffer.constData(), buffer.size() - qsizetype(stream.avail_out));
            } while (stream.avail_out == 0);
        };
        pack(head, head.size(), zeros == 0 ? Z_FINISH : Z_NO_FLUSH);
        for (qint64 left = zeros; left > 0;) {
            const qsizetype size = qsizetype(std::min<qint64>(left, block.size()));
            left -= size;
            pack(block, size, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        }
        deflateEnd(&stream);
        return out;
    }

private:
    template <typename T>
    ReportFileWriter& little(T v) {
        v = qToLittleEndian(v);
        return raw(&v, sizeof v);
    }
    ReportFileWriter& raw(const void* data, qsizetype size) {
        body_.append(static_cast<const char*>(data), size);
        return *this;
    }
    QByteArray body_;
};
