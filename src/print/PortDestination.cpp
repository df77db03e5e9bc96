#include "print/PortDestination.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "db/Error.h"
#include "print/OutputFile.h"

namespace print {

namespace {

constexpr int kListTimeoutMs = 5000;
constexpr int kSendTimeoutMs = 60000;

// The names of the CUPS queues that accept jobs, from "lpstat -e"; none when CUPS is absent.
QStringList cupsQueues() {
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-e")});
    if (!lpstat.waitForFinished(kListTimeoutMs) || lpstat.exitStatus() != QProcess::NormalExit ||
        lpstat.exitCode() != 0) {
        lpstat.kill();
        lpstat.waitForFinished(kListTimeoutMs);
        return {};
    }
    QStringList queues;
    const QString output = QString::fromLocal8Bit(lpstat.readAllStandardOutput());
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QString name = line.trimmed();
        if (!name.isEmpty()) {
            queues << name;
        }
    }
    return queues;
}

// Why a device could not be opened for writing, in words the user can act on.
QString deviceFailureReason(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return QStringLiteral("устройство не найдено, принтер не подключен");
    }
    if (!info.isWritable()) {
        return QStringLiteral(
            "нет прав на запись в устройство (пользователь должен входить в группу lp)");
    }
    return QStringLiteral("устройство занято или принтер не готов");
}

// Why a file could not be written in its folder, in words the user can act on.
QString fileFailureReason(const QString& path) {
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir()) {
        return QStringLiteral("папка не найдена");
    }
    if (info.isDir()) {
        return QStringLiteral("это папка, а не файл");
    }
    if (info.exists() && !info.isWritable()) {
        return QStringLiteral("нет прав на запись в файл");
    }
    if (!folder.isWritable()) {
        return QStringLiteral("нет прав на запись в папку");
    }
    return QStringLiteral("файл занят другой программой или недоступен");
}

// Writes to a device in place: it is never created, truncated or replaced.
void writeDevice(const QString& path, const QString& what, const QString& reason,
                 const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::ExistingOnly)) {
        throw db::AppError(QStringLiteral("Не удалось открыть %1 «%2»: %3 (%4)")
                               .arg(what, path,
                                    reason.isEmpty() ? deviceFailureReason(path) : reason,
                                    file.errorString()));
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        throw db::AppError(QStringLiteral("Не удалось записать отчет в %1 «%2» (%3)")
                               .arg(what, path, file.errorString()));
    }
}

// Writes a file whole or not at all; a device or a pipe chosen as the file is written in place.
void writeFile(const QString& path, const QByteArray& bytes) {
    const QString what = QStringLiteral("файл");
    checkOutputPath(path);
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        writeDevice(path, what, QStringLiteral("файл занят другой программой или недоступен"),
                    bytes);
        return;
    }
    OutputFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw db::AppError(QStringLiteral("Не удалось открыть %1 «%2»: %3 (%4)")
                               .arg(what, path, fileFailureReason(path), file.errorString()));
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        throw db::AppError(QStringLiteral("Не удалось записать отчет в %1 «%2» (%3)")
                               .arg(what, path, file.errorString()));
    }
}

// The path by which a device is opened: Windows names its ports in the device namespace.
QString devicePath(const QString& device) {
#ifdef Q_OS_WIN
    return QStringLiteral("\\\\.\\") + device;
#else
    return device;
#endif
}

// Runs "lp -d QUEUE -o raw" with the bytes on its standard input.
void sendToQueue(const QString& queue, const QByteArray& bytes) {
    const QString failed = QStringLiteral("Не удалось передать отчет в очередь печати «%1»: %2");
    QProcess lp;
    lp.start(QStringLiteral("lp"),
             {QStringLiteral("-d"), queue, QStringLiteral("-o"), QStringLiteral("raw")});
    if (!lp.waitForStarted(kListTimeoutMs)) {
        throw db::AppError(
            failed.arg(queue, QStringLiteral("программа lp не найдена, система печати CUPS не "
                                             "установлена")));
    }
    lp.write(bytes);
    lp.closeWriteChannel();
    if (!lp.waitForFinished(kSendTimeoutMs)) {
        lp.kill();
        lp.waitForFinished(kListTimeoutMs);
        throw db::AppError(failed.arg(queue, QStringLiteral("программа lp не ответила")));
    }
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
        throw db::AppError(failed.arg(
            queue,
            said.isEmpty() ? QStringLiteral("код завершения lp %1").arg(lp.exitCode()) : said));
    }
}

}  // namespace

QString PortDestination::caption() const {
    switch (kind) {
        case Kind::Queue:
            return QStringLiteral("Принтер %1 (очередь печати)").arg(target);
        case Kind::Device:
            return QStringLiteral("Порт принтера %1").arg(target);
        case Kind::File:
            return QStringLiteral("Файл %1").arg(target);
    }
    return target;
}

std::vector<PortDestination> printerDestinations() {
    std::vector<PortDestination> destinations;
#ifdef Q_OS_WIN
    destinations.push_back({PortDestination::Kind::Device, QStringLiteral("LPT1")});
#else
    for (const QString& queue : cupsQueues()) {
        destinations.push_back({PortDestination::Kind::Queue, queue});
    }
    for (const QString& device : {QStringLiteral("/dev/lp0"), QStringLiteral("/dev/usb/lp0")}) {
        if (QFileInfo::exists(device)) {
            destinations.push_back({PortDestination::Kind::Device, device});
        }
    }
#endif
    return destinations;
}

void sendToDestination(const PortDestination& destination, const QByteArray& bytes) {
    switch (destination.kind) {
        case PortDestination::Kind::Queue:
            sendToQueue(destination.target, bytes);
            return;
        case PortDestination::Kind::Device:
            writeDevice(devicePath(destination.target), QStringLiteral("порт принтера"), QString(),
                        bytes);
            return;
        case PortDestination::Kind::File:
            writeFile(destination.target, bytes);
            return;
    }
}

}  // namespace print
