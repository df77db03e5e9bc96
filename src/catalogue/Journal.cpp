/*
 * Keeps the change journal in an SQLite file of its own, attached to the catalogue's connection
 * under a fixed schema name. attachJournal() creates the file if need be and checks its layout;
 * after that writeJournalLine() adds rows through the same connection. Without an attached
 * journal, writing does nothing, so callers need not ask first.
 */
#include "catalogue/Journal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "catalogue/Schema.h"
#include "db/Error.h"
#include "db/RussianCollation.h"

namespace catalogue {

namespace {

const QString kSchema = QStringLiteral("journal");

db::TableDef makeJournal() {
    using db::FieldDef;
    using db::FieldType;
    db::TableDef t{QStringLiteral("Journal.dat"), kSchema, {}, {}};
    // The 19 characters are the length of a "yyyy-MM-dd HH:mm:ss" stamp.
    t.fields = {FieldDef{QStringLiteral("WHEN_DONE"), FieldType::Text, 19, true},
                FieldDef{QStringLiteral("TABLE_NAME"), FieldType::Text, 20, true},
                FieldDef{QStringLiteral("ROW_KEY"), FieldType::Text, 300},
                FieldDef{QStringLiteral("ACTION"), FieldType::Text, 80, true},
                FieldDef{QStringLiteral("CHANGES"), FieldType::Text, 4000}};
    t.indexes = {
        db::IndexDef{QStringLiteral("WHEN_DONE"), {QStringLiteral("WHEN_DONE")}, false, false}};
    return t;
}

void createJournalFile(const QString& path) {
    QFile file(path);
    // Leaves an empty file, which SQLite accepts as a new database. Opening this way would also
    // empty an existing file, so the caller checks that there is none.
    if (!file.open(QIODevice::WriteOnly)) {
        throw db::AppError(QStringLiteral("Не удалось создать файл журнала %1")
                               .arg(QDir::toNativeSeparators(path)));
    }
    file.close();
    try {
        // Declared inside the try block, so the transaction and the connection are gone before the
        // handler removes the file.
        db::Connection connection;
        connection.openPrimary(path);
        db::Transaction transaction(connection);
        for (const QString& sql : db::createStatements(journalTable())) {
            connection.exec(sql);
        }
        connection.exec(QStringLiteral("PRAGMA application_id = %1").arg(db::kApplicationId));
        connection.exec(
            QStringLiteral("PRAGMA user_version = %1").arg(qint32(db::RussianCollator::version())));
        transaction.commit();
    } catch (...) {
        QFile::remove(path);  // a half-made journal would be refused at every opening
        throw;
    }
}

}  // namespace

const db::TableDef& journalTable() {
    static const db::TableDef t = makeJournal();
    return t;
}

bool journalOpen(db::Connection& connection) {
    // The schema list of the connection is the only record of whether a journal is attached.
    return connection.schemas().contains(kSchema);
}

void attachJournal(db::Connection& connection, const QString& folder, db::Access access) {
    const QString path = QDir(folder).filePath(journalTable().fileName);
    if (!QFileInfo::exists(path)) {
        if (access == db::Access::ReadOnly) {
            return;
        }
        createJournalFile(path);
    }
    connection.attach(path, kSchema, access);
    // A journal with the wrong layout throws here, although a missing one is tolerated in a
    // read-only folder.
    verifyLayout(connection, kSchema, journalTable());
}

void writeJournalLine(db::Connection& connection, const QString& table, const QString& key,
                      const QString& action, const QString& changes) {
    if (!journalOpen(connection)) {
        return;
    }
    db::Statement insert = connection.prepare(QStringLiteral(
        "INSERT INTO journal.journal (when_done, table_name, row_key, action, changes) "
        "VALUES (?, ?, ?, ?, ?)"));
    const QString now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Empty text becomes NULL and longer text loses its end: 4200 characters of changes keep the
    // first 4000. The sizes passed below must match those of ROW_KEY and CHANGES in makeJournal().
    const auto cut = [](const QString& text, int size) {
        return text.isEmpty() ? QVariant() : QVariant(text.left(size));
    };
    insert.bindAll({now, table, cut(key, 300), action, cut(changes, 4000)});
    insert.run();
}

}  // namespace catalogue
