#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

#include "db/RussianCollation.h"
#include "db/TableDef.h"
#include "exchange/Cell.h"
#include "exchange/ColumnMap.h"

namespace exchange {

// Why one value of one row of a file cannot be taken.
struct RowFault {
    QString file;
    qint64 line = 0;
    QString column;  // "B «Золото»", or the key's fields for a repeated key
    QString value;
    QString reason;

    // "main.csv, строка 5, столбец B «Золото»: «abc» — не число"; a fault of no one line (line
    // 0) names the file alone.
    QString text() const;
};

// The faults of a file, all counted; the first kMaxListed of them kept, so that a file that is
// wrong throughout is still checked in bounded memory.
class FaultList {
public:
    static constexpr qsizetype kMaxListed = 10000;

    void add(RowFault fault);
    // The faults of another list after these, counted whole.
    void addAll(const FaultList& other);
    // Orders the listed faults by file and line, those of one line in the order they came.
    void sortByPlace();
    qint64 count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    const QList<RowFault>& listed() const { return listed_; }
    // Every listed fault on a line of its own, then how many more there were: the saved list.
    QString text() const;

private:
    QList<RowFault> listed_;
    qint64 count_ = 0;
};

// A data row read for a table: a value for each of the table's fields, in their order (null
// for an empty cell or a field without a column), and whether every value could be taken.
struct CheckedRow {
    qint64 line = 0;
    QVariantList values;
    bool valid = true;
};

// The keys of the table's unique indexes met so far in one file, each kept as a 128-bit
// digest of the key as the index compares it (empty values as 0 or '', names by the Russian
// case-insensitive collation), so that a file of millions of rows is checked in bounded memory.
class KeyRegister {
public:
    struct Clash {
        QStringList fields;  // of the index whose key repeats
        qint64 line = 0;     // of the earlier row with that key
    };

    explicit KeyRegister(const db::TableDef& table);
    // Adds the keys of a row; the first index whose key an earlier row already has, if any
    // (then nothing is added).
    std::optional<Clash> add(const QVariantList& values, qint64 line);

private:
    struct Digest {
        quint64 high = 0;
        quint64 low = 0;
        bool operator==(const Digest&) const = default;
    };
    friend size_t qHash(const Digest& d, size_t seed) { return qHashMulti(seed, d.high, d.low); }

    Digest digest(const QList<int>& fields, const QVariantList& values) const;

    const db::TableDef& table_;
    std::unique_ptr<db::RussianCollator> collator_;
    QList<QList<int>> indexes_;  // field indexes of each distinct unique index
    QList<QHash<Digest, qint64>> seen_;
};

// Reads and checks the data rows of a sheet for the table of a column map: every value
// against its field (type, size, range, required, real dates, masses), then the keys within
// the file. Every fault goes to the fault list.
class RowChecker {
public:
    RowChecker(const ColumnMap& columns, QString file);
    void check(const SheetRow& row, CheckedRow& checked, FaultList& faults);

private:
    const ColumnMap& columns_;
    QString file_;
    KeyRegister keys_;
    QList<db::FieldDef> fields_;  // the table's, required where the sheet must fill them
};

}  // namespace exchange
