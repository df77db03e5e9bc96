#include "db/TableFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <optional>

#include "db/Connection.h"
#include "db/Error.h"

namespace db {

void checkRoomForCopy(const QString& file) {
    const QFileInfo info(file);
    const QStorageInfo storage(info.absolutePath());
    if (storage.isValid() && storage.bytesAvailable() < info.size()) {
        throw AppError(QStringLiteral("%1: недостаточно места на диске для сжатия таблицы "
                                      "(нужно %2 МБ)")
                           .arg(QDir::toNativeSeparators(file))
                           .arg(info.size() / (1024 * 1024) + 1));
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
    connection.exec(QStringLiteral("VACUUM"));
}

}  // namespace db
