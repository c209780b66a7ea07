#include "PixelPasses.h"

#include <algorithm>

namespace shadelift {

namespace {

// Integer channels: full scale is `fullScale`; samples below 0 and NaN become 0.
template <typename Channel, int fullScale>
struct IntegerDepth {
    static float toSample(Channel channel) { return static_cast<float>(channel) / static_cast<float>(fullScale); }
    static Channel fromSample(float sample) {
        if (!(sample > 0.0f)) return 0;
        return static_cast<Channel>(std::min(sample, 1.0f) * static_cast<float>(fullScale));
    }
};

struct FloatDepth {
    static float toSample(float channel) { return channel; }
    static float fromSample(float sample) { return sample; }
};

template <typename Pixel>
struct DepthOf;
template <>
struct DepthOf<host::Pixel8> : IntegerDepth<uint8_t, 255> {};
template <>
struct DepthOf<host::Pixel16> : IntegerDepth<uint16_t, 32768> {};
template <>
struct DepthOf<host::PixelFloat> : FloatDepth {};

// The pixel's three samples; null for a position outside the frame.
float* samplesAt(const PixelPassContext& context, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= context.width || y >= context.height) return nullptr;
    return context.samples + (static_cast<int64_t>(y) * context.width + x) * 3;
}

template <typename Pixel>
host::ErrorCode readInput(void* reference, int32_t x, int32_t y, const void* inPixel, void*) {
    auto& context = *static_cast<PixelPassContext*>(reference);
    float* samples = samplesAt(context, x, y);
    if (!samples) return host::badCallbackParameter;
    const auto& pixel = *static_cast<const Pixel*>(inPixel);
    using Depth = DepthOf<Pixel>;
    const float rgb[3] = {Depth::toSample(pixel.red), Depth::toSample(pixel.green), Depth::toSample(pixel.blue)};
    // A NaN on either side counts as a change.
    if (!(samples[0] == rgb[0] && samples[1] == rgb[1] && samples[2] == rgb[2]))
        context.changed.store(true, std::memory_order_relaxed);
    std::copy_n(rgb, 3, samples);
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
