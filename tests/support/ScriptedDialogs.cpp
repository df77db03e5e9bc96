/*
 * Stands in for the program's dialogs while a test runs, so that no box waits for a user. Each
 * call first adds a "kind: details" entry to a log; calls that need a reply then take the next one
 * from a single queue shared by all kinds. Answers must therefore be queued in the order the
 * dialogs finish.
 */
#include "support/ScriptedDialogs.h"

#include <QPrinter>

#include <QWidget>
#include <QtTest/QTest>
#include <utility>

ScriptedDialogs::ScriptedDialogs() {
    Dialogs::install(this);
}

ScriptedDialogs::~ScriptedDialogs() {
    Dialogs::install(nullptr);
}

QStringList ScriptedDialogs::texts(const QString& kind) const {
    QStringList result;
    // The separator is part of the match: kind "notice" turns "notice: Done" into "Done" and skips
    // "choice: Open".
    const QString prefix = kind + QStringLiteral(": ");
    for (const QString& entry : log_) {
        if (entry.startsWith(prefix)) {
            result << entry.mid(prefix.size());
        }
    }
    return result;
}

QVariant ScriptedDialogs::nextAnswer(const QString& kind) {
    if (answers_.isEmpty()) {
        // qFail records the failure but does not leave the test function, so callers go on with an
        // invalid QVariant, which reads as false, 0, empty text or a cancelled input.
        QTest::qFail(qPrintable(QStringLiteral("no scripted answer for %1").arg(kind)), __FILE__,
                     __LINE__);
        return {};
    }
    return answers_.takeFirst();
}

void ScriptedDialogs::error(const QString& text) {
    log_ << QStringLiteral("error: ") + text;
}

void ScriptedDialogs::notice(const QString& text) {
    log_ << QStringLiteral("notice: ") + text;
}

bool ScriptedDialogs::noticeWithChoice(const QString& text, const QString& choice) {
    log_ << QStringLiteral("notice: ") + text << QStringLiteral("choice: ") + choice;
    // Only a Bool at the head is taken; anything else stays queued for the next dialog, and the
    // choice counts as declined without failing the test.
    if (answers_.isEmpty() || answers_.first().typeId() != QMetaType::Bool) {
        return false;
    }
    return answers_.takeFirst().toBool();
}

bool ScriptedDialogs::confirm(const QString& text) {
    log_ << QStringLiteral("confirm: ") + text;
    return nextAnswer(QStringLiteral("confirm")).toBool();
}

std::optional<QString> ScriptedDialogs::input(const QString& caption, const QString& prompt,
                                              const QString& initial, int maxLength) {
    // The limit is only recorded; a longer scripted reply is returned uncut.
    lastInputMaxLength_ = maxLength;
    log_ << QStringLiteral("input: %1|%2|%3").arg(caption, prompt, initial);
    const QVariant reply = nextAnswer(QStringLiteral("input"));
    if (reply.isNull()) {
        return std::nullopt;
    }
    return reply.toString();
}

QString ScriptedDialogs::chooseFolder(const QString& caption, const QString& start) {
    log_ << QStringLiteral("folder: %1|%2").arg(caption, start);
    return nextAnswer(QStringLiteral("folder")).toString();
}

QString ScriptedDialogs::saveFileName(const QString& caption, const QString& start,
                                      const QString& filter) {
    log_ << QStringLiteral("save file: %1|%2|%3").arg(caption, start, filter);
    return nextAnswer(QStringLiteral("save file")).toString();
}

QString ScriptedDialogs::openFileName(const QString& caption, const QString& start,
                                      const QString& filter) {
    log_ << QStringLiteral("open file: %1|%2|%3").arg(caption, start, filter);
    return nextAnswer(QStringLiteral("open file")).toString();
}

bool ScriptedDialogs::choosePrinter(QPrinter& printer) {
    log_ << QStringLiteral("print dialog");
    const QVariant reply = nextAnswer(QStringLiteral("print dialog"));
    // Text names the queue to choose; a Bool just accepts or cancels, leaving the printer as it
    // was.
    if (reply.typeId() != QMetaType::QString) {
        return reply.toBool();
    }
    // A queue chosen, as the print dialog leaves it in the printer.
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(reply.toString());
    return true;
}

bool ScriptedDialogs::pageSetup(QPrinter&) {
    log_ << QStringLiteral("page setup");
    return nextAnswer(QStringLiteral("page setup")).toBool();
}

int ScriptedDialogs::showModal(QWidget* window) {
    lastModal_ = window;
    log_ << QStringLiteral("modal");
    if (whileModal_) {
        // Emptied before it runs, so a modal window opened by the work does not run it again.
        // Dialogs the work opens take their answers first: with true, 1 queued, a confirm inside
        // gets true and this window returns 1.
        const auto work = std::exchange(whileModal_, {});
        window->show();
        work(window);
        window->hide();
    }
    return nextAnswer(QStringLiteral("modal")).toInt();
}

void ScriptedDialogs::beep() {
    ++beeps_;
    log_ << QStringLiteral("beep");
}
