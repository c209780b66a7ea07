#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace platform {

// An environment variable of the process; nullopt when it is not set.
std::optional<std::string> environmentVariable(const char* name);

// The local calendar time of a moment.
std::tm localTime(std::time_t moment);

}  // namespace platform
