// Tests of the preview of prepared reports and of the two preview windows: preparation in steps
// while the window is shown, zoom, page moves, find with highlighting, print, page setup, save
// and open, PDF export, the error box of a failing command, the captions and accessible names,
// and the outputs refused in the data folder.

#include <unistd.h>

#include <QAccessible>
#include <QCryptographicHash>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <new>

#include "app/Application.h"
#include "app/TProgress.h"
#include "catalogue/TDM.h"
#include "db/Error.h"
#include "print/CharOutput.h"
#include "print/OutputFile.h"
#include "print/PageRenderer.h"
#include "print/PreviewPane.h"
#include "print/PrintFailure.h"
#include "print/ReportData.h"
#include "print/ReportFile.h"
#include "print/ReportPreparer.h"
#include "print/TemplateReader.h"
#include "reports/CharPreviewWindow.h"
#include "reports/DestinationDialog.h"
#include "reports/PreviewWindow.h"
#include "reports/ReportFiles.h"
#include "reports/TFormReport1.h"
#include "reports/TFormReport2p.h"
#include "seams/Settings.h"
#include "support/Find.h"
#include "support/FixtureFolder.h"
#include "support/HomeFolder.h"
#include "support/ReportFileWriter.h"
#include "support/ScriptedDialogs.h"
#include "support/StubClient.h"

using print::PreviewPane;

namespace {

// A5 portrait, 148 × 210 mm: a page header of 10 mm and rows of 5 mm between margins of 10 mm,
// so that 36 rows fill a page; the summary follows the last row.
const char* const kTemplate = R"({
  "format": "tarvix-report-template", "version": 1,
  "page": {"paper": "A5", "orientation": "portrait",
           "margins": {"left": 10, "top": 10, "right": 10, "bottom": 10}},
  "font": {"family": "Arial", "size": 10},
  "bands": {
    "pageHeader": {"height": 10, "objects": [
      {"x": 10, "y": 0, "width": 100, "height": 5, "text": "Лист [page]"}]},
    "masterData": {"height": 5, "objects": [
      {"x": 10, "y": 0, "width": 128, "height": 5, "text": "[NAME]",
       "frame": ["left", "right"]}]},
    "reportSummary": {"height": 5, "objects": [
      {"x": 10, "y": 0, "width": 128, "height": 5, "text": "Конец описи", "frame": "all"}]}
  }
})";
// Follows from the template: 210 mm less two margins of 10 and a header of 10 leave 180 mm, which
// is 36 rows of 5 mm. The summary takes the height of one more row, so 36 * n - 1 rows make
// exactly n pages, while 36 * n rows push the summary onto page n + 1.
constexpr int kRowsPerPage = 36;

// Parses the template afresh for each caller; the second argument is the name the template goes
// by.
print::Template fixtureTemplate() {
    return print::readTemplate(QByteArray(kTemplate), QStringLiteral("проба"));
}

// The same page with rows 165 mm high: one row a page, so that thousands of pages come cheap.
print::Template pagePerRowTemplate() {
    // Changes the row height by replacing text, so the pattern must match the spelling and spacing
    // of kTemplate. A row of 165 mm leaves 15 of the 180 mm free: too little for a second row,
    // enough for the 5 mm summary, so the page count equals the row count.
    QByteArray text(kTemplate);
    text.replace(R"("masterData": {"height": 5)", R"("masterData": {"height": 165)");
    return print::readTemplate(text, QStringLiteral("страница на строку"));
}

// Rows count from 0 and names from 1: row 98 is "Изделие 99". Tests that search for a name rely on
// this shift.
QString plainName(int row) {
    return QStringLiteral("Изделие %1").arg(row + 1);
}

// Builds a report source with the single field NAME that the template asks for. The caller owns
// the result and must keep it alive while a pane is still preparing from it, since the pane takes
// the data by reference and reads it in later steps.
std::unique_ptr<print::ListReportData> rows(int count,
                                            const std::function<QString(int)>& name = plainName) {
    auto data = std::make_unique<print::ListReportData>(QStringList{QStringLiteral("NAME")});
    for (int row = 0; row < count; ++row) {
        data->addRow({name(row)});
    }
    return data;
}

// Rows that fail from a given row on, as the data of a report that runs out of memory.
class FailingData : public print::ReportData {
public:
    FailingData(int count, int failAt) : rows_(rows(count)), failAt_(failAt) {}
    int rowCount() const override { return rows_->rowCount(); }
    int fieldIndex(const QString& name) const override { return rows_->fieldIndex(name); }
    // Row count and fields look healthy and just the reading of a value fails. That lets a
    // preparation begin normally, finish some pages and break in the middle, as opposed to failing
    // at the start.
    QVariant value(int row, int field) const override {
        if (row >= failAt_) {
            throw std::bad_alloc();
        }
        return rows_->value(row, field);
    }

private:
    // The member is filled by the free function rows(); it does the work for the rows before
    // failAt_.
    std::unique_ptr<print::ListReportData> rows_;
    int failAt_;
};

// Counts the page objects in the raw bytes of a PDF. The result is -1 for a file that cannot be
// read or does not begin as a PDF, so that such a file cannot be mistaken for one without pages.
int pdfPages(const QString& file) {
    QFile pdf(file);
    if (!pdf.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray bytes = pdf.readAll();
    if (!bytes.startsWith("%PDF-")) {
        return -1;
    }
    // The class [^s] keeps the page tree node out: "/Type /Page" followed by a line break counts,
    // "/Type /Pages" does not.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    return int(QString::fromLatin1(bytes).count(page));
}

// The sheet sizes of a PDF in points, as its media boxes give them.
QList<QSizeF> pdfSheets(const QString& file) {
    QFile pdf(file);
    QList<QSizeF> sheets;
    if (!pdf.open(QIODevice::ReadOnly)) {
        return sheets;
    }
    // Takes boxes whose origin is 0 0, so the two captured numbers are width and height in points
    // of 1/72 inch. A5 portrait comes out near 419.5 by 595.3.
    static const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([\\d.]+)\\s+([\\d.]+)\\s*\\]"));
    // Latin-1 turns each byte into one character, so the binary streams between the objects cannot
    // upset the search.
    auto match = box.globalMatch(QString::fromLatin1(pdf.readAll()));
    while (match.hasNext()) {
        const auto found = match.next();
        sheets << QSizeF(found.captured(1).toDouble(), found.captured(2).toDouble());
    }
    return sheets;
}

// The length of the run of white pixels on row `y` of the image that contains `x`.
int whiteRun(const QImage& image, int x, int y) {
    auto white = [&](int at) { return image.pixel(at, y) == qRgb(255, 255, 255); };
    int left = x;
    int right = x;
    while (left > 0 && white(left - 1)) {
        --left;
    }
    while (right + 1 < image.width() && white(right + 1)) {
        ++right;
    }
    return white(x) ? right - left + 1 : 0;
}

// The bounds are inclusive, as QRect::bottom() and right() name the last row and column inside.
// The area must lie within the image, so callers check that first.
int pixelsOf(const QImage& image, const QRect& area, const QColor& colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += image.pixel(x, y) == colour.rgb() ? 1 : 0;
        }
    }
    return count;
}

// The program's progress window over a data module's stop flag, noting every text it is given
// ("end" for its end); its stop button is pressed when the text reads `stopAt`.
class WatchedProgress : public ProgressDisplay {
public:
    // Ties the window to dm, so that a click on stop sets the StopRequested flag which the tests
    // hand to the preview through bindProgress.
    WatchedProgress() { window.bindDataModule(dm); }
    void StartProgress(const QString& text, bool stopEnabled) override {
        texts << text;
        window.StartProgress(text, stopEnabled);
    }
    void SetProgressText(const QString& text) override {
        texts << text;
        window.SetProgressText(text);
        // The text is passed on first and the button clicked afterwards, so the stop arrives while
        // the window already shows that page. The click runs inside this call; the operation finds
        // the flag set as soon as SetProgressText returns. An empty stopAt matches no page text.
        if (text == stopAt) {
            child<QPushButton>(window, "btnStop")->click();
        }
    }
    void EndProgress() override {
        texts << QStringLiteral("end");
        window.EndProgress();
    }
    // The texts of page 1 to `last` of `total`, after the operation's start text.
    static QStringList pages(const QString& operation, int last, int total) {
        QStringList texts{operation + QStringLiteral("...")};
        for (int page = 1; page <= last; ++page) {
            texts << QStringLiteral("%1: страница %2 из %3").arg(operation).arg(page).arg(total);
        }
        return texts;
    }

