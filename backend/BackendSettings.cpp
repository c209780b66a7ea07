/*
 * Keeps per-user string settings under SOFTWARE\<key> through the platform's settings keys.
 * readIntSetting passes its default as text through readSetting and then parseIntSetting, so a
 * missing, overlong or unparsable value gives the default. Failures to create a key or write a
 * value are printed through reportMessage, never thrown.
 */
#include "BackendSettings.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "platform/UserSettings.h"

namespace synaplex {

namespace {

std::string keyPath(const std::string& keyName) { return "SOFTWARE\\" + keyName; }

// Values are read into a 256-byte buffer: longer ones cannot be read.
constexpr size_t settingBufferSize = 256;

}  // namespace

std::string readSetting(const std::string& keyName, const std::string& valueName, const std::string& defaultValue,
                        bool createKey) {
    auto key = platform::UserSettingsKey::open(keyPath(keyName));
    if (!key) {
        if (!createKey) return defaultValue;
        unsigned long errorCode = 0;
        key = platform::UserSettingsKey::create(keyPath(keyName), &errorCode);
        if (!key) {
            reportMessage("Failed to create folder in registry, error " + std::to_string(errorCode));
            return defaultValue;
        }
    }
    const auto value = key->readString(valueName);
    // 255 characters plus the terminator fit the 256-byte buffer; values of 256 characters or more
    // give the default.
    if (!value || value->size() + 1 > settingBufferSize) return defaultValue;
    return value->substr(0, value->find('\0'));
}

int32_t parseIntSetting(const std::string& text, int32_t defaultValue) {
    if (text.empty()) return defaultValue;
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno only on failure, so an earlier ERANGE must not be left standing.
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    // "12abc" gives 12; "abc" leaves end at begin; "3000000000" fits long long but not 32 bits, so
    // it gives the default.
    if (end == begin || errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        return defaultValue;
    return static_cast<int32_t>(value);
}

int32_t readIntSetting(const std::string& keyName, const std::string& valueName, int32_t defaultValue,
                       bool createKey) {
    return parseIntSetting(readSetting(keyName, valueName, std::to_string(defaultValue), createKey), defaultValue);
}

bool writeSetting(const std::string& keyName, const std::string& valueName, const std::string& text) {
    unsigned long errorCode = 0;
    auto key = platform::UserSettingsKey::open(keyPath(keyName));
    if (!key) key = platform::UserSettingsKey::create(keyPath(keyName), &errorCode);
    if (!key) {
        reportMessage("Failed to create folder in registry, error " + std::to_string(errorCode));
        return false;
    }
    if (!key->writeString(valueName, text)) {
        reportMessage("Failed to save credentials to registry");
        return false;
    }
    return true;
}

// The newline plus endl make the blank line, and endl also flushes.
void reportMessage(const std::string& text) { std::cout << text << "\n" << std::endl; }

}  // namespace synaplex
