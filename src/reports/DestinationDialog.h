#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <optional>
#include <vector>

#include "print/PortDestination.h"

// Where a character report is printed: one of the printers present or a file, whose name the
// caller asks for afterwards.
class DestinationDialog : public QDialog {
    Q_OBJECT
public:
    static const QString kCaption;     // "Печать на матричный принтер"
    static const QString kFileChoice;  // the entry of a file

    // `printers` in their order, then the file; `last` is chosen at first when it is among them,
    // else the first entry. `problem` says why the print queues could not be listed.
    DestinationDialog(const std::vector<print::PortDestination>& printers,
                      const std::optional<print::PortDestination>& last,
                      const QString& problem = QString(), QWidget* parent = nullptr);

    // The chosen destination; a file has no name yet.
    print::PortDestination chosen() const;
    // Chooses the first entry of a kind; false when there is none.
    bool choose(print::PortDestination::Kind kind);

private:
    std::vector<print::PortDestination> destinations_;  // one per entry of the list

    QListWidget* listDestinations = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* labProblem = nullptr;  // shown when the print queues could not be listed
};
