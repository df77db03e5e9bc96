#include "reports/ReportFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace reports {

namespace {

QString& lastFolder() {
    static QString folder;
    return folder;
}

bool isFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

}  // namespace

QString reportFolder() {
    if (isFolder(lastFolder())) {
        return lastFolder();
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return isFolder(documents) ? documents : QDir::homePath();
}

void rememberReportFolder(const QString& file) {
    if (!file.isEmpty()) {
        lastFolder() = QFileInfo(file).absolutePath();
    }
}

void forgetReportFolder() {
    lastFolder().clear();
}

QString reportFileName(const QString& formName, const QString& suffix, const QDate& date) {
    return QStringLiteral("%1 %2.%3").arg(formName, date.toString(Qt::ISODate), suffix);
}

QString proposedReportPath(const QString& formName, const QString& suffix) {
    return QDir(reportFolder()).filePath(reportFileName(formName, suffix));
}

}  // namespace reports
