#include "db/TableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <optional>

#include "db/Connection.h"
#include "db/Error.h"

namespace db {

void readAhead(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // The system reads at most its read-ahead window per request (128 kB by default), so the
    // file is asked for in steps of that size; the requests queue up and merge into long reads.
    constexpr off_t kStep = 128 * 1024;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    for (off_t offset = 0; offset < size; offset += kStep) {
        if (::posix_fadvise(fd, offset, kStep, POSIX_FADV_WILLNEED) != 0) {
            break;
        }
    }
    ::close(fd);
}

qint64 roomForRebuild(qint64 fileSize) {
    // VACUUM writes the new file beside the old one, then copies it back under a journal
    // that holds the old pages: twice the file.
    return 2 * fileSize;
}

void checkRoomForCopy(const QString& file) {
    const QFileInfo info(file);
    const QStorageInfo storage(info.absolutePath());
    const qint64 needed = roomForRebuild(info.size());
    if (storage.isValid() && storage.bytesAvailable() < needed) {
        throw AppError(QStringLiteral("%1: недостаточно места на диске для сжатия таблицы "
                                      "(нужно %2 МБ)")
                           .arg(QDir::toNativeSeparators(file))
                           .arg(needed / (1024 * 1024) + 1));
    }
}

void TableFile::optimize(const std::function<void()>& whileRunning) const {
    checkRoomForCopy(file_);
    Connection connection;
    connection.openPrimary(file_);
    std::optional<ProgressScope> progress;
    if (whileRunning) {
        progress.emplace(connection, [&whileRunning] {
            whileRunning();
            return false;
        });
    }
    try {
        connection.exec(QStringLiteral("VACUUM"));
    } catch (const DbError& failure) {
        // VACUUM names no table: say which file could not be rebuilt.
        const QString name = QDir::toNativeSeparators(file_);
        if (failure.message().contains(name)) {
            throw;
        }
        const QString message = failure.message();
        throw DbError(
            QStringLiteral("%1: %2").arg(name, message.left(1).toLower() + message.mid(1)),
            failure.code());
    }
}

}  // namespace db
