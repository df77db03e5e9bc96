/*
 * Checks the splash and about window and the help window, partly inside a whole started program
 * and partly on windows built alone. Cases on the running program use Started, which puts a copy
 * of the guide beside the fixture root, starts Application over it and shows the main window;
 * others write a three-page document and open HelpWindow on it directly. Message boxes end up in
 * ScriptedDialogs, so its log is the evidence both for an expected error and for the absence of
 * one. One case reads the guide's own pages from the source tree and gathers its broken links,
 * missing anchors and oversized pictures into one report.
 */
#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

#include "app/Application.h"
#include "app/HelpWindow.h"
#include "app/TFormMain.h"
#include "app/TFormSplash.h"
#include "seams/HelpLocation.h"
#include "support/Find.h"
#include "support/FixtureFolder.h"
#include "support/ScriptedDialogs.h"

namespace {

// TARVIX_DOCS_DIR has to be defined by the build as a quoted string literal, because the compiler
// joins it here with the literal that follows.
const QString kGuideFolder = QStringLiteral(TARVIX_DOCS_DIR "/help/Tarvix");

// The process id separates test programs running at the same time, and the counter separates the
// programs started within one of them: in process 4711 the first two keys end in 4711-1 and
// 4711-2.
QString uniqueKey() {
    static int counter = 0;
    return QStringLiteral("TFormMain-help-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

// A file that cannot be opened reads as an empty string, so the caller's search for a name or an
// anchor in it finds nothing and reports that.
QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// A QVERIFY that fails in a helper returns from the helper alone: the test is marked failed, but
// its next statements still run.
void writeText(const QString& path, const QString& text) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Copies the program's own guide beside the fixture's "executable", as the build does.
void installGuide(const QString& programFolder) {
    // The target must not hold the guide yet, since QFile::copy refuses to overwrite and the check
    // on it would fail.
    const QString target = QDir(programFolder).filePath(QStringLiteral("docs/help/Tarvix"));
    QDirIterator files(kGuideFolder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        // The path relative to the guide is kept, so a source ending in help/Tarvix/img/main.png
        // is copied to docs/help/Tarvix/img/main.png and relative links between the pages still
        // work.
        const QString copy = QDir(target).filePath(QDir(kGuideFolder).relativeFilePath(source));
        // QFile::copy does not create folders. mkpath also succeeds when the folder is already
        // there, so it can run for each file.
        QVERIFY(QDir().mkpath(QFileInfo(copy).absolutePath()));
        QVERIFY(QFile::copy(source, copy));
    }
}

// A document of three pages: contents, the start page with a link into the second page.
void writeSmallDocument(const QString& programFolder) {
    const QString folder = QDir(programFolder).filePath(QStringLiteral("docs/help/Tarvix"));
    writeText(folder + QStringLiteral("/index.html"),
              QStringLiteral("<html><head><title>Содержание</title></head><body>"
                             "<a href=\"hpad10.html\">Начало</a></body></html>"));
    // The page has one link, so a single Tab in the browser selects it. Its #part fragment lets
    // the test see that the anchor is kept when the link is followed.
    writeText(folder + QStringLiteral("/hpad10.html"),
              QStringLiteral("<html><head><title>Начало</title></head><body><p>Старт</p>"
                             "<a href=\"second.html#part\">Дальше</a></body></html>"));
    writeText(folder + QStringLiteral("/second.html"),
              QStringLiteral("<html><head><title>Вторая</title></head><body><p>Текст</p>"
                             "<h2 id=\"part\">Часть</h2></body></html>"));
}

// QUrl::fileName leaves out the folder and the fragment, so a source of .../second.html#part gives
// "second.html".
QString shownPage(const HelpWindow& help) {
    return child<QTextBrowser>(help, "browser")->source().fileName();
}

// The program started over a fixture folder, its main window shown.
struct Started {
    // Members are destroyed in reverse order: the program goes first, while its folder and the
    // scripted dialogs still exist. Keep program declared last.
    ScriptedDialogs dialogs;
    FixtureFolder folder;
    std::unique_ptr<Application> program;

    // With withGuide false there is no docs/help/Tarvix under the root, which is how the case of a
    // missing document is set up. The guide is copied before the program starts over the folder.
    explicit Started(bool withGuide = true) {
        if (withGuide) {
            installGuide(folder.root());
        }
        program = std::make_unique<Application>(folder.root(), uniqueKey());
        if (program->start()) {
            program->formMain()->show();
            // Later key presses and focus changes need a window that is really on the screen, so
            // the constructor waits for it here.
            QVERIFY(QTest::qWaitForWindowExposed(program->formMain()));
        }
    }
    TFormMain& window() { return *program->formMain(); }
};

}  // namespace

// Qt Test runs the private slots as cases. A slot ending in _data is not a case: it supplies the
// rows for the slot of the same name without the ending.
class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void splashShowsItsContentWithoutCloseButton();
    void aboutTwiceShowsTheSameWindowWithItsCloseButton();
    void f1OpensTheStartPageWhateverHasTheFocus_data();
    void f1OpensTheStartPageWhateverHasTheFocus();
    void helpMenuEntryOpensTheStartPage();
    void missingDocumentIsToldByTheHelpWindow();
    void unknownTopicIsToldByTheHelpWindow_data();
    void unknownTopicIsToldByTheHelpWindow();
    void backAndForwardAfterFollowingALink();
    void f1InTheHelpWindowOffersNoHelp();
    void guideLinksAndPicturesResolve();
    void guidePicturesShowInTheHelpWindow();
};

void TestHelp::splashShowsItsContentWithoutCloseButton() {
    TFormSplash splash;
    QCOMPARE(splash.size(), QSize(490, 254));
    QVERIFY(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    QLabel* lblPresents = child<QLabel>(splash, "lblPresents");
    QCOMPARE(lblPresents->text(), QStringLiteral("Velt present..."));
    QCOMPARE(lblPresents->pos(), QPoint(51, 40));
    QCOMPARE(lblPresents->font().pixelSize(), 24);
    QVERIFY(lblPresents->font().bold());
    // font() returns what was asked for, while QFontInfo tells which font was actually matched.
    // The check therefore also needs Liberation Serif to be installed on the machine.
    QCOMPARE(QFontInfo(lblPresents->font()).family(), QStringLiteral("Liberation Serif"));
    QLabel* lblTitle = child<QLabel>(splash, "lblTitle");
    QCOMPARE(lblTitle->text(), QStringLiteral("Tarvix"));
    QCOMPARE(lblTitle->size(), QSize(377, 81));
    QCOMPARE(lblTitle->font().pixelSize(), 32);
    QCOMPARE(child<QLabel>(splash, "lblVersion")->text(),
             QStringLiteral("Версия 1.7 от 23.01.2002г."));
    QPushButton* btnClose = child<QPushButton>(splash, "btnClose");
    QCOMPARE(btnClose->text(), QStringLiteral("Закрыть"));
    QCOMPARE(btnClose->size(), QSize(81, 22));

    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    // A child counts as invisible as long as its window is not shown, so this check means
    // something only after the wait for exposure.
    QVERIFY(!btnClose->isVisible());
    // The user cannot close the splash while the program starts.
    splash.close();
    QVERIFY(splash.isVisible());
    // A QDialog by default answers Escape with reject(), a different way in than close(), so the
    // key is tried separately.
    QTest::keyClick(&splash, Qt::Key_Escape);
    QVERIFY(splash.isVisible());
}

void TestHelp::aboutTwiceShowsTheSameWindowWithItsCloseButton() {
    Started s;
    // The pointer is taken once before the menu is used, and both rounds are later compared with
    // it.
    TFormSplash* about = s.program->about();
    QVERIFY(about);
    QList<QWidget*> shown;
    for (int time = 0; time < 2; ++time) {
        // Reset in each round, so that a true from the first round cannot stand in for a callback
        // that did not run in the second.
        bool closeButtonShown = false;
        // The button can be looked at only while the window is open, so the state is recorded from
        // inside the modal run. The callback and the answer must both be in place before
        // trigger(), since the result is read straight after it.
        s.dialogs.whileModal([&](QWidget* window) {
            closeButtonShown = child<QPushButton>(*about, "btnClose")->isVisible();
            QTest::mouseClick(child<QPushButton>(*about, "btnClose"), Qt::LeftButton);
            QVERIFY(!window->isVisible());
        });
        s.dialogs.answer(0);
        child<QAction>(s.window(), "menuAbout")->trigger();
        shown << s.dialogs.lastModal();
        // Checked outside the callback, where a failure ends the test and not just the lambda. It
        // also fails when the callback was never called.
        QVERIFY(closeButtonShown);
        QCOMPARE(child<QLabel>(*about, "lblTitle")->text(), QStringLiteral("Tarvix"));
    }
    // The comparison is by pointer: two equal entries mean that one window was opened twice and no
    // second one was built.
    QCOMPARE(shown, QList<QWidget*>({about, about}));
    QCOMPARE(s.dialogs.log(), QStringList({"modal", "modal"}));
}

void TestHelp::f1OpensTheStartPageWhateverHasTheFocus_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("item grid") << QStringLiteral("grid");
    QTest::newRow("search text") << QStringLiteral("search");
    QTest::newRow("bottom tab") << QStringLiteral("tab");
}

void TestHelp::f1OpensTheStartPageWhateverHasTheFocus() {
    QFETCH(QString, control);
    Started s;
    TFormMain& w = s.window();
    // The casts give the branches of the conditional a common type. A row name other than "grid"
    // or "search" falls through to the tab bar.
    QWidget* focus = control == QLatin1String("grid")
                         ? static_cast<QWidget*>(child<dbui::DatasetGrid>(w, "gridMain"))
                     : control == QLatin1String("search")
                         ? static_cast<QWidget*>(child<QLineEdit>(w, "edFindText"))
                         : child<QTabWidget>(w, "bottomTabs")->tabBar();
    // A widget gets the keyboard focus only in the active window, so the window is activated
    // before setFocus.
    w.activateWindow();
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_F1);
    HelpWindow& help = *s.program->help();
    // The request is kept in its old form, a file and a topic, and the page is found from it:
    // "Tarvix.hlp" with "hpad10" must lead to docs/help/Tarvix/hpad10.html under the program
    // folder.
    QCOMPARE(help.requestedFile(), QStringLiteral("Tarvix.hlp"));
    QCOMPARE(help.requestedTopic(), QStringLiteral("hpad10"));
    QVERIFY(help.isVisible());
    QCOMPARE(shownPage(help), QStringLiteral("hpad10.html"));
    QTextBrowser* browser = child<QTextBrowser>(help, "browser");
    QCOMPARE(browser->source().toLocalFile(),
             QDir(s.folder.root()).filePath(QStringLiteral("docs/help/Tarvix/hpad10.html")));
    QVERIFY2(browser->toPlainText().contains(QStringLiteral("Tarvix")),
             qPrintable(browser->toPlainText().left(200)));
    QVERIFY(s.dialogs.log().isEmpty());
}

