#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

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

// The printers present: the CUPS queues and the printer device files on Linux, LPT1 on Windows.
std::vector<PortDestination> printerDestinations();

// Sends the bytes; a destination that cannot be opened or written is a failure with a message
// that names it. A file goes through OutputFile: a protected one is refused (OutputRefused) and
// a failed write leaves the file that was there; a device or a pipe is written in place.
void sendToDestination(const PortDestination& destination, const QByteArray& bytes);

}  // namespace print
