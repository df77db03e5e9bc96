#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <string>
#include <vector>

#include "print/Deflater.h"

namespace print {

// Appends a number with at most `decimals` digits after the point, trailing zeros dropped, as
// a PDF content stream or object wants it.
void appendNumber(std::string& out, double value, int decimals);
void appendNumber(QByteArray& out, double value, int decimals);

// Writes the objects of a PDF file one after another, keeping their places for the
// cross-reference table that ends the file. Objects are numbered when reserved, so one may be
// named before it is written. A write the device refuses raises db::AppError with the device's
// reason.
class PdfObjects {
public:
    // zlib level of the streams. The pages of a report of 5,742 pages pack to 19.8 MB in 1.27 s
    // (the whole export) at level 1, 18.8 MB in 1.09 s at 3, 17.1 MB in 1.47 s at 6 and
    // 17.1 MB in 1.67 s at 9.
    static constexpr int kPackLevel = 3;

    explicit PdfObjects(QIODevice& out);

    int reserve();
    // Writes object `number` whole: `body` is a dictionary, an array or a plain value.
    void write(int number, QByteArrayView body);
    // Writes object `number` as a stream of `data`, packed; `entries` go into its dictionary
    // beside /Length and /Filter ("/Length1 1234").
    void writeStream(int number, QByteArrayView data, QByteArrayView entries = {});
    // Writes the cross-reference table and the trailer; every reserved object must have been
    // written.
    void finish(int catalog, int info);

private:
    void put(QByteArrayView bytes);
    void begin(int number);

    QIODevice& out_;
    qint64 written_ = 0;
    std::vector<qint64> offsets_;  // by number less one; -1 while not written
    Deflater deflater_{kPackLevel};
    QByteArray packed_;
};

}  // namespace print
