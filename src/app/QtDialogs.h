#pragma once

#include "app/Dialogs.h"

// The program's dialogs: Qt message boxes, input box, folder chooser and beep.
class QtDialogs : public Dialogs {
public:
    void error(const QString& text) override;
    void notice(const QString& text) override;
    bool confirm(const QString& text) override;
    std::optional<QString> input(const QString& caption, const QString& prompt,
                                 const QString& initial, int maxLength = 0) override;
    QString chooseFolder(const QString& caption, const QString& start) override;
    int showModal(QWidget* window) override;
    void beep() override;
};
