/*
 * Keeps one running copy by means of a local socket. A starting copy first calls
 * askRunningInstanceForward() and goes on to listen() only when that returns false, because
 * listen() removes a socket whose name is taken. The running copy answers each request and then
 * runs the callback.
 */
#include "app/SingleInstance.h"

#include <unistd.h>
#include <QLocalSocket>
#include <QRegularExpression>

namespace {

const QByteArray kRequest = "activate\n";
const QByteArray kReply = "ok\n";

// A slash must not survive, since QLocalServer takes a name starting with one as a path.
QString sanitized(QString text) {
    return text.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
}

}  // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent), name_(socketName(key)) {}

QString SingleInstance::socketName(const QString& key) {
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        display = qEnvironmentVariable("WAYLAND_DISPLAY");
    }
    if (display.isEmpty()) {
        display = QStringLiteral("console");
    }
    // Key "main", user 1000 and display ":0" give "tarvix-main-1000-_0".
    return sanitized(QStringLiteral("tarvix-%1-%2-%3").arg(key).arg(getuid()).arg(display));
}

bool SingleInstance::askRunningInstanceForward(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    // Connecting alone decides the result. Each of the three waits has its own limit, so the
    // default 2000 ms can add up to about 6 s.
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(kRequest);
    socket.flush();
    socket.waitForBytesWritten(timeoutMs);
    // A copy that accepts but never answers is taken as running all the same.
    socket.waitForReadyRead(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen(std::function<void()> onActivate) {
    onActivate_ = std::move(onActivate);
    // Takes effect only if set before listen(); it limits the socket to the same user.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name_)) {
        // A copy that was killed leaves its socket behind; nobody answered on it.
        QLocalServer::removeServer(name_);
        if (!server_.listen(name_)) {
            return false;
        }
    }
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, hence the loop.
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->readAll().contains(kRequest.trimmed())) {
                    return;
                }
                // Answered before the callback, so that the asking copy need not wait for it.
                socket->write(kReply);
                socket->flush();
                if (onActivate_) {
                    onActivate_();
                }
            });
        }
    });
    return true;
}
