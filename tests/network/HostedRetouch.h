#pragma once
// Images through the real plug-in in the stand-in host, as 8-bit ARGB frames.

#include "HostedPlugIn.h"
#include "TestImage.h"

namespace shadelift::test {

// The image through `effect`, as 8-bit RGB; throws if the render fails.
Image retouched(hosttest::HostedPlugIn& plugIn, hosttest::EffectInstance& effect, const Image& rgb);
// The image through a new instance of the effect at its default controls.
Image retouched(hosttest::HostedPlugIn& plugIn, const Image& rgb);

}  // namespace shadelift::test
