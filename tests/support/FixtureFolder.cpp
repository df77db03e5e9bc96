#include "support/FixtureFolder.h"

#include <QDir>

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
