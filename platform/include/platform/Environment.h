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

// The system's temporary folder for a process whose TEMP and TMP name none:
// TMPDIR, else /tmp, on Linux, where those two are seldom set; nullopt on
// Windows, which sets TEMP for every user.
std::optional<std::string> systemTemporaryFolder();

// The local calendar time of a moment.
std::tm localTime(std::time_t moment);

}  // namespace platform
