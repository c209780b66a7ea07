// The plug-in as the Windows installer put it on the machine: the stand-in host
// loads it from where it was installed, named by SHADELIFT_INSTALLED_PLUGIN,
// and renders the frames that the build tree's plug-in rendered into the
// platform outputs. scripts/package-windows-check.sh runs it after installing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "HostedPlugIn.h"
#include "platform/Environment.h"

namespace {

std::vector<char> fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in) << file.string() << " cannot be read: run platform_outputs_tests first";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(InstalledPlugIn, RendersTheFramesOfTheBuildTree) {
    const std::optional<std::string> installed = platform::environmentVariable("SHADELIFT_INSTALLED_PLUGIN");
    ASSERT_TRUE(installed) << "SHADELIFT_INSTALLED_PLUGIN names no plug-in file";
    ASSERT_TRUE(std::filesystem::is_regular_file(*installed)) << *installed;

    hosttest::HostedPlugIn plugIn({}, true, *installed);
    const std::vector<std::vector<char>> frames = hosttest::renderedPatternedFrames(plugIn.host);
    for (size_t i = 0; i < frames.size(); ++i) {
        const char* name = hosttest::renderedFrameFiles[i].name;
        EXPECT_TRUE(frames[i] == fileBytes(std::filesystem::path(SHADELIFT_PLATFORM_OUTPUTS_DIR) / name)) << name;
    }
    // The installed backend and ONNX Runtime loaded: no message to the user.
    EXPECT_TRUE(plugIn.host.takeMessages().empty());
}

}  // namespace
