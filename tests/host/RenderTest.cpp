// Frames through the render command, the real engine and the real backend, in
// the host's three pixel depths.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "BackendFixture.h"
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

// Stores r, g, b (alpha full) in the world's own depth, as a file of that depth would hold them.
void setRgb(FrameWorld& world, int32_t x, int32_t y, const float rgb[3]) {
    const auto level = [](float v, float scale) { return std::lround(v * scale); };
    switch (world.format()) {
        case host::pixelFormatArgb16:
            world.pixel<host::Pixel16>(x, y) = {32768, uint16_t(level(rgb[0], 32768)), uint16_t(level(rgb[1], 32768)),
                                                uint16_t(level(rgb[2], 32768))};
            break;
        case host::pixelFormatArgbFloat: world.pixel<host::PixelFloat>(x, y) = {1.0f, rgb[0], rgb[1], rgb[2]}; break;
        default:
            world.pixel<host::Pixel8>(x, y) = {255, uint8_t(level(rgb[0], 255)), uint8_t(level(rgb[1], 255)),
                                               uint8_t(level(rgb[2], 255))};
    }
}

// Stores alpha in the world's own depth.
void setAlpha(FrameWorld& world, int32_t x, int32_t y, float alpha) {
    switch (world.format()) {
        case host::pixelFormatArgb16: world.pixel<host::Pixel16>(x, y).alpha = uint16_t(std::lround(alpha * 32768)); break;
        case host::pixelFormatArgbFloat: world.pixel<host::PixelFloat>(x, y).alpha = alpha; break;
        default: world.pixel<host::Pixel8>(x, y).alpha = uint8_t(std::lround(alpha * 255));
    }
}

// The network's map of a world's colour, from a backend context of the test's
// own loaded with the network the plug-in embeds, as the engine asks for it.
std::vector<float> networkMap(const FrameWorld& world) {
    std::vector<float> image;
    for (int32_t y = 0; y < world.height(); ++y)
        for (int32_t x = 0; x < world.width(); ++x) {
            const auto c = channels(world, x, y);
            const float full = world.format() == host::pixelFormatArgb8    ? 255.0f
                               : world.format() == host::pixelFormatArgb16 ? 32768.0f
                                                                            : 1.0f;
            for (int i = 1; i < 4; ++i) image.push_back(c[i] / full);
        }
    shadelift::test::BackendContext context;
    EXPECT_TRUE(context.loadPath(SHADELIFT_EMBEDDED_NETWORK_FILE)) << context.takeErrorText();
    const float* map = predictByTilesFloat(context.handle(), image.data(), world.width(), world.height(), 3, 1152,
                                           896, 1, nullptr, nullptr);
    EXPECT_NE(map, nullptr) << context.takeErrorText();
    return map ? std::vector<float>(map, map + world.width() * world.height()) : std::vector<float>{};
}

// Grey 0.5 m + 0.5 for a correction m (-1 black, +1 white), in the depth's
// channel: integer depths keep the whole steps below the value.
float maskGrey(float m, host::PixelFormat format) {
    const float grey = 0.5f * m + 0.5f;
    if (format == host::pixelFormatArgbFloat) return grey;
    const float full = format == host::pixelFormatArgb8 ? 255.0f : 32768.0f;
    return std::floor(std::clamp(grey, 0.0f, 1.0f) * full);
}

TEST_F(Render, TheMaskViewShowsTheEnginesMapInEveryDepthAndKeepsAlpha) {
    Controls mask;
    mask.showMask = 1;
    mask.applyTo(effect);
    for (const host::PixelFormat format : depths) {
        // Skin with a darker spot, for a map that varies, and alpha of every level.
        FrameWorld input(40, 32, format);
        const float skin[3] = {0.87f, 0.66f, 0.55f}, spot[3] = {0.74f, 0.56f, 0.47f};
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                setRgb(input, x, y, (x - 20) * (x - 20) + (y - 16) * (y - 16) < 25 ? spot : skin);
                setAlpha(input, x, y, float((x * 32 + y) % 256) / 255.0f);
            }
        FrameWorld output(40, 32, format);
        ASSERT_EQ(plugIn.host.render(effect, input, output).error, host::noError);
        const std::vector<float> map = networkMap(input);
        ASSERT_EQ(map.size(), 40u * 32);
        // A near-flat map would not tell the grey from a constant.
        const auto [least, most] = std::minmax_element(map.begin(), map.end());
        ASSERT_GT(*most - *least, 0.01f) << format;
        // One step for a map a last bit apart, on a step's edge.
        const float tolerance = format == host::pixelFormatArgbFloat ? 1e-5f : 1.0f;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const auto out = channels(output, x, y);
                ASSERT_EQ(out[0], channels(input, x, y)[0]) << format << " " << x << "," << y;
                ASSERT_EQ(out[1], out[2]) << format << " " << x << "," << y;
                ASSERT_EQ(out[2], out[3]) << format << " " << x << "," << y;
                ASSERT_NEAR(out[1], maskGrey(map[y * 40 + x], format), tolerance)
                    << format << " " << x << "," << y << " map " << map[y * 40 + x];
            }
    }
}

