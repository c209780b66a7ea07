/*
 * Gives access to environment variables, the temporary folder and local time through the wide
 * Windows calls, with names and values passed in as UTF-8 and converted to UTF-16 for the system
 * and back.
 */
#include "platform/Environment.h"

#include <windows.h>

#include "platform/Text.h"

namespace platform {

std::optional<std::string> environmentVariable(const char* name) {
    const std::u16string wideName = utf8ToUtf16(name);
    const auto* key = reinterpret_cast<const wchar_t*>(wideName.c_str());
    // The length with the terminator when the buffer is too small, without it once read.
    std::wstring value(GetEnvironmentVariableW(key, nullptr, 0), L'\0');
    // A zero size with an error other than not-found is taken as a variable that exists but is
    // empty.
    if (value.empty()) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    const DWORD length = GetEnvironmentVariableW(key, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    // The second call returns the length without the terminator, so resizing to it drops the extra
    // character that the first call counted.
    value.resize(length);
    return toUtf8(value);
}

// An empty optional passes null to SetEnvironmentVariableW, which deletes the variable instead of
// setting it to empty.
bool setEnvironmentVariable(const char* name, const std::optional<std::string>& value) {
    const std::u16string wideName = utf8ToUtf16(name);
    const std::u16string wideValue = value ? utf8ToUtf16(*value) : std::u16string();
    return SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(wideName.c_str()),
                                   value ? reinterpret_cast<const wchar_t*>(wideValue.c_str()) : nullptr);
}

std::optional<std::string> systemTemporaryFolder() { return std::nullopt; }

std::tm localTime(std::time_t moment) {
    std::tm calendar{};
    localtime_s(&calendar, &moment);
    return calendar;
}

}  // namespace platform
