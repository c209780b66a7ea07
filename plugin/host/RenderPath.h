#pragma once
// Rendering one frame: the host's input world through the engine into the
// output world, as a task on a worker thread while the host's thread waits.

#include "platform/EffectHost.h"

namespace shadelift {

// Returns 0, or the host's error from the world suite or the world copy. A
// frame that could not be rendered is never reported as good: an exception
// inside the task goes on to the entry point as an error code (out of memory,
// a host error's own code, else internalStructureDamaged).
host::ErrorCode render(const host::InData& inData, host::World& input, host::ParamDef* params[],
                       host::World& output);

}  // namespace shadelift
