/*
 * Implements the Dialogs interface with Qt's dialogs, whose calls return once the user has
 * answered.
 */
#pragma once

#include "seams/Dialogs.h"

// The program's dialogs: Qt message boxes, input box, folder chooser, file choosers, print
// and page setup dialogs and beep.
class QtDialogs : public Dialogs {
public:
    void error(const QString& text) override;
    void notice(const QString& text) override;
    // True only when the `choice` button was clicked; Ok or closing the box gives false.
    bool noticeWithChoice(const QString& text, const QString& choice) override;
    bool confirm(const QString& text) override;
    // Cancelling gives nullopt, so an empty string is an accepted empty answer; a `maxLength` of 0
    // sets no limit.
    std::optional<QString> input(const QString& caption, const QString& prompt,
                                 const QString& initial, int maxLength = 0) override;
    // Empty when the user cancels.
    QString chooseFolder(const QString& caption, const QString& start) override;
    QString saveFileName(const QString& caption, const QString& start,
                         const QString& filter) override;
    QString openFileName(const QString& caption, const QString& start,
                         const QString& filter) override;
    bool choosePrinter(QPrinter& printer) override;
    bool pageSetup(QPrinter& printer) override;
    // A QDialog gives its exec() result; another widget gives 0 once it is hidden or destroyed.
    int showModal(QWidget* window) override;
    void beep() override;
};
