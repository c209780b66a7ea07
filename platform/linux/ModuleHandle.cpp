#include "platform/ModuleHandle.h"

namespace platform {

// This function's own code lies inside the module that links it.
ModuleHandle thisModule() { return reinterpret_cast<ModuleHandle>(&thisModule); }

}  // namespace platform