void TestHelp::helpMenuEntryOpensTheStartPage() {
    Started s;
    QAction* menuHelp = child<QAction>(s.window(), "menuHelp");
    QCOMPARE(menuHelp->text(), QStringLiteral("Помощь"));
    QCOMPARE(menuHelp->shortcut(), QKeySequence(Qt::Key_F1));
    // A shortcut with application context fires whichever window of the program is active, so the
    // help window needs its own case for F1.
    QCOMPARE(menuHelp->shortcutContext(), Qt::ApplicationShortcut);
    QCOMPARE(child<QAction>(s.window(), "menuAbout")->text(), QStringLiteral("О программе"));
    menuHelp->trigger();
    QCOMPARE(shownPage(*s.program->help()), QStringLiteral("hpad10.html"));
    QCOMPARE(child<QTextBrowser>(*s.program->help(), "browser")->documentTitle(),
             QStringLiteral("Tarvix: руководство пользователя"));
}

void TestHelp::missingDocumentIsToldByTheHelpWindow() {
    Started s(false);
    child<dbui::DatasetGrid>(s.window(), "gridMain")->setFocus();
    QTest::keyClick(child<dbui::DatasetGrid>(s.window(), "gridMain"), Qt::Key_F1);
    const QString page = QDir::toNativeSeparators(
        QDir(s.folder.root()).filePath(QStringLiteral("docs/help/Tarvix/hpad10.html")));
    // Comparing the whole list demands exactly one error. The path in it must be the page that was
    // looked for, written with the platform's separators.
    QCOMPARE(s.dialogs.texts(QStringLiteral("error")),
             QStringList{QStringLiteral(
                             "Справка «Tarvix.hlp» не найдена: нет документа\n%1\n\nСправка "
                             "устанавливается вместе с программой, в папку docs рядом с её "
                             "исполняемым файлом. Обратитесь к тому, кто устанавливал программу.")
                             .arg(page)});
    QVERIFY(!s.program->help()->isVisible());
}

