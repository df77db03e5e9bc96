#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "db/Connection.h"
#include "db/TableDef.h"

namespace exchange {
class TableSource;
}

namespace fuzz {

// Takes typed values from the front of a fuzz input; past its end every read gives zeros.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return pos_ >= size_; }
    uint8_t byte();
    uint16_t u16();
    uint32_t u32();
    uint64_t u64();
    double f64();
    // Up to `count` bytes.
    QByteArray bytes(size_t count);
    QByteArray rest();

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A folder of this process for the files made from the inputs, removed when it ends.
QString processFolder();

void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
// Copies every file of `from` into `to` (made when missing), replacing what is there and
// removing files of `to` that `from` does not hold.
void mirrorFolder(const QString& from, const QString& to);

// A data folder of eight tables with a few rows in each catalogue table.
void createSmallCatalogue(const QString& folder);

// Writes `table` into a new file as a foreign writer might: the same columns and index names
// but none of the program's constraints, filled with rows of values taken from `in`.
void writeForeignTable(const QString& file, const db::TableDef& table, FuzzInput& in);

// The way the damaged file is made from the input.
enum class Damage { Patch, Replace, Truncate, Foreign };

// Turns the valid `file` of `table` into a damaged one as chosen by the input.
void damageTableFile(const QString& file, const db::TableDef& table, FuzzInput& in);

// Reads every row of a table file opened for the import and aborts unless the rows come in
// order, each holds a value per field, every value of a row found sound fits its field, and
// every row found faulty has its faults listed. A refusal (db::AppError) passes on.
void checkTableSource(exchange::TableSource& source);

// Makes sure a Qt application object exists (offscreen, so no display is needed).
void ensureApplication();

}  // namespace fuzz
