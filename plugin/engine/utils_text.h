#pragma once
// The plug-in keeps narrow text in UTF-8 and converts to UTF-16 only at the
// system boundary (window texts, settings, file names).

#include <string>

#include "platform/Text.h"

namespace shadelift {

// An input that cannot be converted gives an empty result.
inline std::u16string utf8ToWide(const std::string& text) { return platform::utf8ToUtf16(text); }
inline std::string wideToUtf8(const std::u16string& text) { return platform::utf16ToUtf8(text); }

}  // namespace shadelift
