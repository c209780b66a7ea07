// The same computations on every platform, their results written as raw
// samples for scripts/compare_platform_outputs.py, which the Windows build's
// last test runs to hold its results against the Linux ones: the backend's tiled prediction of the
// reference network at downscale 1 and 2, and the plug-in's render of an
// 8-bit and a float frame in the stand-in host.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BackendFixture.h"
#include "HostedPlugIn.h"

namespace {

namespace fs = std::filesystem;

void writeSamples(const std::string& name, const void* data, size_t bytes) {
    fs::create_directories(SHADELIFT_PLATFORM_OUTPUTS_DIR);
    std::ofstream out(fs::path(SHADELIFT_PLATFORM_OUTPUTS_DIR) / name, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
    ASSERT_TRUE(out.flush()) << name;
}

TEST(PlatformOutputs, TiledPredictionOfTheReferenceNetwork) {
    shadelift::test::BackendContext context;
    ASSERT_TRUE(context.loadPath(SHADELIFT_REFERENCE_NETWORK)) << context.takeErrorText();
    constexpr int width = 1000, height = 800;
    for (int downscale : {1, 2}) {
        std::vector<float> image = shadelift::test::randomImage(width, height, 3, 11);
        const float* map = predictByTilesFloat(context.handle(), image.data(), width, height, 3, 1152, 896,
                                               downscale, nullptr, nullptr);
        ASSERT_NE(map, nullptr) << context.takeErrorText();
        writeSamples("tiled-downscale-" + std::to_string(downscale) + ".f32", map,
                     sizeof(float) * width * height);
    }
}

TEST(PlatformOutputs, RenderedFramesInEightBitsAndFloat) {
    hosttest::HostedPlugIn plugIn;
    standin::EffectInstance effect = plugIn.host.newInstance();
    hosttest::Controls{}.applyTo(effect);
    const struct {
        host::PixelFormat format;
        const char* name;
    } depths[] = {{host::pixelFormatArgb8, "render-8bit.u8"}, {host::pixelFormatArgbFloat, "render-float.f32"}};
    for (const auto& depth : depths) {
        standin::FrameWorld input = hosttest::patternedWorld(300, 200, depth.format, 7);
        standin::FrameWorld output(300, 200, depth.format);
        ASSERT_EQ(plugIn.host.render(effect, input, output).error, host::noError);
        std::vector<char> pixels;
        const size_t rowBytes = output.pixelBytes() * static_cast<size_t>(output.width());
        for (int32_t y = 0; y < output.height(); ++y) {
            const char* row = static_cast<const char*>(output.world().data) + y * output.world().rowBytes;
            pixels.insert(pixels.end(), row, row + rowBytes);
        }
        writeSamples(depth.name, pixels.data(), pixels.size());
    }
    EXPECT_TRUE(plugIn.host.takeMessages().empty());
}

}  // namespace
