// The plug-in's attach and detach: it records its module handle, which global
// set-up hands to the engine to find the backend beside the plug-in file.

#include "PluginState.h"
#include "platform/LibraryLifetime.h"

namespace platform {

bool onLibraryLoad() {
    shadelift::recordModuleHandle(thisModule());
    return true;
}

void onLibraryUnload() {}

}  // namespace platform
