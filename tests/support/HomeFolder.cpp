/*
 * Points HOME and XDG_CONFIG_HOME at a temporary folder and puts them back at the end, loading the
 * settings after each change.
 */
#include "support/HomeFolder.h"

#include <QDir>

#include "seams/Settings.h"

HomeFolder::HomeFolder() : home_(qgetenv("HOME")), config_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("HOME", QFile::encodeName(dir_.path()));
    // The user folders are read from the home's own configuration, which has none.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral(".config"))));
    Settings::load();
}

HomeFolder::~HomeFolder() {
    qputenv("HOME", home_);
    if (config_.isEmpty()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", config_);
    }
    // Runs before the members are destroyed, so the settings have left the temporary folder when
    // it is removed.
    Settings::load();
}

QString HomeFolder::documents() {
    const QString folder = dir_.filePath(QStringLiteral("Documents"));
    QDir().mkpath(folder);
    return folder;
}
