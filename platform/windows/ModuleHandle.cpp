#include "platform/ModuleHandle.h"

#include <windows.h>

namespace platform {

// The instance handle of the module whose code holds this function; its
// reference count stays as it is.
ModuleHandle thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

}  // namespace platform
