/*
 * Finds the places a character report can be printed to and delivers bytes to the one chosen.
 * Delivery branches by kind: a queue gets them through the standard input of lp, a device is
 * written in place, and a file goes through OutputFile unless its path names a device or pipe.
 * Finished documents share the lp route with raw reports and differ only in the options passed.
 * Failed deliveries surface as db::AppError with a message for the user, whereas a stop by the
 * caller comes back as false.
 */
#include "print/PortDestination.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "db/Error.h"
#include "print/OutputFile.h"

namespace print {

namespace {

// Rounds up, so that a limit shown to the user is not understated: 1500 ms gives (1500 + 999) /
// 1000 = 2, and 1000 ms gives 1.
int seconds(int ms) {
    return (ms + 999) / 1000;
}

// The names of the CUPS queues that accept jobs, from "lpstat -e"; none when CUPS is absent.
// `problem` tells why the list is missing when lpstat hung or was stopped.
QStringList cupsQueues(const WaitStep& step, QString& problem) {
    const ProgramRun lpstat = runPrintProgram(QStringLiteral("lpstat"), {QStringLiteral("-e")},
                                              QByteArray(), kQueueListLimitMs, step);
    if (lpstat.end == ProgramRun::End::TimedOut) {
        problem = QStringLiteral(
                      "Список очередей печати не получен: программа lpstat не ответила за %1 с.")
                      .arg(seconds(kQueueListLimitMs));
        return {};
    }
    if (lpstat.end == ProgramRun::End::Stopped) {
        problem = QStringLiteral("Поиск очередей печати остановлен.");
        return {};
    }
    // A program that did not start, crashed or returned an error code leaves `problem` untouched:
    // the caller sees this as having no queues, not as a failed search.
    if (lpstat.end != ProgramRun::End::Finished || lpstat.crashed || lpstat.exitCode != 0) {
        return {};
    }
    QStringList queues;
    // The program writes in the encoding of the system locale, which need not be UTF-8.
    const QString output = QString::fromLocal8Bit(lpstat.output);
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QString name = line.trimmed();
        // Output ending in a line feed splits into one more, empty piece: "a\nb\n" gives "a", "b"
        // and "", and the last must not become a queue.
        if (!name.isEmpty()) {
            queues << name;
        }
    }
    return queues;
}

// Why a device could not be opened for writing, in words the user can act on.
QString deviceFailureReason(const QString& path) {
    const QFileInfo info(path);
    // Existence is tested first because isWritable() is also false for a path that does not exist,
    // which would blame the user's rights for an unplugged printer.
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
    // The tests run from the folder inwards, and the first that fits names the cause. They look at
    // the disk after the failure, so the last text covers what they cannot tell apart.
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir()) {
        return QStringLiteral("папка не найдена");
    }
    if (info.isDir()) {
        return QStringLiteral("это папка, а не файл");
    }
    // A file yet to be created is not writable either, so exists() is needed to let that case go
    // on to the folder's rights.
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
    // ExistingOnly makes an absent device an error. Without it, writing to an absent /dev/lp0
    // could leave an ordinary file of that name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::ExistingOnly)) {
        throw db::AppError(QStringLiteral("Не удалось открыть %1 «%2»: %3 (%4)")
                               .arg(what, path,
                                    reason.isEmpty() ? deviceFailureReason(path) : reason,
                                    file.errorString()));
    }
    // A short write counts as a failure, though the bytes already accepted by the device cannot be
    // taken back.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        throw db::AppError(QStringLiteral("Не удалось записать отчет в %1 «%2» (%3)")
                               .arg(what, path, file.errorString()));
    }
}

// Writes a file whole or not at all; a device or a pipe chosen as the file is written in place.
void writeFile(const QString& path, const QByteArray& bytes) {
    const QString what = QStringLiteral("файл");
    // Comes before the choice between the two ways of writing, so the check covers devices and
    // pipes as well.
    checkOutputPath(path);
    const QFileInfo info(path);
    // A folder is kept out of this branch so that it reaches fileFailureReason(), which has its
    // own text for it.
    if (info.exists() && !info.isFile() && !info.isDir()) {
        // The reason is given here because the default one speaks of printers and the lp group.
        writeDevice(path, what, QStringLiteral("файл занят другой программой или недоступен"),
                    bytes);
        return;
    }
    OutputFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw db::AppError(QStringLiteral("Не удалось открыть %1 «%2»: %3 (%4)")
                               .arg(what, path, fileFailureReason(path), file.errorString()));
    }
    // The new content counts as written only once commit() succeeds, so its result is tested
    // together with the length.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        throw db::AppError(QStringLiteral("Не удалось записать отчет в %1 «%2» (%3)")
                               .arg(what, path, file.errorString()));
    }
}

