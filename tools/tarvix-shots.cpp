// tarvix-shots: pictures of the program's windows over a data folder, for the user guide, and
// the two printed forms as PDF.
//
//     tarvix-shots ПАПКА-ПРОГРАММЫ ПАПКА-КАРТИНОК
//
// ПАПКА-ПРОГРАММЫ holds the data folder as the executable's folder does. Each window is drawn
// by Qt itself (QWidget::grab), so the pictures do not depend on a window manager.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <functional>
#include <stdexcept>
#include <string>

#include "app/Application.h"
#include "app/HelpWindow.h"
#include "app/QtDialogs.h"
#include "app/TFormMain.h"
#include "catalogue/TDM.h"
#include "exchange/CatalogueExport.h"
#include "exchange/TableSource.h"
#include "import/TFormSheetImport.h"
#include "print/PageRenderer.h"
#include "print/PdfExport.h"
#include "reports/PreviewWindow.h"
#include "reports/ReportWindow.h"

namespace {

// The window's control of that object name; the shots need every one they press.
template <typename T>
T* child(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        throw std::logic_error(std::string("no control ") + name + " in " +
                               window.objectName().toStdString());
    }
    return found;
}

bool save(QWidget* window, const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool saved = window && window->grab().save(path);
    QTextStream(stdout) << (saved ? "сохранено " : "не сохранено ") << path << "\n";
    return saved;
}

// The program's boxes, with every question answered OK so that builds run unattended.
class AnsweringDialogs : public QtDialogs {
public:
    bool confirm(const QString&) override { return true; }
    // An error is written out instead of waiting in a box for someone to press OK.
    void error(const QString& text) override { QTextStream(stderr) << text << "\n"; }
    void notice(const QString& text) override { QTextStream(stdout) << text << "\n"; }
};

