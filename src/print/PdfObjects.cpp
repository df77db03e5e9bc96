/*
 * Writes PDF syntax straight to a device, front to back, never going back to change what is
 * written. Each object's offset is noted as it begins, and finish turns the offsets into the
 * cross-reference table. Offsets are counted from the header written by the constructor, so the
 * device should stand at its start then and take nothing from elsewhere meanwhile.
 */
#include "print/PdfObjects.h"

#include <QString>
#include <cmath>
#include <cstdio>

#include "db/Error.h"

namespace print {

namespace {

constexpr double kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

template <typename Out>
void appendDecimal(Out& out, double value, int decimals) {
    // Rounding to a whole number first settles the sign and the carry: -0.001 to two decimals is
    // 0, without a minus, and 1.999 is 2. `decimals` must be from 0 to 6, the range of the table.
    long long scaled = std::llround(value * kPowersOfTen[decimals]);
    if (scaled < 0) {
        out.push_back('-');
        scaled = -scaled;
    }
    const auto unit = static_cast<long long>(kPowersOfTen[decimals]);
    long long whole = scaled / unit;
    long long fraction = scaled % unit;
    char digits[24];
    int length = 0;
    do {
        digits[length++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    while (length > 0) {
        out.push_back(digits[--length]);
    }
    if (fraction == 0) {
        return;
    }
    int shown = decimals;
    // Cannot run forever, as fraction is not zero here. For 12.5 to three decimals, 500 becomes 5
    // and shown drops from 3 to 1.
    while (fraction % 10 == 0) {
        fraction /= 10;
        --shown;
    }
    out.push_back('.');
    // Filled from the right over a fixed count of places, so leading zeros stay: 0.05 gives 05,
    // not 5.
    for (int i = shown - 1; i >= 0; --i) {
        digits[i] = char('0' + fraction % 10);
        fraction /= 10;
    }
    for (int i = 0; i < shown; ++i) {
        out.push_back(digits[i]);
    }
}

}  // namespace

void appendNumber(std::string& out, double value, int decimals) {
    appendDecimal(out, value, decimals);
}

void appendNumber(QByteArray& out, double value, int decimals) {
    appendDecimal(out, value, decimals);
}

PdfObjects::PdfObjects(QIODevice& out) : out_(out) {
    // The second line's bytes above 127 mark the file as binary for programs that guess.
    put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

int PdfObjects::reserve() {
    offsets_.push_back(-1);
    return int(offsets_.size());
}

void PdfObjects::put(QByteArrayView bytes) {
    if (out_.write(bytes.data(), bytes.size()) != bytes.size()) {
        throw db::AppError(out_.errorString());
    }
    written_ += bytes.size();
}

void PdfObjects::begin(int number) {
    offsets_.at(size_t(number - 1)) = written_;
    put(QByteArray::number(number) + " 0 obj\n");
}

void PdfObjects::write(int number, QByteArrayView body) {
    begin(number);
    put(body);
    put("\nendobj\n");
}

void PdfObjects::writeStream(int number, QByteArrayView data, QByteArrayView entries) {
    // Packed before the dictionary is written, because /Length must give the packed size.
    deflater_.pack(data, packed_);
    begin(number);
    QByteArray dictionary =
        "<< /Length " + QByteArray::number(packed_.size()) + " /Filter /FlateDecode";
    if (!entries.isEmpty()) {
        dictionary += ' ';
        dictionary += entries;
    }
    dictionary += " >>\nstream\n";
    put(dictionary);
    put(packed_);
    put("\nendstream\nendobj\n");
}

void PdfObjects::finish(int catalog, int info) {
    // Taken before the table itself is written: startxref must point at the word xref.
    const qint64 table = written_;
    QByteArray text =
        "xref\n0 " + QByteArray::number(qsizetype(offsets_.size() + 1)) + "\n0000000000 65535 f \n";
    char entry[32];
    for (size_t i = 0; i < offsets_.size(); ++i) {
        if (offsets_[i] < 0) {
            throw db::AppError(QStringLiteral("Объект PDF %1 не записан").arg(i + 1));
        }
        // An entry must be exactly 20 bytes, hence the space before the line feed. The header
        // takes 15 bytes, so the object written first has the entry 0000000015.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n",
                      static_cast<long long>(offsets_[i]));
        text += entry;
    }
    text += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets_.size() + 1)) + " /Root " +
            QByteArray::number(catalog) + " 0 R /Info " + QByteArray::number(info) +
            " 0 R >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
    put(text);
}

}  // namespace print