// The path by which a device is opened: Windows names its ports in the device namespace.
QString devicePath(const QString& device) {
#ifdef Q_OS_WIN
    // LPT1 becomes \\.\LPT1.
    return QStringLiteral("\\\\.\\") + device;
#else
    return device;
#endif
}

// Runs "lp -d QUEUE" and `options` with the bytes on its standard input; false when stopped.
// A refusal shows what the print system said.
bool runLp(const QString& queue, const QStringList& options, const QByteArray& bytes,
           const WaitStep& step) {
    // Both places are filled by a single arg() call below, so a "%1" or "%2" inside a queue name
    // or a message from lp is not itself replaced.
    const QString failed = QStringLiteral("Не удалось передать отчет в очередь печати «%1»: %2");
    const ProgramRun lp =
        runPrintProgram(QStringLiteral("lp"), QStringList{QStringLiteral("-d"), queue} + options,
                        bytes, kQueueSendLimitMs, step);
    switch (lp.end) {
        case ProgramRun::End::NotStarted:
            throw db::AppError(failed.arg(
                queue,
                QStringLiteral("программа lp не найдена, система печати CUPS не установлена")));
        case ProgramRun::End::TimedOut:
            throw db::AppError(
                failed.arg(queue, QStringLiteral("программа lp не ответила за %1 с и остановлена; "
                                                 "проверьте очередь печати")
                                      .arg(seconds(kQueueSendLimitMs))));
        case ProgramRun::End::Stopped:
            return false;
        case ProgramRun::End::Finished:
            break;
    }
    // Finished means only that the process ended by itself or crashed; acceptance of the job is
    // told by the exit code. If lp wrote nothing to its error output, the code is shown instead.
    if (lp.crashed || lp.exitCode != 0) {
        const QString said = QString::fromLocal8Bit(lp.errors).trimmed();
        throw db::AppError(failed.arg(
            queue,
            said.isEmpty() ? QStringLiteral("код завершения lp %1").arg(lp.exitCode) : said));
    }
    return true;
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
    // Reached only by a value outside the enumeration, since each named kind returns above.
    return target;
}

PrinterList findPrinters([[maybe_unused]] const WaitStep& step) {
    PrinterList found;
#ifdef Q_OS_WIN
    found.printers.push_back({PortDestination::Kind::Device, QStringLiteral("LPT1")});
#else
    // A failed listing only fills `problem`; the device files below are still looked for, so the
    // result can hold both printers and a problem.
    for (const QString& queue : cupsQueues(step, found.problem)) {
        found.printers.push_back({PortDestination::Kind::Queue, queue});
    }
    for (const QString& device : {QStringLiteral("/dev/lp0"), QStringLiteral("/dev/usb/lp0")}) {
        if (QFileInfo::exists(device)) {
            found.printers.push_back({PortDestination::Kind::Device, device});
        }
    }
#endif
    return found;
}

bool sendToDestination(const PortDestination& destination, const QByteArray& bytes,
                       const WaitStep& step) {
    switch (destination.kind) {
        case PortDestination::Kind::Queue:
            // The raw option keeps CUPS from converting the bytes, which are already in the
            // printer's own form.
            return runLp(destination.target, {QStringLiteral("-o"), QStringLiteral("raw")}, bytes,
                         step);
        case PortDestination::Kind::Device:
            // `step` has no part in device and file writes: they either finish and return true or
            // throw.
            writeDevice(devicePath(destination.target), QStringLiteral("порт принтера"), QString(),
                        bytes);
            return true;
        case PortDestination::Kind::File:
            writeFile(destination.target, bytes);
            return true;
    }
    return true;
}

}  // namespace print

namespace print {

// No raw option here, unlike for character reports. A count below one is sent as one, so `copies`
// of 0 becomes "-n 1".
bool sendDocumentToQueue(const QString& queue, const QByteArray& document, const QString& title,
                         int copies, const WaitStep& step) {
    return runLp(
        queue,
        {QStringLiteral("-t"), title, QStringLiteral("-n"), QString::number(std::max(1, copies))},
        document, step);
}

}  // namespace print
