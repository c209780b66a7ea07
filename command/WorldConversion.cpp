#include "WorldConversion.h"

#include <algorithm>

#include <emmintrin.h>

namespace shadelift::cli {

namespace {

// Row loops over plain integers and floats, which the compiler turns into vector code.

// The host's 16-bit scale (0 to 32768) has half the steps of a file's (0 to
// 65535): round(s * 32768 / 65535), which is (s + 1) / 2 for every sample.
inline uint32_t toHost16(uint32_t sample) { return (sample + 1) >> 1; }

// The plug-in's change is applied to the file's sample, so that what it leaves
// alone keeps its lowest bit: source + round(change * 65535 / 32768), halves
// away from zero, limited to the file's range.
inline uint16_t fromHost16(uint32_t source, uint32_t rendered) {
    const int32_t change = static_cast<int32_t>(rendered) - static_cast<int32_t>(toHost16(source));
    const auto size = static_cast<uint32_t>(change < 0 ? -change : change);
    const auto scaled = static_cast<int32_t>((size * 65535u + 16384u) >> 15);
    const int32_t sample = static_cast<int32_t>(source) + (change < 0 ? -scaled : scaled);
    return static_cast<uint16_t>(std::clamp(sample, 0, 65535));
}

// Frames are R, G, B, A; worlds A, R, G, B. True when a channel changed.
template <typename Sample, typename Channel, typename Convert>
bool rowToWorld(const Sample* rgba, Channel* argb, int32_t width, Convert convert) {
    bool changed = false;
    for (int32_t x = 0; x < width; ++x) {
        const auto alpha = static_cast<Channel>(convert(rgba[4 * x + 3]));
        const auto red = static_cast<Channel>(convert(rgba[4 * x + 0]));
        const auto green = static_cast<Channel>(convert(rgba[4 * x + 1]));
        const auto blue = static_cast<Channel>(convert(rgba[4 * x + 2]));
        changed |= (argb[4 * x + 0] != alpha) | (argb[4 * x + 1] != red) | (argb[4 * x + 2] != green) |
                   (argb[4 * x + 3] != blue);
        argb[4 * x + 0] = alpha;
        argb[4 * x + 1] = red;
        argb[4 * x + 2] = green;
        argb[4 * x + 3] = blue;
    }
    return changed;
}

// The rendered colour over the source's, whose alpha stays.
template <typename Sample, typename Channel, typename Convert>
void rowFromWorld(const Channel* argb, const Sample* source, Sample* rgba, int32_t width, Convert convert) {
    for (int32_t x = 0; x < width; ++x) {
        rgba[4 * x + 0] = convert(source[4 * x + 0], argb[4 * x + 1]);
        rgba[4 * x + 1] = convert(source[4 * x + 1], argb[4 * x + 2]);
        rgba[4 * x + 2] = convert(source[4 * x + 2], argb[4 * x + 3]);
        rgba[4 * x + 3] = source[4 * x + 3];
    }
}

// The 16-bit rows, which every video frame takes, two pixels to a register.
// A pixel is 64 bits, so the frame's R, G, B, A turn into the world's
// A, R, G, B by rotating it one sample up, and back by rotating it down.
__m128i rotateUp(__m128i pixels) { return _mm_or_si128(_mm_slli_epi64(pixels, 16), _mm_srli_epi64(pixels, 48)); }
__m128i rotateDown(__m128i pixels) { return _mm_or_si128(_mm_srli_epi64(pixels, 16), _mm_slli_epi64(pixels, 48)); }

bool rowToWorld16(const uint16_t* rgba, uint16_t* argb, int32_t width) {
    const __m128i zero = _mm_setzero_si128();
    __m128i changed = zero;
    int32_t x = 0;
    for (; x + 2 <= width; x += 2) {
        // pavgw gives (s + 0 + 1) >> 1, which is toHost16.
        const __m128i host = _mm_avg_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * x)), zero);
        const __m128i world = rotateUp(host);
        auto* out = reinterpret_cast<__m128i*>(argb + 4 * x);
        changed = _mm_or_si128(changed, _mm_xor_si128(world, _mm_loadu_si128(out)));
        _mm_storeu_si128(out, world);
    }
    const bool anyChanged = _mm_movemask_epi8(_mm_cmpeq_epi8(changed, zero)) != 0xFFFF;
    return rowToWorld(rgba + 4 * x, argb + 4 * x, width - x, [](uint16_t s) { return toHost16(s); }) || anyChanged;
}