// A row of grey patches, one for every sample the depth can hold, on grey;
// far below them, bands of skin from light to very dark, each with a darker
// spot for the network to correct.
struct SampleChart {
    static constexpr int32_t patch = 16, width = 10 * patch, height = 160, skinTop = 112;
    static constexpr float inf = std::numeric_limits<float>::infinity();
    static constexpr float samples[10] = {0, 0.02f, 0.05f, 0.5f, 1, 1.5f, -0.25f, NAN, inf, -inf};
    static constexpr float skins[4][3] = {{0.87f, 0.66f, 0.55f}, {0.62f, 0.43f, 0.31f}, {0.24f, 0.14f, 0.09f},
                                          {0.12f, 0.07f, 0.05f}};

    static FrameWorld make(host::PixelFormat format) {
        FrameWorld world(width, height, format);
        const bool integer = format != host::pixelFormatArgbFloat;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const float sample = samples[x / patch];
                const float grey = y >= patch || (integer && !(sample >= 0 && sample <= 1)) ? 0.5f : sample;
                const float greys[3] = {grey, grey, grey};
                const float* skin = skins[x * 4 / width];
                const int32_t dx = x % (width / 4) - width / 8, dy = y - (skinTop + height) / 2;
                const float spot = dx * dx + dy * dy < 36 ? 0.85f : 1.0f;
                const float spotted[3] = {skin[0] * spot, skin[1] * spot, skin[2] * spot};
                setRgb(world, x, y, y >= skinTop ? spotted : greys);
            }
        return world;
    }
};

TEST_F(Render, EverySampleOfEveryDepthAndColourSpaceSurvivesTheEffect) {
    for (const int colourSpace : {1, 2})
        for (const host::PixelFormat format : depths) {
            const FrameWorld input = SampleChart::make(format);
            FrameWorld frame = input, output(SampleChart::width, SampleChart::height, format);
            Controls controls{0, 0, 0, 2, colourSpace};
            controls.applyTo(effect);
            ASSERT_EQ(plugIn.host.render(effect, frame, output).error, host::noError);
            EXPECT_TRUE(output.samePixels(input)) << "Sensitivity 0, " << format << " colour space " << colourSpace;

            controls.sensitivity = 75;
            controls.applyTo(effect);
            ASSERT_EQ(plugIn.host.render(effect, frame, output).error, host::noError);
            int changed = 0;
            for (int32_t y = 0; y < SampleChart::height; ++y)
                for (int32_t x = 0; x < SampleChart::width; ++x) {
                    const auto in = channels(input, x, y), out = channels(output, x, y);
                    for (int c = 1; c < 4; ++c) {
                        const auto where = ::testing::Message() << format << " colour space " << colourSpace << " at "
                                                                << x << "," << y << " channel " << c << ": "
                                                                << in[c] << " -> " << out[c];
                        // Grey far from skin is not touched at all.
                        if (y < SampleChart::skinTop - 48) {
                            ASSERT_TRUE(std::memcmp(&in[c], &out[c], sizeof in[c]) == 0) << where;
                        }
                        if (std::isfinite(in[c])) {
                            ASSERT_TRUE(std::isfinite(out[c])) << where;
                        }
                        if (in[c] > 0) {
                            ASSERT_GT(out[c], 0) << where;
                        }
                        changed += in[c] != out[c];
                    }
                }
            EXPECT_GT(changed, 0) << "the skin is retouched: " << format << " colour space " << colourSpace;
            // The darker spot on the lightest skin comes out lighter.
            const auto in = channels(input, SampleChart::width / 8, (SampleChart::skinTop + SampleChart::height) / 2);
            const auto out = channels(output, SampleChart::width / 8, (SampleChart::skinTop + SampleChart::height) / 2);
            EXPECT_GT(out[1] + out[2] + out[3], in[1] + in[2] + in[3]) << format << " colour space " << colourSpace;
        }
}

