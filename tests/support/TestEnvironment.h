#pragma once
// What tests need of the process's surroundings on every platform: folders of
// their own under the temporary folder, and environment variables set for one
// scope.

#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "platform/Environment.h"

namespace testsupport {

// A path under the temporary folder that no other test process picks, as
// tests run side by side.
inline std::filesystem::path uniqueTemporaryPath(const std::string& prefix) {
    return std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(std::random_device{}()));
}

// Sets (or with nullopt removes) an environment variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value)
        : name_(name), saved_(platform::environmentVariable(name)) {
        platform::setEnvironmentVariable(name, value);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() { platform::setEnvironmentVariable(name_, saved_); }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

}  // namespace testsupport
