/*
 * Takes an advisory lock on a file inside a data folder, so that a second program trying the same
 * folder learns who has it. The constructor makes the whole attempt through take(), which ends in
 * one of three states, and the descriptor stays open only when the lock was won. The holder writes
 * a few key=value lines into the file after locking, and a program that finds the lock taken reads
 * them back. The lock itself decides who holds the folder, not the file's presence or its text.
 */
#include "catalogue/DataFolderLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <cerrno>

namespace catalogue {

const QString DataFolderLock::kFileName = QStringLiteral("tarvix.lock");

namespace {

constexpr qint64 kMostRead = 4096;

QString userName() {
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() gives -1 when the system states no size; 16384 bytes are used then.
    QByteArray buffer(size > 0 ? int(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r() returns 0 with a null result when the user has no entry, so both are tested;
    // the numeric id then stands in for the name.
    if (getpwuid_r(getuid(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found) {
        return QString::fromLocal8Bit(found->pw_name);
    }
    return QString::number(getuid());
}

QByteArray holderText(const FolderHolder& holder) {
    return "user=" + holder.user.toUtf8() + "\nhost=" + holder.host.toUtf8() +
           "\npid=" + QByteArray::number(holder.pid) + "\n";
}

FolderHolder parseHolder(const QByteArray& text) {
    FolderHolder holder;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        // Skips pieces without "=", such as the empty one after the last newline.
        if (equals < 0) {
            continue;
        }
        const QByteArray key = line.left(equals);
        const QString value = QString::fromUtf8(line.mid(equals + 1)).trimmed();
        if (key == "user") {
            holder.user = value;
        } else if (key == "host") {
            holder.host = value;
        } else if (key == "pid") {
            holder.pid = value.toLongLong();
        }
    }
    return holder;
}

void writeHolder(int fd, const FolderHolder& holder) {
    const QByteArray text = holderText(holder);
    // Emptying the file first keeps the tail of a longer earlier text from surviving behind a
    // shorter one.
    if (ftruncate(fd, 0) == 0) {
        // The lock holds without its text; a reader then names an unknown holder.
        [[maybe_unused]] const ssize_t written =
            pwrite(fd, text.constData(), size_t(text.size()), 0);
    }
}

FolderHolder readHolder(int fd) {
    QByteArray text(kMostRead, '\0');
    const ssize_t got = pread(fd, text.data(), size_t(text.size()), 0);
    // A failed read gives -1 and counts as empty text, which parses to blank names and pid 0.
    text.truncate(got > 0 ? qsizetype(got) : 0);
    return parseHolder(text);
}

// The lock file takes the permissions of the item table, so that whoever may change the
// catalogue may also take its lock.
void shareLikeTheTables(int fd, const QString& folder) {
    struct stat table {};
    if (stat(QFile::encodeName(QDir(folder).filePath(QStringLiteral("Main.dat"))).constData(),
             &table) == 0) {
        // The mask keeps only read and write bits: a table with mode 0775 gives a lock file with
        // 0664.
        fchmod(fd, table.st_mode & 0666);
    }
}

}  // namespace

FolderHolder DataFolderLock::thisProgram() {
    return FolderHolder{userName(), QSysInfo::machineHostName(), qint64(getpid())};
}

DataFolderLock::DataFolderLock(const QString& folder) {
    take(QDir(folder).filePath(kFileName), folder);
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // releases the lock
    }
}

void DataFolderLock::take(const QString& path, const QString& folder) {
    const QByteArray name = QFile::encodeName(path);
    // Never through a link, and never waiting on a pipe put in the file's place.
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    bool writable = true;
    bool created = false;
    fd_ = ::open(name.constData(), O_RDWR | kFlags);
    if (fd_ < 0 && errno == ENOENT) {
        // If another program creates the file between the two opens, O_EXCL makes this one fail
        // and the read-only open below still reaches that file.
        fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0644);
        created = fd_ >= 0;
    }
    if (fd_ < 0) {
        // A lock file that this user may not write (another user's) is locked all the same.
        fd_ = ::open(name.constData(), O_RDONLY | kFlags);
        writable = false;
    }
    struct stat info {};
    if (fd_ >= 0 && (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) {
        state_ = State::Unlockable;
        return;
    }
    if (created) {
        shareLikeTheTables(fd_, folder);
    }
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        holder_ = readHolder(fd_);
        ::close(fd_);
        fd_ = -1;
        state_ = State::HeldByOther;
        return;
    }
    state_ = State::Held;
    if (writable) {
        writeHolder(fd_, thisProgram());
    }
}

}  // namespace catalogue
