#pragma once
// The draw event: the engine's status text in the effect's control area.

#include "platform/EffectHost.h"

namespace shadelift {

// The host's error of the first drawing call that failed, 516 when a drawing suite is missing.
host::ErrorCode drawStatus(const host::InData& inData, host::OutData& outData, host::EventExtra& event);

}  // namespace shadelift
