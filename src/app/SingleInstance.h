#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

// One copy of the program per desktop: the first copy listens on a local socket whose name holds
// the key, the user and the display; a later copy asks it to come forward.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);

    // The socket name for `key` on this desktop.
    static QString socketName(const QString& key);
    const QString& name() const { return name_; }

    // True when another copy answered; it has then been asked to come to the front.
    bool askRunningInstanceForward(int timeoutMs = 2000);
    // Starts listening, removing a socket left by a killed copy; each request runs `onActivate`.
    bool listen(std::function<void()> onActivate);

private:
    QString name_;
    QLocalServer server_;
    std::function<void()> onActivate_;
};
