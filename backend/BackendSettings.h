#pragma once
// The backend's per-user settings: string values under SOFTWARE\<key>, with
// numbers stored as decimal text. A missing or unreadable value is its default.

#include <cstdint>
#include <string>

namespace synaplex {

std::string readSetting(const std::string& keyName, const std::string& valueName, const std::string& defaultValue,
                        bool createKey);
int32_t readIntSetting(const std::string& keyName, const std::string& valueName, int32_t defaultValue,
                       bool createKey);
bool writeSetting(const std::string& keyName, const std::string& valueName, const std::string& text);

// Parses text the way std::stoi does (leading blanks, optional sign, digits,
// the rest ignored); the default for empty text, no number or a number
// outside 32 bits.
int32_t parseIntSetting(const std::string& text, int32_t defaultValue);

// Writes a line and one empty line to the standard output stream.
void reportMessage(const std::string& text);

}  // namespace synaplex
