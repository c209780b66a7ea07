#pragma once
// Text encodings: the stand-in for the system's UTF-8 code page conversions.

#include <string>

namespace platform {

// Strict conversions between UTF-8 and UTF-16; text that is not valid in its
// encoding gives an empty result.
std::u16string utf8ToUtf16(const std::string& text);
std::string utf16ToUtf8(const std::u16string& text);

// Text in the system's wide encoding (UTF-32 here) as UTF-8.
std::string toUtf8(const std::wstring& text);

// Writes a line of wide text to the standard output stream.
void writeWideLine(const std::wstring& text);

}  // namespace platform
