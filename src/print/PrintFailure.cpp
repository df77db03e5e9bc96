/*
 * Words print failures for the user and stops a print command's exceptions at runPrintCommand(),
 * with the same fixed text in front of failures from commands and from background steps.
 */
#include "print/PrintFailure.h"

#include "print/OutputFile.h"
#include "seams/Failure.h"

namespace print {

const QString kPrintFailure =
    QStringLiteral("Произошла ошибка. Возможно не хватает памяти. ") + QStringLiteral("\n") +
    QStringLiteral(" Большие отчеты рекомендуем печатать частями.") + QStringLiteral("\n");

QString printFailureText(const std::exception& failure) {
    return kPrintFailure + failureMessage(failure);
}

void showPrintFailure(const std::exception& failure) {
    showFailure(printFailureText(failure));
}

bool runPrintCommand(const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const OutputRefused& refused) {
        showFailure(refused.message());
    } catch (const std::exception& failure) {
        showPrintFailure(failure);
    } catch (...) {
        // An object that is not a std::exception has no message to read, so fixed words take its
        // place.
        showFailure(kPrintFailure + QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}

}  // namespace print
