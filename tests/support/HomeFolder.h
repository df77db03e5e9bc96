#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// An empty home folder for the scope's life, with no documents folder until documents() makes
// one, and an empty configuration folder in it: the settings are read again on the way in and
// out, so that inside they are those of a user's first start.
class HomeFolder {
public:
    HomeFolder();
    ~HomeFolder();
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

    QString path() const { return dir_.path(); }
    // The configuration folder, where the settings file goes.
    QString config() const { return dir_.filePath(QStringLiteral(".config")); }
    // Makes the documents folder and returns its path.
    QString documents();

private:
    QTemporaryDir dir_;
    QByteArray home_;
    QByteArray config_;
};
