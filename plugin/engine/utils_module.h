#pragma once

#include <string>

namespace shadelift {

// The folder of the file of the module whose code holds `addressInModule`
// (by default the plug-in itself), without a trailing separator; empty, with
// a line on the standard error stream, when it cannot be found.
std::u16string moduleFolder(const void* addressInModule = nullptr);

}  // namespace shadelift
