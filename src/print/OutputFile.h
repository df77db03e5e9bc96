#pragma once

#include <QList>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include "db/Error.h"

namespace print {

// A folder into which no output of the program may write: the data folder, with its table
// files, their journals and whatever else the storage keeps beside them.
struct ProtectedFolder {
    QString path;
    QStringList tableFiles;  // the names the refusal gives ("Main.dat")
};

// The protected folders of this run, set by the program once it knows its data folder.
void setProtectedFolders(const QList<ProtectedFolder>& folders);
const QList<ProtectedFolder>& protectedFolders();

// An output refused because of where it would be written.
class OutputRefused : public db::AppError {
public:
    using db::AppError::AppError;
};

// Raises OutputRefused when writing `path` would put a file into a protected folder or replace
// one of its files, whatever the spelling: "..", ".", doubled separators, a symbolic link to the
// file or to a folder on the way, a hard link, another letter case where the file system
// ignores it. The whole folder is refused, not only the files there now: the storage makes and
// removes its journals and lock files by name at any time.
void checkOutputPath(const QString& path);

// A file written whole or not at all. Opening checks the target (checkOutputPath) and opens a
// temporary file beside it, which takes the target's name on commit(); a failure, or the object
// destroyed before commit(), leaves the target as it was. It never writes the target in place.
// A write that the disk takes only in part is a failed write, and commit() then fails too.
class OutputFile : public QSaveFile {
public:
    explicit OutputFile(const QString& path) : QSaveFile(path) {}
    // Raises OutputRefused for a refused target; false when the file cannot be opened.
    bool open(OpenMode mode) override;

protected:
    qint64 writeData(const char* data, qint64 size) override;
};

}  // namespace print
