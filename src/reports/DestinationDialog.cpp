/*
 * Lets the user pick where a character report goes. The constructor copies the printers, adds the
 * file as the last entry and fills the list widget from that same vector, so a row number is also
 * an index into destinations_. Accepting or rejecting just closes the dialog; the caller then
 * reads the choice with chosen(). choose() moves the selection from code without closing anything.
 */
#include "reports/DestinationDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

const QString DestinationDialog::kCaption = QStringLiteral("Печать на матричный принтер");
const QString DestinationDialog::kFileChoice = QStringLiteral("Файл (выбрать имя файла)");

DestinationDialog::DestinationDialog(const std::vector<print::PortDestination>& printers,
                                     const std::optional<print::PortDestination>& last,
                                     const QString& problem, QWidget* parent)
    : QDialog(parent), destinations_(printers) {
    setObjectName(QStringLiteral("DestinationDialog"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The file entry keeps the list from being empty, so row 0 exists even on a computer without
    // printers.
    destinations_.push_back({print::PortDestination::Kind::File, QString()});

    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("Куда печатать:"), this);
    layout->addWidget(prompt);
    listDestinations = new QListWidget(this);
    listDestinations->setObjectName(QStringLiteral("listDestinations"));
    listDestinations->setAccessibleName(QStringLiteral("Куда печатать"));
    prompt->setBuddy(listDestinations);
    for (const print::PortDestination& destination : destinations_) {
        listDestinations->addItem(destination.kind == print::PortDestination::Kind::File
                                      ? kFileChoice
                                      : destination.caption());
    }
    layout->addWidget(listDestinations, 1);
    labProblem = new QLabel(problem, this);
    labProblem->setObjectName(QStringLiteral("labProblem"));
    labProblem->setWordWrap(true);
    labProblem->setVisible(!problem.isEmpty());
    layout->addWidget(labProblem);
    // Judged by `printers`, since destinations_ holds at least the file entry by now.
    if (printers.empty()) {
        auto* none = new QLabel(
            QStringLiteral("Принтеры не найдены: нет очередей печати и портов принтера."), this);
        none->setWordWrap(true);
        layout->addWidget(none);
    }

    auto* buttons = new QDialogButtonBox(this);
    btnPrint = buttons->addButton(QStringLiteral("Печатать"), QDialogButtonBox::AcceptRole);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnPrint->setAccessibleName(btnPrint->text());
    btnPrint->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAccessibleName(btnCancel->text());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Activating a row ends the dialog as btnPrint does.
    connect(listDestinations, &QListWidget::itemActivated, this, &QDialog::accept);
    layout->addWidget(buttons);

    // An empty `last` equals no entry, and a printer that is gone is not found either; both give
    // row 0. With two printers and the unnamed file as `last`, its index 2 becomes the row.
    const auto found = std::find(destinations_.begin(), destinations_.end(), last);
    listDestinations->setCurrentRow(
        found == destinations_.end() ? 0 : int(found - destinations_.begin()));
    resize(420, 260);
}

print::PortDestination DestinationDialog::chosen() const {
    // currentRow() is -1 when no row is current, which is read as the first entry.
    const int row = std::max(0, listDestinations->currentRow());
    return destinations_.at(size_t(row));
}

// When no entry matches, the current row stays as it was.
bool DestinationDialog::choose(print::PortDestination::Kind kind) {
    for (size_t i = 0; i < destinations_.size(); ++i) {
        if (destinations_[i].kind == kind) {
            listDestinations->setCurrentRow(int(i));
            return true;
        }
    }
    return false;
}
