#pragma once

#include <functional>

#include "db/PendingInput.h"

// Routes the pending-input processing of long operations to `processor` for the scope's life,
// so a test can act while an operation runs.
class PendingInputScope {
public:
    explicit PendingInputScope(std::function<void()> processor) {
        db::setPendingInputProcessor(std::move(processor));
    }
    ~PendingInputScope() {
        db::setPendingInputProcessor([] {});
    }
    PendingInputScope(const PendingInputScope&) = delete;
    PendingInputScope& operator=(const PendingInputScope&) = delete;
};
