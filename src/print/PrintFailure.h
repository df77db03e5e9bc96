#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace print {

// What the print commands show when they fail: two fixed lines, then the failure's own message.
extern const QString kPrintFailure;

QString printFailureText(const std::exception& failure);

// Shows that text through the default failure handling, for a print step that no command waits
// for (pages prepared in the background).
void showPrintFailure(const std::exception& failure);

// Runs a print command; any failure shows the text above in an error box and the program goes
// on. An output refused for its place (OutputRefused) shows its own message alone: it is
// no failure of the print. Returns false when the command failed.
bool runPrintCommand(const std::function<void()>& body);

}  // namespace print
