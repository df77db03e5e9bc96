#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A fresh data folder of eight empty tables in a temporary directory, removed afterwards.
// Its layout mirrors the program's: <root>/data holds the table files.
class FixtureFolder {
public:
    FixtureFolder();
    QString root() const { return dir_.path(); }
    QString data() const;
    QString file(const QString& fileName) const;
    // Runs statements on the folder's tables through a connection of its own.
    void exec(const QString& sql) const;
    void exec(const QStringList& statements) const;

private:
    QTemporaryDir dir_;
};

// Rewrites the table of `file` as files made before the checks on floats hold it: the same
// columns and indexes, no CHECK on the masses and sums, so that any value can be stored.
void dropFloatChecks(const QString& file);
