/*
 * Chooses the folder and name that a save dialog proposes and remembers the folder of the accepted
 * file. askReportFile ties the steps together: it builds the proposal, shows the dialog, completes
 * the suffix, checks the target and only then stores the folder in the settings, where
 * reportFolder finds it next time.
 */
#include "reports/ReportFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "print/OutputFile.h"
#include "seams/Dialogs.h"
#include "seams/Settings.h"

namespace reports {

namespace {

const QString kFolderKey = QStringLiteral("Folders/Reports");

QString lastFolder() {
    return Settings::textValue(kFolderKey);
}

bool isFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

}  // namespace

QString reportFolder() {
    // Checked on every call, since a remembered folder may have been deleted or its drive removed.
    if (isFolder(lastFolder())) {
        return lastFolder();
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return isFolder(documents) ? documents : QDir::homePath();
}

void rememberReportFolder(const QString& file) {
    if (!file.isEmpty()) {
        Settings::setValue(kFolderKey, QFileInfo(file).absolutePath());
    }
}

void forgetReportFolder() {
    Settings::setValue(kFolderKey, QString());
}

QString reportFileName(const QString& formName, const QString& suffix, const QDate& date) {
    return QStringLiteral("%1 %2.%3").arg(formName, date.toString(Qt::ISODate), suffix);
}

QString proposedReportPath(const QString& formName, const QString& suffix) {
    return QDir(reportFolder()).filePath(reportFileName(formName, suffix));
}

QString askReportFile(const QString& caption, const QString& formName, const QString& filter,
                      const QString& suffix) {
    QString name =
        Dialogs::instance().saveFileName(caption, proposedReportPath(formName, suffix), filter);
    if (name.isEmpty()) {
        return name;
    }
    // Any suffix counts, so "list" becomes "list.pdf" for the suffix pdf, while "list.v2" stays as
    // it is.
    if (QFileInfo(name).suffix().isEmpty()) {
        name += QLatin1Char('.') + suffix;
    }
    print::checkOutputPath(name);  // a refused folder is not proposed again
    rememberReportFolder(name);
    return name;
}

}  // namespace reports