// A frame the effect cannot convert is never reported as rendered: a format
// it does not read passes through, a missing suite fails with an error code.
TEST(RenderWithoutConversion, TheFramePassesThroughOrTheRenderFails) {
    enum Output { theInput, asGiven };
    const struct {
        HostOptions options;
        host::PixelFormat format;
        host::ErrorCode error;
        const char* message;
        Output output;
    } cases[] = {
        {{}, host::pixelFormatBad, host::noError, "", theInput},
        {{}, host::fourCharCode("yuva"), host::noError, "", theInput},
        {{.withheldSuites = {"PF World Suite"}}, host::pixelFormatArgb8, suiteNotProvided, "", asGiven},
        {{.withheldSuites = {"PF Iterate8 Suite"}}, host::pixelFormatArgb8, host::badCallbackParameter,
         "Shadelift PREMIERE Error! 516", asGiven},
    };
    for (const auto& c : cases) {
        HostedPlugIn plugIn(c.options);
        EffectInstance effect = plugIn.host.newInstance();
        FrameWorld input = patternedWorld(16, 12, c.format, 6);
        FrameWorld output = patternedWorld(16, 12, c.format, 7);
        const FrameWorld given = output;
        const CommandResult result = plugIn.host.render(effect, input, output);
        EXPECT_EQ(result.error, c.error) << c.format;
        EXPECT_EQ(result.returnMessage(), c.message) << c.format;
        EXPECT_TRUE(output.samePixels(c.output == theInput ? input : given)) << c.format;
        EXPECT_EQ(plugIn.host.services().outstandingSuites(), 0) << c.format;
    }
}

// Skin with darker patches across a frame whose sides average 1600 pixels: at
// Close-up the network works at half size, at Half- and Full-length at full size.
FrameWorld wideSkinWithDarkerPatches() {
    FrameWorld world(2688, 512, host::pixelFormatArgb8);
    for (int32_t y = 0; y < world.height(); ++y)
        for (int32_t x = 0; x < world.width(); ++x) {
            const bool patch = x % 200 >= 90 && x % 200 < 110 && y % 128 >= 54 && y % 128 < 74;
            world.pixel<host::Pixel8>(x, y) = patch ? host::Pixel8{255, 180, 136, 116} : host::Pixel8{255, 217, 168, 143};
        }
    return world;
}

// Controls outside their ranges, as a damaged project could hold them, render
// as the nearest value in range; a popup outside its choices, as the choice
// the engine falls back to (Rec. 709; a portrait scale that works at full
// size). Each row also renders a value in range that the frame tells apart
// from the expected one, so a control the engine ignored would fail its row.
TEST_F(Render, ControlsOutsideTheirRangesRenderAsTheValuesTheEngineTakes) {
    constexpr int lowest = std::numeric_limits<int32_t>::min(), highest = std::numeric_limits<int32_t>::max();
    const FrameWorld skin = skinWithDarkerPatch(), wide = wideSkinWithDarkerPatches();
    const auto render = [&](const FrameWorld& frame, const Controls& controls) {
        controls.applyTo(effect);
        FrameWorld input = frame, output(frame.width(), frame.height(), host::pixelFormatArgb8);
        EXPECT_EQ(plugIn.host.render(effect, input, output).error, host::noError);
        return output;
    };
    const struct {
        Controls outside, inside, unlike;
        const FrameWorld& frame;
    } cases[] = {
        {{0, highest, 0, 2, 1}, {0, 100, 0, 2, 1}, {0, 75, 0, 2, 1}, skin},
        {{0, lowest, 0, 2, 1}, {0, 0, 0, 2, 1}, {0, 75, 0, 2, 1}, skin},
        {{0, 75, highest, 2, 1}, {0, 75, 100, 2, 1}, {0, 75, 0, 2, 1}, skin},
        {{0, 75, lowest, 2, 1}, {0, 75, 0, 2, 1}, {0, 75, 100, 2, 1}, skin},
        {{0, 75, 0, lowest, 1}, {0, 75, 0, 3, 1}, {0, 75, 0, 1, 1}, wide},
        {{0, 75, 0, highest, 1}, {0, 75, 0, 2, 1}, {0, 75, 0, 1, 1}, wide},
        {{0, 75, 0, 2, lowest}, {0, 75, 0, 2, 1}, {0, 75, 0, 2, 2}, skin},
        {{0, 75, 0, 2, highest}, {0, 75, 0, 2, 1}, {0, 75, 0, 2, 2}, skin},
        {{lowest, 75, 0, 2, 1}, {0, 75, 0, 2, 1}, {1, 75, 0, 2, 1}, skin},
        {{highest, 75, 0, 2, 1}, {1, 75, 0, 2, 1}, {0, 75, 0, 2, 1}, skin},
    };
    for (const auto& c : cases) {
        const auto row = ::testing::Message() << c.outside.showMask << " " << c.outside.sensitivity << " "
                                              << c.outside.warmth << " " << c.outside.portraitScale << " "
                                              << c.outside.inputColorspace;
        const FrameWorld inside = render(c.frame, c.inside);
        EXPECT_FALSE(render(c.frame, c.unlike).samePixels(inside)) << row;
        EXPECT_TRUE(render(c.frame, c.outside).samePixels(inside)) << row;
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
