#pragma once
// The commands of the plug-in's life: about, global set-up and set-down.

#include "platform/EffectHost.h"

namespace shadelift {

// Writes the product name, its version and the description into the return message.
host::ErrorCode about(const host::InData& inData, host::OutData& outData);
// Reports the effect's version and flags, then creates and initialises the engine.
host::ErrorCode globalSetup(const host::InData& inData, host::OutData& outData);
// Frees the engine's frame images once no render runs.
host::ErrorCode globalSetdown();

}  // namespace shadelift
