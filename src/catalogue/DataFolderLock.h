#pragma once

#include <QString>

namespace catalogue {

// Who holds a data folder, as written in its lock file.
struct FolderHolder {
    QString user;
    QString host;
    qint64 pid = 0;
};

// One program per data folder: an advisory lock on a file beside the tables, held for the
// whole run and released by the system when the process ends, however it ends. The file names
// the holder's user, machine and process; it stays behind after the run, unlocked.
class DataFolderLock {
public:
    static const QString kFileName;  // "tarvix.lock"

    enum class State {
        Held,         // this object holds the folder
        HeldByOther,  // another program holds it: see holder()
        Unlockable,   // no lock file can be made here (missing or read-only folder)
    };

    // Tries to take the lock of `folder` without waiting.
    explicit DataFolderLock(const QString& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    State state() const { return state_; }
    // The holder named in the lock file when another program holds the folder.
    const FolderHolder& holder() const { return holder_; }

    // The user, machine and process of this program.
    static FolderHolder thisProgram();

private:
    void take(const QString& path, const QString& folder);

    int fd_ = -1;
    State state_ = State::Unlockable;
    FolderHolder holder_;
};

}  // namespace catalogue
