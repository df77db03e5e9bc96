// Boxes shown while the progress window is up, seen through the window system itself: an X
// server of the test's own with a window manager, its stacking order and a real pointer click.

#include <xcb/xcb.h>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app/QtDialogs.h"
#include "app/TProgress.h"
#include "catalogue/TDM.h"
#include "db/PendingInput.h"
#include "support/StubClient.h"
#include "support/VirtualDisplay.h"

namespace {

VirtualDisplay* display = nullptr;

xcb_connection_t* connection() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow() {
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

// The root's children, bottom to top: the frames the window manager put around the windows.
QList<xcb_window_t> stackingOrder() {
    QList<xcb_window_t> order;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection(), xcb_query_tree(connection(), rootWindow()), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            order << children[i];
        }
        free(tree);
    }
    return order;
}

// The child of the root that holds `window` (its frame), or 0.
xcb_window_t topmostAncestor(xcb_window_t window) {
    const xcb_window_t root = rootWindow();
    while (window) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection(), xcb_query_tree(connection(), window), nullptr);
        if (!tree) {
            return 0;
        }
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (parent == root) {
            return window;
        }
        window = parent;
    }
    return 0;
}

bool isFramed(const QWidget& window) {
    return topmostAncestor(xcb_window_t(window.winId())) != xcb_window_t(window.winId());
}

xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 1, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

// A window manager announces itself on the root window.
bool windowManagerRuns() {
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, rootWindow(), check, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    const bool runs = reply && xcb_get_property_value_length(reply) > 0;
    free(reply);
    return runs;
}

// A window manager that has only just announced itself may still let a window pass unmanaged:
// ready once it frames a window shown anew.
bool windowManagerFramesWindows() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        QWidget probe;
        probe.resize(100, 100);
        probe.show();
        if (QTest::qWaitFor([&] { return probe.isVisible() && isFramed(probe); }, 1000) &&
            QTest::qWaitForWindowExposed(&probe)) {
            return true;
        }
    }
    return false;
}

// Index in the stacking order of the frame around `window` (higher is above), -1 if unmapped.
int stackingIndex(const QWidget& window) {
    return int(stackingOrder().indexOf(topmostAncestor(xcb_window_t(window.winId()))));
}

// The mapped windows above `window` in the stacking whose area overlaps its frame.
QStringList windowsCovering(const QWidget& window) {
    const QList<xcb_window_t> order = stackingOrder();
    const xcb_window_t frame = topmostAncestor(xcb_window_t(window.winId()));
    const auto areaOf = [](xcb_window_t id) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), id), nullptr);
        QRect area;
        if (geometry) {
            area = QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                         geometry->height + 2 * geometry->border_width);
            free(geometry);
        }
        return area;
    };
    const QRect own = areaOf(frame);
    QStringList covering;
    for (qsizetype i = order.indexOf(frame) + 1; i > 0 && i < order.size(); ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection(), xcb_get_window_attributes(connection(), order.at(i)), nullptr);
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        const bool inputOnly = attributes && attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
        free(attributes);
        if (mapped && !inputOnly && areaOf(order.at(i)).intersects(own)) {
            covering << QString::number(order.at(i), 16);
        }
    }
    return covering;
}

