#pragma once
// How a process that drives the plug-in file asks it to retouch all skin of
// every frame, as before faces were found, instead of the faces it finds: the
// host's parameters stay as saved projects know them.

namespace shadelift {

// Set to "1" in the process's environment.
constexpr const char* allSkinVariable = "SHADELIFT_ALL_SKIN";

}  // namespace shadelift
