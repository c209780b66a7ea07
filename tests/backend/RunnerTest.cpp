// The ONNX Runtime model runner on small real networks.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <vector>

#include "ModelLogicONNX.h"
#include "RuntimeLibraries.h"

namespace {

using namespace synaplex;

// Reads the whole file into bytes. If the file cannot be opened, the stream fails at once and the
// vector comes back empty, so the load that follows gets a size of 0.
std::vector<char> readNetwork(const std::string& name) {
    std::ifstream in(std::string(SHADELIFT_TESTDATA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 4 x 5 x 3 samples 0, 1, 2, ... for the small [1,4,5,3] networks.
std::vector<float> countingSamples() {
    // The values 0 to 59 are distinct and exact in float, so any reordering of samples shows up as
    // a mismatch in the tests that compare outputs against these inputs.
    std::vector<float> samples(60);
    std::iota(samples.begin(), samples.end(), 0.0f);
    return samples;
}

// Each test gets a fresh runner. The runtime libraries are loaded only once for the whole suite.
class RunnerTest : public ::testing::Test {
protected:
    // runtimeLibraries().ortApi is only filled by loadRuntimeLibraries, so the install has to
    // follow the load. The runners use whichever API table is installed, which is how the
    // telemetry test can put a recording table in its place.
    static void SetUpTestSuite() {
        ASSERT_TRUE(loadRuntimeLibraries(SYNAPLEX_DEPLOY_DIR)) << loadFailure();
        installOrtApi(runtimeLibraries().ortApi);
    }

    // The network's bytes stay in a member so that a later step can hand the same buffer to other
    // runners without reading the file again. Layout defaults to 1, the layout most tests read
    // their outputs in.
    bool load(const std::string& network, int32_t layout = 1) {
        bytes = readNetwork(network);
        return runner.loadModelEx(bytes.data(), static_cast<int32_t>(bytes.size()), "", "", 1, layout);
    }

    std::vector<char> bytes;
    ModelLogicONNX runner;
};

// The same network reads differently by layout: nchw_out gives 4 x 5 x 3 under layout 0 but 3 x 4
// x 5 under layout 1. The layout therefore decides which output dimension is taken as width,
// height and channels.
TEST_F(RunnerTest, OutputShapesReadAccordingToTheLayout) {
    const struct {
        const char* network;
        int32_t layout;
        int32_t width, height, channels;
    } cases[] = {
        {"nchw_out.onnx", 0, 4, 5, 3},    {"nchw_out.onnx", 1, 3, 4, 5}, {"nchw_out.onnx", 2, 1, 1, 4},
        {"flat_out.onnx", 1, 1, 60, 1},   {"conv_nhwc_64.onnx", 1, 64, 64, 1},
        {"conv_nhwc_64.onnx", 0, 64, 1, 64},
    };
    // One buffer sized for the largest network input in the table serves every case. A buffer
    // smaller than the network input would be refused, as a later test shows.
    std::vector<float> input(64 * 64 * 3, 0.25f);
    for (const auto& c : cases) {
        ASSERT_TRUE(load(c.network, c.layout)) << c.network;
        const ImageRecord out = runner.runModel(input.data(), 64, 64, 3);
        EXPECT_EQ(out.width, c.width) << c.network << " layout " << c.layout;
        EXPECT_EQ(out.height, c.height) << c.network << " layout " << c.layout;
        EXPECT_EQ(out.numChannels, c.channels) << c.network << " layout " << c.layout;
    }
}

// The runner copies the output tensor without reordering it. With counting samples, plane 1 pixel
// 2 (index 22) must hold input[7], which is 7, the second channel of the third interleaved pixel.
TEST_F(RunnerTest, OutputSamplesAreCopiedAsStored) {
    const std::vector<float> input = countingSamples();
    ASSERT_TRUE(load("nchw_out.onnx", 0));
    const ImageRecord planar = runner.runModel(input.data(), 5, 4, 3);
    // Planar [1,3,4,5]: plane c holds channel c of every pixel in row order.
    for (int c = 0; c < 3; ++c)
        for (int pixel = 0; pixel < 20; ++pixel)
            ASSERT_EQ(planar.data[c * 20 + pixel], input[pixel * 3 + c]) << c << " " << pixel;
}

// The symbolic batch dimension counts as 1, so the element count is 1152 x 1152 x 3 = 3981312.
TEST_F(RunnerTest, SymbolicBatchReadsAsOne) {
    ASSERT_TRUE(load("conv_nhwc_symbolic.onnx"));
    EXPECT_EQ(runner.inputElementCount(0), 1152 * 1152 * 3);
    std::vector<float> tile(1152 * 1152 * 3, 0.5f);
    const ImageRecord out = runner.runModel(tile.data(), 1152, 1152, 3);
    EXPECT_EQ(out.width, 1152);
    EXPECT_EQ(out.height, 1152);
    EXPECT_EQ(out.numChannels, 1);
}

// A 10 x 10 x 3 buffer holds 300 samples against the 64 x 64 x 3 = 12288 the network reads. The
// error text quotes both counts, and a null buffer is refused as well.
TEST_F(RunnerTest, BufferSmallerThanTheNetworkInputIsRefused) {
    ASSERT_TRUE(load("conv_nhwc_64.onnx"));
    std::vector<float> small(10 * 10 * 3, 0.5f);
    const ImageRecord out = runner.runModel(small.data(), 10, 10, 3);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.numChannels, 0);
    EXPECT_NE(runner.getRunnerErrorText().find("holds 300 samples, the network reads 12288"), std::string::npos);
    EXPECT_EQ(runner.runModel(nullptr, 64, 64, 3).data, nullptr);
}

// An output the tiles cannot be made of is refused, and no buffer of it is
// kept: one without samples would be a header whose sample pointer lies past
// its end, which the leak checker cannot see as held.
TEST_F(RunnerTest, OutputsWithoutFloatSamplesAreRefused) {
    std::vector<float> tile(64 * 64 * 3, 0.5f);
    // Each of these networks loads, but its output has no float samples to make tiles of. Both
    // runModel and predictBytes must refuse it.
    for (const char* network : {"no_channels_64.onnx", "no_rows_64.onnx", "integer_out_64.onnx"}) {
        ASSERT_TRUE(load(network)) << network;
        const ImageRecord out = runner.runModel(tile.data(), 64, 64, 3);
        EXPECT_EQ(out.data, nullptr) << network;
        EXPECT_EQ(out.width, 0) << network;
        EXPECT_EQ(out.numChannels, 0) << network;
        EXPECT_NE(runner.getRunnerErrorText().find("output tensor is not a float image"), std::string::npos)
            << network;
        // The -1 sentinel shows that a refused predictBytes leaves the channel count unwritten.
        int32_t channels = -1;
        EXPECT_EQ(runner.predictBytes(tile.data(), 64, 64, 3, &channels, false, 1.0f), nullptr) << network;
        EXPECT_EQ(channels, -1) << network;
    }
}

// A network that ran first makes sure that a failed load clears its loaded state rather than
// leaving it in place.
TEST_F(RunnerTest, FailedLoadStopsRunsAndKeepsItsText) {
    ASSERT_TRUE(load("conv_nhwc_64.onnx"));
    std::vector<float> tile(64 * 64 * 3, 0.5f);
    ASSERT_NE(runner.runModel(tile.data(), 64, 64, 3).data, nullptr);

    EXPECT_FALSE(load("not_a_network.onnx"));
    EXPECT_FALSE(runner.isModelLoaded());
    // The failed load counts as exactly one error until the text is fetched.
    EXPECT_EQ(runner.getErrorCount(), 1);
    // No stale output of the earlier network comes back as a result.
    EXPECT_EQ(runner.runModel(tile.data(), 64, 64, 3).data, nullptr);

    // Fetching the text resets the error count to 0, but a second fetch still returns the same
    // text.
    const std::string first = runner.getRunnerErrorText();
    EXPECT_NE(first.find("protobuf parsing failed"), std::string::npos) << first;
    EXPECT_EQ(runner.getErrorCount(), 0);
    EXPECT_EQ(runner.getRunnerErrorText(), first);
}

// The process's one ONNX Runtime environment holds the CPU arena of the
// runners, each registering it anew: runners alive together run alike, and
// one keeps running when another ends.
TEST_F(RunnerTest, RunnersAliveTogetherShareTheEnvironmentsArena) {
    const std::vector<float> input = countingSamples();
    ASSERT_TRUE(load("nchw_out.onnx", 1));
    const ImageRecord alone = runner.runModel(input.data(), 5, 4, 3);
    ASSERT_NE(alone.data, nullptr);
    // The result is copied out before any further loads and runs, so the comparison does not rest
    // on the runner's buffer staying unchanged.
    const std::vector<float> expected(alone.data, alone.data + 60);
    // Loads the fixture's bytes into another runner and checks that its 60 samples equal the first
    // runner's result.
    const auto runOn = [&](ModelLogicONNX& other) {
        if (!other.loadModelEx(bytes.data(), static_cast<int32_t>(bytes.size()), "", "", 1, 1)) return false;
        const ImageRecord out = other.runModel(input.data(), 5, 4, 3);
        return out.data && std::vector<float>(out.data, out.data + 60) == expected;
    };

    // The second runner lives on the heap beyond the inner scope. Its last run therefore comes
    // after the first runner has been destroyed.
    auto second = std::make_unique<ModelLogicONNX>();
    {
        ModelLogicONNX first;
        EXPECT_TRUE(runOn(first));
        EXPECT_TRUE(runOn(*second));
    }
    // A run after the other runner ended must still succeed and must count no error.
    EXPECT_TRUE(runOn(*second));
    EXPECT_EQ(second->getErrorCount(), 0);
}

TEST_F(RunnerTest, MultiInputRunsUseEveryInput) {
    const std::vector<float> a = countingSamples();
    std::vector<float> b(60, 1.0f), c(60, 10.0f);
    int32_t outputs = 0;
    ASSERT_TRUE(load("two_inputs.onnx"));
    // With b all ones, each output sample must be a[i] + 2. An input the runner left out would
    // change that sum.
    const float* sum = runner.runModel2Inputs(a.data(), b.data(), 5, 4, 3, &outputs);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(outputs, 1);
    for (int i = 0; i < 60; ++i) ASSERT_FLOAT_EQ(sum[i], a[i] + 2.0f) << i;

    ASSERT_TRUE(load("three_inputs.onnx"));
    // A template of 5 x 4 x 3 with no data; each copy gets its own buffer. The const_cast is
    // needed because ImageRecord holds a non-const float pointer.
    const ImageRecord record = {5, 4, 3, nullptr};
    ImageRecord ra = record, rb = record, rc = record;
    ra.data = const_cast<float*>(a.data());
    rb.data = b.data();
    rc.data = c.data();
    // The three-input network reports 2 outputs. The expected sums, a + 2 + 30 with c all tens,
    // show that every input reached it.
    const float* out = runner.runModel3Inputs(ra, rb, rc, &outputs);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(outputs, 2);
    for (int i = 0; i < 60; ++i) ASSERT_FLOAT_EQ(out[i], a[i] + 2.0f + 30.0f) << i;
    // Without a place to write the output count, the run is refused with a null result.
    EXPECT_EQ(runner.runModel2Inputs(a.data(), b.data(), 5, 4, 3, nullptr), nullptr);
}

TEST_F(RunnerTest, BytePredictionScalesOrPicksTheLargestChannel) {
    ASSERT_TRUE(load("classes_nhwc.onnx"));
    // The network multiplies by 10; values are exact in binary so truncation shows.
    std::vector<float> input = {0.25f, 0.75f, 0.75f, 2.0f, -1.0f, 30.5f, 1.0f, 0.5f, 0.375f};
    input.resize(60, 0.0f);
    int32_t channels = 0;
    // The network multiplies by 10 and the output scale is 2. So 0.375 becomes 7.5 and truncates
    // to 7, -1 becomes -20 and clamps to 0, and 30.5 becomes 610 and clamps to 255.
    std::unique_ptr<uint8_t[]> scaled(runner.predictBytes(input.data(), 5, 4, 3, &channels, false, 2.0f));
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(channels, 3);
    const uint8_t expectedScaled[] = {5, 15, 15, 40, 0, 255, 20, 10, 7};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(scaled[i], expectedScaled[i]) << i;

    // Argmax per pixel: (0.25, 0.75, 0.75) ties between channels 1 and 2, and the first wins,
    // giving 1; (2, -1, 30.5) gives 2; (1, 0.5, 0.375) gives 0.
    std::unique_ptr<uint8_t[]> classes(runner.predictBytes(input.data(), 5, 4, 3, &channels, true, 1.0f));
    ASSERT_NE(classes, nullptr);
    EXPECT_EQ(classes[0], 1);
    EXPECT_EQ(classes[1], 2);
    EXPECT_EQ(classes[2], 0);
    EXPECT_EQ(classes[3], 0);  // all zero: the first channel wins ties
}

// Nine values of three channels make three pixels. (0.2, 0.7, 0.7) gives 1 by the first-wins tie
// rule, (0.9, 0.1, 0.3) gives 0 and (-1, -2, 5) gives 2.
TEST(ArgmaxChannels, PicksTheFirstLargestChannel) {
    const float values[] = {0.2f, 0.7f, 0.7f, 0.9f, 0.1f, 0.3f, -1.0f, -2.0f, 5.0f};
    uint8_t bytes[3] = {9, 9, 9};
    argmaxChannels(values, bytes, 9, 3);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 2);

    uint8_t untouched[3] = {9, 9, 9};
    // Zero channels writes nothing, and a null output must not be written through either.
    argmaxChannels(values, untouched, 9, 0);
    argmaxChannels(values, nullptr, 9, 3);
    EXPECT_EQ(untouched[0], 9);
}

}  // namespace
