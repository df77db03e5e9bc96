/*
 * Derives the paths of an HTML help document from the program folder and the help file's name, and
 * words the messages for a missing document or topic. Only documentInstalled() looks at the disk;
 * the other methods just build text.
 */
#include "seams/HelpLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

HelpLocation::HelpLocation(const QString& programFolder, const QString& helpFile)
    : programFolder_(programFolder), helpFile_(helpFile) {}

QString HelpLocation::folder() const {
    // Drops a folder and the last extension: "Tarvix.hlp" gives "Tarvix", and so docs/help/Tarvix.
    const QString name = QFileInfo(helpFile_).completeBaseName();
    return QDir(programFolder_).filePath(QStringLiteral("docs/help/") + name);
}

QString HelpLocation::topicPage(const QString& topic) const {
    static const QRegularExpression topicName(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!topicName.match(topic).hasMatch()) {
        return QString();
    }
    return QDir(folder()).filePath(topic + QStringLiteral(".html"));
}

QString HelpLocation::contentsPage() const {
    return QDir(folder()).filePath(QStringLiteral("index.html"));
}

bool HelpLocation::documentInstalled() const {
    // With an empty base name the folder would be docs/help itself, and an index.html there would
    // pass for the document.
    return !QFileInfo(helpFile_).completeBaseName().isEmpty() && QFileInfo(contentsPage()).isFile();
}

QString HelpLocation::missingDocumentText(const QString& topic) const {
    // Both values go in with one arg() call, so a "%2" inside the file name is not replaced. A
    // topic without a valid page name shows the contents page's path.
    return QStringLiteral(
               "Справка «%1» не найдена: нет документа\n%2\n\nСправка устанавливается вместе с "
               "программой, в папку docs рядом с её исполняемым файлом. Обратитесь к тому, кто "
               "устанавливал программу.")
        .arg(helpFile_, QDir::toNativeSeparators(topicPage(topic).isEmpty() ? contentsPage()
                                                                            : topicPage(topic)));
}

QString HelpLocation::missingTopicText(const QString& topic) const {
    return QStringLiteral("В справке «%1» нет раздела «%2».").arg(helpFile_, topic);
}