// A press and release of the real pointer at a point of the screen, through the X server.
bool clickAt(const QPoint& global) {
    QProcess xdotool;
    xdotool.start(
        QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
         QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
    if (!xdotool.waitForStarted()) {
        return false;
    }
    while (xdotool.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return xdotool.exitCode() == 0;
}

// What was seen of a box while it was shown.
struct BoxSeen {
    bool found = false;
    int boxIndex = -1;
    int progressIndex = -1;
    bool progressShown = false;
    QRect progressFrame;
    QRect boxFrame;
    QStringList covering;  // mapped windows above the box that overlap it
    bool clicked = false;
    QString topAtButton;
};

// The first button of `box` that says `caption`.
QAbstractButton* buttonOf(QWidget& box, const QString& caption) {
    for (QAbstractButton* button : box.findChildren<QAbstractButton*>()) {
        if (button->text().remove(QLatin1Char('&')) == caption && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

// Watches, on `timer`, for the box the next call shows; once it stands still, records its
// place in the stacking and clicks its `caption` button with the real pointer. A box that the
// click does not reach is closed after a while, so that the test goes on and fails.
void watchBox(QTimer& timer, BoxSeen& seen, TProgress& progress, const QString& caption) {
    auto tries = std::make_shared<int>(0);
    auto lastFrame = std::make_shared<QRect>();
    QObject::connect(&timer, &QTimer::timeout, &timer, [=, &seen, &progress, &timer] {
        QWidget* box = QApplication::activeModalWidget();
        if (++*tries > 400) {  // the click did not end it
            if (box) {
                box->close();
            }
            timer.stop();
            return;
        }
        if (!box || !box->isVisible() || !box->windowHandle()->isExposed() || !isFramed(*box) ||
            seen.clicked) {
            return;
        }
        // The window manager may still move it.
        const QRect frame = box->frameGeometry();
        if (frame != *lastFrame) {
            *lastFrame = frame;
            return;
        }
        QAbstractButton* button = buttonOf(*box, caption);
        if (!button) {
            return;
        }
        seen.found = true;
        seen.boxIndex = stackingIndex(*box);
        seen.progressShown = progress.isVisible();
        seen.progressIndex = progress.isVisible() ? stackingIndex(progress) : -1;
        seen.progressFrame = progress.frameGeometry();
        seen.boxFrame = frame;
        seen.covering = windowsCovering(*box);
        const QPoint target = button->mapToGlobal(button->rect().center());
        if (QWidget* top = QApplication::widgetAt(target)) {
            seen.topAtButton = top->window()->objectName();
        }
        seen.clicked = true;
        clickAt(target);
    });
    timer.start(25);
}

}  // namespace

class TestStacking : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!display->serverRunning()) {
            QSKIP(qPrintable(QStringLiteral("no X server: ") + display->failure()));
        }
        QVERIFY2(display->startWindowManager(), qPrintable(display->failure()));
        QTRY_VERIFY_WITH_TIMEOUT(windowManagerRuns(), 20000);
        QVERIFY2(windowManagerFramesWindows(), "the window manager frames no window");
        db::setPendingInputProcessor([] { QCoreApplication::processEvents(); });
    }

    void boxStandsAboveTheProgressWindow_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("overModalWindow");
        for (const char* kind : {"confirm", "notice", "error", "input"}) {
            QTest::newRow(kind) << QString::fromLatin1(kind) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 over a modal window").arg(kind)))
                << QString::fromLatin1(kind) << true;
        }
    }

    void boxStandsAboveTheProgressWindow() {
        QFETCH(QString, kind);
        QFETCH(bool, overModalWindow);
        StubClient client;
        TDM dm(client);
        QtDialogs dialogs;
        Dialogs::install(&dialogs);
        QMainWindow main;
        main.setObjectName(QStringLiteral("main"));
        main.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // A report window shown modally runs the operation, or the main window does.
        QDialog report(&main);
        report.setObjectName(QStringLiteral("report"));
        report.resize(640, 480);
        if (overModalWindow) {
            report.setWindowModality(Qt::ApplicationModal);
            report.show();
            QVERIFY(QTest::qWaitForWindowExposed(&report));
            QTRY_VERIFY(isFramed(report));
        }
        TProgress progress;
        progress.bindDataModule(dm);
        progress.StartProgress(QStringLiteral("Обработано 40%"), true);
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        QTRY_VERIFY(stackingIndex(progress) >= 0);
        const QRect progressPlace = progress.geometry();

        BoxSeen seen;
        QTimer watch;
        watchBox(watch, seen, progress, QStringLiteral("OK"));
        bool answered = false;
        if (kind == QLatin1String("confirm")) {
            answered = dialogs.confirm(QStringLiteral("Прервать формирование отчета?"));
        } else if (kind == QLatin1String("notice")) {
            dialogs.notice(QStringLiteral("Поиск завершен"));
            answered = true;
        } else if (kind == QLatin1String("error")) {
            dialogs.error(QStringLiteral("Файл занят другой программой"));
            answered = true;
        } else {
            answered = dialogs
                           .input(QStringLiteral("Ввод"), QStringLiteral("Введите количество"),
                                  QStringLiteral("3"))
                           .has_value();
        }
        QVERIFY2(seen.found, "no box was seen");
        if (seen.progressShown) {
            QVERIFY2(seen.boxIndex > seen.progressIndex,
                     qPrintable(QStringLiteral("box at %1, progress window at %2 in the stacking")
                                    .arg(seen.boxIndex)
                                    .arg(seen.progressIndex)));
        }
        QVERIFY2(seen.covering.isEmpty(),
                 qPrintable(QStringLiteral("covered by windows ") + seen.covering.join(", ")));
        // The click of the real pointer reached the box's button.
        QVERIFY2(answered, qPrintable(QStringLiteral("the click went to ") + seen.topAtButton));
        // The progress window is back where it was, with its stop button usable.
        QTRY_VERIFY(progress.isVisible());
        QCOMPARE(progress.geometry(), progressPlace);
        progress.EndProgress();
        Dialogs::install(nullptr);
    }
};

int main(int argc, char** argv) {
    VirtualDisplay own;
    display = &own;
    if (own.serverRunning()) {
        qputenv("DISPLAY", own.name().toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    TestStacking test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stacking.moc"
