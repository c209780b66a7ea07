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
    const std::vector<std::vector<char>> frames = hosttest::renderedPatternedFrames(plugIn.host);
    for (size_t i = 0; i < frames.size(); ++i)
        writeSamples(hosttest::renderedFrameFiles[i].name, frames[i].data(), frames[i].size());
    EXPECT_TRUE(plugIn.host.takeMessages().empty());
}

}  // namespace
