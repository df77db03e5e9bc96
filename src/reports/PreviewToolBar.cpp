/*
 * Builds the tool bar of a preview window. The owner adds its commands in display order, calls
 * addPageMoves() where the page number belongs, and then reports page changes through showPage(),
 * which sets the label and the four moves together. showPage() needs addPageMoves() to have run,
 * since it uses the label and actions made there.
 */
#include "reports/PreviewToolBar.h"

#include <QToolButton>

#include "widgets/Icons.h"
#include "widgets/Placement.h"

PreviewToolBar::PreviewToolBar(QWidget* parent) : QToolBar(parent) {
    fixToolBar(*this, 24);
}

QAction* PreviewToolBar::addCommand(const char* name, const QString& caption, const QString& hint,
                                    const QIcon& icon) {
    // The action belongs to the window, not to the tool bar.
    auto* action = new QAction(icon, caption, parentWidget());
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    addAction(action);
    // The button exists once addAction() has made it, so its name and width are set after that.
    if (QWidget* button = widgetForAction(action)) {
        button->setAccessibleName(caption);
        button->setMinimumWidth(64);
    }
    return action;
}

void PreviewToolBar::addPageMoves() {
    AFirstPage =
        addCommand("AFirstPage", QStringLiteral("Первая"), QStringLiteral("Первая страница"),
                   previewIcon(PreviewPicture::FirstPage));
    APriorPage =
        addCommand("APriorPage", QStringLiteral("Назад"), QStringLiteral("Предыдущая страница"),
                   previewIcon(PreviewPicture::PriorPage));
    labelPage = new QLabel(this);
    labelPage->setObjectName(QStringLiteral("labelPage"));
    labelPage->setAlignment(Qt::AlignCenter);
    labelPage->setMinimumWidth(130);
    labelPage->setAccessibleDescription(QStringLiteral("Номер страницы"));
    addWidget(labelPage);
    ANextPage =
        addCommand("ANextPage", QStringLiteral("Вперед"), QStringLiteral("Следующая страница"),
                   previewIcon(PreviewPicture::NextPage));
    ALastPage =
        addCommand("ALastPage", QStringLiteral("Последняя"), QStringLiteral("Последняя страница"),
                   previewIcon(PreviewPicture::LastPage));
}

void PreviewToolBar::showPage(int current, int count, bool moreToCome) {
    QString text = QStringLiteral("Страница %1 из %2").arg(current).arg(count);
    if (moreToCome) {
        text += QStringLiteral("…");
    }
    labelPage->setText(text);
    // On page 3 of 3 with more to come, "Вперед" is off while "Последняя" stays on; with 0 of 0
    // and nothing to come, all four are off.
    AFirstPage->setEnabled(current > 1);
    APriorPage->setEnabled(current > 1);
    ANextPage->setEnabled(current < count);
    ALastPage->setEnabled(current < count || moreToCome);
}

void PreviewToolBar::nameOverflowButton() {
    // This is the object name Qt gives its extension button; when none is found, nothing changes.
    if (auto* more = findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(QStringLiteral("Другие команды"));
    }
}
