#include "platform/Text.h"

#include <windows.h>

#include <iostream>

namespace platform {

// wchar_t is UTF-16 here: the system's wide text and char16_t share one layout.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::u16string utf8ToUtf16(const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::u16string wide(static_cast<size_t>(length), u'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, reinterpret_cast<wchar_t*>(wide.data()),
                        length);
    return wide;
}

std::string utf16ToUtf8(const std::u16string& text) {
    if (text.empty()) return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string toUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // Unpaired surrogates become U+FFFD instead of failing the whole text.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// The standard output is shared with narrow writers: wide text goes out as
// UTF-8 bytes, never through a wide-oriented stream.
void writeWideLine(const std::wstring& text) { std::cout << toUtf8(text) << std::endl; }

}  // namespace platform