void TestHelp::unknownTopicIsToldByTheHelpWindow_data() {
    QTest::addColumn<QString>("topic");
    QTest::newRow("no such page") << QStringLiteral("hpad99");
    // Seen from docs/help/Tarvix this topic leads to docs/data/Main, outside the document. It must
    // get the same answer as a page that does not exist.
    QTest::newRow("a path out of the folder") << QStringLiteral("../../data/Main");
    QTest::newRow("empty") << QString();
}

void TestHelp::unknownTopicIsToldByTheHelpWindow() {
    QFETCH(QString, topic);
    // HelpWindow is not handed this object, yet its errors arrive in the log, so the object has to
    // exist before showHelp is called.
    ScriptedDialogs dialogs;
    FixtureFolder folder;
    // The document itself is present, so the error can only be about the topic.
    writeSmallDocument(folder.root());
    HelpWindow help(folder.root());
    help.showHelp(QStringLiteral("Tarvix.hlp"), topic);
    QCOMPARE(dialogs.texts(QStringLiteral("error")),
             QStringList{QStringLiteral("В справке «Tarvix.hlp» нет раздела «%1».").arg(topic)});
    QVERIFY(!help.isVisible());
}

void TestHelp::backAndForwardAfterFollowingALink() {
    ScriptedDialogs dialogs;
    FixtureFolder folder;
    writeSmallDocument(folder.root());
    HelpWindow help(folder.root());
    QCOMPARE(child<QToolButton>(help, "btnContents")->accessibleName(),
             QStringLiteral("Содержание"));
    QToolButton* btnBack = child<QToolButton>(help, "btnBack");
    QCOMPARE(btnBack->accessibleName(), QStringLiteral("Назад"));
    QToolButton* btnForward = child<QToolButton>(help, "btnForward");
    QCOMPARE(btnForward->accessibleName(), QStringLiteral("Вперёд"));
    help.showHelp(QStringLiteral("Tarvix.hlp"), QStringLiteral("hpad10"));
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QCOMPARE(shownPage(help), QStringLiteral("hpad10.html"));
    // The first page shown starts the history, so there is nothing on either side of it.
    QVERIFY(!btnBack->isEnabled());
    QVERIFY(!btnForward->isEnabled());

    // The link is followed from the keyboard, as a user without a mouse does.
    child<QTextBrowser>(help, "browser")->setFocus();
    QTest::keyClick(child<QTextBrowser>(help, "browser"), Qt::Key_Tab);
    QTest::keyClick(child<QTextBrowser>(help, "browser"), Qt::Key_Return);
    QCOMPARE(shownPage(help), QStringLiteral("second.html"));
    QCOMPARE(child<QTextBrowser>(help, "browser")->source().fragment(), QStringLiteral("part"));
    QVERIFY(help.windowTitle().endsWith(QStringLiteral("Вторая")));
    QVERIFY(btnBack->isEnabled());

    // The history is now hpad10, second. Going back stands on its first entry, which enables
    // forward and disables back; going forward stands on the last one and reverses that.
    QTest::mouseClick(btnBack, Qt::LeftButton);
    QCOMPARE(shownPage(help), QStringLiteral("hpad10.html"));
    QVERIFY(btnForward->isEnabled());
    QVERIFY(!btnBack->isEnabled());
    QTest::mouseClick(btnForward, Qt::LeftButton);
    QCOMPARE(shownPage(help), QStringLiteral("second.html"));
    QVERIFY(!btnForward->isEnabled());
    QTest::mouseClick(child<QToolButton>(help, "btnContents"), Qt::LeftButton);
    QCOMPARE(shownPage(help), QStringLiteral("index.html"));
    QVERIFY(dialogs.log().isEmpty());
}

