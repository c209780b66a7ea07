// The per-pixel conversions between the host's depths and the engine's
// samples, against hand-worked values.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

#include "PixelPasses.h"

namespace shadelift {
namespace {

// A quiet NaN serves both as a sample the output pass must turn into 0 and as an earlier sample
// that no pixel read can equal.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A one-pixel frame for one host depth. read() fills samples from a pixel through the input pass,
// and write() turns chosen samples back into a pixel of that depth through the output pass.
template <typename Pixel>
struct OnePixel {
    float samples[3];
    // The frame is 1 by 1, so (0, 0) is the only position inside it, which the out-of-frame test
    // relies on.
    PixelPassContext context{samples, 1, 1, false};
    // Dereferencing the optional is sound only because format() never returns anything but the
    // three depths the passes are expected to support.
    PixelPasses passes = *pixelPassesFor(format());

    // Pixel8 and Pixel16 map to their formats; any other pixel type falls through to the float
    // format.
    static host::PixelFormat format() {
        if constexpr (std::is_same_v<Pixel, host::Pixel8>) return host::pixelFormatArgb8;
        if constexpr (std::is_same_v<Pixel, host::Pixel16>) return host::pixelFormatArgb16;
        return host::pixelFormatArgbFloat;
    }
    // ASSERT_EQ inside a void member ends only read(), not the calling test; the test still goes
    // on to inspect samples.
    void read(const Pixel& pixel) { ASSERT_EQ(passes.input(&context, 0, 0, &pixel, nullptr), host::noError); }
    Pixel write(float red, float green, float blue, const Pixel& in) {
        samples[0] = red;
        samples[1] = green;
        samples[2] = blue;
        Pixel out{};
        // `in` supplies the alpha the output keeps, and out starts zeroed so any channel the pass
        // leaves alone reads 0.
        EXPECT_EQ(passes.output(&context, 0, 0, &in, &out), host::noError);
        return out;
    }
};

// Full scale is 255 for 8 bits and 32768 for 16 bits, so 16-bit 49152 reads as 1.5, not limited.
// The float depth copies its samples, and the alpha channel never reaches the samples at any
// depth.
TEST(PixelPasses, InputDividesByTheDepthsFullScale) {
    OnePixel<host::Pixel8> eight;
    eight.read({200, 255, 128, 0});
    EXPECT_EQ(eight.samples[0], 1.0f);
    EXPECT_EQ(eight.samples[1], 128.0f / 255.0f);
    EXPECT_EQ(eight.samples[2], 0.0f);

    OnePixel<host::Pixel16> sixteen;
    sixteen.read({1, 32768, 16384, 49152});
    EXPECT_EQ(sixteen.samples[0], 1.0f);
    EXPECT_EQ(sixteen.samples[1], 0.5f);
    EXPECT_EQ(sixteen.samples[2], 1.5f);

    OnePixel<host::PixelFloat> floating;
    floating.read({0.25f, 2.0f, -0.5f, 0.125f});
    EXPECT_EQ(floating.samples[0], 2.0f);
    EXPECT_EQ(floating.samples[1], -0.5f);
    EXPECT_EQ(floating.samples[2], 0.125f);
}

TEST(PixelPasses, IntegerOutputsAreLimitedToTheirRangeAndKeepTheInputsAlpha) {
    // sample: 8-bit, 16-bit. Truncation toward zero; below 0 and NaN give 0.
    const struct {
        float sample;
        uint8_t eight;
        uint16_t sixteen;
    } cases[] = {
        {0.0f, 0, 0},        {0.5f, 127, 16384},   {1.0f, 255, 32768}, {1.5f, 255, 32768},
        {0.999f, 254, 32735}, {-0.5f, 0, 0},       {-1e30f, 0, 0},     {nan, 0, 0},
        {std::numeric_limits<float>::infinity(), 255, 32768},
    };
    OnePixel<host::Pixel8> eight;
    OnePixel<host::Pixel16> sixteen;
    for (const auto& c : cases) {
        // Red and blue carry the case while green stays at 0.5 as a control (127 in 8 bits, 16384
        // in 16 bits), and the input's colour 1, 2, 3 is ignored.
        const host::Pixel8 out8 = eight.write(c.sample, 0.5f, c.sample, {200, 1, 2, 3});
        EXPECT_EQ(out8.alpha, 200) << c.sample;
        EXPECT_EQ(out8.red, c.eight) << c.sample;
        EXPECT_EQ(out8.green, 127) << c.sample;
        EXPECT_EQ(out8.blue, c.eight) << c.sample;
        const host::Pixel16 out16 = sixteen.write(0.5f, c.sample, c.sample, {40000, 1, 2, 3});
        EXPECT_EQ(out16.alpha, 40000) << c.sample;
        EXPECT_EQ(out16.red, 16384) << c.sample;
        EXPECT_EQ(out16.green, c.sixteen) << c.sample;
    }
}

TEST(PixelPasses, FloatOutputCarriesTheSamplesUnlimited) {
    OnePixel<host::PixelFloat> floating;
    const host::PixelFloat out = floating.write(1.5f, -0.25f, 2.0f, {0.75f, 0, 0, 0});
    EXPECT_EQ(out.alpha, 0.75f);
    EXPECT_EQ(out.red, 1.5f);
    EXPECT_EQ(out.green, -0.25f);
    EXPECT_EQ(out.blue, 2.0f);
}

// Division on input followed by truncation on output must not lose a level; for example, 128 / 255
// times 255 has to truncate back to 128. The 16-bit loop stops at 32768 because anything above it
// is written as 32768.
TEST(PixelPasses, EveryIntegerChannelValueMakesTheRoundTrip) {
    OnePixel<host::Pixel8> eight;
    for (int v = 0; v <= 255; ++v) {
        const auto c = uint8_t(v);
        eight.read({0, c, c, c});
        // ASSERT stops at the first lost value instead of reporting thousands.
        ASSERT_EQ(eight.write(eight.samples[0], eight.samples[1], eight.samples[2], {}).red, c) << v;
    }
    OnePixel<host::Pixel16> sixteen;
    for (int v = 0; v <= 32768; ++v) {
        const auto c = uint16_t(v);
        sixteen.read({0, c, c, c});
        ASSERT_EQ(sixteen.write(sixteen.samples[0], sixteen.samples[1], sixteen.samples[2], {}).blue, c) << v;
    }
}

// Each row preloads samples as if from an earlier frame. Red 255 reads as the 1.0 already held, so
// nothing changes. Blue 1 reads as 1/255, which differs from 0. The NaN never compares equal, so a
// read of 0 counts as a change.
TEST(PixelPasses, TheInputPassNotesAnyChangedSample) {
    const struct {
        float before[3];
        host::Pixel8 pixel;
        bool changed;
    } cases[] = {
        {{1.0f, 0.0f, 0.0f}, {9, 255, 0, 0}, false},
        {{1.0f, 0.0f, 0.0f}, {9, 255, 0, 1}, true},
        {{nan, 0.0f, 0.0f}, {9, 0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        OnePixel<host::Pixel8> pixel;
        std::copy_n(c.before, 3, pixel.samples);
        pixel.read(c.pixel);
        // The cast prints blue as a number rather than a character.
        EXPECT_EQ(pixel.context.changed.load(), c.changed) << int(c.pixel.blue);
    }
    // An equal pixel never takes a change back.
    OnePixel<host::Pixel8> pixel;
    std::fill_n(pixel.samples, 3, 0.0f);
    pixel.context.changed = true;
    pixel.read({0, 0, 0, 0});
    EXPECT_TRUE(pixel.context.changed.load());
}

TEST(PixelPasses, PositionsOutsideTheFrameAndOtherFormatsAreNotConverted) {
    OnePixel<host::Pixel8> pixel;
    const host::Pixel8 in{};
    host::Pixel8 out{};
    // (1, 0) and (0, 1) lie just past the 1 by 1 frame, and (-1, 0) lies before it.
    for (const auto& [x, y] : {std::pair{1, 0}, {0, 1}, {-1, 0}})
        EXPECT_EQ(pixel.passes.output(&pixel.context, x, y, &in, &out), host::badCallbackParameter);
    EXPECT_FALSE(pixelPassesFor(host::pixelFormatBad).has_value());
    EXPECT_FALSE(pixelPassesFor(host::fourCharCode("yuva")).has_value());
}

}  // namespace
}  // namespace shadelift
