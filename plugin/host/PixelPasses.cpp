/*
 * Builds, for each host pixel type, a pair of iterate callbacks around a shared PixelPassContext.
 * The input pass converts each channel to a float sample and stores it; the output pass converts
 * the samples back and keeps the input's alpha. A depth trait picks the conversion for 8-bit,
 * 16-bit or float pixels, and pixelPassesFor maps the host's format to the matching pair.
 */
#include "PixelPasses.h"

#include "utils_sample_conversion.h"

namespace shadelift {

namespace {

// Float channels pass unchanged, beyond 0 to 1 as well.
struct FloatDepth {
    static float toSample(float channel) { return channel; }
    static float fromSample(float sample) { return sample; }
};

template <typename Pixel>
struct DepthOf;
template <>
struct DepthOf<host::Pixel8> : Channel8 {};
template <>
struct DepthOf<host::Pixel16> : Channel16 {};
template <>
struct DepthOf<host::PixelFloat> : FloatDepth {};

// The pixel's three samples; null for a position outside the frame.
float* samplesAt(const PixelPassContext& context, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= context.width || y >= context.height) return nullptr;
    // 64-bit arithmetic keeps the index from overflowing on large frames; at width 1920, pixel (2,
    // 1) starts at (1920 + 2) * 3 = 5766.
    return context.samples + (static_cast<int64_t>(y) * context.width + x) * 3;
}

template <typename Pixel>
host::ErrorCode readInput(void* reference, int32_t x, int32_t y, const void* inPixel, void*) {
    auto& context = *static_cast<PixelPassContext*>(reference);
    float* samples = samplesAt(context, x, y);
    // A position outside the frame stores nothing and returns badCallbackParameter to the iterate.
    if (!samples) return host::badCallbackParameter;
    const auto& pixel = *static_cast<const Pixel*>(inPixel);
    using Depth = DepthOf<Pixel>;
    const float rgb[3] = {Depth::toSample(pixel.red), Depth::toSample(pixel.green), Depth::toSample(pixel.blue)};
    // Nothing clears the flag, so it ends true if even a single sample differed.
    if (replaceSamples(samples, rgb)) context.changed.store(true, std::memory_order_relaxed);
    return host::noError;
}

template <typename Pixel>
host::ErrorCode writeOutput(void* reference, int32_t x, int32_t y, const void* inPixel, void* outPixel) {
    const auto& context = *static_cast<const PixelPassContext*>(reference);
    const float* samples = samplesAt(context, x, y);
    if (!samples) return host::badCallbackParameter;
    auto& pixel = *static_cast<Pixel*>(outPixel);
    using Depth = DepthOf<Pixel>;
    pixel.alpha = static_cast<const Pixel*>(inPixel)->alpha;
    pixel.red = Depth::fromSample(samples[0]);
    pixel.green = Depth::fromSample(samples[1]);
    pixel.blue = Depth::fromSample(samples[2]);
    return host::noError;
}

template <typename Pixel>
constexpr PixelPasses passesOf() {
    return {&readInput<Pixel>, &writeOutput<Pixel>};
}

}  // namespace

std::optional<PixelPasses> pixelPassesFor(host::PixelFormat format) {
    switch (format) {
        case host::pixelFormatArgb8: return passesOf<host::Pixel8>();
        case host::pixelFormatArgb16: return passesOf<host::Pixel16>();
        case host::pixelFormatArgbFloat: return passesOf<host::PixelFloat>();
        default: return std::nullopt;
    }
}

}  // namespace shadelift
