#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// An empty home folder for the scope's life, with no documents folder until documents() makes
// one; the folder the report file dialogs used last is forgotten on the way in and out.
class HomeFolder {
public:
    HomeFolder();
    ~HomeFolder();
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

    QString path() const { return dir_.path(); }
    // Makes the documents folder and returns its path.
    QString documents();

private:
    QTemporaryDir dir_;
    QByteArray home_;
    QByteArray config_;
};
