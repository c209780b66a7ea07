#pragma once
// The effect's controls: their declaration to the host and the two
// user-interface commands that change nothing.

#include "platform/EffectHost.h"

namespace shadelift {

// Declares the parameters of ShadeliftParameters.h in order; the first
// definition the host refuses ends it with the host's error.
host::ErrorCode setupParameters(const host::InData& inData, host::OutData& outData);
// User changed a parameter and update parameters UI: nothing to do.
host::ErrorCode acknowledgeParameterChange();

}  // namespace shadelift
