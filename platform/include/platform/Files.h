#pragma once
// File operations whose system calls differ between platforms.

#include <string>

namespace platform {

// Creates a new empty file in `folder` named prefix + a unique part + suffix,
// with the permissions of any new file, and returns its path. Throws std::system_error, with the reason, when it cannot.
std::string createUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix);

// Renames `from` to `to` in one step. Without `replace` an existing `to` is
// kept and the call fails. Throws std::system_error, with the reason, on failure.
void renameFile(const std::string& from, const std::string& to, bool replace);

// The file of the running program.
std::string executableFile();

}  // namespace platform
