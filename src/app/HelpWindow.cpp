/*
 * Shows help pages in a top-level window of its own. A request to showHelp() is resolved through
 * HelpLocation, and the browser loads the page only after both the document and the topic's page
 * have been found. Links, Back, Forward and Contents then move within the browser, whose
 * sourceChanged signal refreshes the window title whichever way the page changed. The Contents
 * button depends on contents_, which stays invalid, and the button without effect, until a first
 * request succeeds.
 */
#include "app/HelpWindow.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "seams/Dialogs.h"
#include "seams/HelpLocation.h"
#include "widgets/Placement.h"

namespace {

QToolButton* toolButton(QToolBar* bar, const QString& caption, QStyle::StandardPixmap picture,
                        const QKeySequence& keys) {
    auto* button = new QToolButton(bar);
    button->setText(caption);
    button->setAccessibleName(caption);
    button->setIcon(bar->style()->standardIcon(picture));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Has to follow setText(), which replaces the button's shortcut with the mnemonic of its text,
    // or clears it when the text has none.
    button->setShortcut(keys);
    bar->addWidget(button);
    return button;
}

}  // namespace

HelpWindow::HelpWindow(const QString& programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), programFolder_(programFolder) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Справка Tarvix"));
    // An open help window must not keep the program running after the main window closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(860, 640);

    auto* bar = new QToolBar(this);
    bar->setAccessibleName(QStringLiteral("Панель справки"));
    btnContents = toolButton(bar, QStringLiteral("Содержание"), QStyle::SP_FileDialogContentsView,
                             QKeySequence(Qt::ALT | Qt::Key_Home));
    btnContents->setObjectName(QStringLiteral("btnContents"));
    btnBack = toolButton(bar, QStringLiteral("Назад"), QStyle::SP_ArrowBack, QKeySequence::Back);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnForward =
        toolButton(bar, QStringLiteral("Вперёд"), QStyle::SP_ArrowForward, QKeySequence::Forward);
    btnForward->setObjectName(QStringLiteral("btnForward"));
    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("browser"));
    browser->setAccessibleName(QStringLiteral("Текст справки"));
    browser->setOpenLinks(true);
    browser->setOpenExternalLinks(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(browser, 1);

    // The availability signals come only with navigation, so the state before the first page has
    // to be set by hand.
    btnBack->setEnabled(false);
    btnForward->setEnabled(false);
    connect(browser, &QTextBrowser::backwardAvailable, btnBack, &QWidget::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, btnForward, &QWidget::setEnabled);
    connect(btnBack, &QToolButton::clicked, browser, &QTextBrowser::backward);
    connect(btnForward, &QToolButton::clicked, browser, &QTextBrowser::forward);
    connect(btnContents, &QToolButton::clicked, this, &HelpWindow::showContents);
    connect(browser, &QTextBrowser::sourceChanged, this, &HelpWindow::showTitle);
}

void HelpWindow::showHelp(const QString& helpFile, const QString& topic) {
    // Stored before the checks, so requestedFile() and requestedTopic() also report a request that
    // ended in an error box.
    requestedFile_ = helpFile;
    requestedTopic_ = topic;
    const HelpLocation location(programFolder_, helpFile);
    if (!location.documentInstalled()) {
        Dialogs::instance().error(location.missingDocumentText(topic));
        return;
    }
    const QString page = location.topicPage(topic);
    if (page.isEmpty() || !QFileInfo(page).isFile()) {
        Dialogs::instance().error(location.missingTopicText(topic));
        return;
    }
    // Set only after both checks, so that a failed request leaves the shown page and the Contents
    // target on the same, earlier document.
    contents_ = QUrl::fromLocalFile(location.contentsPage());
    // Read before show() changes it: only a hidden window is centred, while one already open stays
    // where the user put it.
    const bool firstShow = !isVisible();
    browser->setSource(QUrl::fromLocalFile(page));
    if (firstShow) {
        show();
        // Follows show(), because frameGeometry() holds no frame margins for a window that was
        // never shown.
        centreOnDesktop(*this);
    }
    raise();
    activateWindow();
}

void HelpWindow::showContents() {
    if (contents_.isValid()) {
        browser->setSource(contents_);
    }
}

void HelpWindow::showTitle() {
    const QString title = browser->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Справка Tarvix")
                                   : QStringLiteral("Справка Tarvix — ") + title);
}

bool HelpWindow::event(QEvent* event) {
    // F1 of the main window is application-wide; here it is an ordinary key that does nothing,
    // since no window but the main window offers help.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        // Accepting the override makes Qt deliver F1 as a plain key press instead of matching it
        // against the shortcuts.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}