    // The order matters: dm is built on client, and window, bound to dm, is destroyed before it.
    StubClient client;
    TDM dm{client};
    TProgress window;
    QStringList texts;
    QString stopAt;
};

// A file that is absent and one that is empty both give an empty array. Where the difference
// counts, the tests look at the folder listing as well.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The highlight colours the pane is expected to paint, plain and current. They are compared with
// screen pixels exactly, so a change of colour in the pane has to be made here too.
const QColor kHit(0xff, 0xe6, 0x4d);
const QColor kCurrentHit(0xff, 0x9a, 0x2e);

// A preview window on the screen, 800 × 600, showing a prepared report.
struct ShownWindow {
    // The size is fixed so that pixel measurements do not depend on what the window would choose
    // for itself.
    ShownWindow() {
        window.resize(800, 600);
        window.show();
    }
    // Prepares the report to its end in one go, bypassing the steps driven by the event loop. The
    // events processed afterwards deliver pending layout and paint work, so that sizes and grabbed
    // images are up to date. Tests about the stepwise preparation call prepare() on the pane
    // directly instead.
    void show(const print::ReportData& data) {
        child<print::PreviewPane>(window, "pane")->prepare(fixtureTemplate(), data);
        child<print::PreviewPane>(window, "pane")->finishPreparation();
        QCoreApplication::processEvents();
    }
    PreviewPane& pane() { return *child<print::PreviewPane>(window, "pane"); }

    TFormReport2p window;
};

// The three ways a report can become a file. ProgramWithLinks::write turns each into the commands
// of its window.
enum class Output { DotMatrixFile, Pdf, SavedReport };

// Every file of a folder with a digest of its bytes; a link as where it leads.
QMap<QString, QByteArray> folderContents(const QString& folder) {
    QMap<QString, QByteArray> contents;
    const QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Links are tested first because isFile() follows them: a link to Main.dat would otherwise
        // be recorded by its target's bytes, and a link replaced by a copy would go unnoticed.
        if (entry.isSymLink()) {
            contents.insert(entry.fileName(), "-> " + entry.symLinkTarget().toUtf8());
        } else if (entry.isFile()) {
            contents.insert(entry.fileName(), QCryptographicHash::hash(fileBytes(entry.filePath()),
                                                                       QCryptographicHash::Sha256));
        } else {
            contents.insert(entry.fileName(), "folder");
        }
    }
    return contents;
}

// The program started on a data folder with items, and a folder beside it with links into the
// data folder: a link to Main.dat, a link to the data folder, a hard link to Main.dat, and a link
// to a journal that is not there.
struct ProgramWithLinks {
    // The Application is declared last and so destroyed first, before the folders it works on and
    // the dialogs that answer for it.
    ScriptedDialogs dialogs;
    FixtureFolder folder;
    QTemporaryDir outside;
    std::unique_ptr<Application> app;

    ProgramWithLinks() {
        folder.exec(
            QStringLiteral("INSERT INTO main (nizd, year, kpost, kgr) VALUES "
                           "('Реле РЭС-9', 1990, 1, 7), ('Диод Д9', 1991, 1, 7)"));
        // The links are made before the program starts, so it finds them in place;
        // guardComparesIdentities covers a link made later.
        const QString main = folder.file(QStringLiteral("Main.dat"));
        QFile::link(main, link(QStringLiteral("link.pdf")));
        QFile::link(folder.data(), link(QStringLiteral("data-link")));
        // The target does not exist and is not created. QFile::link makes a symbolic link all the
        // same, and writing through it would create a journal beside the table.
        QFile::link(folder.file(QStringLiteral("Main.dat-journal")),
                    link(QStringLiteral("journal.prn")));
        // The leading :: is required, since the member function link() hides the system call of
        // the same name. A hard link needs both folders on one file system. It has no target path
        // to follow: nothing but the file's identity shows that copy.pdf is Main.dat.
        if (::link(QFile::encodeName(main).constData(),
                   QFile::encodeName(link(QStringLiteral("copy.pdf"))).constData()) != 0) {
            // A constructor cannot return a test failure to the test function, so a fixture that
            // cannot be built ends the whole run.
            qFatal("no hard link");
        }
        app = std::make_unique<Application>(
            folder.root(),
            QStringLiteral("TFormMain-preview-%1").arg(QCoreApplication::applicationPid()));
        if (!app->start()) {
            qFatal("the program did not start on the fixture");
        }
    }
    QString link(const QString& name) const { return outside.filePath(name); }

    // Writes the output of `kind` to `path` through its window's command, as the user does.
    void write(Output kind, const QString& path) {
        // The dot-matrix output has its own window and dialogs: a destination dialog and then a
        // file dialog. The function returns from this branch because the other two kinds share the
        // graphic preview below.
        if (kind == Output::DotMatrixFile) {
            CharPreviewWindow window(QStringLiteral("Просмотр"), QStringLiteral("Перечень"));
            // An empty printer list keeps the test independent of the printers set up on the
            // machine.
            window.setPrinterSource([](const print::WaitStep&) { return print::PrinterList{}; });
            print::CharReport report;
            report.columns = 20;
            report.pages.push_back({QStringList{QStringLiteral("Перечень изделий")}, {}});
            child<print::CharPreviewPane>(window, "pane")->setReport(report);
            // The callback runs while the destination dialog is up and picks the file. The answers
            // are then used in the order given: Accepted closes that dialog, path goes to the file
            // dialog after it. Swapping the two lines would hand the path to the wrong dialog.
            dialogs.whileModal([](QWidget* dialog) {
                QVERIFY(qobject_cast<DestinationDialog*>(dialog)->choose(
                    print::PortDestination::Kind::File));
            });
            dialogs.answer(int(QDialog::Accepted));
            dialogs.answer(path);
            child<QAction>(window, "APrint")->trigger();
            return;
        }
        // The window belongs to the Application and is used again by a later call, so state it
        // remembers, such as a folder, carries over from one write to the next. The temporary rows
        // live until prepareReport has returned a complete report, so nothing refers to them
        // later.
        PreviewWindow& window = *app->formReport2p();
        child<print::PreviewPane>(window, "pane")
            ->setReport(print::prepareReport(fixtureTemplate(), *rows(50)));
        dialogs.answer(path);
        (kind == Output::Pdf ? child<QAction>(window, "APdf") : child<QAction>(window, "ASave"))
            ->trigger();
    }
};

}  // namespace

// Lets Output travel through addColumn and QFETCH. It must stand at file level, outside the
// unnamed namespace and ahead of the first use in a test.
Q_DECLARE_METATYPE(Output)

