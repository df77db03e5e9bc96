/*
 * Runs a private cupsd and drives it with the CUPS command-line tools. The constructor checks that
 * the tools exist, then start() writes the configuration, launches the server, sets CUPS_SERVER
 * and polls until it answers. The queue methods go through runProgram(), whose child processes
 * inherit CUPS_SERVER and so reach this server. Methods that set failure_ leave the reason there
 * for the caller.
 */
#include "support/PrivateCups.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

namespace {

// The limit for one child process, and also for each polling loop as a whole.
constexpr int kWaitMs = 30000;
const char* const kCupsd = "/usr/sbin/cupsd";

// A printer description whose only filter passes the bytes of a raw job on unchanged: with no
// filter at all, cupsd opens a file device and writes nothing to it.
const char* const kPassThroughPpd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PASSTHRU.PPD"
*Manufacturer: "Generic"
*Product: "(Pass-through)"
*ModelName: "Generic pass-through"
*ShortNickName: "Generic pass-through"
*NickName: "Generic pass-through"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsFilter: "application/vnd.cups-raw 0 gziptoany"
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: ""
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)ppd";

const char* const kPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// Port 0 lets the system choose a free port. The probe stops listening on return, which leaves the
// port for cupsd to bind; 0 means that listening failed.
int freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

struct ProgramResult {
    // Stays -1 when the program did not start, crashed or ran out of time, so a test for 0 covers
    // these cases as well.
    int exitCode = -1;
    QByteArray output;
};

// Error output is merged into the result, so that a failed command's message can be passed on.
// Without a normal exit in time, the process is killed and whatever it printed is dropped.
ProgramResult runProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), process.readAll()};
}

}  // namespace

PrivateCups::PrivateCups() : formerServer_(qgetenv("CUPS_SERVER")) {
    if (!QFile::exists(QString::fromLatin1(kCupsd)) ||
        QStandardPaths::findExecutable(QStringLiteral("lpadmin")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("lp")).isEmpty()) {
        failure_ =
            QStringLiteral("CUPS is not installed (cupsd, lpadmin, lp; scripts/install-deps.sh)");
        return;
    }
    if (!dir_.isValid()) {
        failure_ = QStringLiteral("no temporary folder for the CUPS server");
        return;
    }
    if (start()) {
        return;
    }
    // start() gives its own reason when cupsd cannot be launched. An empty one here means that it
    // launched but never answered, and then the server's log is the best explanation.
    if (failure_.isEmpty()) {
        failure_ = QStringLiteral("cupsd did not start: ") + log();
    }
}

// The server is stopped while its folder still exists, as dir_ is removed only after this body. It
// gets the chance to end by itself before it is killed.
PrivateCups::~PrivateCups() {
    if (cupsd_.state() != QProcess::NotRunning) {
        cupsd_.terminate();
        if (!cupsd_.waitForFinished(kWaitMs)) {
            cupsd_.kill();
            cupsd_.waitForFinished();
        }
    }
    if (formerServer_.isEmpty()) {
        qunsetenv("CUPS_SERVER");
    } else {
        qputenv("CUPS_SERVER", formerServer_);
    }
}

// Sets server_ as well as writing the files, so it has to run before start() exports CUPS_SERVER.
void PrivateCups::writeConfiguration() {
    const QDir root(dir_.path());
    for (const char* folder : {"etc", "spool", "cache", "state", "tmp", "log", "out"}) {
        root.mkpath(QString::fromLatin1(folder));
    }
    const int port = freePort();
    server_ = "127.0.0.1:" + QByteArray::number(port);
    const QByteArray path = QFile::encodeName(dir_.path());
    writeText(
        root.filePath(QStringLiteral("etc/cupsd.conf")),
        "Listen " + server_ +
            "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
            "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
            "  </Limit>\n</Policy>\n");
    // FileDevice Yes is what lets cupsd accept the file: addresses that addFileQueue() uses.
    QByteArray files = "ServerRoot " + path + "/etc\nRequestRoot " + path + "/spool\nCacheDir " +
                       path + "/cache\nStateDir " + path + "/state\nTempDir " + path +
                       "/tmp\nAccessLog " + path + "/log/access_log\nErrorLog " + path +
                       "/log/error_log\nPageLog " + path +
                       "/log/page_log\nFileDevice Yes\n"
                       "Sandboxing Relaxed\n";
    // cupsd refuses to run its jobs as root: they run as lp, which must reach the folders.
    if (geteuid() == 0) {
        files += "User lp\nGroup lp\n";
        // The temporary folder is open to its owner alone, so it is widened to let lp pass
        // through, and the working folders are handed over to lp. Without such a user the handover
        // is skipped.
        const passwd* lp = getpwnam("lp");
        ::chmod(path.constData(), 0755);
        for (const char* folder : {"spool", "cache", "state", "tmp", "log", "out"}) {
            const QByteArray sub = path + '/' + folder;
            if (lp) {
                ::chown(sub.constData(), lp->pw_uid, lp->pw_gid);
            }
        }
    }
    writeText(root.filePath(QStringLiteral("etc/cups-files.conf")), files);
    writeText(root.filePath(QStringLiteral("etc/passthrough.ppd")), kPassThroughPpd);
}