// fromHost16 on four samples widened to 32 bits; the same unsigned products
// and shifts, so every sample comes out as the scalar formula gives it.
__m128i fromHost16Lanes(__m128i source, __m128i rendered, __m128i host) {
    const __m128i change = _mm_sub_epi32(rendered, host);
    const __m128i sign = _mm_srai_epi32(change, 31);
    const __m128i size = _mm_sub_epi32(_mm_xor_si128(change, sign), sign);
    // size * 65535 as (size << 16) - size, modulo 2^32 as in uint32_t.
    const __m128i product = _mm_sub_epi32(_mm_slli_epi32(size, 16), size);
    const __m128i scaled = _mm_srli_epi32(_mm_add_epi32(product, _mm_set1_epi32(16384)), 15);
    return _mm_add_epi32(source, _mm_sub_epi32(_mm_xor_si128(scaled, sign), sign));
}

void rowFromWorld16(const uint16_t* argb, const uint16_t* source, uint16_t* rgba, int32_t width) {
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(32768);
    const __m128i alpha = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    int32_t x = 0;
    for (; x + 2 <= width; x += 2) {
        const __m128i original = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * x));
        const __m128i rendered = rotateDown(_mm_loadu_si128(reinterpret_cast<const __m128i*>(argb + 4 * x)));
        const __m128i host = _mm_avg_epu16(original, zero);
        const auto samples = [&](auto unpack) {
            // Biased by -32768, so that packing with signed saturation limits to 0 ... 65535.
            return _mm_sub_epi32(
                fromHost16Lanes(unpack(original, zero), unpack(rendered, zero), unpack(host, zero)), half);
        };
        const __m128i packed =
            _mm_xor_si128(_mm_packs_epi32(samples([](__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }),
                                          samples([](__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); })),
                          _mm_set1_epi16(-32768));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba + 4 * x),
                         _mm_or_si128(_mm_andnot_si128(alpha, packed), _mm_and_si128(alpha, original)));
    }
    rowFromWorld(argb + 4 * x, source + 4 * x, rgba + 4 * x, width - x,
                 [](uint16_t s, uint16_t r) { return fromHost16(s, r); });
}

template <typename Sample>
const Sample* frameRow(const Frame& frame, int32_t y) {
    return frame.samples<Sample>() + static_cast<size_t>(y) * static_cast<size_t>(frame.width) * Frame::channels;
}

template <typename Sample>
Sample* frameRow(Frame& frame, int32_t y) {
    return frame.samples<Sample>() + static_cast<size_t>(y) * static_cast<size_t>(frame.width) * Frame::channels;
}

bool fits(const standin::FrameWorld& world, const Frame& frame) {
    return world.width() == frame.width && world.height() == frame.height && world.format() == worldFormat(frame.type);
}

}  // namespace

host::PixelFormat worldFormat(SampleType type) {
    switch (type) {
        case SampleType::uint8: return host::pixelFormatArgb8;
        case SampleType::uint16: return host::pixelFormatArgb16;
        case SampleType::float32: return host::pixelFormatArgbFloat;
    }
    return host::pixelFormatBad;
}

bool toWorld(const Frame& frame, standin::FrameWorld& world) {
    if (!fits(world, frame)) throw std::logic_error("the world does not fit the frame");
    bool changed = false;
    for (int32_t y = 0; y < frame.height; ++y) {
        switch (frame.type) {
            case SampleType::uint8:
                changed |= rowToWorld(frameRow<uint8_t>(frame, y), world.row(y), frame.width,
                                      [](uint8_t s) { return s; });
                break;
            case SampleType::uint16:
                changed |= rowToWorld16(frameRow<uint16_t>(frame, y), reinterpret_cast<uint16_t*>(world.row(y)),
                                        frame.width);
                break;
            case SampleType::float32:
                // Moved as bits, so that a change is any change of a sample's bits (-0 and NaN included).
                changed |= rowToWorld(frameRow<uint32_t>(frame, y), reinterpret_cast<uint32_t*>(world.row(y)),
                                      frame.width, [](uint32_t s) { return s; });
                break;
        }
    }
    return changed;
}

void fromWorld(const standin::FrameWorld& rendered, const Frame& source, Frame& result) {
    if (!fits(rendered, source) || !fits(rendered, result))
        throw std::logic_error("the world does not fit the frames");
    for (int32_t y = 0; y < source.height; ++y) {
        switch (source.type) {
            case SampleType::uint8:
                rowFromWorld(rendered.row(y), frameRow<uint8_t>(source, y), frameRow<uint8_t>(result, y),
                             source.width, [](uint8_t, uint8_t r) { return r; });
                break;
            case SampleType::uint16:
                rowFromWorld16(reinterpret_cast<const uint16_t*>(rendered.row(y)), frameRow<uint16_t>(source, y),
                               frameRow<uint16_t>(result, y), source.width);
                break;
            case SampleType::float32:
                rowFromWorld(reinterpret_cast<const float*>(rendered.row(y)), frameRow<float>(source, y),
                             frameRow<float>(result, y), source.width, [](float, float r) { return r; });
                break;
        }
    }
}

}  // namespace shadelift::cli