// Runs `open`, which shows a modal window; once it is up, `work` runs on it, and the window is
// saved and closed.
bool saveModal(const std::function<void()>& open, const QString& folder, const QString& name,
               const std::function<void(QWidget*)>& work = {}, int delayMs = 700) {
    bool saved = false;
    QTimer::singleShot(delayMs, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (window && work) {
            work(window);
            QApplication::processEvents();
        }
        saved = save(window, folder, name);
        if (window) {
            window->close();
        }
    });
    open();
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        QTextStream(stderr) << "Использование: tarvix-shots ПАПКА-ПРОГРАММЫ ПАПКА-КАРТИНОК\n";
        return 2;
    }
    QDir().mkpath(args.at(1));
    AnsweringDialogs dialogs;
    Dialogs::install(&dialogs);
    setUpInterface(app);
    Application program(
        args.at(0), QStringLiteral("TFormMain-shots-%1").arg(QCoreApplication::applicationPid()));
    if (!program.start()) {
        return 1;
    }
    TFormMain* window = program.formMain();
    window->resize(1100, 700);
    window->show();
    QApplication::processEvents();
    bool ok = save(window, args.at(1), QStringLiteral("main"));
    // A search by name that marks the item found, and the quantity box over it.
    child<QLineEdit>(*window, "edFindText")->setText(QStringLiteral("ж9с"));
    child<QPushButton>(*window, "btnFindDo")->click();
    child<QAction>(*window, "ASetOtmet")->trigger();
    QApplication::processEvents();
    ok = save(window, args.at(1), QStringLiteral("search")) && ok;
    ok = saveModal([&] { child<QAction>(*window, "ASetQty")->trigger(); }, args.at(1),
                   QStringLiteral("quantity")) &&
         ok;
    ok = saveModal([&] { child<QAction>(*window, "AViewGroups")->trigger(); }, args.at(1),
                   QStringLiteral("groups")) &&
         ok;
    ok = saveModal([&] { child<QCheckBox>(*window, "chbFilter")->click(); }, args.at(1),
                   QStringLiteral("suppliers")) &&
         ok;
    child<QCheckBox>(*window, "chbFilter")->click();  // the filter off again
    // Each report window builds its report; report 1 asks for its parameters first. Then its
    // print button shows the preview, which is saved too.
    const auto build = [&](const QString& parameters, const QString& preview) {
        return [&, parameters, preview](QWidget* report) {
            if (!parameters.isEmpty()) {
                QTimer::singleShot(700, [&, parameters] {
                    QWidget* params = QApplication::activeModalWidget();
                    ok = save(params, args.at(1), parameters) && ok;
                    if (params) {
                        params->close();
                    }
                });
            }
            auto* reportWindow = qobject_cast<ReportWindow*>(report);
            if (!reportWindow) {
                return;
            }
            child<QAction>(*reportWindow, "ABuild")->trigger();
            // "Печатать (стр/лаз)" of the list, "Печатать" of the inventory.
            QAction* print = reportWindow->findChild<QAction*>(QStringLiteral("BtnPrint"));
            if (!print) {
                print = child<QAction>(*reportWindow, "APrint");
            }
            const auto exportForm = [&, preview](QWidget* shown) {
                auto* previewWindow = qobject_cast<PreviewWindow*>(shown);
                if (!previewWindow) {
                    return;
                }
                child<print::PreviewPane>(*previewWindow, "pane")->finishPreparation();
                const QString pdf = QDir(args.at(1)).filePath(preview + QStringLiteral(".pdf"));
                print::exportPdf(child<print::PreviewPane>(*previewWindow, "pane")->report(), pdf);
                QTextStream(stdout) << "сохранено " << pdf << "\n";
            };
            ok = print &&
                 saveModal([print] { print->trigger(); }, args.at(1), preview, exportForm) && ok;
            // The dot-matrix print of the list: its parameters window is closed first.
            QAction* matrix = reportWindow->findChild<QAction*>(QStringLiteral("APrintMatrix"));
            if (matrix) {
                QTimer::singleShot(700, [] {
                    if (QWidget* params = QApplication::activeModalWidget()) {
                        params->close();
                    }
                });
                ok = saveModal([matrix] { matrix->trigger(); }, args.at(1),
                               QStringLiteral("report1-matrix"), {}, 1400) &&
                     ok;
            }
        };
    };
    ok =
        saveModal([&] { child<QAction>(*window, "ARep2")->trigger(); }, args.at(1),
                  QStringLiteral("report2"), build(QString(), QStringLiteral("report2-preview"))) &&
        ok;
    ok = saveModal([&] { child<QAction>(*window, "ARep1")->trigger(); }, args.at(1),
                   QStringLiteral("report1"),
                   build(QStringLiteral("params"), QStringLiteral("report1-preview"))) &&
         ok;
    ok = saveModal([&] { child<QAction>(*window, "AImport")->trigger(); }, args.at(1),
                   QStringLiteral("import")) &&
         ok;
    // The import from table files over the catalogue exported as six CSV files, items previewed.
    QTemporaryDir exported;
    exchange::exportCatalogue(program.dm()->db1, exported.path(), exchange::SheetFormat::Csv, {});
    ok = saveModal([&] { child<QAction>(*window, "ASheetImport")->trigger(); }, args.at(1),
                   QStringLiteral("sheetimport"),
                   [&](QWidget* shown) {
                       auto* sheets = static_cast<TFormSheetImport*>(shown);
                       const QHash<QString, QString> files =
                           exchange::tableFilesIn(exported.path());
                       for (auto it = files.cbegin(); it != files.cend(); ++it) {
                           sheets->setFile(it.key(), it.value());
                       }
                       sheets->setFile(QStringLiteral("main"), files.value(QStringLiteral("main")));
                   }) &&
         ok;
    ok = saveModal([&] { child<QAction>(*window, "menuAbout")->trigger(); }, args.at(1),
                   QStringLiteral("about")) &&
         ok;
    child<QAction>(*window, "menuHelp")->trigger();
    QApplication::processEvents();
    ok = save(program.help(), args.at(1), QStringLiteral("help")) && ok;
    return ok ? 0 : 1;
}
