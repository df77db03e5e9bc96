#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "seams/Dialogs.h"

// Dialogs for tests: answers questions in turn from a script and records every exact text shown.
// Installs itself for its lifetime.
class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Answers to come, in order: bool for confirm, the print dialog and page setup, QString (or
    // null for cancel) for input, folder and file choice, int for showModal.
    void answer(const QVariant& reply) { answers_ << reply; }

    // Each call as "kind: text", for example "error: Файл занят".
    const QStringList& log() const { return log_; }
    QStringList texts(const QString& kind) const;
    int beeps() const { return beeps_; }
    // The length limit of the last input box.
    int lastInputMaxLength() const { return lastInputMaxLength_; }
    // The window shown modally last.
    QWidget* lastModal() const { return lastModal_; }
    void clear() { log_.clear(); }
    // Work done on the next window shown modally, while it counts as shown (the window is shown
    // for it and hidden after); the answer of that showModal is still taken from the script.
    void whileModal(std::function<void(QWidget*)> work) { whileModal_ = std::move(work); }

    void error(const QString& text) override;
    void notice(const QString& text) override;
    // Logged as a notice and as "choice: <caption>"; takes a bool answer when one is next in
    // the script, and declines otherwise (OK is the box's default).
    bool noticeWithChoice(const QString& text, const QString& choice) override;
    bool confirm(const QString& text) override;
    std::optional<QString> input(const QString& caption, const QString& prompt,
                                 const QString& initial, int maxLength = 0) override;
    QString chooseFolder(const QString& caption, const QString& start) override;
    QString saveFileName(const QString& caption, const QString& start,
                         const QString& filter) override;
    QString openFileName(const QString& caption, const QString& start,
                         const QString& filter) override;
    // The print dialog: a true or false answer accepts or cancels it; a text chooses that queue.
    bool choosePrinter(QPrinter& printer) override;
    bool pageSetup(QPrinter& printer) override;
    int showModal(QWidget* window) override;
    void beep() override;

private:
    QVariant nextAnswer(const QString& kind);

    QList<QVariant> answers_;
    QStringList log_;
    int beeps_ = 0;
    int lastInputMaxLength_ = 0;
    QWidget* lastModal_ = nullptr;
    std::function<void(QWidget*)> whileModal_;
};
