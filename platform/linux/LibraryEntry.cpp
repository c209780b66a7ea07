// Runs the library's load and unload hooks as a Windows DLL's DllMain would.
// Linux cannot fail a load from here; a library whose load hook fails stays
// loaded and reports the failure from its own functions.

#include "platform/LibraryLifetime.h"

namespace {

__attribute__((constructor)) void libraryLoaded() { platform::onLibraryLoad(); }

__attribute__((destructor)) void libraryUnloaded() { platform::onLibraryUnload(); }

}  // namespace
