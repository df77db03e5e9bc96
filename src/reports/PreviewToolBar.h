#pragma once

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QString>
#include <QToolBar>

// The tool bar of a preview window: pictured commands with their captions under the pictures,
// and the page moves around the page number.
class PreviewToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit PreviewToolBar(QWidget* parent);

    // A command whose button carries its caption as its accessible name.
    QAction* addCommand(const char* name, const QString& caption, const QString& hint,
                        const QIcon& icon);
    // "Первая", "Назад", the page number, "Вперед", "Последняя".
    void addPageMoves();
    // Shows page `current` (counted from 1) of `count`; while `moreToCome`, the number says so
    // and "Последняя" stays usable.
    void showPage(int current, int count, bool moreToCome = false);
    // Names the tool bar's own button for the commands that do not fit; call once all are in.
    void nameOverflowButton();

    QAction* AFirstPage = nullptr;
    QAction* APriorPage = nullptr;
    QAction* ANextPage = nullptr;
    QAction* ALastPage = nullptr;
    QLabel* labelPage = nullptr;
};
