#include "print/ReportFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>
#include <cmath>
#include <cstring>

#include "db/Error.h"
#include "print/OutputFile.h"

namespace print {

namespace {

const QByteArray kSignature = QByteArrayLiteral("TARVIX-PREPARED-REPORT\n");
constexpr quint32 kVersion = 1;
constexpr int kDigestSize = 32;
constexpr qint64 kMaxBodySize = qint64(1) << 31;
// zlib never packs more than 1032 bytes into one, so a larger declared size is a lie.
constexpr qint64 kMaxInflation = 1032;

class BodyWriter {
public:
    void u8(quint8 v) { bytes_.append(char(v)); }
    void u16(quint16 v) { raw(qToLittleEndian(v)); }
    void u32(quint32 v) { raw(qToLittleEndian(v)); }
    void f32(float v) {
        quint32 bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void f64(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        raw(qToLittleEndian(bits));
    }
    void text(const QString& s) {
        const QByteArray utf8 = s.toUtf8();
        u32(quint32(utf8.size()));
        bytes_.append(utf8);
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    template <typename T>
    void raw(T v) {
        bytes_.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    QByteArray bytes_;
};

[[noreturn]] void damaged(const QString& what) {
    throw db::AppError(QStringLiteral("Файл отчёта повреждён: %1").arg(what));
}

// Reads the body, checking every length against what is left.
class BodyReader {
public:
    explicit BodyReader(const QByteArray& bytes) : bytes_(bytes) {}
    quint8 u8() { return quint8(*take(1)); }
    quint16 u16() { return qFromLittleEndian<quint16>(take(2)); }
    quint32 u32() { return qFromLittleEndian<quint32>(take(4)); }
    float f32() {
        const quint32 bits = u32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return finite(v);
    }
    double f64() {
        const quint64 bits = qFromLittleEndian<quint64>(take(8));
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return finite(v);
    }
    QString text() {
        const quint32 size = u32();
        return QString::fromUtf8(take(size), size);
    }
    // A count of records of at least `recordSize` bytes each, which must fit in what is left.
    quint32 count(qsizetype recordSize) {
        const quint32 n = u32();
        if (qint64(n) * recordSize > bytes_.size() - pos_) {
            damaged(QStringLiteral("число записей больше, чем в нём есть"));
        }
        return n;
    }
    bool atEnd() const { return pos_ == bytes_.size(); }

private:
    const char* take(qint64 size) {
        if (size > bytes_.size() - pos_) {
            damaged(QStringLiteral("он короче, чем должен быть"));
        }
        const char* data = bytes_.constData() + pos_;
        pos_ += size;
        return data;
    }
    template <typename T>
    static T finite(T v) {
        if (!std::isfinite(v)) {
            damaged(QStringLiteral("в нём неверное число"));
        }
        return v;
    }
    const QByteArray& bytes_;
    qint64 pos_ = 0;
};

constexpr qsizetype kTextRecordSize = 4 * 4 + 4 + 2 + 1 + 4;
constexpr qsizetype kLineRecordSize = 5 * 4;

void writePage(BodyWriter& out, const PreparedPage& page) {
    out.u32(quint32(page.texts.size()));
    for (const PreparedText& text : page.texts) {
        out.f32(float(text.box.x()));
        out.f32(float(text.box.y()));
        out.f32(float(text.box.width()));
        out.f32(float(text.box.height()));
        out.f32(text.textWidth);
        out.u16(text.font);
        out.u8(quint8(text.align));
        out.text(text.text);
    }
    out.u32(quint32(page.lines.size()));
    for (const PreparedLine& line : page.lines) {
        out.f32(float(line.line.x1()));
        out.f32(float(line.line.y1()));
        out.f32(float(line.line.x2()));
        out.f32(float(line.line.y2()));
        out.f32(line.width);
    }
}

PreparedPage readPage(BodyReader& in, size_t fontCount) {
    PreparedPage page;
    const quint32 texts = in.count(kTextRecordSize);
    page.texts.reserve(texts);
    for (quint32 i = 0; i < texts; ++i) {
        PreparedText text;
        const float x = in.f32(), y = in.f32(), w = in.f32(), h = in.f32();
        text.box = QRectF(x, y, w, h);
        text.textWidth = in.f32();
        text.font = in.u16();
        const quint8 align = in.u8();
        if (text.font >= fontCount || align > quint8(HAlign::Right)) {
            damaged(QStringLiteral("в нём неверный шрифт или выравнивание"));
        }
        text.align = HAlign(align);
        text.text = in.text();
        page.texts.push_back(std::move(text));
    }
    const quint32 lines = in.count(kLineRecordSize);
    page.lines.reserve(lines);
    for (quint32 i = 0; i < lines; ++i) {
        PreparedLine line;
        const float x1 = in.f32(), y1 = in.f32(), x2 = in.f32(), y2 = in.f32();
        line.line = QLineF(x1, y1, x2, y2);
        line.width = in.f32();
        page.lines.push_back(line);
    }
    return page;
}

QByteArray encodeBody(const PreparedReport& report) {
    BodyWriter out;
    out.f64(report.pageSize().width());
    out.f64(report.pageSize().height());
    out.u32(quint32(report.fonts().size()));
    for (const FontSpec& font : report.fonts()) {
        out.text(font.family);
        out.f64(font.pointSize);
        out.u8(quint8((font.bold ? 1 : 0) | (font.italic ? 2 : 0)));
    }
    out.u32(quint32(report.pageCount()));
    for (int i = 0; i < report.pageCount(); ++i) {
        writePage(out, report.page(i));
    }
    return out.bytes();
}

PreparedReport decodeBody(const QByteArray& body) {
    BodyReader in(body);
    PreparedReport report;
    const double width = in.f64();
    const double height = in.f64();
    if (width < 10 || height < 10 || width > 10000 || height > 10000) {
        damaged(QStringLiteral("в нём неверный размер страницы"));
    }
    report.setPageSize(QSizeF(width, height));
    const quint32 fonts = in.count(4 + 8 + 1);
    for (quint32 i = 0; i < fonts; ++i) {
        FontSpec font;
        font.family = in.text();
        font.pointSize = in.f64();
        const quint8 style = in.u8();
        if (font.pointSize < 1 || font.pointSize > 200 || style > 3) {
            damaged(QStringLiteral("в нём неверный шрифт"));
        }
        font.bold = style & 1;
        font.italic = style & 2;
        if (report.fontIndex(font) != i) {
            damaged(QStringLiteral("шрифт в нём записан дважды"));
        }
    }
    const quint32 pages = in.count(8);
    if (pages == 0) {
        damaged(QStringLiteral("в нём нет страниц"));
    }
    for (quint32 i = 0; i < pages; ++i) {
        report.addPage(readPage(in, fonts));
    }
    if (!in.atEnd()) {
        damaged(QStringLiteral("после последней страницы есть лишние данные"));
    }
    report.setComplete();
    return report;
}

QByteArray digest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

}  // namespace

QByteArray encodeReport(const PreparedReport& report) {
    const QByteArray body = qCompress(encodeBody(report));
    BodyWriter header;
    header.u32(kVersion);
    header.u32(quint32(body.size()));
    return kSignature + header.bytes() + digest(body) + body;
}

PreparedReport decodeReport(const QByteArray& bytes) {
    if (!bytes.startsWith(kSignature)) {
        throw db::AppError(QStringLiteral("Это не файл подготовленного отчёта"));
    }
    const qsizetype headerSize = kSignature.size() + 8 + kDigestSize;
    if (bytes.size() < headerSize) {
        damaged(QStringLiteral("он короче, чем должен быть"));
    }
    const char* header = bytes.constData() + kSignature.size();
    const quint32 version = qFromLittleEndian<quint32>(header);
    const quint32 size = qFromLittleEndian<quint32>(header + 4);
    if (version != kVersion) {
        throw db::AppError(
            QStringLiteral("Файл отчёта записан в неизвестной версии формата (%1)").arg(version));
    }
    if (qint64(size) != bytes.size() - headerSize || qint64(size) >= kMaxBodySize) {
        damaged(QStringLiteral("его длина не та, что записана в нём"));
    }
    const QByteArray body = bytes.mid(headerSize);
    if (digest(body) != bytes.mid(kSignature.size() + 8, kDigestSize)) {
        damaged(QStringLiteral("его содержимое не совпадает с контрольной суммой"));
    }
    // The decompression reserves the size that the body declares before it looks at the data.
    if (body.size() < 4 ||
        qint64(qFromBigEndian<quint32>(body.constData())) > body.size() * kMaxInflation) {
        damaged(QStringLiteral("его не удалось распаковать"));
    }
    const QByteArray plain = qUncompress(body);
    if (plain.isEmpty()) {
        damaged(QStringLiteral("его не удалось распаковать"));
    }
    return decodeBody(plain);
}

void saveReport(const PreparedReport& report, const QString& fileName) {
    const QByteArray bytes = encodeReport(report);
    OutputFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw db::AppError(QStringLiteral("Не удалось сохранить отчёт в файл «%1» (%2)")
                               .arg(fileName, file.errorString()));
    }
}

PreparedReport openReport(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw db::AppError(QStringLiteral("Не удалось открыть файл отчёта «%1» (%2)")
                               .arg(fileName, file.errorString()));
    }
    if (file.size() > kMaxBodySize) {
        throw db::AppError(
            QStringLiteral("Файл «%1» слишком велик для файла отчёта").arg(fileName));
    }
    try {
        return decodeReport(file.readAll());
    } catch (const db::AppError& error) {
        throw db::AppError(
            QStringLiteral("Не удалось открыть отчёт «%1»: %2").arg(fileName, error.message()));
    }
}

}  // namespace print
