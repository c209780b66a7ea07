/*
 * Reads a per-user string setting under SOFTWARE\, opening the key or, when allowed, creating it.
 * The default is written back whenever the value is missing or empty, so later reads find it.
 */
#include "utils_settings.h"

#include <iostream>

#include "platform/UserSettings.h"
#include "utils_text.h"

namespace shadelift {

std::string readUserSetting(const std::u16string& keyName, const std::string& valueName,
                            const std::string& defaultValue, bool createKey) {
    const std::string keyPath = "SOFTWARE\\" + wideToUtf8(keyName);
    auto key = platform::UserSettingsKey::open(keyPath);
    if (!key) {
        if (!createKey) return defaultValue;
        unsigned long errorCode = 0;
        key = platform::UserSettingsKey::create(keyPath, &errorCode);
        if (!key) {
            std::cerr << "Failed to open/create registry key, error " << errorCode << std::endl;
            return defaultValue;
        }
    }
    // An empty stored value counts as missing and is overwritten with the default.
    if (auto value = key->readString(valueName); value && !value->empty()) return *value;
    key->writeString(valueName, defaultValue);
    return defaultValue;
}

}  // namespace shadelift
