/*
 * Runs a print command's body and turns what it throws into an error box, so that the caller sees
 * only true for success or false for failure.
 */
#include "reports/PrintFailure.h"

#include "app/Dialogs.h"
#include "app/Failure.h"
#include "print/OutputFile.h"

namespace reports {

const QString kPrintFailure =
    QStringLiteral("Произошла ошибка. Возможно не хватает памяти. ") + QStringLiteral("\n") +
    QStringLiteral(" Большие отчеты рекомендуем печатать частями.") + QStringLiteral("\n");

QString printFailureText(const std::exception& failure) {
    return kPrintFailure + failureMessage(failure);
}

bool runPrintCommand(const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const print::OutputRefused& refused) {
        // A refused output shows its own message alone, without the advice on memory and large
        // reports that the other two handlers put first.
        Dialogs::instance().error(refused.message());
    } catch (const std::exception& failure) {
        Dialogs::instance().error(printFailureText(failure));
    } catch (...) {
        Dialogs::instance().error(kPrintFailure + QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}

}  // namespace reports
