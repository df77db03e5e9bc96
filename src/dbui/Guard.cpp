/*
 * Catches whatever a body throws and passes it to one replaceable handler, by default a warning in
 * Qt's log.
 */
#include "dbui/Guard.h"

#include <QtGlobal>

namespace dbui {

namespace {

std::function<void(const std::exception&)>& handler() {
    static std::function<void(const std::exception&)> current = [](const std::exception& e) {
        qWarning("%s", e.what());
    };
    return current;
}

}  // namespace

void guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& failure) {
        handler()(failure);
    } catch (...) {
        // The handler takes a std::exception, so other thrown types are wrapped in one.
        handler()(std::runtime_error("Неизвестная ошибка"));
    }
}

void setFailureHandler(std::function<void(const std::exception&)> replacement) {
    handler() = std::move(replacement);
}

}  // namespace dbui
