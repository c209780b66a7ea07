#pragma once
// Log files in the temporary folder, which on Linux every user may share.

#include <string>
#include <string_view>

namespace platform {

// Appends `text` to the file `path` (UTF-8) in one write, making the file when
// missing, readable by the user alone. Nothing is written when the file cannot
// be opened or is a link (or, on Linux, not the user's own regular file).
void appendToLog(const std::string& path, std::string_view text);

}  // namespace platform
