// The library's load and unload hooks run from DllMain: a false load hook
// fails LoadLibrary itself, so a caller never gets a half-working library.

#include <windows.h>

#include "platform/LibraryLifetime.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH: return platform::onLibraryLoad() ? TRUE : FALSE;
        case DLL_PROCESS_DETACH:
            // At process exit the other libraries may already be gone: release
            // them only when this library is unloaded on its own.
            if (!reserved) platform::onLibraryUnload();
            return TRUE;
        default: return TRUE;
    }
}
