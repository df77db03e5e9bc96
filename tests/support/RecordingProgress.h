#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "db/Error.h"
#include "seams/ProgressDisplay.h"

// Records the calls of the progress display; consecutive repeats of a text count once.
// `onText` may stop the operation at a text; `failAt` fails it there, after `failAfter` times.
class RecordingProgress : public ProgressDisplay {
public:
    void StartProgress(const QString& text, bool stopEnabled) override {
        log << QStringLiteral("start: %1 %2").arg(text).arg(stopEnabled);
    }
    void SetProgressText(const QString& text) override {
        if (log.isEmpty() || log.last() != text) {
            log << text;
        }
        if (onText) {
            onText(text);
        }
        if (!failAt.isEmpty() && text == failAt && --failAfter <= 0) {
            throw db::AppError(QStringLiteral("Сбой для проверки"));
        }
    }
    void EndProgress() override { log << QStringLiteral("end"); }
    QStringList log;
    QString failAt;
    int failAfter = 0;
    std::function<void(const QString&)> onText;
};
