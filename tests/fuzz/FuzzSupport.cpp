/*
 * Turns raw fuzzer bytes into typed values and database files, and checks what is read back from a
 * table source. FuzzInput is consumed through one position, so the reads made so far decide what
 * the next byte means. Table files are either built from a definition with arbitrary contents or
 * damaged in place. File helpers report failure with std::runtime_error, whereas a broken promise
 * found by checkTableSource ends the process.
 */
#include "FuzzSupport.h"

#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "catalogue/Schema.h"
#include "db/RussianCollation.h"
#include "exchange/ColumnMap.h"
#include "exchange/TableSource.h"

namespace fuzz {

uint8_t FuzzInput::byte() {
    // Past the end the input reads as zeros, so callers need no length check; loops that could run
    // on for nothing ask atEnd().
    return pos_ < size_ ? data_[pos_++] : 0;
}

uint16_t FuzzInput::u16() {
    return uint16_t(byte() | (uint16_t(byte()) << 8));
}

uint32_t FuzzInput::u32() {
    return u16() | (uint32_t(u16()) << 16);
}

uint64_t FuzzInput::u64() {
    return u32() | (uint64_t(u32()) << 32);
}

double FuzzInput::f64() {
    const uint64_t bits = u64();
    double value;
    // The bits are copied unchanged, so NaN, infinities and denormal numbers can all come out.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QByteArray FuzzInput::bytes(size_t count) {
    // Fewer bytes than asked for come back near the end: with size 10 and position 8, a request
    // for 5 gives 2. The inner min keeps the unsigned subtraction from wrapping.
    const size_t taken = std::min(count, size_ - std::min(pos_, size_));
    QByteArray result(reinterpret_cast<const char*>(data_ + pos_), qsizetype(taken));
    pos_ += taken;
    return result;
}

QByteArray FuzzInput::rest() {
    // Asks for the whole size and leaves it to bytes() to cut that to what remains.
    return bytes(size_);
}

QString processFolder() {
    // Created on the first call and shared by later ones. It is deleted at a normal exit, but not
    // after abort(), which skips static destructors.
    static QTemporaryDir folder;
    if (!folder.isValid()) {
        throw std::runtime_error("no temporary folder for the fuzz inputs");
    }
    return folder.path();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll();
}

void mirrorFolder(const QString& from, const QString& to) {
    // The target's files go first, so nothing from an earlier run mixes with the copy. The two
    // folders must differ, or the source would be emptied. Subfolders are neither cleared nor
    // copied.
    QDir().mkpath(to);
    QDirIterator stale(to, QDir::Files | QDir::Hidden);
    while (stale.hasNext()) {
        QFile::remove(stale.next());
    }
    QDirIterator it(from, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString source = it.next();
        writeFile(QDir(to).filePath(it.fileName()), readFile(source));
    }
}

void createSmallCatalogue(const QString& folder) {
    catalogue::createDataFolder(folder);
    db::Connection connection;
    catalogue::openDataFolder(connection, folder);
    // The rows of main differ in how much they leave out: the first fills every listed column, the
    // second has some NULLs, the third has only a name and a group. The mainsub row repeats the
    // name, year and kpost of the second.
    connection.exec(QStringLiteral(
        "INSERT INTO groups (kgr, ngr, sel) VALUES (1, 'Резисторы', 1), (2, 'Реле', 0), "
        "(12345, 'Пятизначная', 1);"
        "INSERT INTO post (kpost, npost) VALUES (10, 'Завод'), (11, 'ЗАВОД №2');"
        "INSERT INTO edizm (kei, nkei, nei) VALUES (1, 'шт', 'штука'), (2, 'кг', 'килограмм');"
        "INSERT INTO sources (kist, nist) VALUES (1, 'Паспорт');"
        "INSERT INTO main (nizd, kgr, year, kpost, kei, kist, qty_zl, qty_sr, qty_pl, qty_pd, "
        "qty_ry, qty_ro, qty_ir, nv, otmet, kol, kold, tu, tipk, ser, kop, date_enter) VALUES "
        "('С2-33', 1, 1990, 10, 1, 1, 0.5, 0.000001, 0, 1e-9, 0, 0, 0, 80, 1, 3, 0, 'ТУ', 'К', "
        "'С', 1, '2001-02-03'),"
        "('РЭС-9', 2, 0, 11, 2, 1, 12.125, 0, 3, 0, 0.25, 0, 0, NULL, 0, NULL, 1, NULL, NULL, "
        "NULL, NULL, NULL),"
        "('реле', 12345, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
        "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
        "INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd, year, kpost, kei, qty_zl, kold) VALUES "
        "('РЭС-9', 0, 11, 'Контакт', 1995, 10, 1, 0.01, 4);"
        "INSERT INTO report1 (id, nizd, zl, num, is_group, kol) VALUES (1, 'С2-33', '0,5', 1, 0, "
        "0);"
        "INSERT INTO report2 (id, nizd, kold, nv, qty_zl, sum_zl) VALUES (1, 'С2-33', 3, 80, 0.5, "
        "1.2);"));
}

namespace {

QString foreignColumn(const db::FieldDef& field) {
    // Only type and collation are declared, with no NOT NULL or key, so that rows breaking such
    // rules can still be inserted.
    const QString type = field.type == db::FieldType::Float ? QStringLiteral("REAL")
                         : field.type == db::FieldType::Text || field.type == db::FieldType::Date
                             ? QStringLiteral("TEXT")
                             : QStringLiteral("INTEGER");
    QString sql = field.column() + QLatin1Char(' ') + type;
    if (field.caseInsensitive) {
        sql += QStringLiteral(" COLLATE ") + QLatin1String(db::kRussianCollation);
    }
    return sql;
}

// Binds one value of any storage class: the kind comes from the input, not from the column.
void bindForeignValue(sqlite3_stmt* statement, int position, FuzzInput& in) {
    // A byte of 10 gives 10 % 6 = 4, a text; a next byte of 70 then makes it 70 % 64 = 6 bytes
    // long. Exhausted input reads as 0 and binds NULL.
    switch (in.byte() % 6) {
        case 0:
            sqlite3_bind_null(statement, position);
            break;
        case 1:
            sqlite3_bind_int64(statement, position, sqlite3_int64(in.u64()));
            break;
        case 2:
            sqlite3_bind_int64(statement, position, int8_t(in.byte()));
            break;
        case 3:
            sqlite3_bind_double(statement, position, in.f64());
            break;
        case 4: {
            const QByteArray text = in.bytes(in.byte() % 64);
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the array is gone
            // before the statement runs. The bytes need not be valid UTF-8.
            sqlite3_bind_text(statement, position, text.constData(), int(text.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray blob = in.bytes(in.byte() % 16);
            sqlite3_bind_blob(statement, position, blob.constData(), int(blob.size()),
                              SQLITE_TRANSIENT);
            break;
        }
    }
}

}  // namespace

void writeForeignTable(const QString& file, const db::TableDef& table, FuzzInput& in) {
    QFile::remove(file);
    // SQLite accepts an empty file as an empty database, so the table starts from nothing.
    writeFile(file, {});
    db::Connection connection;
    connection.openPrimary(file);
    QStringList columns;
    QStringList marks;
    for (const db::FieldDef& field : table.fields) {
        columns << foreignColumn(field);
        marks << QStringLiteral("?");
    }
    connection.exec(QStringLiteral("CREATE TABLE %1 (%2)")
                        .arg(table.tableName, columns.join(QStringLiteral(", "))));
    for (const db::IndexDef& index : table.indexes) {
        QStringList fields;
        for (const QString& name : index.fields) {
            fields << name.toLower();
        }
        connection.exec(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                            .arg(table.sqlIndexName(index), table.tableName,
                                 fields.join(QStringLiteral(", "))));
    }
    // One bit of input decides whether the file carries the current collation version, so files
    // with and without it both occur.
    if (in.byte() & 1) {
        connection.exec(
            QStringLiteral("PRAGMA user_version = %1").arg(qint32(db::RussianCollator::version())));
    }
    db::Statement insert = connection.prepare(
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table.tableName, marks.join(',')));
    const int rows = in.byte() % 8;
    for (int row = 0; row < rows && !in.atEnd(); ++row) {
        insert.reset();
        // Every column is bound anew for each row, so no value of the previous row lingers. SQLite
        // numbers parameters from 1, hence i + 1.
        for (int i = 0; i < table.fields.size(); ++i) {
            bindForeignValue(insert.handle(), i + 1, in);
        }
        insert.run();
    }
}

void damageTableFile(const QString& file, const db::TableDef& table, FuzzInput& in) {
    // One byte picks the kind of damage, and the bytes after it supply the details.
    switch (Damage(in.byte() % 4)) {
        case Damage::Patch: {
            // Pieces of the input written over the file at offsets the input chooses.
            QByteArray bytes = readFile(file);
            const int patches = 1 + in.byte() % 4;
            for (int i = 0; i < patches && !in.atEnd(); ++i) {
                // The remainder keeps the offset inside the file: 5000 in a file of 4096 bytes
                // becomes 904. The minimum of 1 avoids a division by zero for an empty file.
                const qsizetype offset = qsizetype(in.u16()) % std::max<qsizetype>(bytes.size(), 1);
                const QByteArray piece = in.bytes(1 + in.byte() % 32);
                // A piece that fits overwrites in place and keeps the length. One that runs over
                // the end lengthens the file: 20 bytes at offset 90 of 100 replace 10 and give
                // 110.
                bytes.replace(offset, std::min(piece.size(), bytes.size() - offset), piece);
            }
            writeFile(file, bytes);
            break;
        }
        case Damage::Replace:
            writeFile(file, in.rest());
            break;
        case Damage::Truncate: {
            const QByteArray bytes = readFile(file);
            // The kept length is below the old one unless the file was empty: 10000 for a file of
            // 8192 bytes leaves 1808.
            writeFile(file, bytes.left(qsizetype(in.u16()) % std::max<qsizetype>(bytes.size(), 1)));
            break;
        }
        case Damage::Foreign:
            writeForeignTable(file, table, in);
            break;
    }
}

void ensureApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // Must be set before the application is constructed, which is when Qt picks its platform
    // plugin; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "tarvix-fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
}

namespace {

[[noreturn]] void abortWith(const char* what) {
    // An abort, unlike an exception, cannot be swallowed by a handler further up, and a fuzzer
    // records it as a crash.
    fprintf(stderr, "%s\n", what);
    abort();
}

}  // namespace

void checkTableSource(exchange::TableSource& source) {
    const db::TableDef& table = source.table();
    exchange::CheckedRow row;
    qint64 line = 0;
    while (source.next(row)) {
        // Line numbers must rise strictly from at least 1, though gaps are allowed: 1, 2, 5 passes
        // and 1, 3, 3 aborts.
        if (row.line <= line || row.values.size() != table.fields.size()) {
            abortWith("a checked row out of order or of the wrong width");
        }
        line = row.line;
        for (qsizetype i = 0; row.valid && i < table.fields.size(); ++i) {
            // A copy, so that the required flag can be set by the exchange rules without touching
            // the table's definition. Rows marked invalid skip this loop, as their values promise
            // nothing.
            db::FieldDef field = table.fields.at(i);
            field.required = exchange::isRequiredColumn(table, field);
            const QVariant& value = row.values.at(i);
            if (!db::valueFault(field, value).isEmpty() ||
                (field.type == db::FieldType::Text && value.toString().size() > field.size)) {
                abortWith("a sound row holds a value its field refuses");
            }
        }
    }
    // Compared only once the source is drained. More faults than invalid rows is fine, fewer is
    // not.
    if (source.faults().count() < source.invalidRowCount()) {
        abortWith("a faulty row without its fault");
    }
}

}  // namespace fuzz
