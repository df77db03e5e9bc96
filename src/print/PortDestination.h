#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "print/PrintProgram.h"

namespace print {

// Where the bytes of a character report go. They pass unchanged to each kind of destination.
struct PortDestination {
    enum class Kind {
        Queue,   // a CUPS queue, printed raw
        Device,  // a printer device file or port (/dev/lp0, LPT1)
        File,    // a file chosen by the user, written whole or not at all
    };
    Kind kind = Kind::File;
    QString target;  // the queue name, the device path or the file path

    // The destination as the user sees it in a list.
    QString caption() const;
    bool operator==(const PortDestination&) const = default;
};

// The printers found, and why the print queues are missing from them when their listing failed.
struct PrinterList {
    std::vector<PortDestination> printers;
    QString problem;
};

// The printers present: the CUPS queues and the printer device files on Linux, LPT1 on Windows.
// The listing of the queues is given up after kQueueListLimitMs or at a stop of `step`.
PrinterList findPrinters(const WaitStep& step = {});

// Sends the bytes; a destination that cannot be opened or written is a failure with a message
// that names it, and so is a queue whose lp has not finished within kQueueSendLimitMs. A file
// goes through OutputFile: a protected one is refused (OutputRefused) and a failed write leaves
// the file that was there; a device or a pipe is written in place. Returns false when `step`
// asked to stop before the queue took the report.
bool sendToDestination(const PortDestination& destination, const QByteArray& bytes,
                       const WaitStep& step = {});

// Hands a finished document (PDF) to a CUPS queue through lp as a job named `title`, which the
// queue converts for its printer; failures as for a queue above, with the print system's own
// words for a refusal.
bool sendDocumentToQueue(const QString& queue, const QByteArray& document, const QString& title,
                         int copies, const WaitStep& step = {});

}  // namespace print