bool PrivateCups::start() {
    writeConfiguration();
    const QString etc = QDir(dir_.path()).filePath(QStringLiteral("etc"));
    cupsd_.setProcessChannelMode(QProcess::MergedChannels);
    // With -f cupsd stays in the foreground, so cupsd_ follows the server itself and not a parent
    // that exits at once.
    cupsd_.start(QString::fromLatin1(kCupsd),
                 {QStringLiteral("-f"), QStringLiteral("-c"), etc + QStringLiteral("/cupsd.conf"),
                  QStringLiteral("-s"), etc + QStringLiteral("/cups-files.conf")});
    if (!cupsd_.waitForStarted(kWaitMs)) {
        failure_ = QStringLiteral("cupsd could not be run: ") + cupsd_.errorString();
        return false;
    }
    // Set before the first lpstat, which would otherwise ask the system's own server.
    qputenv("CUPS_SERVER", server_);
    const QDeadlineTimer limit(kWaitMs);
    // Ends early when cupsd exits, for instance over a bad configuration, instead of waiting out
    // the limit.
    while (!limit.hasExpired() && cupsd_.state() == QProcess::Running) {
        const ProgramResult status = runProgram(QStringLiteral("lpstat"), {QStringLiteral("-r")});
        // The text is checked too: "scheduler is not running" does not contain "is running".
        if (status.exitCode == 0 && status.output.contains("is running")) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

bool PrivateCups::admin(const QStringList& arguments) {
    const ProgramResult result = runProgram(QStringLiteral("lpadmin"), arguments);
    if (result.exitCode != 0) {
        failure_ =
            QStringLiteral("lpadmin %1: %2")
                .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(result.output));
        return false;
    }
    return true;
}

QString PrivateCups::fileOf(const QString& queue) const {
    return QDir(dir_.path()).filePath(QStringLiteral("out/%1.prn").arg(queue));
}

// The order matters to lpadmin: -E after -p enables the queue and makes it accept jobs, while
// before it -E asks for encryption. A queue named q1 writes to out/q1.prn.
bool PrivateCups::addFileQueue(const QString& name) {
    return admin({QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                  QStringLiteral("file:") + fileOf(name), QStringLiteral("-P"),
                  QDir(dir_.path()).filePath(QStringLiteral("etc/passthrough.ppd"))});
}

bool PrivateCups::addPdfQueue(const QString& name) {
    // Checked first so that a missing package is reported by name and not as an lpadmin error.
    if (!QFile::exists(QString::fromLatin1(kPdfPpd))) {
        failure_ =
            QStringLiteral("the virtual PDF printer is not installed (printer-driver-cups-pdf)");
        return false;
    }
    return admin({QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                  QStringLiteral("cups-pdf:/"), QStringLiteral("-P"),
                  QString::fromLatin1(kPdfPpd)});
}

// Reports failure by its result alone; failure_ is left as it was.
bool PrivateCups::rejectJobs(const QString& name, const QString& reason) {
    return runProgram(QStringLiteral("cupsreject"), {QStringLiteral("-r"), reason, name})
               .exitCode == 0;
}

// lpstat -o lists the jobs not yet completed, so empty output means that all are done. A failed
// lpstat is not taken for an empty list but tried again until the limit. Jobs must be submitted
// before this call to be waited for.
bool PrivateCups::waitForJobs() {
    const QDeadlineTimer limit(kWaitMs);
    while (!limit.hasExpired()) {
        const ProgramResult jobs = runProgram(QStringLiteral("lpstat"), {QStringLiteral("-o")});
        if (jobs.exitCode == 0 && jobs.output.trimmed().isEmpty()) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

QStringList PrivateCups::pdfsTitled(const QString& title) const {
    // cups-pdf writes to the job user's home as the system knows it, not as HOME says.
    const passwd* user = getpwuid(geteuid());
    if (!user) {
        return {};
    }
    const QDir out(QFile::decodeName(user->pw_dir) + QStringLiteral("/PDF"));
    QStringList found;
    // The title is matched as a prefix and as a wildcard pattern: "bill" finds bill.pdf and also
    // bill-2.pdf. A missing folder gives an empty list.
    for (const QString& name : out.entryList({title + QStringLiteral("*.pdf")}, QDir::Files)) {
        found << out.filePath(name);
    }
    return found;
}

// Returns an empty string when the log cannot be opened, as when cupsd has not written one.
QString PrivateCups::log() const {
    QFile file(QDir(dir_.path()).filePath(QStringLiteral("log/error_log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}
