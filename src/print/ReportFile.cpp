/*
 * Turns a prepared report into a checksummed binary file and back. Saving writes the report into
 * one plain body, packs it and puts signature, version, length and digest in front; opening checks
 * these in turn, then unpacks the body piece by piece while decodeBody() builds the report. The
 * body holds no field names, so the write order in encodeBody() and writePage() must match the
 * read order in decodeBody(), readFonts() and readPage(). Both directions judge fonts, texts and
 * lines by the same functions, so that what the reader would refuse there is refused on saving.
 */
#include "print/ReportFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>
#include <cmath>
#include <cstring>

#include "db/Error.h"
#include "print/Inflater.h"
#include "print/OutputFile.h"

namespace print {

namespace {

const QByteArray kSignature = QByteArrayLiteral("TARVIX-PREPARED-REPORT\n");
// A change in the body's layout needs a new number, as decodeReport() accepts this one alone.
constexpr quint32 kVersion = 1;
constexpr int kDigestSize = 32;
// The unpacked body of the largest report: a million catalogue rows make about 50,000 pages of
// up to 20 KB each, some 950 MB. A body that says it unpacks to more is refused unread.
constexpr qint64 kMaxPlainSize = qint64(1) << 30;
// zlib packs at most 1032 bytes into one: the packed body of the largest report, and the most
// that a packed body of a given size can say it unpacks to.
constexpr qint64 kMaxInflation = 1032;
// Data that does not compress grows a little when packed, so the limit allows 0.1 % and 4096 bytes
// over the plain size: 1,074,819,661 bytes in all.
constexpr qint64 kMaxFileSize = kMaxPlainSize + kMaxPlainSize / 1000 + 4096;
constexpr qint64 kMaxFamilyBytes = 256;
// Everything on a page lies on the sheet, give or take this much (millimetres); no ruled line
// is wider than this.
constexpr double kSheetSlack = 10;
constexpr float kMaxLineWidth = 2;

// Appends values in little-endian order without padding, so the bytes do not depend on the machine
// that writes them.
class BodyWriter {
public:
    void u8(quint8 v) { bytes_.append(char(v)); }
    void u16(quint16 v) { raw(qToLittleEndian(v)); }
    void u32(quint32 v) { raw(qToLittleEndian(v)); }
    void f32(float v) {
        quint32 bits;
        // Copies the bit pattern, which a pointer cast could not do within the aliasing rules; the
        // integer then gets its byte order like any other.
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void f64(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        raw(qToLittleEndian(bits));
    }
    // Returns the length written, in bytes.
    qsizetype text(const QString& s) {
        const QByteArray utf8 = s.toUtf8();
        // The length counts UTF-8 bytes, not letters: four Cyrillic letters are stored as the
        // length 8 and 8 bytes.
        u32(quint32(utf8.size()));
        bytes_.append(utf8);
        return utf8.size();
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

[[noreturn]] void tooBigToSave(const QString& what) {
    throw db::AppError(QStringLiteral("Отчёт не сохранить в файл: %1").arg(what));
}

// Reads the body as it is unpacked, checking every length against what is left of the size
// that the body declares (the unpacking holds it to exactly that size).
class BodyReader {
public:
    BodyReader(Inflater& source, qint64 size) : source_(source), size_(size) {}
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
    // A text of at most `maxBytes` bytes of UTF-8; `bytes` takes its length.
    QString text(qint64 maxBytes, qint64* bytes = nullptr) {
        const quint32 size = u32();
        if (size > maxBytes) {
            damaged(QStringLiteral("в нём больше текста, чем бывает в отчёте"));
        }
        if (bytes) {
            *bytes = size;
        }
        return QString::fromUtf8(take(size), size);
    }
    // A count of at most `most` records of at least `recordSize` bytes each, which must fit in
    // what is left; `what` names them in the refusal.
    quint32 count(qsizetype recordSize, qint64 most, const QString& what) {
        const quint32 n = u32();
        if (n > most) {
            damaged(QStringLiteral("в нём %1 %2, а в отчёте их бывает не больше %3")
                        .arg(n)
                        .arg(what)
                        .arg(most));
        }
        // Callers reserve memory by this count, so it must be plausible first. With 100 bytes
        // left, 4 texts of at least 27 bytes need 108 and are refused. The product is taken in 64
        // bits so it cannot wrap.
        if (qint64(n) * recordSize > left()) {
            damaged(QStringLiteral("число записей больше, чем в нём есть"));
        }
        return n;
    }
    bool atEnd() {
        if (left() > 0) {
            fill(1);  // a stream that ends before the size it declares is refused here
            return false;
        }
        char none;
        // All declared bytes are taken. One more read gives the unpacker the chance to raise an
        // error about the end of its stream, which then counts as damage.
        unpack([&] { return source_.read(&none, 1); });
        return true;
    }

private:
    qint64 left() const { return size_ - consumed_; }
    // The pointer holds only until the next take(), because fill() may shift or reallocate the
    // buffer; the readers above convert or copy at once. The size is checked before anything is
    // unpacked for it.
    const char* take(qint64 size) {
        if (size > left()) {
            damaged(QStringLiteral("он короче, чем должен быть"));
        }
        fill(qsizetype(size));
        const char* data = buffer_.constData() + pos_;
        pos_ += qsizetype(size);
        consumed_ += size;
        return data;
    }
    // Unpacks until `size` bytes from the read position are in the buffer.
    void fill(qsizetype size) {
        if (buffer_.size() - pos_ >= size) {
            return;
        }
        // Drops the bytes already taken, so the buffer holds about a chunk, or one longer text,
        // and not the whole body.
        buffer_.remove(0, pos_);
        pos_ = 0;
        while (buffer_.size() < size) {
            const qsizetype had = buffer_.size();
            // Asks for a full 64 KB even when a field needs one byte, so most small reads are
            // served from the buffer. A read may bring less, hence the loop and the cut to what
            // really came.
            buffer_.resize(std::max(size, kChunk));
            const qsizetype got =
                unpack([&] { return source_.read(buffer_.data() + had, buffer_.size() - had); });
            buffer_.resize(had + got);
            if (got == 0) {
                damaged(QStringLiteral("он короче, чем должен быть"));
            }
        }
    }
    template <typename Read>
    static qsizetype unpack(Read read) {
        // The unpacker's errors become the same refusal as the other checks, with their own text
        // in brackets.
        try {
            return read();
        } catch (const db::AppError& error) {
            damaged(QStringLiteral("его не удалось распаковать (%1)").arg(error.message()));
        }
    }
    template <typename T>
    static T finite(T v) {
        // Range checks alone would let NaN through: decodeBody() refuses a width below 10 or above
        // 10000, and NaN is neither.
        if (!std::isfinite(v)) {
            damaged(QStringLiteral("в нём неверное число"));
        }
        return v;
    }
    static constexpr qsizetype kChunk = 64 * 1024;
    Inflater& source_;
    const qint64 size_;
    qint64 consumed_ = 0;
    QByteArray buffer_;
    qsizetype pos_ = 0;
};

// The least bytes a record takes, used by count(): five floats, font, alignment and the length of
// an empty text make 27, and a line's five floats make 20. Both must follow any change in
// writePage().
constexpr qsizetype kTextRecordSize = 4 * 4 + 4 + 2 + 1 + 4;
constexpr qsizetype kLineRecordSize = 5 * 4;

// The sheet with its slack, in millimetres.
QRectF sheetOf(const QSizeF& page) {
    // A sheet of 210 x 297 mm becomes the area from -10, -10 to 220, 307.
    return QRectF(QPointF(), page).adjusted(-kSheetSlack, -kSheetSlack, kSheetSlack, kSheetSlack);
}

bool onSheet(const QPointF& point, const QRectF& sheet) {
    // Points on the edge count as inside. A NaN coordinate fails the comparisons, so it is refused
    // on saving too, where finite() plays no part.
    return point.x() >= sheet.left() && point.x() <= sheet.right() && point.y() >= sheet.top() &&
           point.y() <= sheet.bottom();
}

bool textFits(const PreparedText& text, const QRectF& sheet) {
    // Two opposite corners are enough for the box. The text width may go far beyond it, up to ten
    // times the widened sheet: 2300 mm for a sheet of 210 mm.
    return onSheet(text.box.topLeft(), sheet) && onSheet(text.box.bottomRight(), sheet) &&
           text.textWidth >= 0 && text.textWidth <= 10 * sheet.width() &&
           text.align <= HAlign::Right;
}

bool lineFits(const PreparedLine& line, const QRectF& sheet) {
    return onSheet(line.line.p1(), sheet) && onSheet(line.line.p2(), sheet) && line.width >= 0 &&
           line.width <= kMaxLineWidth;
}

bool fontFits(const FontSpec& font) {
    // A UTF-16 unit takes at most 3 bytes in UTF-8, so 64 units make at most 192 bytes, within the
    // 256 that readFonts() accepts.
    return font.pointSize >= 1 && font.pointSize <= kMaxPointSize &&
           font.family.size() <= kMaxFamilyBytes / 4;
}

void writePage(BodyWriter& out, const PreparedPage& page, const QRectF& sheet) {
    // The same limits as in readPage(), checked before the page's first byte is written.
    if (page.texts.size() > kMaxTextsPerPage || page.lines.size() > kMaxLinesPerPage) {
        tooBigToSave(QStringLiteral("на странице больше строк, чем бывает в отчёте"));
    }
    out.u32(quint32(page.texts.size()));
    qsizetype textBytes = 0;
    for (const PreparedText& text : page.texts) {
        if (!textFits(text, sheet)) {
            tooBigToSave(QStringLiteral("текст выходит за лист"));
        }
        // Stored as float to save space; at 297 mm the rounding is below 0.00002 mm.
        out.f32(float(text.box.x()));
        out.f32(float(text.box.y()));
        out.f32(float(text.box.width()));
        out.f32(float(text.box.height()));
        out.f32(text.textWidth);
        out.u16(text.font);
        out.u8(quint8(text.align));
        textBytes += out.text(text.text);
    }
    // Counts the bytes of text without their length fields, as the reader's budget does.
    if (textBytes > kMaxTextBytesPerPage) {
        tooBigToSave(QStringLiteral("на странице больше текста, чем бывает в отчёте"));
    }
    out.u32(quint32(page.lines.size()));
    double ruled = 0;
    for (const PreparedLine& line : page.lines) {
        if (!lineFits(line, sheet)) {
            tooBigToSave(QStringLiteral("линия выходит за лист"));
        }
        ruled += line.line.length();
        // Each line may fit the sheet while all of them together are too much to draw, so the
        // total length is limited as well.
        if (ruled > kMaxRuleLengthPerPage) {
            tooBigToSave(QStringLiteral("на странице больше линий, чем бывает в отчёте"));
        }
        out.f32(float(line.line.x1()));
        out.f32(float(line.line.y1()));
        out.f32(float(line.line.x2()));
        out.f32(float(line.line.y2()));
        out.f32(line.width);
    }
}

// A text line of at most `bytesLeft` bytes of text, which it lessens by its own.
PreparedText readText(BodyReader& in, size_t fontCount, qint64& bytesLeft) {
    PreparedText text;
    // Declarators in one declaration are evaluated from left to right, which fixes the reading
    // order. As arguments of one call the order would be unspecified.
    const float x = in.f32(), y = in.f32(), w = in.f32(), h = in.f32();
    text.box = QRectF(x, y, w, h);
    text.textWidth = in.f32();
    text.font = in.u16();
    const quint8 align = in.u8();
    // The raw byte is checked before it becomes an HAlign, and the index must point into the font
    // table, which is read before the pages.
    if (text.font >= fontCount || align > quint8(HAlign::Right)) {
        damaged(QStringLiteral("в нём неверный шрифт или выравнивание"));
    }
    text.align = HAlign(align);
    qint64 bytes = 0;
    // The budget is shared by the page: with 1000 bytes left, a text of 600 leaves 400, and a
    // following one of 500 is refused before it is read.
    text.text = in.text(bytesLeft, &bytes);
    bytesLeft -= bytes;
    return text;
}

PreparedPage readPage(BodyReader& in, size_t fontCount, const QRectF& sheet) {
    PreparedPage page;
    const quint32 texts =
        in.count(kTextRecordSize, kMaxTextsPerPage, QStringLiteral("строк текста на странице"));
    page.texts.reserve(texts);
    qint64 textBytesLeft = kMaxTextBytesPerPage;
    for (quint32 i = 0; i < texts; ++i) {
        PreparedText text = readText(in, fontCount, textBytesLeft);
        if (!textFits(text, sheet)) {
            damaged(QStringLiteral("в нём текст за пределами листа"));
        }
        page.texts.push_back(std::move(text));
    }
    const quint32 lines =
        in.count(kLineRecordSize, kMaxLinesPerPage, QStringLiteral("линий на странице"));
    page.lines.reserve(lines);
    double ruled = 0;
    for (quint32 i = 0; i < lines; ++i) {
        PreparedLine line;
        const float x1 = in.f32(), y1 = in.f32(), x2 = in.f32(), y2 = in.f32();
        line.line = QLineF(x1, y1, x2, y2);
        line.width = in.f32();
        if (!lineFits(line, sheet)) {
            damaged(QStringLiteral("в нём линия за пределами листа или толще 2 мм"));
        }
        ruled += line.line.length();
        if (ruled > kMaxRuleLengthPerPage) {
            damaged(QStringLiteral("на странице в нём больше линий, чем бывает в отчёте"));
        }
        page.lines.push_back(line);
    }
    return page;
}

// Writes page size, fonts, then pages. The fonts come first because the texts refer to them by
// index and the reader checks each index at once.
QByteArray encodeBody(const PreparedReport& report) {
    if (report.pageCount() > kMaxPages) {
        tooBigToSave(QStringLiteral("в нём больше %1 страниц").arg(kMaxPages));
    }
    BodyWriter out;
    out.f64(report.pageSize().width());
    out.f64(report.pageSize().height());
    out.u32(quint32(report.fonts().size()));
    for (const FontSpec& font : report.fonts()) {
        if (!fontFits(font)) {
            tooBigToSave(QStringLiteral("шрифт «%1» %2 пт больше, чем бывает в отчёте")
                             .arg(font.family)
                             .arg(font.pointSize));
        }
        out.text(font.family);
        out.f64(font.pointSize);
        // Bit 0 is bold and bit 1 italic, so bold italic is 3, the highest style that readFonts()
        // accepts.
        out.u8(quint8((font.bold ? 1 : 0) | (font.italic ? 2 : 0)));
    }
    out.u32(quint32(report.pageCount()));
    const QRectF sheet = sheetOf(report.pageSize());
    for (int i = 0; i < report.pageCount(); ++i) {
        writePage(out, report.page(i), sheet);
        // Checked after each page, so the buffer passes the limit by one page at most.
        if (out.bytes().size() > kMaxPlainSize) {
            tooBigToSave(QStringLiteral("он больше %1 МБ").arg(kMaxPlainSize >> 20));
        }
    }
    return out.bytes();
}

void readFonts(BodyReader& in, PreparedReport& report) {
    // The smallest font record: an empty name's length, the size and the style, 13 bytes.
    const quint32 fonts = in.count(4 + 8 + 1, kMaxFonts, QStringLiteral("шрифтов"));
    for (quint32 i = 0; i < fonts; ++i) {
        FontSpec font;
        font.family = in.text(kMaxFamilyBytes);
        font.pointSize = in.f64();
        const quint8 style = in.u8();
        if (!fontFits(font) || style > 3) {
            damaged(QStringLiteral("в нём неверный шрифт"));
        }
        font.bold = style & 1;
        font.italic = style & 2;
        // A repeated font would get the index of its first entry, the later ones would shift, and
        // the texts would point to wrong fonts.
        if (report.fontIndex(font) != i) {
            damaged(QStringLiteral("шрифт в нём записан дважды"));
        }
    }
}

PreparedReport decodeBody(BodyReader& in) {
    PreparedReport report;
    const double width = in.f64();
    const double height = in.f64();
    // Checked before anything else is read, as the sheet that texts and lines are measured against
    // comes from this size.
    if (width < 10 || height < 10 || width > 10000 || height > 10000) {
        damaged(QStringLiteral("в нём неверный размер страницы"));
    }
    report.setPageSize(QSizeF(width, height));
    readFonts(in, report);
    // An empty page still takes 8 bytes, its two counts.
    const quint32 pages = in.count(8, kMaxPages, QStringLiteral("страниц"));
    if (pages == 0) {
        damaged(QStringLiteral("в нём нет страниц"));
    }
    const QRectF sheet = sheetOf(report.pageSize());
    for (quint32 i = 0; i < pages; ++i) {
        report.addPage(readPage(in, report.fonts().size(), sheet));
    }
    if (!in.atEnd()) {
        damaged(QStringLiteral("после последней страницы есть лишние данные"));
    }
    // Set only after the last check. A refusal earlier leaves by exception, and the partial report
    // is discarded with it.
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
    // The digest covers the packed body, so the reader can compare it before unpacking.
    return kSignature + header.bytes() + digest(body) + body;
}

PreparedReport decodeReport(const QByteArray& bytes) {
    // A file of another kind gets its own message and is not called damaged.
    if (!bytes.startsWith(kSignature)) {
        throw db::AppError(QStringLiteral("Это не файл подготовленного отчёта"));
    }
    // 23 bytes of signature, 8 of version and length and 32 of digest: the body starts at byte 63.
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
    // The length must match exactly, which catches both a cut file and added bytes: a file of 1000
    // bytes must declare 937.
    if (qint64(size) != bytes.size() - headerSize || qint64(size) > kMaxFileSize) {
        damaged(QStringLiteral("его длина не та, что записана в нём"));
    }
    const QByteArray body = bytes.mid(headerSize);
    // A match shows that the bytes are those the digest was made from, not that their values make
    // sense, so the checks while decoding are still needed.
    if (digest(body) != bytes.mid(kSignature.size() + 8, kDigestSize)) {
        damaged(QStringLiteral("его содержимое не совпадает с контрольной суммой"));
    }
    // The body is qCompress's: the unpacked size, big-endian, then the zlib stream.
    if (body.size() < 4) {
        damaged(QStringLiteral("его не удалось распаковать"));
    }
    const qint64 plainSize = qFromBigEndian<quint32>(body.constData());
    // A body of 104 bytes holds 100 bytes of stream and can unpack to at most 103,200, so a larger
    // claim is refused before any unpacking.
    if (plainSize > (body.size() - 4) * kMaxInflation) {
        damaged(QStringLiteral("его не удалось распаковать"));
    }
    if (plainSize > kMaxPlainSize) {
        throw db::AppError(
            QStringLiteral("Файл отчёта слишком велик: распакованный, он занял бы %1 МБ, а "
                           "отчёт бывает не больше %2 МБ")
                .arg(plainSize >> 20)
                .arg(kMaxPlainSize >> 20));
    }
    // The view skips the size prefix and owns nothing, so `body` must live until decodeBody()
    // returns.
    Inflater inflater(QByteArrayView(body).sliced(4), plainSize);
    BodyReader in(inflater, plainSize);
    return decodeBody(in);
}

void saveReport(const PreparedReport& report, const QString& fileName) {
    // Encoded in full before the OutputFile exists, so a report that is refused never gets as far
    // as the output.
    const QByteArray bytes = encodeReport(report);
    OutputFile file(fileName);
    // The order matters: commit() is reached only when every byte was written, and a short write
    // counts as a failure.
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
    // Checked before readAll(), so an oversized file is not loaded into memory.
    if (file.size() > kMaxFileSize) {
        throw db::AppError(
            QStringLiteral("Файл «%1» слишком велик для файла отчёта").arg(fileName));
    }
    try {
        return decodeReport(file.readAll());
    } catch (const db::AppError& error) {
        // decodeReport() sees only bytes, so the file's name is added to its message here.
        throw db::AppError(
            QStringLiteral("Не удалось открыть отчёт «%1»: %2").arg(fileName, error.message()));
    }
}

}  // namespace print
