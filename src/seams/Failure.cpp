/*
 * Turns exceptions into messages for the user and shows them through the current Dialogs object.
 */
#include "seams/Failure.h"

#include <new>

#include "db/Error.h"
#include "seams/Dialogs.h"

QString failureMessage(const std::exception& failure) {
    // The program's own errors carry a QString; other exceptions offer only what(), whose bytes
    // are read in the local encoding.
    if (const auto* appError = dynamic_cast<const db::AppError*>(&failure)) {
        return appError->message();
    }
    if (dynamic_cast<const std::bad_alloc*>(&failure)) {
        return QStringLiteral("Не хватает памяти");
    }
    return QString::fromLocal8Bit(failure.what());
}

void showFailure(const QString& message) {
    Dialogs::instance().error(message);
}

bool runGuarded(const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const std::exception& failure) {
        showFailure(failureMessage(failure));
    } catch (...) {
        // A thrown object outside std::exception has no text to show.
        showFailure(QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}
