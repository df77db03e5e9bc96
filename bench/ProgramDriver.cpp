// tarvix-bench-program: the program itself, driven through its own windows, for the memory and
// the PDF export figures of the benchmark.
//
//     tarvix-bench-program ПАПКА-ПРОГРАММЫ ФАЙЛ-PDF
//
// It starts the program as its main() does (the same start-up, windows and data module over the
// data folder in ПАПКА-ПРОГРАММЫ), then presses what a user presses: "Отчет 1", its build with
// group names and kit components, its page preview, prepared to the last page, and the export of
// those pages to ФАЙЛ-PDF. It prints one line of figures, in kB and ms:
//
//     open-peak idle build-peak preview-peak pages build-ms pdf-ms
//
// where the peaks after the opening count from the idle state (VmHWM reset after the opening).

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <optional>

#include "app/Application.h"
#include "app/QtDialogs.h"
#include "app/TFormMain.h"
#include "print/PageRenderer.h"
#include "print/PdfExport.h"
#include "print/PreviewPane.h"
#include "reports/PreviewWindow.h"
#include "reports/ReportWindow.h"
#include "reports/TFormParams.h"

namespace {

qint64 statusField(const char* name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QRegularExpression line(QStringLiteral("%1:\\s*(\\d+)\\s*kB").arg(name));
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

// Starts the peak resident size afresh from the present size.
bool resetPeak() {
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    return reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
}

template <typename T>
T* child(const QObject& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

// The figures of one run.
struct Figures {
    qint64 openPeakKb = -1;
    qint64 idleKb = -1;
    qint64 buildPeakKb = -1;
    qint64 previewPeakKb = -1;
    int pages = 0;
    double buildMs = -1;
    double pdfMs = -1;
    bool failed = false;
};

double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// The user's side of the program's modal windows: each is shown, worked through and closed
// instead of waiting for input. Questions are answered OK; an error box fails the run.
class DrivingDialogs : public QtDialogs {
public:
    DrivingDialogs(Figures& figures, QString pdf) : figures_(figures), pdf_(std::move(pdf)) {}

    bool confirm(const QString&) override { return true; }
    void error(const QString& text) override {
        QTextStream(stderr) << text << "\n";
        figures_.failed = true;
    }
    void notice(const QString& text) override { QTextStream(stderr) << text << "\n"; }

    int showModal(QWidget* window) override {
        window->show();
        QApplication::processEvents();
        if (qobject_cast<TFormParams*>(window)) {
            for (const char* option : {"chbR1Grouped", "chbR1Compl"}) {
                if (auto* box = child<QCheckBox>(*window, option)) {
                    box->setChecked(true);
                }
            }
        } else if (auto* preview = qobject_cast<PreviewWindow*>(window)) {
            workPreview(*preview);
        } else if (auto* report = qobject_cast<ReportWindow*>(window)) {
            workReport(*report);
        }
        window->close();
        QApplication::processEvents();
        return QDialog::Accepted;
    }

private:
    void workReport(ReportWindow& report) {
        QAction* build = child<QAction>(report, "ABuild");
        QAction* print = child<QAction>(report, "BtnPrint");
        if (!build || !print) {
            error(QStringLiteral("Нет кнопок окна отчета"));
            return;
        }
        QElapsedTimer timer;
        timer.start();
        build->trigger();
        QApplication::processEvents();
        figures_.buildMs = msSince(timer);
        figures_.buildPeakKb = statusField("VmHWM");
        print->trigger();
    }

    void workPreview(PreviewWindow& preview) {
        auto* pane = child<print::PreviewPane>(preview, "pane");
        if (!pane) {
            error(QStringLiteral("Нет страниц просмотра"));
            return;
        }
        pane->finishPreparation();
        QApplication::processEvents();
        figures_.pages = pane->pageCount();
        figures_.previewPeakKb = statusField("VmHWM");
        QElapsedTimer timer;
        timer.start();
        if (!print::exportPdf(pane->report(), pdf_)) {
            error(QStringLiteral("Экспорт в PDF остановлен"));
        }
        figures_.pdfMs = msSince(timer);
    }

    Figures& figures_;
    QString pdf_;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        QTextStream(stderr) << "Использование: tarvix-bench-program ПАПКА-ПРОГРАММЫ ФАЙЛ-PDF\n";
        return 2;
    }
    Figures figures;
    DrivingDialogs dialogs(figures, args.at(1));
    Dialogs::install(&dialogs);
    setUpInterface(app);
    Application program(
        args.at(0), QStringLiteral("TFormMain-bench-%1").arg(QCoreApplication::applicationPid()));
    if (!program.start()) {
        return 1;
    }
    TFormMain* window = program.formMain();
    window->showMaximized();
    QApplication::processEvents();
    figures.openPeakKb = statusField("VmHWM");
    figures.idleKb = statusField("VmRSS");
    if (!resetPeak()) {
        QTextStream(stderr) << "Пик памяти не сбрасывается (/proc/self/clear_refs)\n";
        return 1;
    }
    QAction* report1 = child<QAction>(*window, "ARep1");
    if (!report1) {
        QTextStream(stderr) << "Нет команды «Отчет 1»\n";
        return 1;
    }
    report1->trigger();
    if (figures.failed || figures.pages == 0) {
        QTextStream(stderr) << "Отчет 1 не построен\n";
        return 1;
    }
    QTextStream(stdout) << figures.openPeakKb << " " << figures.idleKb << " " << figures.buildPeakKb
                        << " " << figures.previewPeakKb << " " << figures.pages << " "
                        << figures.buildMs << " " << figures.pdfMs << "\n";
    return 0;
}
