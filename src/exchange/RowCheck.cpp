/*
 * Turns the cells of a data row into typed values and records a fault for whatever cannot be
 * taken. RowChecker::check works in two stages: each value is read and checked against its field,
 * and only a row without faults goes on to KeyRegister, which compares its keys with those of
 * earlier rows. The register grows with each accepted row, so one RowChecker serves one file.
 * Faults go to a FaultList that the caller owns and can merge with others and sort.
 */
#include "exchange/RowCheck.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <tuple>

#include "exchange/ValueReader.h"

namespace exchange {

namespace {

constexpr qsizetype kShownValueChars = 60;

QString shortened(const QString& value) {
    return value.size() > kShownValueChars ? value.left(kShownValueChars) + QStringLiteral("…")
                                           : value;
}

}  // namespace

QString RowFault::text() const {
    const QString where = line > 0
                              ? QStringLiteral("%1, строка %2, %3").arg(file).arg(line).arg(column)
                              : QStringLiteral("%1, %2").arg(file, column);
    // The arg call with several strings fills all places in one pass, so a value that itself
    // contains "%3" is shown as it stands.
    return value.isEmpty() ? QStringLiteral("%1: %2").arg(where, reason)
                           : QStringLiteral("%1: «%2» — %3").arg(where, shortened(value), reason);
}

void FaultList::add(RowFault fault) {
    ++count_;
    if (listed_.size() < kMaxListed) {
        listed_ << std::move(fault);
    }
}

// Faults the other list counted but did not keep still count here. With 9998 listed, adding a list
// of 5 keeps two of them, and text() then ends by telling of 3 more.
void FaultList::addAll(const FaultList& other) {
    for (const RowFault& fault : other.listed_) {
        if (listed_.size() < kMaxListed) {
            listed_ << fault;
        }
    }
    count_ += other.count_;
}

// Sorts only what was kept: faults past kMaxListed are gone by then, even if their lines come
// earlier.
void FaultList::sortByPlace() {
    std::stable_sort(listed_.begin(), listed_.end(), [](const RowFault& a, const RowFault& b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
}

QString FaultList::text() const {
    QStringList lines;
    for (const RowFault& fault : listed_) {
        lines << fault.text();
    }
    if (count_ > listed_.size()) {
        lines << QStringLiteral("… и ещё ошибок: %1").arg(count_ - listed_.size());
    }
    return lines.join(u'\n');
}

// Keeps a reference to `table`, which must outlive the register, and turns the field names of each
// unique index into positions in table.fields. Each name must be a field of the table, since the
// position is found by pointer subtraction.
KeyRegister::KeyRegister(const db::TableDef& table)
    : table_(table), collator_(std::make_unique<db::RussianCollator>()) {
    for (const db::IndexDef& index : table.indexes) {
        if (!index.unique) {
            continue;
        }
        QList<int> fields;
        for (const QString& name : index.fields) {
            fields << int(table.field(name) - table.fields.constData());
        }
        // Two unique indexes over the same fields in the same order need one check only.
        if (!indexes_.contains(fields)) {
            indexes_ << fields;
        }
    }
    seen_.resize(indexes_.size());
}

KeyRegister::Digest KeyRegister::digest(const QList<int>& fields,
                                        const QVariantList& values) const {
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (const int i : fields) {
        const db::FieldDef& field = table_.fields.at(i);
        const QVariant& value = values.at(i);
        QByteArray part;
        if (field.type == db::FieldType::Text) {
            const QString text = value.toString();
            part = field.caseInsensitive ? collator_->sortKey(text) : text.toUtf8();
        } else if (field.type == db::FieldType::Float) {
            const double number = value.isNull() ? 0.0 : value.toDouble() + 0.0;  // -0 is 0
            part = QByteArray(reinterpret_cast<const char*>(&number), sizeof number);
        } else {
            const qint64 number = value.toLongLong();
            part = QByteArray(reinterpret_cast<const char*>(&number), sizeof number);
        }
        // The length before each part keeps neighbouring fields apart: without it the keys ("ab",
        // "c") and ("a", "bc") would both be hashed as "abc".
        const auto length = qToLittleEndian(quint32(part.size()));
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&length), sizeof length));
        hash.addData(part);
    }
    const QByteArray result = hash.result();
    Digest d;
    std::memcpy(&d.high, result.constData(), 8);
    std::memcpy(&d.low, result.constData() + 8, 8);
    return d;
}

// `values` must hold an entry for each field of the table, in table order, as digest() picks them
// by position.
std::optional<KeyRegister::Clash> KeyRegister::add(const QVariantList& values, qint64 line) {
    QList<Digest> digests;
    for (qsizetype k = 0; k < indexes_.size(); ++k) {
        const Digest d = digest(indexes_.at(k), values);
        const auto found = seen_.at(k).constFind(d);
        if (found != seen_.at(k).constEnd()) {
            QStringList names;
            for (const int i : indexes_.at(k)) {
                names << table_.fields.at(i).name;
            }
            return Clash{names, found.value()};
        }
        digests << d;
    }
    for (qsizetype k = 0; k < indexes_.size(); ++k) {
        seen_[k].insert(digests.at(k), line);
    }
    return std::nullopt;
}

RowChecker::RowChecker(const ColumnMap& columns, QString file)
    : columns_(columns), file_(std::move(file)), keys_(columns.table()) {
    for (db::FieldDef field : columns.table().fields) {
        // `field` is a copy, so the stricter requirement holds for this check and the table's own
        // definition stays unchanged.
        field.required = isRequiredColumn(columns.table(), field);
        fields_ << field;
    }
}

void RowChecker::check(const SheetRow& row, CheckedRow& checked, FaultList& faults) {
    const db::TableDef& table = columns_.table();
    checked.line = row.line;
    checked.valid = true;
    checked.values.resize(table.fields.size());
    for (int i = 0; i < table.fields.size(); ++i) {
        const db::FieldDef& field = fields_.at(i);
        const Cell& cell = row.at(columns_.columnOf(i));
        FieldValue read = readValue(field, cell);
        // The rules of the field are applied only to a value that could be read, so a cell gives
        // one fault at most.
        if (read.fault.isEmpty()) {
            read.fault = db::valueFault(field, read.value);
        }
        if (!read.fault.isEmpty()) {
            faults.add({file_, row.line, QStringLiteral("столбец ") + columns_.columnName(i),
                        cell.shown(), read.fault});
            checked.valid = false;
            // A refused value is left null, and the loop goes on so that the row's other faults
            // are reported too.
            read.value.clear();
        }
        checked.values[i] = read.value;
    }
    // A row with a bad value does not register its keys, so a later row with the same key is not
    // called a repeat of it.
    if (!checked.valid) {
        return;
    }
    if (const auto clash = keys_.add(checked.values, row.line)) {
        QStringList key;
        for (const QString& name : clash->fields) {
            const QVariant& value = checked.values.at(table.field(name) - table.fields.constData());
            key << QStringLiteral("%1 %2").arg(name, value.toString());
        }
        faults.add({file_, row.line,
                    QStringLiteral("ключ ") + clash->fields.join(QStringLiteral(", ")),
                    key.join(QStringLiteral(", ")),
                    QStringLiteral("такой ключ уже есть в строке %1").arg(clash->line)});
        checked.valid = false;
    }
}

}  // namespace exchange
