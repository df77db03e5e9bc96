/*
 * Gives the program one shared Dialogs object and cancelling defaults for the optional dialogs.
 * Callers go through instance(), which picks the installed implementation or else a console
 * fallback that never waits for an answer.
 */
#include "seams/Dialogs.h"

#include <cstdio>

namespace {

// Used before any implementation is installed (command-line tools): prints and declines.
class ConsoleDialogs : public Dialogs {
public:
    void error(const QString& text) override { print("Ошибка", text); }
    void notice(const QString& text) override { print("Сообщение", text); }
    bool confirm(const QString& text) override {
        print("Вопрос", text);
        return false;
    }
    std::optional<QString> input(const QString&, const QString& prompt, const QString&,
                                 int) override {
        print("Ввод", prompt);
        return std::nullopt;
    }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    int showModal(QWidget*) override { return 0; }
    void beep() override {}

private:
    static void print(const char* kind, const QString& text) {
        // The temporary byte array lives until the end of the call, so its data pointer stays
        // valid for fprintf.
        std::fprintf(stderr, "%s: %s\n", kind, text.toLocal8Bit().constData());
    }
};

// Returned by reference, so that install() assigns the same pointer instance() reads.
Dialogs*& installed() {
    static Dialogs* current = nullptr;
    return current;
}

}  // namespace

bool Dialogs::noticeWithChoice(const QString& text, const QString&) {
    notice(text);
    return false;
}

QString Dialogs::saveFileName(const QString&, const QString&, const QString&) {
    return {};
}

QString Dialogs::openFileName(const QString&, const QString&, const QString&) {
    return {};
}

bool Dialogs::choosePrinter(QPrinter&) {
    return false;
}

bool Dialogs::pageSetup(QPrinter&) {
    return false;
}

Dialogs& Dialogs::instance() {
    static ConsoleDialogs fallback;
    // Chosen anew at each call; a reference kept across install() still means the former object.
    return installed() ? *installed() : fallback;
}

void Dialogs::install(Dialogs* dialogs) {
    installed() = dialogs;
}
