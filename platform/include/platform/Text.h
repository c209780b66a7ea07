#pragma once
// Text in the system's wide encoding (UTF-16 on Windows, UTF-32 elsewhere).

#include <string>

namespace platform {

std::string toUtf8(const std::wstring& text);

// Writes a line of wide text to the standard output stream.
void writeWideLine(const std::wstring& text);

}  // namespace platform
