#pragma once
// The two-step render path: smart pre-render asks for the input over the
// requested area, smart render checks the worlds out and renders them.

#include "platform/EffectHost.h"

namespace shadelift {

// Grows `destination` to cover `source`; an empty rectangle (left >= right or top >= bottom) adds nothing.
void uniteRect(host::Rect& destination, const host::Rect& source);

host::ErrorCode smartPreRender(const host::InData& inData, host::PreRenderExtra& extra);
host::ErrorCode smartRender(const host::InData& inData, host::ParamDef* params[], host::SmartRenderExtra& extra);

}  // namespace shadelift
