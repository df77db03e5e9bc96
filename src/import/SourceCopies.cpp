/*
 * Copies the table files of a source folder, block by block, into a temporary folder and settles
 * each copy there. The constructor does all of it, so an object that exists holds a full set. A
 * failure or a stop leaves by exception, and the temporary folder is then removed with dir_, which
 * is already built. copyOf() and originalOf() give the two paths of one file name, and sizeOf()
 * adds up beforehand the files that the constructor would copy.
 */
#include "import/SourceCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "catalogue/Schema.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "import/ImportMerge.h"

namespace importing {

namespace {

// What SQLite may keep beside a table file: a write-ahead log or a journal of a change cut
// short. The -shm index of a WAL is rebuilt from the WAL itself and is not copied.
const QStringList kCompanions{QStringLiteral("-wal"), QStringLiteral("-journal")};

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// 1 << 20 is 1048576 bytes: a file of 2.5 MiB takes reads of 1, 1 and 0.5 MiB and a last, empty
// one.
constexpr qint64 kBlock = 1 << 20;

}  // namespace

SourceCopies::SourceCopies(const QString& folder, const Tick& tick)
    : folder_(folder),
      dir_(std::make_unique<QTemporaryDir>(
          QDir(QDir::tempPath()).filePath(QStringLiteral("tarvix-import-XXXXXX")))) {
    if (!dir_->isValid()) {
        throw db::AppError(
            QStringLiteral("Не удалось создать временную папку для импорта в %1 (%2)")
                .arg(native(QDir::tempPath()), dir_->errorString()));
    }
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        const QString from = QDir(folder_).filePath(table.fileName);
        const QString to = copyOf(table.fileName);
        copyFile(from, to, tick);
        for (const QString& companion : kCompanions) {
            // A missing companion is normal and skipped, while a missing table file makes
            // copyFile() throw. The copy keeps the suffix, since SQLite looks for the log or
            // journal beside the file under that name.
            if (QFileInfo(from + companion).isFile()) {
                copyFile(from + companion, to + companion, tick);
            }
        }
        // Must follow the companions: settling needs the log or journal already beside the copy.
        db::settleCopy(to, from);
    }
}

QString SourceCopies::copyOf(const QString& fileName) const {
    return QDir(dir_->path()).filePath(fileName);
}

QString SourceCopies::originalOf(const QString& fileName) const {
    return QDir(folder_).filePath(fileName);
}

qint64 SourceCopies::sizeOf(const QString& folder) {
    qint64 size = 0;
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        const QString file = QDir(folder).filePath(table.fileName);
        // QFileInfo gives 0 for a file that does not exist, so absent companions need no test.
        size += QFileInfo(file).size();
        for (const QString& companion : kCompanions) {
            size += QFileInfo(file + companion).size();
        }
    }
    return size;
}

void SourceCopies::copyFile(const QString& from, const QString& to, const Tick& tick) const {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        throw db::AppError(QStringLiteral("%1: файл не удалось прочитать (%2)")
                               .arg(native(from), source.errorString()));
    }
    QFile copy(to);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw db::AppError(QStringLiteral("%1: не удалось создать копию для импорта (%2)")
                               .arg(native(to), copy.errorString()));
    }
    for (;;) {
        // Asked before each read, the first included, so even an empty file gives one chance to
        // stop.
        if (tick && tick()) {
            throw ImportStopped();
        }
        const QByteArray block = source.read(kBlock);
        // An empty block means the end of the file or a failed read; only error() tells them
        // apart.
        if (block.isEmpty()) {
            if (source.error() != QFileDevice::NoError) {
                throw db::AppError(QStringLiteral("%1: файл не удалось прочитать (%2)")
                                       .arg(native(from), source.errorString()));
            }
            break;
        }
        if (copy.write(block) != block.size()) {
            throw db::AppError(QStringLiteral("%1: не удалось записать копию для импорта (%2)")
                                   .arg(native(to), copy.errorString()));
        }
    }
    // QFile buffers what is written, so a full disk may show only here; the destructor would close
    // the file without reporting it.
    if (!copy.flush()) {
        throw db::AppError(QStringLiteral("%1: не удалось записать копию для импорта (%2)")
                               .arg(native(to), copy.errorString()));
    }
}

}  // namespace importing
