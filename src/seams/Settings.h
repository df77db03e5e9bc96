#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QSettings;

// Raises `cleared` when the settings have been reset to the defaults.
class SettingsNotifier : public QObject {
    Q_OBJECT
signals:
    void cleared();
};

// The user's settings: window places, choices and last folders, kept between runs in an INI file
// of the user's configuration folder (Tarvix/Tarvix.ini), the one thing the program stores
// outside the data folder. The file is written whole through a temporary file and a rename. A
// damaged or unreadable file counts as none: the program starts with its defaults. Every typed
// reader returns its default for a value that is missing or out of its range.
class Settings {
public:
    // Reads the file of the current user's configuration folder, dropping what was read before.
    static void load();
    // The file in use.
    static QString fileName();

    static bool boolValue(const QString& key, bool fallback);
    static int intValue(const QString& key, int fallback, int minimum, int maximum);
    static QString textValue(const QString& key, const QString& fallback = QString());
    // A rectangle of a positive size, or `fallback`.
    static QRect rectValue(const QString& key, const QRect& fallback);
    // A list of whole numbers in [minimum, maximum]; empty when any of them is not.
    static QList<int> intListValue(const QString& key, int minimum, int maximum);

    // Keeps a value; the file is written soon after from the event loop, and by sync().
    static void setValue(const QString& key, const QVariant& value);
    // Forgets every setting, writes the file and calls every reset of whenCleared(), so that the
    // windows take their defaults.
    static void clear();
    // Writes what is kept to the file.
    static void sync();
    // Calls `reset` at each clear() while `context` lives.
    static void whenCleared(QObject* context, const std::function<void()>& reset);

private:
    static QSettings& store();
};
