/*
 * Sets up data folders for tests and changes their tables through short-lived connections, one for
 * each call. dropFloatChecks() edits the stored schema text instead of rebuilding the table, so
 * rows and indexes stay where they are.
 */
#include "support/FixtureFolder.h"

#include <sqlite3.h>

#include <QDir>
#include <QRegularExpression>

#include "catalogue/Schema.h"
#include "db/Connection.h"

FixtureFolder::FixtureFolder() {
    catalogue::createDataFolder(data());
}

QString FixtureFolder::data() const {
    return QDir(dir_.path()).filePath(QStringLiteral("data"));
}

QString FixtureFolder::file(const QString& fileName) const {
    return QDir(data()).filePath(fileName);
}

void FixtureFolder::exec(const QString& sql) const {
    exec(QStringList{sql});
}

void FixtureFolder::exec(const QStringList& statements) const {
    db::Connection connection;
    catalogue::openDataFolder(connection, data());
    for (const QString& sql : statements) {
        connection.exec(sql);
    }
}

void dropFloatChecks(const QString& file) {
    db::Connection connection;
    connection.openPrimary(file);
    // Defensive mode would refuse writes to sqlite_schema even with writable_schema on.
    sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
    // The \1 ties each comparison to the column named first. " CHECK (m IS NULL OR (m >= 0 AND m <
    // 100))" and " CHECK (m IS NULL OR abs(m) <= 1e9)" both match; a CHECK of another shape stays.
    const QRegularExpression check(
        QStringLiteral(" CHECK \\((\\w+) IS NULL OR (\\(\\1 >= 0 AND \\1 < [0-9.]+\\)|abs\\(\\1\\) "
                       "<= [0-9.e]+)\\)"));
    db::Statement tables = connection.prepare(
        QStringLiteral("SELECT name, sql FROM sqlite_schema WHERE type = 'table'"));
    QList<QPair<QString, QString>> rewritten;
    while (tables.step()) {
        rewritten << qMakePair(tables.text(0), tables.text(1).replace(check, QString()));
    }
    // The new texts are collected first and the query ended here, so that sqlite_schema is not
    // updated while it is being read.
    tables.reset();
    connection.exec(QStringLiteral("PRAGMA writable_schema = ON"));
    for (const auto& [name, sql] : rewritten) {
        db::Statement update = connection.prepare(
            QStringLiteral("UPDATE sqlite_schema SET sql = ? WHERE type = 'table' AND name = ?"));
        update.bind(1, sql).bind(2, name);
        update.run();
    }
    // A changed schema version, say 12 to 13, makes connections that hold the old schema parse it
    // again.
    const int version = connection.scalar(QStringLiteral("PRAGMA schema_version")).toInt();
    connection.exec(QStringLiteral("PRAGMA schema_version = %1").arg(version + 1));
    connection.exec(QStringLiteral("PRAGMA writable_schema = OFF"));
}
