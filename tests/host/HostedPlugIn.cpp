/*
 * Provides the fixtures the host tests share: the deployed plug-in file and a per-test copy of it,
 * a host that loads a file and can also set it up, control values written into an instance's
 * parameters, seeded and fixed pixel frames, and a reader of the backend's prediction counter.
 * renderedPatternedFrames ties these together: one default-controlled instance renders a patterned
 * frame in each format from renderedFrameFiles, and the output rows are kept in that order.
 */
#include "HostedPlugIn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "platform/Environment.h"
#include "platform/UserSettings.h"

namespace hosttest {

// The path comes from the build definition.
std::string plugInFile() { return SHADELIFT_PLUGIN_FILE; }

std::string plugInCopyWithoutBackend() {
    // A folder for each test: tests run side by side, and one must not load a
    // copy that another is still writing.
    const std::filesystem::path folder =
        std::filesystem::path(platform::environmentVariable("TEMP").value_or("/tmp")) /
        ("plug-in-without-backend-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path copy = folder / std::filesystem::path(plugInFile()).filename();
    // Overwriting lets a rerun of the same test replace the copy it made before.
    std::filesystem::copy_file(plugInFile(), copy, std::filesystem::copy_options::overwrite_existing);
    return copy.string();
}

HostedPlugIn::HostedPlugIn(HostOptions options, bool ready, const std::string& file) : host(std::move(options)) {
    host.loadPlugIn(file);
    if (!ready) return;
    // Failures are recorded but construction goes on, so parameter set-up is still sent after a
    // failed global set-up.
    EXPECT_EQ(host.globalSetup().error, host::noError);
    EXPECT_EQ(host.parameterSetup().error, host::noError);
}

void Controls::applyTo(EffectInstance& effect) const {
    // Parameter 1 is left as the instance had it; indices 2 to 6 are the five visible controls.
    effect.parameter(2).u.checkbox.value = showMask;
    effect.parameter(3).u.slider.value = sensitivity;
    effect.parameter(4).u.slider.value = warmth;
    effect.parameter(5).u.popup.value = portraitScale;
    effect.parameter(6).u.popup.value = inputColorspace;
}

FrameWorld patternedWorld(int32_t width, int32_t height, host::PixelFormat format, unsigned seed) {
    FrameWorld world(width, height, format);
    std::mt19937 random(seed);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            if (format == host::pixelFormatArgb16) {
                // Both bounds are inclusive, so 16-bit channels range from 0 to 32768.
                std::uniform_int_distribution<int> channel(0, 32768);
                // A braced initialiser evaluates its elements left to right, so one seed gives the
                // same channel order on every compiler.
                world.pixel<host::Pixel16>(x, y) = {uint16_t(channel(random)), uint16_t(channel(random)),
                                                    uint16_t(channel(random)), uint16_t(channel(random))};
            } else if (format == host::pixelFormatArgbFloat) {
                std::uniform_real_distribution<float> channel(0.0f, 1.0f);
                world.pixel<host::PixelFloat>(x, y) = {channel(random), channel(random), channel(random),
                                                       channel(random)};
            } else {
                std::uniform_int_distribution<int> channel(0, 255);
                // 8-bit pixels are written as four raw bytes into the row.
                uint8_t* pixel = world.row(y) + x * 4;
                for (int c = 0; c < 4; ++c) pixel[c] = uint8_t(channel(random));
            }
        }
    return world;
}

std::vector<std::vector<char>> renderedPatternedFrames(StandInHost& host) {
    EffectInstance effect = host.newInstance();
    Controls{}.applyTo(effect);
    std::vector<std::vector<char>> frames;
    for (const auto& [format, name] : renderedFrameFiles) {
        // The fixed size and seed 7 make every call draw the same input for a given format.
        FrameWorld input = patternedWorld(300, 200, format, 7);
        FrameWorld output(300, 200, format);
        EXPECT_EQ(host.render(effect, input, output).error, host::noError) << name;
        std::vector<char>& rows = frames.emplace_back();
        // Only width × pixel bytes are copied from each row, so any padding at the end of a row is
        // left out.
        const size_t rowBytes = output.pixelBytes() * static_cast<size_t>(output.width());
        for (int32_t y = 0; y < output.height(); ++y)
            rows.insert(rows.end(), output.row(y), output.row(y) + rowBytes);
    }
    return frames;
}

FrameWorld skinWithDarkerPatch() {
    FrameWorld world(48, 40, host::pixelFormatArgb8);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 48; ++x) {
            // The patch covers 6 × 6 pixels: x from 20 to 25 and y from 16 to 21.
            const bool patch = x >= 20 && x < 26 && y >= 16 && y < 22;
            // Every channel after the leading 255 is lower in the patch than in the surrounding
            // skin.
            world.pixel<host::Pixel8>(x, y) = patch ? host::Pixel8{255, 180, 136, 116} : host::Pixel8{255, 217, 168, 143};
        }
    return world;
}

int predictionsSoFar() {
    const auto key = platform::UserSettingsKey::open("SOFTWARE\\Synaplex");
    const auto value = key ? key->readString("tilessplit") : std::nullopt;
    // A missing key or value counts as 0; a value that is not a number makes stoi throw.
    return value ? std::stoi(*value) : 0;
}

}  // namespace hosttest
