#pragma once
// Rendering one frame: the host's input world through the engine into the
// output world, as a task on a worker thread while the host's thread waits.

#include "platform/EffectHost.h"

namespace shadelift {

// Returns 0, or the host's error from the world suite. An exception inside
// the task is dropped: the output keeps what was written so far.
host::ErrorCode render(const host::InData& inData, host::World& input, host::ParamDef* params[],
                       host::World& output);

}  // namespace shadelift
