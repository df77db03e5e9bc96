#pragma once

#include <QString>
#include <exception>
#include <functional>

// The user's message of a failure.
QString failureMessage(const std::exception& failure);

// The default handling: shows the failure's message in an error box; the program keeps running.
void showFailure(const QString& message);

// Runs a command or event handler body; a failure it does not handle itself goes to the default
// handling, so that no exception crosses Qt's code. Returns false when the body failed.
bool runGuarded(const std::function<void()>& body);
