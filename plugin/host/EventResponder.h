#pragma once
// The answers to user-interface events. The effect declares no custom user
// interface, so a host sends none; one that does gets these answers.

#include "platform/EffectHost.h"

namespace shadelift {

host::ErrorCode respondToEvent(const host::InData& inData, host::OutData& outData, host::EventExtra& event);

}  // namespace shadelift
