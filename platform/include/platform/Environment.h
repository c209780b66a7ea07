#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace platform {

// An environment variable of the process; nullopt when it is not set.
std::optional<std::string> environmentVariable(const char* name);
// Sets an environment variable of the process, or removes it with nullopt;
// false when the system refuses.
bool setEnvironmentVariable(const char* name, const std::optional<std::string>& value);

// The local calendar time of a moment.
std::tm localTime(std::time_t moment);

}  // namespace platform
