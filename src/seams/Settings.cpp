/*
 * Keeps one QSettings object over the INI file and reads it through typed, checked accessors. The
 * object is created by load(), or by the first access through store(). A shared notifier carries
 * the reset signal from clear() to the handlers registered with whenCleared().
 */
#include "seams/Settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

std::unique_ptr<QSettings>& current() {
    static std::unique_ptr<QSettings> settings;
    return settings;
}

SettingsNotifier& notifier() {
    static SettingsNotifier instance;
    return instance;
}

QString settingsPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(QStringLiteral("Tarvix/Tarvix.ini"));
}

}  // namespace

void Settings::load() {
    auto settings = std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    if (settings->status() != QSettings::NoError) {
        // A damaged file is replaced by the settings of this run when they are written.
        settings->clear();
    }
    // Destroys the object read before, so a reference obtained from store() must not be kept
    // across load().
    current() = std::move(settings);
}

QSettings& Settings::store() {
    if (!current()) {
        load();
    }
    return *current();
}

QString Settings::fileName() {
    return store().fileName();
}

bool Settings::boolValue(const QString& key, bool fallback) {
    const QString text = store().value(key).toString();
    // Only these exact spellings count: "1" or "True" gives the fallback.
    if (text == QLatin1String("true")) {
        return true;
    }
    if (text == QLatin1String("false")) {
        return false;
    }
    return fallback;
}

int Settings::intValue(const QString& key, int fallback, int minimum, int maximum) {
    bool ok = false;
    const int value = store().value(key).toString().toInt(&ok);
    // A value out of range is not clamped: with limits 0 to 100, 150 gives the fallback, not 100.
    return ok && value >= minimum && value <= maximum ? value : fallback;
}

QString Settings::textValue(const QString& key, const QString& fallback) {
    const QVariant value = store().value(key);
    // A stored empty text is a valid value and is returned as it is.
    return value.isValid() && value.canConvert<QString>() ? value.toString() : fallback;
}

QRect Settings::rectValue(const QString& key, const QRect& fallback) {
    const QVariant value = store().value(key);
    // The type is checked first, because toRect() turns other types into a null rectangle without
    // an error.
    if (value.typeId() != QMetaType::QRect) {
        return fallback;
    }
    const QRect rect = value.toRect();
    return rect.width() > 0 && rect.height() > 0 ? rect : fallback;
}

QList<int> Settings::intListValue(const QString& key, int minimum, int maximum) {
    QList<int> numbers;
    for (const QString& text : store().value(key).toStringList()) {
        bool ok = false;
        const int number = text.toInt(&ok);
        if (!ok || number < minimum || number > maximum) {
            // One bad item drops the whole list: "5", "x", "7" gives an empty list, not 5 and 7.
            return {};
        }
        numbers << number;
    }
    return numbers;
}

void Settings::setValue(const QString& key, const QVariant& value) {
    store().setValue(key, value);
}

void Settings::clear() {
    store().clear();
    // The emptied file is written before the handlers run, so values they set come after the
    // reset.
    store().sync();
    emit notifier().cleared();
}

void Settings::whenCleared(QObject* context, const std::function<void()>& reset) {
    // Qt drops the connection when `context` is destroyed, so `reset` may use that object.
    QObject::connect(&notifier(), &SettingsNotifier::cleared, context, reset);
}

void Settings::sync() {
    store().sync();
}