void TestHelp::f1InTheHelpWindowOffersNoHelp() {
    Started s;
    child<QAction>(s.window(), "menuHelp")->trigger();
    HelpWindow& help = *s.program->help();
    // The window is moved off the start page first. Otherwise an F1 that did open the help would
    // leave the same page and go unnoticed.
    child<QToolButton>(help, "btnContents")->click();
    QCOMPARE(shownPage(help), QStringLiteral("index.html"));
    help.activateWindow();
    child<QTextBrowser>(help, "browser")->setFocus();
    QTest::keyClick(child<QTextBrowser>(help, "browser"), Qt::Key_F1);
    QCOMPARE(shownPage(help), QStringLiteral("index.html"));
    // The main window still offers it.
    QTest::keyClick(child<dbui::DatasetGrid>(s.window(), "gridMain"), Qt::Key_F1);
    // If the help window had switched F1 off for the whole program, the page would still be
    // index.html here.
    QCOMPARE(shownPage(help), QStringLiteral("hpad10.html"));
}

void TestHelp::guideLinksAndPicturesResolve() {
    const QDir guide(kGuideFolder);
    const QStringList pages = guide.entryList({QStringLiteral("*.html")}, QDir::Files);
    // A missing folder gives an empty list, and the loop below would then find no faults. These
    // two checks keep that from passing.
    QVERIFY(pages.contains(QStringLiteral("hpad10.html")));
    QVERIFY(pages.contains(QStringLiteral("index.html")));
    const QString contents = readText(guide.filePath(QStringLiteral("index.html")));
    // Group 2 is the address. Only values in double quotes are matched, so the pages have to write
    // their links and pictures that way.
    static const QRegularExpression reference(QStringLiteral("(href|src)=\"([^\"]+)\""));
    static const QRegularExpression anchorName(QStringLiteral("#(.*)$"));
    QStringList faults;
    for (const QString& page : pages) {
        const QString text = readText(guide.filePath(page));
        // The quote before the name keeps "start.html" from being found inside "restart.html". The
        // closing quote is left out, so a link with an anchor also counts.
        if (page != QLatin1String("index.html") && !contents.contains('"' + page)) {
            faults << page + QStringLiteral(": not in the contents");
        }
        for (const auto& match : reference.globalMatch(text)) {
            const QString target = match.captured(2);
            if (target.contains(QStringLiteral("://"))) {
                faults << page + QStringLiteral(": link out of the guide ") + target;
                continue;
            }
            // "second.html#part" splits into the file "second.html" and the anchor "part". "#part"
            // has an empty file, which stands for the page itself.
            const QString file = target.section('#', 0, 0);
            const QString anchor = target.section('#', 1);
            const QString path = guide.filePath(file.isEmpty() ? page : file);
            if (!QFileInfo(path).isFile()) {
                faults << page + QStringLiteral(": missing ") + target;
            } else if (!anchor.isEmpty() &&
                       !readText(path).contains(QStringLiteral("id=\"%1\"").arg(anchor))) {
                faults << page + QStringLiteral(": no anchor ") + target;
            }
        }
    }
    // The pictures stay small, so that the guide does not weigh down the program.
    QDirIterator pictures(kGuideFolder, {QStringLiteral("*.png")}, QDir::Files,
                          QDirIterator::Subdirectories);
    while (pictures.hasNext()) {
        const QFileInfo picture(pictures.next());
        // The limit is 122880 bytes, and a picture of exactly that size still passes.
        if (picture.size() > 120 * 1024) {
            faults << picture.fileName() + QStringLiteral(" is larger than 120 KB");
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

void TestHelp::guidePicturesShowInTheHelpWindow() {
    ScriptedDialogs dialogs;
    FixtureFolder folder;
    installGuide(folder.root());
    HelpWindow help(folder.root());
    // The page is opened before the picture is asked for, because the relative address
    // img/main.png is resolved against the page shown.
    help.showHelp(QStringLiteral("Tarvix.hlp"), QStringLiteral("start"));
    QCOMPARE(shownPage(help), QStringLiteral("start.html"));
    const QVariant picture =
        child<QTextBrowser>(help, "browser")
            ->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("img/main.png")));
    QImage image;
    // loadFromData returns false for empty or undecodable bytes, so a picture that was not found
    // fails here.
    QVERIFY(image.loadFromData(picture.toByteArray()));
    QVERIFY(image.width() >= 400);
    QVERIFY(dialogs.log().isEmpty());
}

// The macro supplies main() with its application object. The .moc file must be included after the
// class, since Q_OBJECT is used in a source file and not in a header.
QTEST_MAIN(TestHelp)
#include "tst_help.moc"
