#pragma once

#include <QString>
#include <functional>

namespace dbui {

// Runs a handler body of a data-aware widget so that no exception crosses Qt's code; a failure
// goes to the handler the application installs (its default error handling).
void guarded(const std::function<void()>& body);
void setFailureHandler(std::function<void(const std::exception&)> handler);

}  // namespace dbui
