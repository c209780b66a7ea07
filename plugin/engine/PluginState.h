#pragma once
// What the front ends (the host adapter, the frei0r effect) keep for the
// whole process besides the engine: the module handle and the render lock.

#include <mutex>

#include "platform/ModuleHandle.h"

namespace shadelift {

// Recorded once, when the library is attached to the process.
void recordModuleHandle(platform::ModuleHandle module);
platform::ModuleHandle moduleHandle();

// Serialises all frames through the engine with each other and with set-down.
std::mutex& renderLock();

}  // namespace shadelift
