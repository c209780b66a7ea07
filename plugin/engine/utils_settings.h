#pragma once

#include <string>

namespace shadelift {

// The per-user text value `valueName` under SOFTWARE\<keyName>. A missing or
// empty value is stored as `defaultValue` and returned; when the key is
// missing and may not be created, the default is returned.
std::string readUserSetting(const std::u16string& keyName, const std::string& valueName,
                            const std::string& defaultValue, bool createKey);

}  // namespace shadelift
