#pragma once
// The real plug-in file in a stand-in host, and the frames and controls the
// host tests render with.

#include <cstdint>
#include <string>
#include <vector>

#include "StandInHost.h"

namespace hosttest {

using namespace standin;

// The plug-in as the build deploys it, beside synaplex/.
std::string plugInFile();
// A copy of the plug-in file in a folder without the backend.
std::string plugInCopyWithoutBackend();

// A host with the plug-in loaded; `ready` also sends global and parameter set-up.
struct HostedPlugIn {
    explicit HostedPlugIn(HostOptions options = {}, bool ready = true, const std::string& file = plugInFile());
    StandInHost host;
};

// The five visible controls, with the effect's defaults.
struct Controls {
    int showMask = 0, sensitivity = 75, warmth = 0, portraitScale = 2, inputColorspace = 1;
    void applyTo(EffectInstance& effect) const;
};

// Sensitivity 0: the blend returns every sample unchanged.
constexpr Controls passThrough{0, 0, 0, 2, 1};

// Pixels spread over the format's range (alpha included), the same for one seed.
FrameWorld patternedWorld(int32_t width, int32_t height, host::PixelFormat format, unsigned seed);

// The depths of the frames that every build of the plug-in must render alike,
// wherever it is installed, and the files that keep each build's result.
struct RenderedFrameFile {
    host::PixelFormat format;
    const char* name;
};
inline constexpr RenderedFrameFile renderedFrameFiles[] = {{host::pixelFormatArgb8, "render-8bit.u8"},
                                                           {host::pixelFormatArgbFloat, "render-float.f32"}};

// The output rows of the 300 x 200 patterned frame of seed 7 in each of those
// depths in turn, rendered by one effect instance with the visible controls at
// their defaults.
std::vector<std::vector<char>> renderedPatternedFrames(StandInHost& host);

// 48 x 40 8-bit skin with a darker patch, which the effect lightens.
FrameWorld skinWithDarkerPatch();

// Completed tiled predictions, as the backend counts them in its settings.
int predictionsSoFar();

}  // namespace hosttest
