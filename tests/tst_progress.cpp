// Tests of the progress window: its shape, StartProgress, SetProgressText and EndProgress with
// the stop flag, the stop button, and the restriction of input while an operation runs.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

#include "app/TProgress.h"
#include "catalogue/TDM.h"
#include "db/PendingInput.h"
#include "support/Find.h"
#include "support/PendingInputScope.h"
#include "support/StubClient.h"

namespace {

using NoWindows = StubClient;

// Stands for a window that is open when an operation starts: it counts what reaches it.
class OtherWindow : public QWidget {
public:
    // The layout and both child widgets belong to the window, so they go with it when a test
    // returns. The tests reach button and edit directly, and the counters are what they compare.
    OtherWindow() {
        setWindowTitle(QStringLiteral("Другое окно"));
        auto* layout = new QVBoxLayout(this);
        button = new QPushButton(QStringLiteral("Команда"), this);
        edit = new QLineEdit(this);
        layout->addWidget(button);
        layout->addWidget(edit);
        action = new QAction(QStringLiteral("Ярлык"), this);
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        // With the application-wide context the shortcut can fire even when this window is not the
        // active one. A missing shortcut during an operation then cannot be put down to the
        // progress window having taken the focus.
        action->setShortcutContext(Qt::ApplicationShortcut);
        addAction(action);
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
        connect(action, &QAction::triggered, this, [this] { ++shortcuts; });
        resize(300, 200);
    }
    // Each counter only grows and is never reset, so a test compares values taken before, during
    // and after an operation.
    int clicks = 0;
    int shortcuts = 0;
    int wheels = 0;
    int contextMenus = 0;
    int closes = 0;
    QPushButton* button;
    QLineEdit* edit;
    QAction* action;

protected:
    void wheelEvent(QWheelEvent* event) override {
        ++wheels;
        event->accept();
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        ++contextMenus;
        event->accept();
    }
    // The base handler accepts the event, so a request that gets this far is counted and the
    // window then hides.
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        QWidget::closeEvent(event);
    }
};

// The kinds differ in the path they take as well as in the event. Click and Typing are handed to
// the child widget, WindowClick, WindowTyping and Shortcut enter through the QWindow, and Wheel
// and ContextMenu are sent to the top-level widget. A block that covers one path need not cover
// another.
enum class Input { Click, WindowClick, Typing, WindowTyping, Wheel, ContextMenu, Shortcut };

// Delivers one kind of user input to the window; returns what the window has counted of it.
int deliver(OtherWindow& window, Input input) {
    // A click given to the QWindow is placed in window coordinates, so the centre of the button is
    // mapped from the button's own ones.
    const QPoint inButton = window.button->mapTo(&window, window.button->rect().center());
    switch (input) {
        case Input::Click:
            QTest::mouseClick(window.button, Qt::LeftButton);
            return window.clicks;
        case Input::WindowClick:
            // Through the window system, as a real click arrives.
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, inButton);
            return window.clicks;
        case Input::Typing:
            QTest::keyClicks(window.edit, QStringLiteral("ab"));
            // The length is cumulative like the counters: the first delivery gives 2, a blocked
            // one leaves 2, and the next that gets through gives 4.
            return int(window.edit->text().size());
        case Input::WindowTyping:
            // A key sent to the window goes to whichever widget has the focus. Without this line
            // the letter could go to the button and the text would stay empty.
            window.edit->setFocus();
            QTest::keyClick(window.windowHandle(), Qt::Key_A);
            return int(window.edit->text().size());
        case Input::Wheel: {
            QWheelEvent wheel(QPointF(10, 10), window.mapToGlobal(QPointF(10, 10)), QPoint(),
                              QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            // sendEvent returns after the event has been handled, so the event can live on the
            // stack and the counter is already up to date on the next line.
            QApplication::sendEvent(&window, &wheel);
            return window.wheels;
        }
        case Input::ContextMenu: {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10),
                                   window.mapToGlobal(QPoint(10, 10)));
            QApplication::sendEvent(&window, &menu);
            return window.contextMenus;
        }
        case Input::Shortcut:
            // The key must match the sequence the constructor gives the action, Ctrl+K.
            QTest::keyClick(window.windowHandle(), Qt::Key_K, Qt::ControlModifier);
            return window.shortcuts;
    }
    // Reached only for a value outside the enumeration; the check that the first delivery is above
    // zero then fails.
    return -1;
}

// Grey means equal red, green and blue, so (120, 120, 120) passes and one visible pixel of (200,
// 0, 0) ends the scan with false. Fully transparent pixels are skipped because their colour is not
// seen, and an image made only of them counts as grey.
bool isGrey(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 0 && (c.red() != c.green() || c.green() != c.blue())) {
                return false;
            }
        }
    }
    return true;
}

