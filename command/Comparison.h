#pragma once
// The picture that --compare asks for: a frame before and after the effect and
// its correction mask made four times as strong, side by side, each labelled.

#include "EffectControls.h"
#include "Frame.h"
#include "OutputFile.h"
#include "PlugInSession.h"

namespace shadelift::cli {

// `rendered` is what the plug-in made of `before` with `controls`; the other
// view (mask or result) is rendered from the same frame, which the plug-in
// does not run its network on again.
void writeComparison(PlugInSession& plugIn, const Frame& before, const Frame& rendered, const EffectControls& controls,
                     const OutputFile& file);

}  // namespace shadelift::cli
