#include "support/ScriptedDialogs.h"

#include <QtTest/QTest>

ScriptedDialogs::ScriptedDialogs() {
    Dialogs::install(this);
}

ScriptedDialogs::~ScriptedDialogs() {
    Dialogs::install(nullptr);
}

QStringList ScriptedDialogs::texts(const QString& kind) const {
    QStringList result;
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

bool ScriptedDialogs::confirm(const QString& text) {
    log_ << QStringLiteral("confirm: ") + text;
    return nextAnswer(QStringLiteral("confirm")).toBool();
}

std::optional<QString> ScriptedDialogs::input(const QString& caption, const QString& prompt,
                                              const QString& initial, int maxLength) {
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

int ScriptedDialogs::showModal(QWidget* window) {
    lastModal_ = window;
    log_ << QStringLiteral("modal");
    return nextAnswer(QStringLiteral("modal")).toInt();
}

void ScriptedDialogs::beep() {
    ++beeps_;
    log_ << QStringLiteral("beep");
}