// A half-transparent pixel counts as well: anything with alpha above zero does.
int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

// Lets Input travel in a QVariant, which the data table and QFETCH need. It specialises a Qt
// template, so it must stand outside the unnamed namespace and after the enumeration.
Q_DECLARE_METATYPE(Input)

class TestProgress : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so every run starts with a
    // processor that does nothing, whatever an earlier one installed.
    void init() {
        db::setPendingInputProcessor([] {});
    }

    void shape() {
        NoWindows client;
        // The order of these locals matters: they are destroyed in reverse, so the progress window
        // goes before the data module bound to it, and the module before its client.
        TDM dm(client);
        TProgress progress;
        progress.bindDataModule(dm);
        QCOMPARE(progress.size(), QSize(308, 63));
        QVERIFY(progress.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(progress.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(progress.windowModality(), Qt::NonModal);
        QVERIFY(progress.autoFillBackground());
        QCOMPARE(progress.palette().color(QPalette::Window), QColor(192, 192, 192));
        QLabel* lblText = child<QLabel>(progress, "lblText");
        QCOMPARE(lblText->geometry(), QRect(0, 0, 308, 29));
        QCOMPARE(lblText->alignment(), Qt::AlignCenter);
        QVERIFY(!lblText->wordWrap());
        QPushButton* btnStop = child<QPushButton>(progress, "btnStop");
        QCOMPARE(btnStop->text(), QStringLiteral("Остановить"));
        QCOMPARE(btnStop->width(), 130);
        // QRect rounds its centre down. The window spans 0 to 307, centre 153; a button 130 wide
        // must start at 89 and end at 218, which also gives 153.
        QCOMPARE(btnStop->geometry().center().x(), progress.rect().center().x());
        QVERIFY(btnStop->geometry().top() >= 29);
        // bottom() is the last row inside the rectangle, so in a window 63 high it may be 62 at
        // most. With the line above, this keeps the button clear of the label, which takes rows 0
        // to 28.
        QVERIFY(btnStop->geometry().bottom() < 63);
        QVERIFY(!progress.isVisible());

        // A text wider than the window is cut: nothing grows.
        progress.StartProgress(QString(300, QLatin1Char('W')), true);
        QCOMPARE(progress.size(), QSize(308, 63));
        QCOMPARE(lblText->geometry(), QRect(0, 0, 308, 29));
        // Only the drawing is cut; the stored text keeps its 300 characters.
        QCOMPARE(progress.text(), QString(300, QLatin1Char('W')));
        // Centred on the screen.
        const QRect screen = progress.screen()->geometry();
        // One pixel of tolerance covers rounding when the sizes differ in parity. On a screen 1080
        // high, a window 63 high would need to start at 508.5.
        QVERIFY(qAbs(progress.geometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(progress.geometry().center().y() - screen.center().y()) <= 1);
        progress.EndProgress();
    }

    void stopPicture() {
        const QIcon icon = TProgress::stopIcon();
        for (const qreal scale : {1.0, 2.0}) {
            const QPixmap normal = icon.pixmap(QSize(16, 16), scale, QIcon::Normal);
            const QPixmap greyed = icon.pixmap(QSize(16, 16), scale, QIcon::Disabled);
            // The pixmap size is in device pixels: 16 by 16 at scale 1.0 and 32 by 32 at 2.0.
            QCOMPARE(normal.size(), QSize(16, 16) * scale);
            QCOMPARE(greyed.size(), QSize(16, 16) * scale);
            // More than half of the square must be painted, which is over 128 of 256 pixels at
            // scale 1.0 and over 512 of 1024 at 2.0. An empty picture would fail here.
            QVERIFY(opaquePixels(normal.toImage()) > normal.width() * normal.height() / 2);
            QVERIFY(!isGrey(normal.toImage()));
            QVERIFY(isGrey(greyed.toImage()));
        }
    }

    void startSetEnd() {
        NoWindows client;
        TDM dm(client);
        TProgress progress;
        progress.bindDataModule(dm);
        int processed = 0;
        PendingInputScope input([&] { ++processed; });

        // Raised beforehand so that the check below proves StartProgress clears the flag, not
        // merely that it was down from the beginning.
        dm.StopRequested = true;
        progress.StartProgress(QStringLiteral("Идет поиск..."), true);
        QVERIFY(progress.isVisible());
        QVERIFY(progress.isRunning());
        QVERIFY(!dm.StopRequested);
        QCOMPARE(progress.text(), QStringLiteral("Идет поиск..."));
        QPushButton* btnStop = child<QPushButton>(progress, "btnStop");
        QVERIFY(btnStop->isEnabled());
        QCOMPARE(processed, 2);  // before showing and, at once, after
        // Kept to show that a second start leaves the visible window where it is.
        const QPoint position = progress.pos();

        dm.StopRequested = true;
        db::setPendingInputProcessor([&] { ++processed; });
        // Zeroed after the processor is installed, so the next count holds only what
        // SetProgressText causes.
        processed = 0;
        progress.SetProgressText(QStringLiteral("Обработано 5%"));
        QCOMPARE(progress.text(), QStringLiteral("Обработано 5%"));
        QCOMPARE(processed, 1);
        QVERIFY(dm.StopRequested);  // only Start and End clear it

        // A second start while shown replaces the text and the button, and clears the flag.
        progress.StartProgress(QStringLiteral("Ждите..."), false);
        QVERIFY(progress.isVisible());
        QCOMPARE(progress.text(), QStringLiteral("Ждите..."));
        QVERIFY(!btnStop->isEnabled());
        QCOMPARE(btnStop->text(), QStringLiteral("Остановить"));
        QVERIFY(!dm.StopRequested);
        QCOMPARE(progress.pos(), position);

        // Raised again so that EndProgress has something to clear.
        dm.StopRequested = true;
        db::setPendingInputProcessor([&] { ++processed; });
        processed = 0;
        progress.EndProgress();
        QVERIFY(!progress.isVisible());
        QVERIFY(!progress.isRunning());
        QVERIFY(!dm.StopRequested);
        QCOMPARE(processed, 1);
    }

    void stopButton_data() {
        // The column serves twice: as the second argument of StartProgress and as the flag value
        // expected after a press.
        QTest::addColumn<bool>("usable");
        QTest::newRow("usable") << true;
        QTest::newRow("greyed") << false;
    }
    void stopButton() {
        QFETCH(bool, usable);
        NoWindows client;
        TDM dm(client);
        TProgress progress;
        progress.bindDataModule(dm);
        progress.StartProgress(QStringLiteral("Идет обработка данных..."), usable);
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        QTest::mouseClick(child<QPushButton>(progress, "btnStop"), Qt::LeftButton);
        QCOMPARE(dm.StopRequested, usable);
        // Lowered between the two presses, so the second, which comes through the window, has to
        // raise the flag by itself.
        dm.StopRequested = false;
        QTest::mouseClick(progress.windowHandle(), Qt::LeftButton, {},
                          child<QPushButton>(progress, "btnStop")->geometry().center());
        QCOMPARE(dm.StopRequested, usable);
        // The press only raises the flag; the window stays until EndProgress.
        QVERIFY(progress.isVisible());
        progress.EndProgress();
        QVERIFY(!dm.StopRequested);
    }

    void stopButtonOverAModalWindow() {
        NoWindows client;
        TDM dm(client);
        TProgress progress;
        progress.bindDataModule(dm);
        // A window shown modally runs the operation, as a search in a dialog does.
        QDialog dialog;
        // Set before show(), since a change of modality does not take effect on a window already
        // visible. show() is used and not exec(), which would hold the test until the dialog
        // closed.
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        progress.StartProgress(QStringLiteral("Идет поиск..."), true);
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        // The press enters through the QWindow because that is where Qt holds back input for
        // windows blocked by a modal one. The stop button has to be reachable in spite of the
        // dialog.
        QTest::mouseClick(progress.windowHandle(), Qt::LeftButton, {},
                          child<QPushButton>(progress, "btnStop")->geometry().center());
        QVERIFY(dm.StopRequested);
        progress.EndProgress();
    }

    void inputWaitsForTheOperation_data() {
        QTest::addColumn<Input>("input");
        QTest::newRow("click on a button") << Input::Click;
        QTest::newRow("click through the window system") << Input::WindowClick;
        QTest::newRow("typing") << Input::Typing;
        QTest::newRow("typing through the window system") << Input::WindowTyping;
        QTest::newRow("wheel") << Input::Wheel;
        QTest::newRow("context menu") << Input::ContextMenu;
        QTest::newRow("shortcut") << Input::Shortcut;
    }
    // The same input is delivered three times: before, during and after the operation. For Click
    // the results are 1, 1 and 2; for Typing they are 2, 2 and 4.
    void inputWaitsForTheOperation() {
        QFETCH(Input, input);
        NoWindows client;
        TDM dm(client);
        TProgress progress;
        progress.bindDataModule(dm);
        OtherWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int before = deliver(window, input);
        // Proves that the input arrives when nothing holds it back. If it gave 0 here, an
        // unchanged 0 during the operation would show nothing.
        QVERIFY(before > 0);

        progress.StartProgress(QStringLiteral("Идет поиск..."), true);
        QCOMPARE(deliver(window, input), before);
        // The stop button still takes its press.
        QTest::mouseClick(child<QPushButton>(progress, "btnStop"), Qt::LeftButton);
        QVERIFY(dm.StopRequested);
        progress.EndProgress();

        // Compared with "greater" because the step depends on the kind: one for a click, two for
        // typing.
        QVERIFY(deliver(window, input) > before);
    }

    void closingWaitsForTheOperation() {
        NoWindows client;
        TDM dm(client);
        TProgress progress;
        progress.bindDataModule(dm);
        OtherWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        progress.StartProgress(QStringLiteral("Идет поиск..."), true);
        // The user's close request, as the window system sends it.
        QVERIFY(!window.windowHandle()->close());
        QVERIFY(window.isVisible());
        QCOMPARE(window.closes, 0);
        // Neither can the progress window be closed; only EndProgress hides it.
        QVERIFY(!progress.windowHandle()->close());
        QVERIFY(progress.isVisible());
        progress.EndProgress();
        QVERIFY(window.windowHandle()->close());
        QVERIFY(!window.isVisible());
        // Exactly one: the request refused during the operation must not be counted later on top
        // of this one.
        QCOMPARE(window.closes, 1);
    }

    void boxOfTheOperationCanBeAnswered() {
        NoWindows client;
        TDM dm(client);
        TProgress progress;
        progress.bindDataModule(dm);
        OtherWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        progress.StartProgress(QStringLiteral("Идет обработка данных..."), true);
        // A question the operation shows while it runs.
        QDialog box;
        box.setWindowModality(Qt::ApplicationModal);
        // The progress window carries the same hint, so a box without it could open underneath.
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        auto* ok = new QPushButton(QStringLiteral("OK"), &box);
        connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
        // Placed by hand, without a layout, and directly in the box, so its geometry is already in
        // window coordinates. The centre clicked below is (49, 24).
        ok->setGeometry(10, 10, 80, 30);
        box.resize(200, 100);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::mouseClick(box.windowHandle(), Qt::LeftButton, {}, ok->geometry().center());
        // A dialog's result starts as Rejected, so Accepted shows that the click reached the
        // button and ran accept().
        QCOMPARE(box.result(), int(QDialog::Accepted));
        QVERIFY(!box.isVisible());
        // The other window still waits, the stop button still works.
        QTest::mouseClick(window.button, Qt::LeftButton);
        QCOMPARE(window.clicks, 0);
        QTest::mouseClick(progress.windowHandle(), Qt::LeftButton, {},
                          child<QPushButton>(progress, "btnStop")->geometry().center());
        QVERIFY(dm.StopRequested);
        progress.EndProgress();
    }

    void stopSeenInAWalk() {
        NoWindows client;
        TDM dm(client);
        TProgress progress;
        progress.bindDataModule(dm);
        OtherWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Here the processor really handles queued events, so the presses posted below are
        // delivered from inside the calls that the walk makes.
        PendingInputScope input([] { QCoreApplication::processEvents(); });
        progress.StartProgress(QStringLiteral("Идет поиск..."), true);
        // Presses queued as the window system queues them: one on the other window's button,
        // one on the stop button.
        const QPointF inButton = QRectF(window.button->rect()).center();
        const QPointF inStop = QRectF(child<QPushButton>(progress, "btnStop")->rect()).center();
        // The other window's press is queued first, and events of equal priority are delivered in
        // order. By the time the stop flag rises, that press has already been dealt with, which
        // gives the zero click count at the end its meaning.
        for (auto [target, at] :
             {std::pair<QWidget*, QPointF>{window.button, inButton},
              std::pair<QWidget*, QPointF>{child<QPushButton>(progress, "btnStop"), inStop}}) {
            // A button reports a click only on release after a press, so both events are needed.
            // The held buttons describe the state after each event: left for the press, none for
            // the release.
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                // The queue takes ownership and deletes the event after delivery, so it must come
                // from the heap.
                QCoreApplication::postEvent(
                    target, new QMouseEvent(
                                type, at, target->mapToGlobal(at), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
            }
        }
        db::setPendingInputProcessor([] { QCoreApplication::processEvents(); });
        // An upper bound, so that the walk ends even if the stop is not noticed.
        const int records = 1000000;
        int walked = 0;
        while (walked < records && !dm.StopRequested) {
            // This call is the loop's only chance to handle input, and so to see the flag change.
            // The percentage is rounded down: record 9999 still shows 0, 10000 shows 1 and 250000
            // shows 25.
            progress.SetProgressText(
                QStringLiteral("Обработано %1%").arg(qint64(walked) * 100 / records));
            ++walked;
        }
        // The loop can end below the bound only because the flag was raised.
        QVERIFY2(walked < records, "the walk did not see the stop");
        QCOMPARE(window.clicks, 0);
        progress.EndProgress();
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
