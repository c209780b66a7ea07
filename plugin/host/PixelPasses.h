#pragma once
// The per-pixel conversions between the host's worlds and the engine's float
// RGB images, run by the host's iterate over every pixel of the output world.

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/EffectHost.h"

namespace shadelift {

// The reference value that the passes receive. The host may run a pass on
// several threads; each pixel touches only its own three samples.
struct PixelPassContext {
    float* samples;  // 3 per pixel, rows of `width` pixels
    int32_t width;
    int32_t height;
    std::atomic<bool> changed;  // set by the input pass when a sample differs from the one it replaces
};

struct PixelPasses {
    host::IteratePixelFunction input;   // reads the input pixel into the samples
    host::IteratePixelFunction output;  // writes the samples and the input's alpha to the output pixel
};

// The passes of a pixel format; nullopt for a format that is not converted.
std::optional<PixelPasses> pixelPassesFor(host::PixelFormat format);

}  // namespace shadelift
