#pragma once

#include <functional>

namespace db {

// Lets the window system process pending input during a long operation. Calls closer together
// than ~20 ms do nothing, so that a walk over a million records is not slowed down by it.
void processPendingInput();
// Processes pending input now, whatever the time since the last call.
void processPendingInputNow();
// Replaces how input is processed (the application installs its own, tests a counter).
void setPendingInputProcessor(std::function<void()> processor);

}  // namespace db
