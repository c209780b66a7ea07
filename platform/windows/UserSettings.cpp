// Keys and string values under HKEY_CURRENT_USER. A key is opened for each
// operation and closed right after it, so a key object holds no handle.

#include "platform/UserSettings.h"

#include <windows.h>

#include "platform/Text.h"

namespace platform {

namespace {

// Copies the UTF-16 units one for one, which works because wchar_t is UTF-16 here; invalid UTF-8
// gives an empty name.
std::wstring wide(const std::string& utf8) {
    const std::u16string text = utf8ToUtf16(utf8);
    return std::wstring(text.begin(), text.end());
}

// An open key, closed when it goes.
class OpenKey {
public:
    // Takes over a key that is already open; the destructor closes it without checking it.
    OpenKey(HKEY key) : key_(key) {}
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey() { RegCloseKey(key_); }
    HKEY get() const { return key_; }

private:
    HKEY key_;
};

// errorCode may be null, and then the status is dropped.
void setError(unsigned long* errorCode, LSTATUS status) {
    if (errorCode) *errorCode = static_cast<unsigned long>(status);
}

}  // namespace

std::optional<UserSettingsKey> UserSettingsKey::open(const std::string& keyPath, unsigned long* errorCode) {
    HKEY key = nullptr;
    // The key is opened only to prove that it exists and can be reached with full access.
    const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, wide(keyPath).c_str(), 0, KEY_ALL_ACCESS, &key);
    if (status != ERROR_SUCCESS) {
        setError(errorCode, status);
        return std::nullopt;
    }
    // Closed at once: the returned object keeps just the path, and each read or write reopens it.
    RegCloseKey(key);
    return UserSettingsKey(keyPath);
}

std::optional<UserSettingsKey> UserSettingsKey::create(const std::string& keyPath, unsigned long* errorCode) {
    HKEY key = nullptr;
    // Creates a missing key or opens an existing one; either way only the path is kept.
    const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, wide(keyPath).c_str(), 0, nullptr,
                                           REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        setError(errorCode, status);
        return std::nullopt;
    }
    RegCloseKey(key);
    return UserSettingsKey(keyPath);
}

std::optional<std::string> UserSettingsKey::readString(const std::string& valueName) const {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(location_).c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    const OpenKey key(handle);
    const std::wstring name = wide(valueName);
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    // size counts bytes and may leave out the terminator, so one extra wchar_t leaves room for it:
    // a size of 10 gives 6 characters.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    // read goes in as the buffer's byte size and comes back as the number of bytes actually
    // stored; a value that grew since the first query fails the call.
    DWORD read = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &read) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // A stored string may or may not carry its terminator.
    text.resize(read / sizeof(wchar_t));
    // Only one trailing null is dropped, whether it came from the stored data or from the spare
    // slot.
    if (!text.empty() && text.back() == L'\0') text.pop_back();
    return toUtf8(text);
}

bool UserSettingsKey::writeString(const std::string& valueName, const std::string& text) const {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(location_).c_str(), 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS)
        return false;
    const OpenKey key(handle);
    const std::wstring value = wide(text);
    // The count includes the terminator, so "ab" is stored as 6 bytes.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.get(), wide(valueName).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          bytes) == ERROR_SUCCESS;
}

}  // namespace platform
