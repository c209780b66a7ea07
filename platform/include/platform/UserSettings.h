#pragma once
// Per-user settings: the stand-in for keys and string values under
// HKEY_CURRENT_USER. A key path such as "SOFTWARE\\Synaplex" names one key;
// opening fails when it does not exist, creating makes it (and its parents).

#include <optional>
#include <string>

namespace platform {

class UserSettingsKey {
public:
    // An existing key; nullopt when it does not exist or cannot be opened.
    static std::optional<UserSettingsKey> open(const std::string& keyPath, unsigned long* errorCode = nullptr);
    // The key, made empty when it does not exist; nullopt when that fails.
    static std::optional<UserSettingsKey> create(const std::string& keyPath, unsigned long* errorCode = nullptr);

    // A string value; nullopt when it is missing or cannot be read.
    std::optional<std::string> readString(const std::string& valueName) const;
    // Stores a string value; false when it cannot be stored.
    bool writeString(const std::string& valueName, const std::string& text) const;

private:
    explicit UserSettingsKey(std::string location) : location_(std::move(location)) {}
    std::string location_;
};

}  // namespace platform
