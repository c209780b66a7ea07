// Frames through the render command, the real engine and the real backend, in
// the host's three pixel depths.

#include <gtest/gtest.h>

#include <array>

#include "HostedPlugIn.h"
#include "platform/MemoryLimit.h"

namespace hosttest {
namespace {

const host::PixelFormat depths[] = {host::pixelFormatArgb8, host::pixelFormatArgb16, host::pixelFormatArgbFloat};

class Render : public ::testing::Test {
protected:
    void SetUp() override { plugIn.host.takeMessages(); }
    HostedPlugIn plugIn;
    EffectInstance effect = plugIn.host.newInstance();
};

// The channels of pixel (x, y) as floats, whatever the depth.
std::array<float, 4> channels(const FrameWorld& world, int32_t x, int32_t y) {
    switch (world.format()) {
        case host::pixelFormatArgb16: {
            const auto& p = world.pixel<host::Pixel16>(x, y);
            return {float(p.alpha), float(p.red), float(p.green), float(p.blue)};
        }
        case host::pixelFormatArgbFloat: {
            const auto& p = world.pixel<host::PixelFloat>(x, y);
            return {p.alpha, p.red, p.green, p.blue};
        }
        default: {
            const auto& p = world.pixel<host::Pixel8>(x, y);
            return {float(p.alpha), float(p.red), float(p.green), float(p.blue)};
        }
    }
}

TEST_F(Render, WithoutCorrectionEveryDepthComesBackAsItWent) {
    passThrough.applyTo(effect);
    for (const host::PixelFormat format : depths) {
        FrameWorld input = patternedWorld(67, 45, format, 1);
        FrameWorld output(67, 45, format);
        const CommandResult result = plugIn.host.render(effect, input, output);
        EXPECT_EQ(result.error, host::noError);
        EXPECT_EQ(result.out.outFlags, host::outFlagRefreshUi);
        EXPECT_TRUE(output.samePixels(input)) << format;
    }
    EXPECT_TRUE(plugIn.host.takeMessages().empty());
    EXPECT_EQ(plugIn.host.services().outstandingSuites(), 0);
}

TEST_F(Render, TheMaskViewShowsTheEnginesMapInEveryDepthAndKeepsAlpha) {
    Controls mask;
    mask.showMask = 1;
    mask.applyTo(effect);
    for (const host::PixelFormat format : depths) {
        FrameWorld input = patternedWorld(40, 32, format, 2);
        FrameWorld output(40, 32, format);
        ASSERT_EQ(plugIn.host.render(effect, input, output).error, host::noError);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const auto out = channels(output, x, y);
                ASSERT_EQ(out[0], channels(input, x, y)[0]) << format << " " << x << "," << y;
                ASSERT_EQ(out[1], out[2]) << format << " " << x << "," << y;
                ASSERT_EQ(out[2], out[3]) << format << " " << x << "," << y;
            }
    }
}

TEST_F(Render, AnEightBitPixelMakesTheRoundTrip) {
    passThrough.applyTo(effect);
    FrameWorld input = patternedWorld(9, 7, host::pixelFormatArgb8, 3);
    input.pixel<host::Pixel8>(4, 5) = {200, 255, 128, 0};
    FrameWorld output(9, 7, host::pixelFormatArgb8);
    ASSERT_EQ(plugIn.host.render(effect, input, output).error, host::noError);
    const host::Pixel8 pixel = output.pixel<host::Pixel8>(4, 5);
    EXPECT_EQ(pixel.alpha, 200);
    EXPECT_EQ(pixel.red, 255);
    EXPECT_EQ(pixel.green, 128);
    EXPECT_EQ(pixel.blue, 0);
}

TEST_F(Render, SamplesAboveFullScaleAreLimitedOnlyInIntegerDepths) {
    passThrough.applyTo(effect);
    // 49152 / 32768 and the float values reach the engine as 1.5 and 2.0 and pass the blend unchanged.
    const struct {
        host::PixelFormat format;
        float in, out;
    } cases[] = {
        {host::pixelFormatArgb16, 49152, 32768},
        {host::pixelFormatArgbFloat, 1.5f, 1.5f},
        {host::pixelFormatArgbFloat, 2.0f, 2.0f},
    };
    for (const auto& c : cases) {
        FrameWorld input = patternedWorld(8, 8, c.format, 4);
        FrameWorld output(8, 8, c.format);
        if (c.format == host::pixelFormatArgb16)
            input.pixel<host::Pixel16>(3, 2).red = uint16_t(c.in);
        else
            input.pixel<host::PixelFloat>(3, 2).red = c.in;
        ASSERT_EQ(plugIn.host.render(effect, input, output).error, host::noError);
        EXPECT_EQ(channels(output, 3, 2)[1], c.out) << c.in;
        EXPECT_EQ(channels(output, 3, 2)[2], channels(input, 3, 2)[2]) << c.in;
    }
}

TEST_F(Render, OnlyAChangedFrameRunsTheNetworkAgain) {
    FrameWorld input = patternedWorld(48, 40, host::pixelFormatArgb8, 5);
    FrameWorld output(48, 40, host::pixelFormatArgb8);
    const int before = predictionsSoFar();
    ASSERT_EQ(plugIn.host.render(effect, input, output).error, host::noError);
    EXPECT_EQ(predictionsSoFar(), before + 1);
    const FrameWorld first = output;

    ASSERT_EQ(plugIn.host.render(effect, input, output).error, host::noError);
    EXPECT_EQ(predictionsSoFar(), before + 1);
    EXPECT_TRUE(output.samePixels(first));

    auto& blue = input.pixel<host::Pixel8>(47, 39).blue;
    blue = uint8_t(blue == 255 ? 254 : blue + 1);
    ASSERT_EQ(plugIn.host.render(effect, input, output).error, host::noError);
    EXPECT_EQ(predictionsSoFar(), before + 2);
}

TEST(RenderWithoutConversion, TheOutputWorldStaysAsTheHostGaveIt) {
    const struct {
        HostOptions options;
        host::PixelFormat format;
        host::ErrorCode error;
    } cases[] = {
        {{}, host::pixelFormatBad, host::noError},
        {{}, host::fourCharCode("yuva"), host::noError},
        {{.withheldSuites = {"PF World Suite"}}, host::pixelFormatArgb8, suiteNotProvided},
        {{.withheldSuites = {"PF Iterate8 Suite"}}, host::pixelFormatArgb8, host::noError},
    };
    for (const auto& c : cases) {
        HostedPlugIn plugIn(c.options);
        EffectInstance effect = plugIn.host.newInstance();
        FrameWorld input = patternedWorld(16, 12, c.format, 6);
        FrameWorld output = patternedWorld(16, 12, c.format, 7);
        const FrameWorld given = output;
        const CommandResult result = plugIn.host.render(effect, input, output);
        EXPECT_EQ(result.error, c.error) << c.format;
        EXPECT_EQ(result.returnMessage(), "") << c.format;
        EXPECT_TRUE(output.samePixels(given)) << c.format;
        EXPECT_EQ(plugIn.host.services().outstandingSuites(), 0) << c.format;
    }
}

// The engine cannot allocate its images in a process short of memory: the
// frame passes through. Run in a child process, which keeps the limit to itself.
TEST_F(Render, AFrameTheEngineCannotHoldPassesThroughUnchanged) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int32_t side = 4096;  // the engine's first image alone needs 192 MiB
    FrameWorld input = patternedWorld(side, side, host::pixelFormatArgb8, 8);
    FrameWorld output(side, side, host::pixelFormatArgb8);
    plugIn.host.takeMessages();
    EXPECT_EXIT(
        {
            if (!platform::limitMemoryGrowth(120u << 20)) std::_Exit(1);
            const CommandResult result = plugIn.host.render(effect, input, output);
            const auto shown = plugIn.host.takeMessages();
            const bool told = shown.size() == 1 &&
                              shown[0].text == "Kestrova Shadelift Premiere:\nNot enough RAM to process the image!";
            std::_Exit(result.error != host::noError ? 2 : !output.samePixels(input) ? 3 : !told ? 4 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace hosttest
