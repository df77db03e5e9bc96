#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A CUPS server of the test's own: cupsd with its configuration and spool in a temporary folder,
// listening on a free port of the loopback address, and CUPS_SERVER pointing at it for the
// object's life, so that lp, lpstat and Qt's printers see its queues alone. Run as root it runs
// its jobs as the user lp, as cupsd requires.
class PrivateCups {
public:
    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // True when the server runs; else failure() says why (CUPS not installed, cupsd failed).
    bool running() const { return failure_.isEmpty(); }
    QString failure() const { return failure_; }

    // A queue that writes the bytes it takes, unchanged, to a file of its own (fileOf()).
    bool addFileQueue(const QString& name);
    // A queue of the virtual PDF printer: each job becomes a PDF in the job user's ~/PDF.
    bool addPdfQueue(const QString& name);
    // The queue stops accepting jobs, giving `reason`.
    bool rejectJobs(const QString& name, const QString& reason);
    QString fileOf(const QString& queue) const;
    // Waits until no job is left pending or printing; false when one is still there at the limit.
    bool waitForJobs();
    // The PDF files the virtual printer wrote for jobs titled `title`.
    QStringList pdfsTitled(const QString& title) const;
    // What went wrong, from the server's log.
    QString log() const;

private:
    bool start();
    bool admin(const QStringList& arguments);
    void writeConfiguration();

    QTemporaryDir dir_;
    QProcess cupsd_;
    QByteArray server_;
    QByteArray formerServer_;
    QString failure_;
};