class TestPreview : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before each test function and each data row. Clearing the settings
    // stops a folder remembered by one case from turning up as the proposal of the next.
    void init() { Settings::clear(); }

    // ------------------------------------------------------------ preparation in steps
    void firstPageShowsBeforeTheReportIsComplete() {
        const auto data = rows(20000);
        PreviewPane pane;
        QSignalSpy pagesChanged(&pane, &PreviewPane::pagesChanged);
        pane.prepare(fixtureTemplate(), *data);
        QVERIFY(pane.pageCount() >= 1);
        QVERIFY(pane.pageCount() < 20000 / kRowsPerPage);
        QVERIFY(!pane.isComplete());
        QVERIFY(pane.isPreparing());
        int lastCount = pane.pageCount();
        bool grewWhilePreparing = false;
        while (pane.isPreparing()) {
            QCoreApplication::processEvents();
            QVERIFY(pane.pageCount() >= lastCount);
            // The count is compared with the one before this round of events, and preparation must
            // still be going on: growth that comes all at once in the final step does not count.
            grewWhilePreparing |= pane.pageCount() > lastCount && pane.isPreparing();
            lastCount = pane.pageCount();
        }
        QVERIFY(grewWhilePreparing);
        QVERIFY(pagesChanged.count() > 2);
        QVERIFY(pane.isComplete());
        const print::PreparedReport whole = print::prepareReport(fixtureTemplate(), *data);
        QCOMPARE(pane.pageCount(), whole.pageCount());
        QCOMPARE(print::encodeReport(pane.report()), print::encodeReport(whole));
    }

    // Shows the window modally twice. The first showing stays open until the report is complete,
    // and values are noted inside it; the second is closed at once, while most pages are still
    // missing.
    void windowPreparesWhileShownAndStopsWhenClosed() {
        ScriptedDialogs dialogs;
        TFormReport2p window;
        int pagesAtShowing = 0;
        bool preparingAtShowing = false;
        QString labelWhenComplete;
        {
            // The block ends the life of data right after the showing, as in a caller that builds
            // its data, shows it and lets it go.
            const auto data = rows(20000);
            // Scripts the result with which the modal showing ends. The callback below runs while
            // the window counts as shown, and its waiting lets the event loop prepare the
            // remaining pages.
            dialogs.answer(0);
            dialogs.whileModal([&](QWidget* shown) {
                QCOMPARE(shown, &window);
                pagesAtShowing = child<print::PreviewPane>(window, "pane")->pageCount();
                preparingAtShowing = child<print::PreviewPane>(window, "pane")->isPreparing();
                QTRY_VERIFY_WITH_TIMEOUT(child<print::PreviewPane>(window, "pane")->isComplete(),
                                         30000);
                labelWhenComplete = child<QLabel>(window, "labelPage")->text();
            });
            window.showPreview(fixtureTemplate(), *data);
            QVERIFY(window.windowState() & Qt::WindowMaximized);
        }
        QVERIFY(pagesAtShowing >= 1);
        QVERIFY(preparingAtShowing);
        QCOMPARE(labelWhenComplete,
                 QStringLiteral("Страница 1 из %1")
                     .arg(child<print::PreviewPane>(window, "pane")->pageCount()));
        // One entry so far: the window was shown once and neither an error nor a notice came up.
        QCOMPARE(dialogs.log(), QStringList{"modal"});

        // Closed before the end: the preparation stops with the showing, and the data may go.
        {
            const auto data = rows(20000);
            dialogs.answer(0);
            window.showPreview(fixtureTemplate(), *data);
        }
        // The data is already destroyed here. A step left in the event queue would read freed
        // memory, so the events processed next are part of the test.
        QVERIFY(!child<print::PreviewPane>(window, "pane")->isPreparing());
        QCoreApplication::processEvents();
    }

    // Uses one window for two reports. 100 rows give 3 pages, 3 rows give 1, and nothing of the
    // first may remain: not its pages, its hits nor its texts.
    void eachShowingPreparesAnew() {
        ScriptedDialogs dialogs;
        TFormReport1 window;
        const auto longer = rows(100);
        const auto shorter = rows(3, [](int row) { return QStringLiteral("Реле %1").arg(row); });
        dialogs.answer(0);
        window.showPreview(fixtureTemplate(), *longer);
        print::PreviewPane* pane = child<print::PreviewPane>(window, "pane");
        pane->finishPreparation();
        QCOMPARE(pane->pageCount(), 3);
        // Leaves a hit behind on purpose, so that the empty list after the second showing proves
        // it was cleared. The count is 1 because just row 98 carries that name.
        QVERIFY(pane->find(QStringLiteral("Изделие 99")) == 1);
        dialogs.answer(0);
        window.showPreview(fixtureTemplate(), *shorter);
        QVERIFY(pane->isComplete());
        QCOMPARE(pane->pageCount(), 1);
        QVERIFY(pane->hits().empty());
        // The text at index 0 is the page header, so the first row is at index 1. This name
        // function counts from 0, hence "Реле 0".
        QCOMPARE(pane->report().page(0).texts.at(1).text, QStringLiteral("Реле 0"));
    }

    // The data has no field NAME, which the template needs. That shows at the first page, so the
    // exception reaches the caller of showPreview and the empty log proves that no window came up.
    void failureBeforeShowingRaises() {
        ScriptedDialogs dialogs;
        TFormReport2p window;
        print::ListReportData data(QStringList{QStringLiteral("OTHER")});
        QVERIFY_THROWS_EXCEPTION(db::AppError, window.showPreview(fixtureTemplate(), data));
        QVERIFY(dialogs.log().isEmpty());
    }

    // The counterpart of the test above: the first pages succeed, the failure comes later from the
    // event loop where no caller can catch it, and so it has to end in an error box.
    void failureWhilePreparingShowsTheErrorBox() {
        ScriptedDialogs dialogs;
        ShownWindow shown;
        // Rows 0 to 1999 can be read, which fills 2000 / 36 = 55 whole pages; at least these must
        // survive the failure.
        const FailingData data(5000, 2000);
        shown.pane().prepare(fixtureTemplate(), data);
        QVERIFY(shown.pane().isPreparing());
        QTRY_VERIFY(!shown.pane().isPreparing());
        QCOMPARE(dialogs.texts("error"),
                 QStringList{print::kPrintFailure + QStringLiteral("Не хватает памяти")});
        QVERIFY(!shown.pane().isComplete());
        const int kept = shown.pane().pageCount();
        QVERIFY(kept >= 2000 / kRowsPerPage);
        // What needs the whole report says it is incomplete; the pages stay.
        dialogs.clear();
        // An export needs the complete report, so it is refused and repeats the original cause.
        // Moving between the pages already there still works.
        child<QAction>(shown.window, "APdf")->trigger();
        QCOMPARE(dialogs.texts("error"),
                 QStringList{print::kPrintFailure +
                             QStringLiteral("Отчёт подготовлен не полностью: Не хватает памяти")});
        QCOMPARE(shown.pane().pageCount(), kept);
        child<QAction>(shown.window, "ANextPage")->trigger();
        QCOMPARE(shown.pane().currentPage(), 1);
    }

    // ------------------------------------------------------------ zoom
    void zoomSetsThePageSize_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("percent");  // 0: a fit
        QTest::newRow("fit page") << 0 << "По размеру страницы" << 0;
        QTest::newRow("fit width") << 1 << "По ширине страницы" << 0;
        QTest::newRow("50%") << 2 << "50%" << 50;
        QTest::newRow("75%") << 3 << "75%" << 75;
        QTest::newRow("100%") << 4 << "100%" << 100;
        QTest::newRow("150%") << 5 << "150%" << 150;
        QTest::newRow("200%") << 6 << "200%" << 200;
    }
    void zoomSetsThePageSize() {
        QFETCH(int, choice);
        QFETCH(QString, caption);
        QFETCH(int, percent);
        ShownWindow shown;
        const auto data = rows(100);
        shown.show(*data);
        QComboBox* cbZoom = child<QComboBox>(shown.window, "cbZoom");
        QCOMPARE(cbZoom->currentIndex(),
                 1);  // fit width at first
        QCOMPARE(cbZoom->itemText(choice), caption);
        cbZoom->setCurrentIndex(choice);
        // setCurrentIndex does not emit activated, which stands for a choice made by the user. The
        // test sends it itself to set off the zoom.
        emit cbZoom->activated(choice);
        QCoreApplication::processEvents();
        PreviewPane& pane = shown.pane();
        const QSize page = pane.pagePixels();
        // The room for a page is the viewport less one gap on each side.
        const QSize room = pane.viewport()->size() - QSize(2, 2) * PreviewPane::kGap;
        switch (choice) {
            case 0:
                QVERIFY(page.width() <= room.width() && page.height() <= room.height());
                // The page may not exceed the room, yet must touch it in one direction; which one
                // depends on the shape of the window. One pixel is allowed for rounding.
                QVERIFY(qAbs(page.height() - room.height()) <= 1 ||
                        qAbs(page.width() - room.width()) <= 1);
                break;
            case 1:
                QVERIFY(qAbs(page.width() - room.width()) <= 1);
                break;
            default:
                // Width in pixels is millimetres through inches to dots: at 96 dots per inch and
                // 100% it is 148 * 96 / 25.4, about 559, and at 50% about 280.
                QVERIFY(qAbs(page.width() - 148.0 * pane.logicalDpiX() / 25.4 * percent / 100) <=
                        1);
                break;
        }
        // Checked for each choice: the page keeps the 210 to 148 shape of A5, with two pixels for
        // the rounding of both sides.
        QVERIFY(qAbs(page.height() - page.width() * 210.0 / 148.0) <= 2);
        // The page drawn on the screen is that wide: a white row across it below the top edge.
        pane.setCurrentPage(0);
        const QImage screen = pane.viewport()->grab().toImage();
        const QRectF sheet = pane.pageRect(0);
        // At a high zoom the middle of the page can lie outside the picture, so it is held within
        // the image before a pixel is read there.
        const int x = std::clamp(int(sheet.center().x()), 0, screen.width() - 1);
        // The part of the page's width inside the viewport. For a sheet from -50 to 900 on a
        // screen 780 wide it is 780 - 0 = 780.
        const int visible =
            int(std::min(sheet.right(), qreal(screen.width())) - std::max(sheet.left(), qreal(0)));
        // Three pixels below the top edge lies in the 10 mm margin, where no text or frame
        // interrupts the white.
        QVERIFY(qAbs(whiteRun(screen, x, int(sheet.top()) + 3) - visible) <= 1);
        // The horizontal bar has a range exactly when page and gaps together are wider than the
        // viewport.
        QVERIFY((pane.horizontalScrollBar()->maximum() > 0) ==
                (page.width() + 2 * PreviewPane::kGap > pane.viewport()->width()));
        QVERIFY(pane.verticalScrollBar()->maximum() > 0);
    }

    // A pane that showed a report before and keeps its size gets no resize when the next one
    // is prepared; fit width still fills the width, for a few pages and for thousands.
    void fitWidthWhateverThePageCount_data() {
        QTest::addColumn<int>("pages");
        QTest::newRow("3 pages") << 3;
        QTest::newRow("4000 pages") << 4000;
    }
    // Prepares one report after another in a pane whose size stays the same. As no resize event
    // comes between them, the zoom has to be worked out by prepare() itself.
    void fitWidthWhateverThePageCount() {
        QFETCH(int, pages);
        PreviewPane pane;
        pane.resize(1600, 1000);
        pane.show();
        // 360 rows and the summary make 11 pages, so the vertical scroll bar is already in use
        // before the second report arrives.
        const auto before = rows(10 * kRowsPerPage);
        pane.prepare(fixtureTemplate(), *before);
        QCoreApplication::processEvents();
        QCOMPARE(pane.fit(), PreviewPane::Fit::Width);
        const auto data = rows(pages);
        pane.prepare(pagePerRowTemplate(), *data);
        pane.finishPreparation();
        QCOMPARE(pane.pageCount(), pages);
        QCoreApplication::processEvents();
        // Measures the page on the grabbed screen and not by pagePixels(), so that a scale applied
        // while drawing would show up too. It takes the middle page, far from both ends of a long
        // report.
        const auto drawnWidth = [&pane] {
            pane.setCurrentPage(pane.pageCount() / 2);
            const QImage screen = pane.viewport()->grab().toImage();
            const QRectF sheet = pane.pageRect(pane.currentPage());
            return whiteRun(screen, int(sheet.center().x()), int(sheet.top()) + 3);
        };
        const int room = pane.viewport()->width() - 2 * PreviewPane::kGap;
        QVERIFY2(qAbs(drawnWidth() - room) <= 2, qPrintable(QString::number(drawnWidth())));
        // Choosing the fit again must change nothing. If just this second measurement were right,
        // the first layout would have used a stale width.
        pane.setFit(PreviewPane::Fit::Width);
        QVERIFY2(qAbs(drawnWidth() - room) <= 2, qPrintable(QString::number(drawnWidth())));
        QVERIFY(pane.verticalScrollBar()->maximum() > 0);
    }

    // ------------------------------------------------------------ page moves
    void pageMoves_data() {
        QTest::addColumn<QString>("moves");
        QTest::addColumn<int>("page");
        QTest::newRow("next") << "next" << 1;
        QTest::newRow("next twice, back") << "next next prior" << 1;
        QTest::newRow("prior at the first") << "prior" << 0;
        QTest::newRow("last") << "last" << 4;
        QTest::newRow("next at the last") << "last next" << 4;
        QTest::newRow("last, first") << "last first" << 0;
        QTest::newRow("last, prior") << "last prior" << 3;
    }
    // Plays a list of moves through the tool bar's actions, then checks page, label, scroll
    // position and which actions are enabled.
    void pageMoves() {
        QFETCH(QString, moves);
        QFETCH(int, page);
        ShownWindow shown;
        // 179 rows: four full pages, then 35 rows with the summary in the 36th place. One row more
        // would give a sixth page.
        const auto data = rows(5 * kRowsPerPage - 1);
        shown.show(*data);
        QCOMPARE(shown.pane().pageCount(), 5);
        PreviewToolBar* toolBar = child<PreviewToolBar>(shown.window, "toolBar");
        QCOMPARE(toolBar->labelPage->text(), QStringLiteral("Страница 1 из 5"));
        QVERIFY(!toolBar->AFirstPage->isEnabled());
        const QHash<QString, QAction*> commands{{"first", toolBar->AFirstPage},
                                                {"prior", toolBar->APriorPage},
                                                {"next", toolBar->ANextPage},
                                                {"last", toolBar->ALastPage}};
        for (const QString& move : moves.split(QLatin1Char(' '))) {
            // Trigger on a disabled action does nothing, which is how "prior" at the first page
            // leaves the page unchanged.
            commands[move]->trigger();
        }
        QCOMPARE(shown.pane().currentPage(), page);
        QCOMPARE(toolBar->labelPage->text(), QStringLiteral("Страница %1 из 5").arg(page + 1));
        const QRectF sheet = shown.pane().pageRect(page);
        // The sheet's rectangle is in viewport coordinates, so this says that the top of the page
        // is really in view, not just that the page number changed.
        QVERIFY(sheet.top() >= 0 && sheet.top() < shown.pane().viewport()->height());
        QCOMPARE(toolBar->AFirstPage->isEnabled(), page > 0);
        QCOMPARE(toolBar->ANextPage->isEnabled(), page < 4);
    }

    // The last page is unknown while pages are still coming, so the command has to finish the
    // preparation first. Until then the label ends in an ellipsis, afterwards it gives the final
    // count.
    void lastPageFinishesThePreparation() {
        ShownWindow shown;
        const auto data = rows(20000);
        shown.pane().prepare(fixtureTemplate(), *data);
        PreviewToolBar* toolBar = child<PreviewToolBar>(shown.window, "toolBar");
        QVERIFY(toolBar->labelPage->text().endsWith(QStringLiteral("…")));
        toolBar->ALastPage->trigger();
        QVERIFY(shown.pane().isComplete());
        const int count = shown.pane().pageCount();
        // 555 full pages hold 19980 rows; the other 20 and the summary fill one more.
        QCOMPARE(count, 20000 / kRowsPerPage + 1);
        QCOMPARE(shown.pane().currentPage(), count - 1);
        QCOMPARE(toolBar->labelPage->text(), QStringLiteral("Страница %1 из %1").arg(count));
    }

    // A million pages are taller than an int counts pixels at any zoom: the last page is still
    // reached, by the command and by the scroll bar, and the first again.
    void lastOfAMillionPagesAtTheLargestZoom() {
        ShownWindow shown;
        PreviewPane& pane = shown.pane();
        pane.setReport(print::decodeReport(
            ReportFileWriter().sheet().fonts(0).u32(1'000'000).emptyPages(1'000'000).file()));
        pane.setPercent(800);
        // States the premise of the test: the total height is beyond twice INT_MAX. At 96 dots per
        // inch a page is about 6350 pixels high at 800%, a million of them about 6.35 thousand
        // million.
        QVERIFY(double(pane.pagePixels().height()) * pane.pageCount() > 2.0 * INT_MAX);
        PreviewToolBar* toolBar = child<PreviewToolBar>(shown.window, "toolBar");
        toolBar->ALastPage->trigger();
        QCOMPARE(pane.currentPage(), 999'999);
        QCOMPARE(toolBar->labelPage->text(), QStringLiteral("Страница 1000000 из 1000000"));
        // Compared exactly, because a position worked out with too little precision would be off
        // by pixels this far down.
        QCOMPARE(pane.pageRect(999'999).top(), double(PreviewPane::kGap));
        QScrollBar* bar = pane.verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // The bar's range is an int and cannot stand for single pixels here. Its two ends must
        // still mean the first and the last page.
        bar->setValue(0);
        QCOMPARE(pane.currentPage(), 0);
        bar->setValue(bar->maximum());
        QCOMPARE(pane.currentPage(), 999'999);
        const QRectF last = pane.pageRect(999'999);
        // At the lower end of the bar the last page's bottom edge and its gap must fit in the
        // view, and the edge must not have scrolled off the top.
        QVERIFY(last.bottom() + PreviewPane::kGap <= pane.viewport()->height() + 1);
        QVERIFY(last.bottom() > 0);
        toolBar->AFirstPage->trigger();
        QCOMPARE(pane.currentPage(), 0);
        QCOMPARE(pane.pageRect(0).top(), double(PreviewPane::kGap));
    }

    // ------------------------------------------------------------ find
    void findHighlightsEveryHitAndWalksThem() {
        ScriptedDialogs dialogs;
        ShownWindow shown;
        // Relays on rows 5, 45, 85 and 125, that is on pages 1 to 4; row 46 holds two.
        const auto data = rows(150, [](int row) {
            // Row 46 follows the relay of row 45 on the same page, so page 2 holds three hits. It
            // also tests two hits in one line and capitals against small letters.
            if (row == 46) {
                return QStringLiteral("реле и снова РЕЛЕ");
            }
            return row % 40 == 5 ? QStringLiteral("Реле РЭС-%1").arg(row) : plainName(row);
        });
        shown.show(*data);
        // Written in mixed case so that it equals none of the texts letter for letter.
        child<QLineEdit>(shown.window, "edFindText")->setText(QStringLiteral("рЕлЕ"));
        child<QAction>(shown.window, "AFind")->trigger();
        PreviewPane& pane = shown.pane();
        // A reference into the pane's own list. It holds for the walk below; once the search text
        // changes, the list is asked for again.
        const std::vector<print::TextHit>& hits = pane.hits();
        QCOMPARE(int(hits.size()), 6);
        QList<int> pages;
        // Cuts each hit out of its line by from and length, which shows that the offsets point at
        // the word and not merely at the right line.
        for (const print::TextHit& hit : hits) {
            const QString& line = pane.report().page(hit.page).texts.at(size_t(hit.text)).text;
            QCOMPARE(line.mid(hit.from, hit.length).toLower(), QStringLiteral("реле"));
            pages << hit.page;
        }
        QCOMPARE(pages, (QList<int>{0, 1, 1, 1, 2, 3}));
        QCOMPARE(pane.currentHit(), 0);
        QVERIFY(dialogs.log().isEmpty());
        // Each next hit is shown highlighted in the current colour, the others of its page in
        // the plain one; after the last comes the first again.
        for (int step = 1; step <= 7; ++step) {
            // Seven steps over six hits, starting from hit 0: the current one is 1, 2, 3, 4, 5, 0,
            // 1. The step to 0 is the wrap after the last.
            child<QAction>(shown.window, "AFindNext")->trigger();
            const int current = step % 6;
            QCOMPARE(pane.currentHit(), current);
            const print::TextHit& hit = hits[size_t(current)];
            QCOMPARE(pane.currentPage(), hit.page);
            const QImage screen = pane.viewport()->grab().toImage();
            const QRect where = pane.hitRect(hit).toAlignedRect();
            QVERIFY(QRect(QPoint(), screen.size()).contains(where));
            // Letters cover part of the highlight, so a quarter of the area in the right colour is
            // enough, while the plain colour may not occur in it at all.
            QVERIFY(pixelsOf(screen, where, kCurrentHit) > where.width() * where.height() / 4);
            QCOMPARE(pixelsOf(screen, where, kHit), 0);
            for (const print::TextHit& other : hits) {
                const QRect rect = pane.hitRect(other).toAlignedRect();
                // Hits that lie outside the picture or are cut by its edge are skipped, since
                // pixelsOf needs an area inside the image.
                if (!(other == hit) && QRect(QPoint(), screen.size()).contains(rect)) {
                    QVERIFY(pixelsOf(screen, rect, kHit) > rect.width() * rect.height() / 4);
                }
            }
        }
        // A changed text drops the highlights; a text not in the report beeps.
        child<QLineEdit>(shown.window, "edFindText")->setText(QStringLiteral("транзистор"));
        QVERIFY(pane.hits().empty());
        child<QAction>(shown.window, "AFind")->trigger();
        QCOMPARE(dialogs.beeps(), 1);
        QCOMPARE(pane.currentHit(), -1);
    }

    // Row 19990 is on the last of 556 pages, index 19990 / 36 = 555, far beyond what is ready when
    // the search starts. The command must complete the report before it may say what was found.
    void findSearchesPagesNotYetPrepared() {
        ShownWindow shown;
        const auto data = rows(20000, [](int row) {
            return row == 19990 ? QStringLiteral("Последнее реле") : plainName(row);
        });
        shown.pane().prepare(fixtureTemplate(), *data);
        QVERIFY(shown.pane().isPreparing());
        child<QLineEdit>(shown.window, "edFindText")->setText(QStringLiteral("последнее"));
        child<QAction>(shown.window, "AFindNext")->trigger();  // with nothing found yet it finds
        QVERIFY(shown.pane().isComplete());
        QCOMPARE(int(shown.pane().hits().size()), 1);
        QCOMPARE(shown.pane().currentPage(), 19990 / kRowsPerPage);
    }

    // ------------------------------------------------------------ files
    void saveThenOpenGivesTheSamePages() {
        ScriptedDialogs dialogs;
        ShownWindow shown;
        QTemporaryDir dir;
        const auto saved = rows(100);
        shown.show(*saved);
        const QByteArray before = print::encodeReport(shown.pane().report());
        // The name has no suffix; the file is expected as опись.tpr, so the command adds it.
        dialogs.answer(dir.filePath(QStringLiteral("опись")));
        child<QAction>(shown.window, "ASave")->trigger();
        const QString file = dir.filePath(QStringLiteral("опись.tpr"));
        QVERIFY(QFile::exists(file));
        // Another report is shown; opening the file brings the saved one back.
        const auto other = rows(7, [](int row) { return QStringLiteral("Диод %1").arg(row); });
        shown.show(*other);
        QCOMPARE(shown.pane().pageCount(), 1);
        dialogs.answer(file);
        child<QAction>(shown.window, "AOpen")->trigger();
        QCOMPARE(print::encodeReport(shown.pane().report()), before);
        QCOMPARE(child<QLabel>(shown.window, "labelPage")->text(),
                 QStringLiteral("Страница 1 из 3"));
        QVERIFY(dialogs.texts("error").isEmpty());
        const QStringList asked = dialogs.texts("save file") + dialogs.texts("open file");
        // The log also fixes what was asked: the save dialog used the report filter, and the open
        // dialog began in the folder of the file just saved.
        QCOMPARE(asked.size(), 2);
        QVERIFY(asked[0].endsWith(PreviewWindow::kReportFilter));
        QVERIFY(asked[1].startsWith(QStringLiteral("Открыть отчет|") + dir.path()));
        // Cancelled dialogs change nothing.
        dialogs.answer(QString());
        child<QAction>(shown.window, "AOpen")->trigger();
        dialogs.answer(QString());
        child<QAction>(shown.window, "ASave")->trigger();
        QCOMPARE(print::encodeReport(shown.pane().report()), before);
        // Besides the cancelled save, this shows that the earlier one left no temporary file
        // behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"опись.tpr"});
    }

    // QDialog::open shows the window window-modal and asks for no file: the "Открыть" command
    // is a function of its own, not an override of it.
    void dialogOpenShowsTheWindow() {
        ScriptedDialogs dialogs;
        TFormReport2p window;
        // The call goes through a QDialog reference, so an override in the window would be run if
        // there were one.
        QDialog& dialog = window;
        dialog.open();
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowModality(), Qt::WindowModal);
        QVERIFY(dialogs.log().isEmpty());
        window.close();
    }

    // The save dialogs propose the form's name with today's date, in the documents folder (the
    // home folder while there is none), then in the folder used last, by either preview, until
    // that folder is gone. A file written is named in a notice.
    void saveDialogsProposeTheFormAndTheDate_data() {
        QTest::addColumn<bool>("inventory");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("fileName");  // "%1" for the date
        QTest::addColumn<QString>("notice");
        QTest::newRow("inventory, PDF") << true << "APdf"
                                        << "Экспорт в PDF"
                                        << "Опись лома %1.pdf"
                                        << "Отчет сохранен в файл PDF «%1».";
        QTest::newRow("inventory, prepared report") << true << "ASave"
                                                    << "Сохранить отчет"
                                                    << "Опись лома %1.tpr"
                                                    << "Отчет сохранен в файл «%1».";
        QTest::newRow("list, PDF") << false << "APdf"
                                   << "Экспорт в PDF"
                                   << "Перечень изделий %1.pdf"
                                   << "Отчет сохранен в файл PDF «%1».";
        QTest::newRow("list, prepared report") << false << "ASave"
                                               << "Сохранить отчет"
                                               << "Перечень изделий %1.tpr"
                                               << "Отчет сохранен в файл «%1».";
    }
    void saveDialogsProposeTheFormAndTheDate() {
        QFETCH(bool, inventory);
        QFETCH(QString, command);
        QFETCH(QString, caption);
        QFETCH(QString, fileName);
        QFETCH(QString, notice);
        // Set up before the windows, so that the proposals come from a home folder of the test's
        // own and not from the real one.
        HomeFolder home;
        ScriptedDialogs dialogs;
        std::unique_ptr<PreviewWindow> window;
        std::unique_ptr<PreviewWindow> other;
        // The roles are swapped between the cases: whichever form is tested, the other one must
        // pick up the folder it used.
        if (inventory) {
            window = std::make_unique<TFormReport2p>();
            other = std::make_unique<TFormReport1>();
        } else {
            window = std::make_unique<TFormReport1>();
            other = std::make_unique<TFormReport2p>();
        }
        const auto data = rows(100);
        for (PreviewWindow* shown : {window.get(), other.get()}) {
            child<print::PreviewPane>(*shown, "pane")->prepare(fixtureTemplate(), *data);
        }
        fileName = fileName.arg(QDate::currentDate().toString(Qt::ISODate));
        const QString filter = command == QStringLiteral("APdf") ? PreviewWindow::kPdfFilter
                                                                 : PreviewWindow::kReportFilter;
        // What the save dialog of `shown` was asked, cancelled.
        auto asked = [&](PreviewWindow& shown) {
            dialogs.clear();
            dialogs.answer(QString());
            shown.findChild<QAction*>(command)->trigger();
            return dialogs.log();
        };
        auto proposal = [&](const QString& folder, const QString& name) {
            return QStringList{
                QStringLiteral("save file: %1|%2/%3|%4").arg(caption, folder, name, filter)};
        };
        // The order of these lines matters: the first proposal is made while there is no documents
        // folder, and home.documents() is called after it.
        QCOMPARE(asked(*window), proposal(home.path(), fileName));
        const QString documents = home.documents();
        QCOMPARE(asked(*window), proposal(documents, fileName));

        auto elsewhere = std::make_unique<QTemporaryDir>();
        const QString chosen = elsewhere->filePath(fileName);
        dialogs.clear();
        dialogs.answer(chosen);
        window->findChild<QAction*>(command)->trigger();
        QVERIFY(QFileInfo(chosen).size() > 0);
        QCOMPARE(dialogs.texts("notice"), QStringList{notice.arg(chosen)});
        QVERIFY(dialogs.texts("error").isEmpty());
        // The folder is remembered after a successful write. The next line asks the other form,
        // which must offer the same folder with its own name and the same suffix.
        QCOMPARE(asked(*window), proposal(elsewhere->path(), fileName));
        const QString otherForm = inventory ? TFormReport1::kFormName : TFormReport2p::kFormName;
        QCOMPARE(asked(*other),
                 proposal(elsewhere->path(),
                          reports::reportFileName(otherForm, QFileInfo(fileName).suffix())));
        // Destroying the QTemporaryDir deletes the folder. The remembered path now leads nowhere,
        // and the proposal goes back to the documents.
        elsewhere.reset();
        QCOMPARE(asked(*window), proposal(documents, fileName));
    }

    // Uses fixed dates, so the form of the date is pinned: year first, and month and day with two
    // digits, as in 2026-01-05.
    void reportFileNameHasTheDate() {
        QCOMPARE(reports::reportFileName(TFormReport2p::kFormName, QStringLiteral("pdf"),
                                         QDate(2026, 12, 24)),
                 QStringLiteral("Опись лома 2026-12-24.pdf"));
        QCOMPARE(reports::reportFileName(TFormReport1::kFormName, QStringLiteral("pdf"),
                                         QDate(2026, 1, 5)),
                 QStringLiteral("Перечень изделий 2026-01-05.pdf"));
    }

    void damagedFileLeavesTheShownReport() {
        ScriptedDialogs dialogs;
        ShownWindow shown;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("плохой.tpr"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Takes the first 80 bytes of a real file: it begins correctly and breaks off, so the
        // reader has to notice the end and not just a wrong beginning.
        out.write(print::encodeReport(print::prepareReport(fixtureTemplate(), *rows(50))).left(80));
        out.close();
        const auto data = rows(100);
        shown.show(*data);
        const QByteArray before = print::encodeReport(shown.pane().report());
        dialogs.answer(file);
        child<QAction>(shown.window, "AOpen")->trigger();
        const QStringList errors = dialogs.texts("error");
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(print::kPrintFailure +
                                      QStringLiteral("Не удалось открыть отчёт «%1»").arg(file)),
                 qPrintable(errors[0]));
        // The damaged file must be decoded completely before it replaces anything. The report is
        // unchanged and its last page, index 2 of 3, can still be reached.
        QCOMPARE(print::encodeReport(shown.pane().report()), before);
        child<QAction>(shown.window, "ALastPage")->trigger();
        QCOMPARE(shown.pane().currentPage(), 2);
    }

    // ------------------------------------------------------------ PDF and printing
    void pdfExportWritesEveryPage() {
        ScriptedDialogs dialogs;
        ShownWindow shown;
        QTemporaryDir dir;
        const auto data = rows(3000);
        shown.pane().prepare(fixtureTemplate(), *data);
        // The export starts from an unfinished preparation, so it has to complete the report
        // first; the page count afterwards proves that it did.
        QVERIFY(!shown.pane().isComplete());
        QVERIFY(child<QAction>(shown.window, "APdf")->toolTip().contains(QStringLiteral("PDF")));
        dialogs.answer(dir.filePath(QStringLiteral("опись")));
        child<QAction>(shown.window, "APdf")->trigger();
        QVERIFY(dialogs.texts("error").isEmpty());
        const QString file = dir.filePath(QStringLiteral("опись.pdf"));
        QCOMPARE(dialogs.texts("notice"),
                 QStringList{QStringLiteral("Отчет сохранен в файл PDF «%1».").arg(file)});
        // The expected count comes from a preparation in one call: 83 full pages, then 12 rows and
        // the summary on the 84th.
        const int expected = print::prepareReport(fixtureTemplate(), *data).pageCount();
        QCOMPARE(shown.pane().pageCount(), expected);
        QCOMPARE(pdfPages(file), expected);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"опись.pdf"});
    }

    // A PDF export shows the progress window page by page. Its stop button leaves no file
    // behind, not even a temporary one, and a file that was at that path stays as it was.
    void pdfExportShowsProgressAndStops_data() {
        QTest::addColumn<int>("stopAt");  // the page at which stop is pressed; 0: never
        QTest::addColumn<bool>("fileBefore");
        QTest::newRow("to the end") << 0 << false;
        QTest::newRow("to the end, over a file") << 0 << true;
        QTest::newRow("stopped") << 3 << false;
        QTest::newRow("stopped, over a file") << 3 << true;
        // The hardest moment to stop: all 40 pages are drawn, yet the old file must still not be
        // replaced.
        QTest::newRow("stopped at the last page, over a file") << 40 << true;
    }
    void pdfExportShowsProgressAndStops() {
        QFETCH(int, stopAt);
        QFETCH(bool, fileBefore);
        ScriptedDialogs dialogs;
        ShownWindow shown;
        WatchedProgress progress;
        // The flag is handed over together with the display, so the export sees the click that
        // WatchedProgress makes at the chosen page.
        shown.window.bindProgress(progress, progress.dm.StopRequested);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("опись.pdf"));
        // Different from anything the export writes, so that an untouched file can be told from a
        // replaced one.
        const QByteArray before("%PDF-1.4 the file written before\n");
        if (fileBefore) {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(before);
        }
        const auto data = rows(40 * kRowsPerPage - 1);
        shown.show(*data);
        const int pages = shown.pane().pageCount();
        QCOMPARE(pages, 40);
        if (stopAt > 0) {
            // Must equal the progress text to the letter, as WatchedProgress compares whole
            // strings; otherwise stop would not be pressed.
            progress.stopAt =
                QStringLiteral("Экспорт в PDF: страница %1 из %2").arg(stopAt).arg(pages);
        }
        dialogs.answer(file);
        child<QAction>(shown.window, "APdf")->trigger();
        QVERIFY(dialogs.texts("error").isEmpty());
        // A stopped run lists the pages up to the stop, a full one all 40, and both must close the
        // progress window, which the final "end" records.
        QCOMPARE(progress.texts, WatchedProgress::pages(QStringLiteral("Экспорт в PDF"),
                                                        stopAt > 0 ? stopAt : pages, pages)
                                     << QStringLiteral("end"));
        QVERIFY(!progress.window.isVisible());
        // The flag has to be down again, or the next operation would stop at its first page.
        QVERIFY(!progress.dm.StopRequested);
        const QStringList left =
            QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        if (stopAt > 0) {
            QCOMPARE(left, fileBefore ? QStringList{"опись.pdf"} : QStringList());
            // With no file before, both sides are empty; the listing above shows that the file is
            // really absent.
            QCOMPARE(fileBytes(file), fileBefore ? before : QByteArray());
            QCOMPARE(
                dialogs.texts("notice"),
                QStringList{
                    QStringLiteral("Экспорт в PDF остановлен, файл «%1» не записан.").arg(file)});
        } else {
            QCOMPARE(left, QStringList{"опись.pdf"});
            QCOMPARE(pdfPages(file), pages);
            QCOMPARE(dialogs.texts("notice"),
                     QStringList{QStringLiteral("Отчет сохранен в файл PDF «%1».").arg(file)});
        }
    }

    // Printing more than a few pages shows the progress window; its stop button stops the
    // print there.
    void printingShowsProgress_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("from");  // 0: all pages
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("stopAt");
        QTest::addColumn<bool>("shown");
        // The limit lies between five and six pages, and it counts the pages to be printed: two
        // pages out of forty show no progress window, thirty do.
        QTest::newRow("five pages") << 5 << 0 << 0 << 0 << false;
        QTest::newRow("six pages") << 6 << 0 << 0 << 0 << true;
        QTest::newRow("two of forty") << 40 << 2 << 3 << 0 << false;
        QTest::newRow("thirty of forty") << 40 << 11 << 40 << 0 << true;
        QTest::newRow("forty, stopped") << 40 << 0 << 0 << 3 << true;
    }
    void printingShowsProgress() {
        QFETCH(int, pages);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, stopAt);
        QFETCH(bool, shown);
        ShownWindow window;
        WatchedProgress progress;
        window.window.bindProgress(progress, progress.dm.StopRequested);
        const auto data = rows(pages * kRowsPerPage - 1);
        window.show(*data);
        QCOMPARE(window.pane().pageCount(), pages);
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        // Printing into a PDF needs no printer and leaves a file whose pages can be counted.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("печать.pdf")));
        // The report's own paper, so that one report page is printed on one sheet.
        printer.setPageLayout(print::pageLayoutOf(window.pane().report()));
        if (from > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(from, to);
        }
        // Both ends of the range are printed, so 11 to 40 gives 40 - 11 + 1 = 30. The progress
        // texts count within this number and not within the report.
        const int printed = from > 0 ? to - from + 1 : pages;
        if (stopAt > 0) {
            progress.stopAt = QStringLiteral("Печать: страница %1 из %2").arg(stopAt).arg(printed);
        }
        // printTo reports a stop by returning false. The page count is checked further down just
        // for runs that went to the end.
        QCOMPARE(window.window.printTo(printer), stopAt == 0);
        if (!shown) {
            QCOMPARE(progress.texts, QStringList());
        } else {
            QCOMPARE(progress.texts, WatchedProgress::pages(QStringLiteral("Печать"),
                                                            stopAt > 0 ? stopAt : printed, printed)
                                         << QStringLiteral("end"));
        }
        if (stopAt == 0) {
            QCOMPARE(pdfPages(printer.outputFileName()), printed);
        }
        QVERIFY(!progress.window.isVisible());
    }

    // Prints from a preparation that has only begun, then prints a range of the same report with
    // the same printer. The first print must hold all 84 pages, the second just two.
    void printToPrintsAllPages() {
        ShownWindow shown;
        QTemporaryDir dir;
        const auto data = rows(3000);
        shown.pane().prepare(fixtureTemplate(), *data);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("печать.pdf")));
        printer.setPageLayout(print::pageLayoutOf(shown.pane().report()));
        shown.window.printTo(printer);
        const int expected = print::prepareReport(fixtureTemplate(), *data).pageCount();
        QCOMPARE(pdfPages(printer.outputFileName()), expected);
        // Pages 2 to 3 chosen in the dialog.
        printer.setOutputFileName(dir.filePath(QStringLiteral("часть.pdf")));
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
        shown.window.printTo(printer);
        QCOMPARE(pdfPages(printer.outputFileName()), 2);
    }

    void printButtonUsesTheDialogAndThePageSetup() {
        ScriptedDialogs dialogs;
        ShownWindow shown;
        QTemporaryDir dir;
        const auto data = rows(100);
        shown.show(*data);
        // A reference to the window's own printer, so what is set here is what the print command
        // will use.
        QPrinter& printer = shown.window.printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString cancelled = dir.filePath(QStringLiteral("отказ.pdf"));
        printer.setOutputFileName(cancelled);
        // The scripted dialog is refused. Nothing may be printed, and since the output goes to a
        // file, its absence proves it.
        dialogs.answer(false);
        QAction* APrint = child<QAction>(shown.window, "APrint");
        APrint->trigger();
        QVERIFY(!QFile::exists(cancelled));
        // On the report's own paper at first: A5 portrait.
        printer.setOutputFileName(dir.filePath(QStringLiteral("а5.pdf")));
        dialogs.answer(true);
        APrint->trigger();
        QCOMPARE(pdfPages(printer.outputFileName()), 3);
        const QList<QSizeF> a5 = pdfSheets(printer.outputFileName());
        QVERIFY(!a5.isEmpty());
        // A5 in points is 148 / 25.4 * 72 = 419.5 by 210 / 25.4 * 72 = 595.3; one point is allowed
        // for rounding.
        QVERIFY(qAbs(a5[0].width() - 419.5) < 1 && qAbs(a5[0].height() - 595.3) < 1);
        // The page setup chooses A4 landscape, which the next print uses.
        dialogs.answer(true);
        child<QAction>(shown.window, "APageSetup")->trigger();
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                          QMarginsF(10, 10, 10, 10)));
        printer.setOutputFileName(dir.filePath(QStringLiteral("а4.pdf")));
        dialogs.answer(true);
        APrint->trigger();
        QCOMPARE(pdfPages(printer.outputFileName()), 3);
        const QList<QSizeF> a4 = pdfSheets(printer.outputFileName());
        QVERIFY(!a4.isEmpty());
        // A4 on its side is 841.9 by 595.3 points: width and height show that paper and
        // orientation both took effect.
        QVERIFY(qAbs(a4[0].width() - 841.9) < 1 && qAbs(a4[0].height() - 595.3) < 1);
        QCOMPARE(dialogs.log(),
                 (QStringList{"print dialog", "print dialog", "page setup", "print dialog"}));
    }

    // ------------------------------------------------------------ failures of commands
    void failingCommandShowsThreeLines_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message");
        QTest::newRow("PDF") << "APdf"
                             << "Не удалось записать PDF в файл «/nonexistent/папка/x.pdf»";
        QTest::newRow("save") << "ASave"
                              << "Не удалось сохранить отчёт в файл «/nonexistent/папка/x.tpr»";
        QTest::newRow("open") << "AOpen"
                              << "Не удалось открыть файл отчёта «/nonexistent/папка/x»";
    }
    void failingCommandShowsThreeLines() {
        QFETCH(QString, command);
        QFETCH(QString, message);
        ScriptedDialogs dialogs;
        ShownWindow shown;
        const auto data = rows(100);
        shown.show(*data);
        const QByteArray before = print::encodeReport(shown.pane().report());
        // A folder that does not exist makes all three commands fail at the file itself, after the
        // dialog was answered.
        dialogs.answer(QStringLiteral("/nonexistent/папка/x"));
        shown.window.findChild<QAction*>(command)->trigger();
        const QStringList errors = dialogs.texts("error");
        QCOMPARE(errors.size(), 1);
        // The first two lines are the fixed text, with its blanks at the end of one and the start
        // of the other; the third is the cause. A command that wrapped the message twice would
        // give more than three.
        const QStringList lines = errors[0].split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("Произошла ошибка. Возможно не хватает памяти. "));
        QCOMPARE(lines[1], QStringLiteral(" Большие отчеты рекомендуем печатать частями."));
        QVERIFY2(lines[2].startsWith(message), qPrintable(lines[2]));
        QCOMPARE(print::encodeReport(shown.pane().report()), before);
    }

    // The wrapper returns true when the command ran through. An exception is turned into one error
    // box and false; std::bad_alloc, which has no text for the user, gets a fixed sentence. The
    // empty command adds no entry to the list of errors.
    void runPrintCommandShowsTheFailure() {
        ScriptedDialogs dialogs;
        QVERIFY(print::runPrintCommand([] {}));
        QVERIFY(!print::runPrintCommand([] { throw db::AppError(QStringLiteral("Нет бумаги")); }));
        QVERIFY(!print::runPrintCommand([] { throw std::bad_alloc(); }));
        QCOMPARE(dialogs.texts("error"),
                 (QStringList{print::kPrintFailure + QStringLiteral("Нет бумаги"),
                              print::kPrintFailure + QStringLiteral("Не хватает памяти")}));
    }

    // ------------------------------------------------------------ the data folder
    // No output lands on a table, a journal or any other file of the data folder, however its
    // path is spelt: each is refused with a message naming the table (or the folder), and the
    // data folder and the links stay byte for byte as they were.
    void outputNeverLandsInTheDataFolder_data() {
        // %1 is the data folder, %2 the folder of links beside it.
        QTest::addColumn<Output>("kind");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");  // %1 the target as given, %2 the data folder
        const QString table = QStringLiteral(
            "Файл «%1» — таблица каталога Main.dat; запись отчёта в него запрещена. Выберите "
            "другой файл.");
        const QString journal = QStringLiteral(
            "Файл «%1» — журнал таблицы каталога Main.dat; запись отчёта в него запрещена. "
            "Выберите другой файл.");
        const QString folder = QStringLiteral(
            "Файл «%1» лежит в папке данных каталога «%2»; запись отчёта в эту папку запрещена. "
            "Выберите другую папку.");
        // The spellings are chosen against a guard that compares strings. The path through
        // data-link and .. leads to the data folder when the system follows it, but tidied as text
        // it would point beside the links; nowhere/.. is the reverse case, where just the tidied
        // text leads to the table.
        const struct {
            const char* name;
            QString target;
            QString message;
        } spellings[] = {
            {"direct", "%1/Main.dat", table},
            {"through ..", "%1/../data/Main.dat", table},
            {"through ./", "%1/./Main.dat", table},
            {"through a folder not there and ..", "%1/nowhere/../Main.dat", table},
            {"doubled slash", "%1//Main.dat", table},
            {"symbolic link to the file", "%2/link.pdf", table},
            {"through a symbolic link to the folder", "%2/data-link/Main.dat", table},
            {"through a linked folder and ..", "%2/data-link/../data/Main.dat", table},
            {"hard link", "%2/copy.pdf", table},
            {"another table", "%1/GROUPS.DAT", QString(table).replace("Main.dat", "GROUPS.DAT")},
            {"journal not there", "%1/Main.dat-journal", journal},
            {"WAL through the linked folder", "%2/data-link/Main.dat-wal", journal},
            {"link to a journal not there", "%2/journal.prn", journal},
            {"letter case", "%1/MAIN.DAT-SHM", journal},
            {"another file of the folder", "%1/отчет.pdf", folder},
        };
        const struct {
            const char* name;
            Output kind;
        } kinds[] = {{"dot-matrix file", Output::DotMatrixFile},
                     {"PDF", Output::Pdf},
                     {"saved report", Output::SavedReport}};
        // Crosses the 3 kinds with the 15 spellings into 45 rows, named like "PDF, hard link", so
        // that a failing row tells both.
        for (const auto& kind : kinds) {
            for (const auto& spelling : spellings) {
                QTest::addRow("%s, %s", kind.name, spelling.name)
                    << kind.kind << spelling.target << spelling.message;
            }
        }
    }
    void outputNeverLandsInTheDataFolder() {
        QFETCH(Output, kind);
        QFETCH(QString, target);
        QFETCH(QString, message);
        HomeFolder home;
        ProgramWithLinks program;
        // The placeholders are filled with replace() and not arg(), because not each text contains
        // both, and arg() warns about a missing one. The target comes first, since the message
        // quotes it.
        target.replace(QStringLiteral("%1"), program.folder.data())
            .replace(QStringLiteral("%2"), program.outside.path());
        message.replace(QStringLiteral("%1"), target)
            .replace(QStringLiteral("%2"), program.folder.data());
        // Taken after the program has started, so that files made by the start are part of the
        // picture and just the command's effects can differ.
        const auto dataBefore = folderContents(program.folder.data());
        const auto linksBefore = folderContents(program.outside.path());
        program.dialogs.clear();
        program.write(kind, target);
        // Exactly one error and no notice: the refusal is shown once, and nothing claims that a
        // file was written.
        QCOMPARE(program.dialogs.texts("error"), QStringList{message});
        QCOMPARE(program.dialogs.texts("notice"), QStringList());
        QCOMPARE(folderContents(program.folder.data()), dataBefore);
        // Compares the folder of links too: a writer that replaces its target by renaming would
        // leave the data intact and yet turn a link into a plain file.
        QCOMPARE(folderContents(program.outside.path()), linksBefore);
        // The same output beside the links is written, and the folder refused is not proposed
        // by the next save dialog.
        const QString elsewhere = program.outside.filePath(QStringLiteral("вывод.out"));
        program.dialogs.clear();
        // Uses the same program again, so a folder wrongly remembered after the refusal would
        // appear in the log of this dialog.
        program.write(kind, elsewhere);
        QCOMPARE(program.dialogs.texts("error"), QStringList());
        QVERIFY(QFileInfo(elsewhere).size() > 0);
        QVERIFY2(!program.dialogs.log().join('\n').contains(program.folder.data()),
                 qPrintable(program.dialogs.log().join('\n')));
        QCOMPARE(folderContents(program.folder.data()), dataBefore);
    }

    // The guard compares identities, not names: the data folder reached through a link
    // made after the program started is refused too, and a folder beside it is not.
    void guardComparesIdentities() {
        ProgramWithLinks program;
        QTemporaryDir other;
        // A link the program cannot have known at its start, so a list of names collected then
        // would miss it.
        const QString late = other.filePath(QStringLiteral("late"));
        QVERIFY(QFile::link(program.folder.data(), late));
        QVERIFY_THROWS_EXCEPTION(print::OutputRefused,
                                 print::checkOutputPath(late + QStringLiteral("/Post.dat")));
        // These calls pass by returning; an exception would fail the test. The same file name
        // elsewhere is no reason to refuse, nor is the folder that contains the data folder.
        print::checkOutputPath(other.filePath(QStringLiteral("Main.dat")));
        print::checkOutputPath(program.folder.root() + QStringLiteral("/Main.dat"));
        // Without the program, nothing is protected.
        program.app.reset();
        QVERIFY(print::protectedFolders().isEmpty());
        print::checkOutputPath(late + QStringLiteral("/Post.dat"));
    }

    // ------------------------------------------------------------ the windows
    void windows_data() {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("caption");
        QTest::newRow("report 2") << "TFormReport2p"
                                  << "Опись лома и отходов драгоценных металлов";
        QTest::newRow("report 1") << "TFormReport1"
                                  << "Перечень изделий, содержащих драгоценные металлы";
    }
    void windows() {
        QFETCH(QString, className);
        QFETCH(QString, caption);
        std::unique_ptr<PreviewWindow> window;
        if (className == QStringLiteral("TFormReport2p")) {
            window = std::make_unique<TFormReport2p>();
        } else {
            window = std::make_unique<TFormReport1>();
        }
        QCOMPARE(window->objectName(), className);
        QCOMPARE(window->windowTitle(), caption);
        // The commands of the tool bar, each with a name the screen reader says.
        QStringList commands;
        PreviewToolBar* toolBar = child<PreviewToolBar>(*window, "toolBar");
        for (QAction* action : toolBar->actions()) {
            // Separators and actions without an object name are left out, so the list holds just
            // the commands, in the order of the bar.
            if (!action->isSeparator() && !action->objectName().isEmpty()) {
                commands << action->objectName();
            }
        }
        QCOMPARE(commands, (QStringList{"AFirstPage", "APriorPage", "ANextPage", "ALastPage",
                                        "AFind", "AFindNext", "APrint", "APageSetup", "AOpen",
                                        "ASave", "APdf", "AExportXlsx", "AExportCsv"}));
        const QList<QToolButton*> buttons = toolBar->findChildren<QToolButton*>();
        // 13 commands give 14 buttons, as QToolBar keeps a button of its own for actions that do
        // not fit. It too needs a name, which the loop below checks.
        QCOMPARE(buttons.size(), commands.size() + 1);  // and the tool bar's overflow button
        for (QToolButton* button : buttons) {
            QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
        }
        QVERIFY(!child<QComboBox>(*window, "cbZoom")->accessibleName().isEmpty());
        QVERIFY(!child<QLineEdit>(*window, "edFindText")->accessibleName().isEmpty());
        // The page label is announced by its text, and described as what it is.
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(toolBar->labelPage);
        // The name must be the changing text, such as the page number; a fixed name would hide it
        // from the screen reader. What the label means goes into the description.
        QCOMPARE(page->text(QAccessible::Name), toolBar->labelPage->text());
        QCOMPARE(page->text(QAccessible::Description), QStringLiteral("Номер страницы"));
        // A page larger than the view has to remain reachable with the mouse, so neither scroll
        // bar may be switched off for good.
        QVERIFY(child<print::PreviewPane>(*window, "pane")->verticalScrollBarPolicy() !=
                Qt::ScrollBarAlwaysOff);
        QVERIFY(child<print::PreviewPane>(*window, "pane")->horizontalScrollBarPolicy() !=
                Qt::ScrollBarAlwaysOff);
    }
};

// Runs the slots of TestPreview under a QApplication, in the order in which they are declared.
QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
