// The tone blend against hand-worked values and a plainly written reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "math_utils_blend.h"

namespace {

using shadelift::applyToneCorrection;

struct Pixels {
    int width, height, channels;
    std::vector<float> samples;
    ImageRecord record() { return {width, height, channels, samples.data()}; }
};

Pixels uniform(int width, int height, int channels, float value) {
    return {width, height, channels, std::vector<float>(static_cast<size_t>(width) * height * channels, value)};
}

// R, G, B of one blended pixel of value a.
std::vector<float> blendOne(float a, float m, float sensitivity, float warmthControl) {
    Pixels map = uniform(1, 1, 1, m), in = uniform(1, 1, 3, a), out = uniform(1, 1, 3, -9.0f);
    applyToneCorrection(map.record(), in.record(), out.record(), sensitivity / 100.0f, 1.0f + warmthControl / 100.0f);
    return out.samples;
}

TEST(ToneBlend, HandWorkedValues) {
    const struct {
        float a, m, sensitivity, warmth;
        float r, g, b;
    } cases[] = {
        {0.25f, 0.5f, 100, 0, 0.5f, 0.5f, 0.5f},           // a full step toward the square root
        {0.25f, -0.5f, 100, 0, 0.0625f, 0.0625f, 0.0625f},  // a full step toward the square
        {0.25f, 0.5f, 75, 50, 0.53125f, 0.4375f, 0.375f},   // warmth tilts red up and blue down
        {1.0f, 0.5f, 100, 100, 1.0f, 1.0f, 1.0f},           // ones stay ones
        {1.0f, -3.0f, 100, 100, 1.0f, 1.0f, 1.0f},
        {0.5f, -1.0f, 100, 0, 0.0f, 0.0f, 0.0f},            // amount -2 extrapolates to 0
        {0.25f, 1.0f, 100, 0, 0.75f, 0.75f, 0.75f},         // amount 2 extrapolates to 0.75
        {0.4f, 0.3f, 0, 0, 0.4f, 0.4f, 0.4f},               // Sensitivity 0 changes nothing
        {-0.2f, 0.3f, 100, 0, -0.2f, -0.2f, -0.2f},         // samples below 0 are not moved
    };
    for (const auto& c : cases) {
        const auto rgb = blendOne(c.a, c.m, c.sensitivity, c.warmth);
        EXPECT_FLOAT_EQ(rgb[0], c.r) << c.a << " " << c.m << " " << c.sensitivity << " " << c.warmth;
        EXPECT_FLOAT_EQ(rgb[1], c.g) << c.a << " " << c.m << " " << c.sensitivity << " " << c.warmth;
        EXPECT_FLOAT_EQ(rgb[2], c.b) << c.a << " " << c.m << " " << c.sensitivity << " " << c.warmth;
    }
}

double referenceCurve(double a, double b) {
    if (a <= 0) return a;
    return b <= 0 ? a + (a * a - a) * -b : a + (std::sqrt(a) - a) * b;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Where the curve has nothing to move, or no amount to move it by (a map
// value that is not finite counts as none), every sample comes back bit for
// bit: no 0 for negatives, no NaN from 0 x infinity.
TEST(ToneBlend, UnmovableSamplesAndZeroAmountsComeBackBitForBit) {
    constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float unmovable[] = {0.0f, -0.0f, -0.25f, -inf, inf, nan};
    const float movable[] = {1e-30f, 0.02f, 0.05f, 0.5f, 1.0f, 1.5f, 3e18f, 1e20f /* its square overflows */};
    for (const float a : unmovable)
        for (const float m : {0.0f, 0.5f, -0.5f, 3.0f, -3.0f})
            for (const float sensitivity : {0.0f, 75.0f, 100.0f}) {
                const auto rgb = blendOne(a, m, sensitivity, 100);
                for (int c = 0; c < 3; ++c)
                    EXPECT_TRUE(sameBits(rgb[c], a)) << a << " " << m << " " << sensitivity << " -> " << rgb[c];
            }
    for (const float a : movable)
        for (const auto& [m, sensitivity] : {std::pair{0.0f, 75.0f}, {-0.0f, 100.0f}, {0.5f, 0.0f}, {-0.5f, 0.0f},
                                             {nan, 75.0f}, {inf, 75.0f}, {-inf, 75.0f}}) {
            const auto rgb = blendOne(a, m, sensitivity, 100);
            for (int c = 0; c < 3; ++c)
                EXPECT_TRUE(sameBits(rgb[c], a)) << a << " " << m << " " << sensitivity << " -> " << rgb[c];
        }
}

TEST(ToneBlend, MatchesAPlainReferenceOnEveryPixel) {
    // Sizes with fewer pixels than threads, an uneven split and a frame-like one.
    const int sizes[][2] = {{1, 1}, {3, 3}, {7, 3}, {641, 359}};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> sample(-0.1f, 1.1f), correction(-0.7f, 0.7f);
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        Pixels map = uniform(w, h, 1, 0), in = uniform(w, h, 3, 0), out = uniform(w, h, 3, -9.0f);
        for (float& m : map.samples) m = correction(random);
        for (float& v : in.samples) v = sample(random);
        const float strength = 0.75f, warmth = 1.35f;
        applyToneCorrection(map.record(), in.record(), out.record(), strength, warmth);
        for (size_t i = 0; i < map.samples.size(); ++i) {
            const double s = map.samples[i] * 2.0 * strength;
            const double amounts[3] = {s * warmth, s, s / warmth};
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(out.samples[i * 3 + c], referenceCurve(in.samples[i * 3 + c], amounts[c]), 2e-6)
                    << w << "x" << h << " pixel " << i << " channel " << c;
        }
    }
}

// Whole frames go through wider vector code than single pixels do (eight
// pixels at a time where the processor has AVX); every sample must come out
// as a lone pixel's does, special values included.
TEST(ToneBlend, AFramesPixelsComeOutAsLonePixelsDo) {
    constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float samples[] = {0.0f, -0.0f, -0.25f, inf, nan, 1e-30f, 0.02f, 0.5f, 1.0f, 1.5f, 1e20f, 0.3f, 0.7f};
    const float corrections[] = {0.0f, -0.0f, 0.5f, -0.5f, 3.0f, -3.0f, nan, inf, 0.2f, -0.1f, 0.45f};
    // 333 pixels: shares of 34 to 333 (up to ten threads, one per core), each
    // eight pixels at a time, then four, then alone. Every fourth sample is a
    // special one, the rest are random.
    const int w = 37, h = 9;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> sample(-0.1f, 1.1f), correction(-0.7f, 0.7f);
    Pixels map = uniform(w, h, 1, 0), in = uniform(w, h, 3, 0), out = uniform(w, h, 3, -9.0f);
    for (size_t i = 0; i < map.samples.size(); ++i)
        map.samples[i] = i % 4 ? correction(random) : corrections[i / 4 % std::size(corrections)];
    for (size_t i = 0; i < in.samples.size(); ++i)
        in.samples[i] = i % 4 ? sample(random) : samples[i / 4 % std::size(samples)];
    const float sensitivity = 75.0f, warmthControl = 35.0f;
    applyToneCorrection(map.record(), in.record(), out.record(), sensitivity / 100.0f, 1.0f + warmthControl / 100.0f);
    for (size_t i = 0; i < map.samples.size(); ++i) {
        Pixels onePixel = uniform(1, 1, 3, 0), alone = uniform(1, 1, 3, -9.0f), oneValue = uniform(1, 1, 1, 0);
        std::copy_n(in.samples.begin() + i * 3, 3, onePixel.samples.begin());
        oneValue.samples[0] = map.samples[i];
        applyToneCorrection(oneValue.record(), onePixel.record(), alone.record(), sensitivity / 100.0f,
                            1.0f + warmthControl / 100.0f);
        for (int c = 0; c < 3; ++c)
            ASSERT_TRUE(sameBits(out.samples[i * 3 + c], alone.samples[c]))
                << "pixel " << i << " channel " << c << ": " << out.samples[i * 3 + c] << " against "
                << alone.samples[c];
    }
}

TEST(ToneBlend, FourthChannelTakesTheInputsOrOne) {
    Pixels map = uniform(2, 2, 1, 0.2f), rgba = uniform(2, 2, 4, 0.3f), rgb = uniform(2, 2, 3, 0.3f);
    Pixels out = uniform(2, 2, 4, -9.0f);
    applyToneCorrection(map.record(), rgba.record(), out.record(), 1.0f, 1.0f);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(out.samples[p * 4 + 3], 0.3f);
    applyToneCorrection(map.record(), rgb.record(), out.record(), 1.0f, 1.0f);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(out.samples[p * 4 + 3], 1.0f);
}

TEST(ToneBlendDeathTest, RefusesAWarmthFactorNearZero) {
    Pixels map = uniform(1, 1, 1, 0), in = uniform(1, 1, 3, 0.5f), out = uniform(1, 1, 3, 0);
    EXPECT_DEATH(applyToneCorrection(map.record(), in.record(), out.record(), 1.0f, 0.0f),
                 "Assertion failed: warmth > 1e-3");
}

}  // namespace
