#include "app/QtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace {

QWidget* dialogParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return QApplication::activeWindow();
}

int messageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
               QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, dialogParent());
    box.setWindowModality(Qt::ApplicationModal);
    // Boxes of an operation stand above the always-on-top progress window.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return box.exec();
}

}  // namespace

void QtDialogs::error(const QString& text) {
    messageBox(QMessageBox::Critical, QStringLiteral("Ошибка"), text, QMessageBox::Ok);
}

void QtDialogs::notice(const QString& text) {
    messageBox(QMessageBox::Information, QStringLiteral("Информация"), text, QMessageBox::Ok);
}

bool QtDialogs::noticeWithChoice(const QString& text, const QString& choice) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Информация"), text, QMessageBox::Ok,
                    dialogParent());
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QPushButton* extra = box.addButton(choice, QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == extra;
}

bool QtDialogs::confirm(const QString& text) {
    return messageBox(QMessageBox::Question, QStringLiteral("Подтверждение"), text,
                      QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<QString> QtDialogs::input(const QString& caption, const QString& prompt,
                                        const QString& initial, int maxLength) {
    QInputDialog box(dialogParent());
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(initial);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (maxLength > 0) {
        if (auto* edit = box.findChild<QLineEdit*>()) {
            edit->setMaxLength(maxLength);
        }
    }
    if (box.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return box.textValue();
}

QString QtDialogs::chooseFolder(const QString& caption, const QString& start) {
    // Qt's own dialog, so that its labels are ours; it offers a new folder and, as a file
    // dialog does, leaves the process's current folder alone.
    QFileDialog chooser(dialogParent(), caption, start);
    chooser.setOption(QFileDialog::DontUseNativeDialog, true);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly, true);
    chooser.setLabelText(QFileDialog::FileName, QStringLiteral("Имя папки"));
    chooser.setLabelText(QFileDialog::LookIn, QStringLiteral("Папки"));
    chooser.setLabelText(QFileDialog::FileType, QStringLiteral("Диск"));
    chooser.setLabelText(QFileDialog::Accept, QStringLiteral("OK"));
    chooser.setLabelText(QFileDialog::Reject, QStringLiteral("Cancel"));
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) {
        return QString();
    }
    return chooser.selectedFiles().constFirst();
}

QString QtDialogs::saveFileName(const QString& caption, const QString& start,
                                const QString& filter) {
    return QFileDialog::getSaveFileName(dialogParent(), caption, start, filter);
}

QString QtDialogs::openFileName(const QString& caption, const QString& start,
                                const QString& filter) {
    return QFileDialog::getOpenFileName(dialogParent(), caption, start, filter);
}

bool QtDialogs::choosePrinter(QPrinter& printer) {
    QPrintDialog dialog(&printer, dialogParent());
    return dialog.exec() == QDialog::Accepted;
}

bool QtDialogs::pageSetup(QPrinter& printer) {
    QPageSetupDialog dialog(&printer, dialogParent());
    return dialog.exec() == QDialog::Accepted;
}

int QtDialogs::showModal(QWidget* window) {
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        return dialog->exec();
    }
    // A plain window shown modally: wait until it is hidden again.
    QPointer<QWidget> guard(window);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    QEventLoop loop;
    while (guard && guard->isVisible()) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return 0;
}

void QtDialogs::beep() {
    QApplication::beep();
}
