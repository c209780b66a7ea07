#pragma once
// Hooks that the platform calls when the library linking this object is loaded
// into a process and when it is unloaded (DllMain on Windows, ELF constructor
// and destructor elsewhere). The library defines both.

namespace platform {

// Returns false when the library cannot work; on Windows that fails the load.
bool onLibraryLoad();
void onLibraryUnload();

}  // namespace platform
