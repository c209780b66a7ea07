#include "platform/Environment.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::tm localTime(std::time_t moment) {
    std::tm calendar{};
    localtime_r(&moment, &calendar);
    return calendar;
}

}  // namespace platform
