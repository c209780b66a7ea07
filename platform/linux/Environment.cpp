/*
 * Reads and sets this process's environment variables, finds the temporary folder and turns a time
 * into local calendar fields.
 */
#include "platform/Environment.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

bool setEnvironmentVariable(const char* name, const std::optional<std::string>& value) {
    return (value ? setenv(name, value->c_str(), 1) : unsetenv(name)) == 0;
}

// An unset TMPDIR gives /tmp, so this never returns nullopt.
std::optional<std::string> systemTemporaryFolder() { return environmentVariable("TMPDIR").value_or("/tmp"); }

std::tm localTime(std::time_t moment) {
    std::tm calendar{};
    localtime_r(&moment, &calendar);
    return calendar;
}

}  // namespace platform
