#include "print/OutputFile.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace print {

namespace {

QList<ProtectedFolder>& folders() {
    static QList<ProtectedFolder> list;
    return list;
}

// What makes two paths one file: the device and the inode, which no spelling, link or letter
// case changes. Empty when nothing is there.
std::optional<QString> identity(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
#else
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) {
        return std::nullopt;
    }
    return canonical.toCaseFolded();
#endif
}

// The path as the system reads it, relative to the current folder, with nothing cleaned away.
QString absoluteSpelling(const QString& path) {
    return QDir::isRelativePath(path) ? QDir::currentPath() + QLatin1Char('/') + path : path;
}

// The folder part of a path, as written.
QString folderSpelling(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString fileNamePart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The paths that writing `path` may reach: the path, then every link it leads through; a save
// file follows the links and writes the last.
QStringList reachedPaths(const QString& path) {
    QStringList paths{absoluteSpelling(QDir::fromNativeSeparators(path))};
    QFileInfo info(paths.last());
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth) {
        paths << info.symLinkTarget();
        info.setFile(paths.last());
    }
    return paths;
}

// The folder is compared as the system resolves it (links, "..") and as Qt cleans it.
bool inFolder(const QString& path, const QString& folderIdentity) {
    const QString folder = folderSpelling(path);
    for (const QString& spelling : {folder, QDir::cleanPath(folder)}) {
        if (identity(spelling) == folderIdentity) {
            return true;
        }
    }
    return false;
}

// The file of the folder that `path` is, by identity: a hard link or another spelling.
QString sameFileIn(const QString& path, const QString& folder) {
    const std::optional<QString> target = identity(path);
    if (!target) {
        return QString();
    }
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (identity(dir.filePath(name)) == target) {
            return name;
        }
    }
    return QString();
}

[[noreturn]] void refuse(const QString& path, const ProtectedFolder& folder, const QString& name) {
    const QString shown = QDir::toNativeSeparators(path);
    for (const QString& table : folder.tableFiles) {
        if (name.compare(table, Qt::CaseInsensitive) == 0) {
            throw OutputRefused(
                QStringLiteral("Файл «%1» — таблица каталога %2; запись отчёта в него запрещена. "
                               "Выберите другой файл.")
                    .arg(shown, table));
        }
        for (const char* journal : {"-journal", "-wal", "-shm"}) {
            if (name.compare(table + QLatin1String(journal), Qt::CaseInsensitive) == 0) {
                throw OutputRefused(QStringLiteral("Файл «%1» — журнал таблицы каталога %2; "
                                                   "запись отчёта в него запрещена. Выберите "
                                                   "другой файл.")
                                        .arg(shown, table));
            }
        }
    }
    throw OutputRefused(QStringLiteral("Файл «%1» лежит в папке данных каталога «%2»; запись "
                                       "отчёта в эту папку запрещена. Выберите другую папку.")
                            .arg(shown, QDir::toNativeSeparators(folder.path)));
}

}  // namespace

void setProtectedFolders(const QList<ProtectedFolder>& list) {
    folders() = list;
}

const QList<ProtectedFolder>& protectedFolders() {
    return folders();
}

void checkOutputPath(const QString& path) {
    const QStringList reached = reachedPaths(path);
    for (const ProtectedFolder& folder : folders()) {
        const std::optional<QString> folderIdentity = identity(folder.path);
        if (!folderIdentity) {
            continue;
        }
        for (const QString& spelling : reached) {
            if (const QString name = sameFileIn(spelling, folder.path); !name.isEmpty()) {
                refuse(path, folder, name);
            }
            if (inFolder(spelling, *folderIdentity)) {
                refuse(path, folder, fileNamePart(spelling));
            }
        }
    }
}

bool OutputFile::open(OpenMode mode) {
    checkOutputPath(fileName());
    setDirectWriteFallback(false);
    return QSaveFile::open(mode);
}

// A full disk takes the first part of a write and reports nothing; the next try says why.
qint64 OutputFile::writeData(const char* data, qint64 size) {
    qint64 written = 0;
    while (written < size) {
        const qint64 step = QSaveFile::writeData(data + written, size - written);
        if (step <= 0) {
            if (error() == NoError) {
                cancelWriting();  // so that commit() fails
            } else {
                // The buffer that the disk took in part failed with no reason given; writing
                // the rest of it tells the reason.
                QFileDevice::flush();
            }
            return -1;
        }
        written += step;
    }
    return written;
}

}  // namespace print
