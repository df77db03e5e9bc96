#include "app/QtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace {

// The program's always-on-top windows that are shown: the progress window, the splash.
QList<QWidget*> windowsOnTop() {
    QList<QWidget*> found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = top->windowType();
        const bool framedWindow =
            type == Qt::Window || type == Qt::Dialog || type == Qt::SplashScreen;
        if (framedWindow && top->isVisible() &&
            top->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            found << top;
        }
    }
    return found;
}

// A box belongs to the always-on-top window that is shown, so that the window manager keeps
// it above that window (as its transient); else to the modal or active window.
QWidget* dialogParent() {
    const QList<QWidget*> onTop = windowsOnTop();
    if (!onTop.isEmpty()) {
        return onTop.constLast();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return QApplication::activeWindow();
}

// A box shown while an always-on-top window is up stays on top too; as the transient of that
// window (its parent, see above) the window manager keeps it above it.
void standOnTop(QWidget& box) {
    if (!windowsOnTop().isEmpty()) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
}

// The dates of change in a file dialog in the program's locale (Russian when the system has
// none); the file system model writes them in the system's.
class DatesInProgramLocale : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        constexpr int kChangedColumn = 3;
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files && role == Qt::DisplayRole && index.column() == kChangedColumn) {
            return QLocale().toString(files->lastModified(mapToSource(index)),
                                      QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

int messageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
               QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, dialogParent());
    box.setWindowModality(Qt::ApplicationModal);
    standOnTop(box);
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
    standOnTop(box);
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
    chooser.setProxyModel(new DatesInProgramLocale(&chooser));
    // Each label says what it stands by, in Russian ("ОК" in Cyrillic letters).
    chooser.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
    chooser.setLabelText(QFileDialog::FileName, QStringLiteral("Имя папки:"));
    chooser.setLabelText(QFileDialog::FileType, QStringLiteral("Показывать:"));
    chooser.setLabelText(QFileDialog::Accept, QStringLiteral("ОК"));
    chooser.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
    standOnTop(chooser);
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
    standOnTop(dialog);
    return dialog.exec() == QDialog::Accepted;
}

bool QtDialogs::pageSetup(QPrinter& printer) {
    QPageSetupDialog dialog(&printer, dialogParent());
    standOnTop(dialog);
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
