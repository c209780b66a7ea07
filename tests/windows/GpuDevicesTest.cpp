// GPU adapters and devices on Windows, with the real DXGI, Direct3D 12 and
// DirectML of the machine. Where no adapter accepts a Direct3D 12 device (a
// machine without a GPU, or Wine without a display), the runner must fall
// back to its CPU configuration with the designed messages; on a machine with
// one, the devices must all be there.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "ModelLogicONNX.h"
#include "OrtSupport.h"
#include "RuntimeLibraries.h"
#include "platform/Graphics.h"

namespace synaplex {
namespace {

// A file that cannot be opened gives an empty vector, because the stream fails at its first read.
std::vector<char> readNetwork(const std::string& name) {
    std::ifstream in(std::string(SHADELIFT_TESTDATA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GpuDevicesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The libraries are loaded once for the whole suite. installOrtApi reads
        // runtimeLibraries().ortApi, so it must come after a successful load.
        ASSERT_TRUE(loadRuntimeLibraries(SYNAPLEX_DEPLOY_DIR)) << loadFailure();
        installOrtApi(runtimeLibraries().ortApi);
    }
};

TEST_F(GpuDevicesTest, DirectMlIsLoadedFromTheBackendFolder) {
    EXPECT_NE(runtimeLibraries().directMl.module, nullptr);
    EXPECT_NE(runtimeLibraries().directMl.createDevice, nullptr);
}

TEST_F(GpuDevicesTest, DevicesAreAllMadeOrFailWithTheDesignedMessage) {
    platform::GpuDevices devices;
    ::testing::internal::CaptureStderr();
    // A negative result means failure. In that case all three devices stay null and exactly one
    // line goes to standard error. On success nothing is printed there.
    const long result = platform::createGpuDevices(runtimeLibraries().directMl, devices);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    if (result >= 0) {
        EXPECT_NE(devices.d3d12Device, nullptr);
        EXPECT_NE(devices.commandQueue, nullptr);
        EXPECT_NE(devices.dmlDevice, nullptr);
        EXPECT_EQ(errors, "");
    } else {
        EXPECT_EQ(devices.d3d12Device, nullptr);
        EXPECT_EQ(devices.commandQueue, nullptr);
        EXPECT_EQ(devices.dmlDevice, nullptr);
        EXPECT_EQ(errors, "Failed to create D3D12 device.\n");
    }
}

TEST_F(GpuDevicesTest, WithoutADirectMlDeviceTheModelLoadsOnTheCpu) {
    {
        platform::GpuDevices probe;
        ::testing::internal::CaptureStderr();
        // The probe's own failure message is captured and thrown away, so that it does not count
        // against the load below. When a device can be made, the test is skipped.
        const bool gpu = platform::createGpuDevices(runtimeLibraries().directMl, probe) >= 0;
        ::testing::internal::GetCapturedStderr();
        if (gpu) GTEST_SKIP() << "this machine has a Direct3D 12 device";
    }
    ModelLogicONNX runner;
    const std::vector<char> bytes = readNetwork("conv_nhwc_64.onnx");
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const bool loaded = runner.loadModelEx(bytes.data(), static_cast<int32_t>(bytes.size()), "", "", 1, 1);
    const std::string output = ::testing::internal::GetCapturedStdout();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded) << runner.getRunnerErrorText();
    EXPECT_TRUE(runner.isModelLoaded());
    EXPECT_EQ(runner.getErrorCount(), 0);
    // With no device, the load still succeeds. It prints the Direct3D 12 failure once on standard
    // error and no "GPU ERROR" on standard output, so the CPU fallback is silent there.
    EXPECT_EQ(errors, "Failed to create D3D12 device.\n");
    EXPECT_EQ(output.find("GPU ERROR"), std::string::npos) << output;
    EXPECT_NE(output.find("Number of inputs = 1"), std::string::npos) << output;

    // It runs: a constant image gives the same value everywhere inside.
    std::vector<float> image(64 * 64 * 3 + 3, 0.5f);
    const ImageRecord result = runner.runModel(image.data(), 64, 64, 3);
    ASSERT_EQ(result.width, 64);
    ASSERT_EQ(result.height, 64);
    // The network maps three input channels to one output channel.
    ASSERT_EQ(result.numChannels, 1);
    // By hand from conv_nhwc_64.json: the bias 0.05 plus 0.5 times the sum of
    // the 27 weights (3.78) inside; at a corner the zeros outside leave the
    // lower right 2 x 2 of each channel's kernel (1.79).
    for (int y = 1; y < 63; ++y)
        for (int x = 1; x < 63; ++x) ASSERT_NEAR(result.data[y * 64 + x], 1.94f, 1e-5f) << x << "," << y;
    // Interior pixels: 0.05 + 0.5 × 3.78 = 1.94. The corner at index 0 sees only the lower-right 2
    // × 2 of each kernel: 0.05 + 0.5 × 1.79 = 0.945.
    EXPECT_NEAR(result.data[0], 0.945f, 1e-5f);
}

TEST_F(GpuDevicesTest, TheProviderListNamesDirectMl) {
    const OrtApi& api = *runtimeLibraries().ortApi;
    char** providers = nullptr;
    int count = 0;
    // A null status means success. The names are copied into strings before
    // ReleaseAvailableProviders frees the runtime's array.
    ASSERT_EQ(api.GetAvailableProviders(&providers, &count), nullptr);
    const std::vector<std::string> names(providers, providers + count);
    api.ReleaseAvailableProviders(providers, count);
    EXPECT_NE(std::find(names.begin(), names.end(), "DmlExecutionProvider"), names.end());
}

TEST_F(GpuDevicesTest, WithoutAProviderTableNothingIsAppended) {
    EXPECT_EQ(platform::directMlAppendFunction(nullptr), nullptr);
}

TEST_F(GpuDevicesTest, AdapterListingAndNamesAgree) {
    ModelLogicONNX runner;
    const auto adapters = platform::graphicsAdapterDescriptions();
    int32_t count = -1;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // describeEngine sets count and prints the list of adapters. When no DXGI factory can be made,
    // it prints the failure and counts it as one error. getDeviceName then prints the failure
    // again and returns null.
    EXPECT_EQ(runner.describeEngine(&count), "ONNX");
    const std::string output = ::testing::internal::GetCapturedStdout();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    if (!adapters) {
        EXPECT_EQ(count, 0);
        EXPECT_EQ(errors, "Failed to create DXGI Factory!\n");
        EXPECT_EQ(runner.getErrorCount(), 1);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runner.getDeviceName(0), nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to create DXGI Factory!\n");
        return;
    }
    ASSERT_EQ(count, static_cast<int32_t>(adapters->size()));
    // rfind at position 0 checks that the output starts with the heading.
    EXPECT_EQ(output.rfind("Available GPUs:\n", 0), 0u) << output;
    for (int32_t i = 0; i < count; ++i) {
        // The test takes ownership of each name and frees it with delete[]. Every name must appear
        // in the printed line with its index.
        std::unique_ptr<char[]> name(runner.getDeviceName(i));
        ASSERT_NE(name, nullptr);
        EXPECT_NE(output.find("   GPU " + std::to_string(i) + ": " + name.get() + "\n"), std::string::npos);
    }
    // An index equal to count is one past the last adapter, so it gives null.
    EXPECT_EQ(runner.getDeviceName(count), nullptr);
}

}  // namespace
}  // namespace synaplex
