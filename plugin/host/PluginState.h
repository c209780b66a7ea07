#pragma once
// What the adapter keeps for the whole process besides the engine: the
// plug-in's module handle and the render lock.

#include <mutex>

#include "platform/ModuleHandle.h"

namespace shadelift {

// Recorded once, when the library is attached to the process.
void recordModuleHandle(platform::ModuleHandle module);
platform::ModuleHandle moduleHandle();

// Serialises all render tasks with each other and with global set-down.
std::mutex& renderLock();

}  // namespace shadelift
