// The backend's exported C interface: life cycle, information texts, error
// texts and the single-run predictions.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <regex>

#include "BackendFixture.h"

namespace {

using namespace shadelift::test;

// True when every byte of buffer[from, to) is zero.
bool zeroFrom(const char* buffer, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (buffer[i] != '\0') return false;
    return true;
}

TEST(BackendExports, VersionIsTheInterfaceVersion) {
    BackendContext context;
    EXPECT_EQ(getSynaplexVersion(context.handle(), nullptr, nullptr, false), 1.205f);
    EXPECT_NEAR(getSynaplexVersion(nullptr, nullptr, nullptr, false), 1.205, 0.0005);
}

TEST(BackendExports, InformationTextsArePaddedWithZeros) {
    BackendContext context;
    // Filling with 'x' first makes any byte the export leaves unwritten show up, since zeroFrom
    // would then meet an 'x' instead of a zero.
    std::vector<char> buffer(2048, 'x');
    getModelInformation(context.handle(), 0, 0, buffer.data());
    const std::string model = "Model version: -1   GPURAM: 17592186044415 Mb";
    EXPECT_EQ(std::string(buffer.data()), model);
    // Padding is checked to the full 2048 bytes, so the model text is expected to zero everything
    // after its own characters.
    EXPECT_TRUE(zeroFrom(buffer.data(), model.size(), 2048));

    std::fill(buffer.begin(), buffer.end(), 'x');
    getNNEngineInformation(context.handle(), "Shadelift", buffer.data());
    EXPECT_EQ(std::string(buffer.data()), "Synaplex ONNX");
    // Zeros are expected from byte 13, the length of "Synaplex ONNX", up to byte 999, while byte
    // 1000 must still be 'x'. So the engine text writes a field of exactly 1000 bytes.
    EXPECT_TRUE(zeroFrom(buffer.data(), 13, 1000));
    EXPECT_EQ(buffer[1000], 'x');
    // A null buffer must be accepted; the test only needs the call to come back.
    getNNEngineInformation(context.handle(), "Shadelift", nullptr);

    std::fill(buffer.begin(), buffer.end(), 'x');
    // Initialization writes its build text into the same 1000-byte field. Only the prefix is
    // fixed, so the rest is read back as written and its length used for the padding check.
    initializeSynaplex(context.handle(), "Kestrova Shadelift Premier", 0, buffer.data());
    const std::string build = buffer.data();
    EXPECT_TRUE(build.starts_with("SynaplexONNXDemo 1.205")) << build;
    EXPECT_TRUE(zeroFrom(buffer.data(), build.size(), 1000));
}

// Linux lists no adapter; Wine on a virtual display lists one.
TEST(BackendExports, AdapterNamesEndWithTheAdapters) {
    BackendContext context;
    constexpr int32_t moreThanAnyMachineHas = 64;
    int32_t count = 0;
    // The cap of 64 keeps the probe finite if null never comes; EXPECT_LT then reports that case.
    while (count < moreThanAnyMachineHas) {
        // Each name returned is the caller's to free and is released as an array through
        // unique_ptr<char[]>.
        const std::unique_ptr<char[]> name(getDeviceNameByIndex(context.handle(), count));
        if (!name) break;
        ++count;
    }
    EXPECT_LT(count, moreThanAnyMachineHas);
    // A negative index is expected to give null, like an index past the last adapter.
    EXPECT_EQ(getDeviceNameByIndex(context.handle(), -1), nullptr);
}

TEST(BackendExports, NullArgumentsAreHarmless) {
    EXPECT_EQ(createContext(0, nullptr), nullptr);
    deleteContext(nullptr);
    deallocateModel(nullptr);
    deallocateImage(nullptr);
    char buffer[8] = "xxxxxxx";
    // Even with a null context the buffer is written: its first byte becomes zero, an empty text.
    getErrorText(nullptr, buffer, sizeof buffer);
    EXPECT_EQ(buffer[0], '\0');

    BackendContext context;
    // A null network pointer with a nonzero size must be refused, not read.
    EXPECT_FALSE(loadModel(context.handle(), nullptr, 10, "", ""));
    const std::vector<char> network = readFile(testDataPath("conv_nhwc_64.onnx"));
    // A size of -1 is refused even though the pointer holds a real network.
    EXPECT_FALSE(loadModelEx(context.handle(), network.data(), -1, "", "", 1, 1));
}

TEST(BackendExports, BytesThatAreNotANetworkFailToLoadWithTheReason) {
    BackendContext context;
    EXPECT_FALSE(context.load("not_a_network.onnx"));
    const std::string text = context.takeErrorText();
    EXPECT_NE(text.find("protobuf parsing failed"), std::string::npos) << text;
    std::vector<float> tile(64 * 64 * 3, 0.5f);
    // A failed load leaves nothing to run, so the prediction returns null instead of reading the
    // tile.
    EXPECT_EQ(predictFloat(context.handle(), tile.data(), 64, 64, 3, false), nullptr);
}

// Leaves "context text" in the context's own error text through a refused prediction.
void leaveContextError(BackendContext& context) {
    float sample = 0.0f;
    // A 1 x 1 image cannot be cut into tiles of 64, so the tiled run refuses and leaves "cannot
    // tile" in the context. ASSERT_EQ inside a void helper returns only from the helper.
    ASSERT_EQ(predictByTilesFloat(context.handle(), &sample, 1, 1, 3, 64, 0, 1, nullptr, nullptr), nullptr);
}

TEST(BackendErrorText, SizeRules) {
    BackendContext context;
    const struct {
        int32_t size;
        bool writes;
    } cases[] = {{0, false}, {-1, false}, {-13, false}, {-256, false}, {1, true}, {2, true}};
    for (const auto& c : cases) {
        // The error is left again before every case, because each writing case hands the text over
        // and clears it.
        leaveContextError(context);
        std::vector<char> buffer(64, 'x');
        getErrorText(context.handle(), buffer.data(), c.size);
        if (!c.writes) {
            EXPECT_EQ(buffer[0], 'x') << c.size;
            // Nothing was handed over, so the text is still there.
            EXPECT_NE(context.takeErrorText().find("cannot tile"), std::string::npos) << c.size;
        } else {
            // Size 1 writes only the terminator, giving length 0. Size 2 writes one character and
            // the terminator, so buffer[size] is the first byte left alone.
            EXPECT_EQ(std::strlen(buffer.data()), static_cast<size_t>(c.size - 1)) << c.size;
            EXPECT_EQ(buffer[c.size], 'x') << c.size;
            // Handing over even one character clears the context part, so it cannot be taken
            // again.
            EXPECT_EQ(context.takeErrorText().find("cannot tile"), std::string::npos) << c.size;
        }
    }
}

TEST(BackendErrorText, DateQueryGivesTheBuildDate) {
    BackendContext context;
    char buffer[13];
    std::memset(buffer, 'x', sizeof buffer);
    // The negative size -12 asks for the build date rather than limiting a write. The regex wants
    // an 11-character "Mmm dd yyyy" text, and bytes 11 and 12 must come back zero.
    getErrorText(context.handle(), buffer, -12);
    EXPECT_TRUE(std::regex_match(std::string(buffer), std::regex("[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}"))) << buffer;
    EXPECT_TRUE(zeroFrom(buffer, 11, 13));
}

TEST(BackendErrorText, ContextPartIsHandedOverOnceAndCutToTheBuffer) {
    BackendContext context;
    leaveContextError(context);
    const std::string first = context.takeErrorText();
    // The process-wide runner text, if any, comes first.
    EXPECT_TRUE(first.ends_with("\nSynaplex error: cannot tile a 1 x 1 x 3 image (tileSize 64, innerSize 0, downscale 1)\n"))
        << first;
    // The context part is handed over once: a second take no longer holds "cannot tile".
    EXPECT_EQ(context.takeErrorText().find("cannot tile"), std::string::npos);

    leaveContextError(context);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // An 8-byte buffer gets the same combined text cut to 7 characters plus a terminator.
    getErrorText(context.handle(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), first.substr(0, 7));
    EXPECT_EQ(std::strlen(buffer), 7u);
}

TEST(BackendPredictions, SingleRunMatchesTheConvolution) {
    BackendContext context;
    ASSERT_TRUE(context.load("conv_nhwc_64.onnx"));
    std::vector<float> image = randomImage(64, 64, 3, 7);
    const float* out = predictFloat(context.handle(), image.data(), 64, 64, 3, false);
    ASSERT_NE(out, nullptr);
    // The reference network from the JSON file, applied with zero padding, must agree with the run
    // to 1e-5 in every sample. The first mismatch stops the loop and prints its index.
    const auto expected = ConvolutionNetwork::load("conv_nhwc_64.json").applyWithZeroPadding(image, 64, 64);
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1e-5) << i;
}

TEST(BackendPredictions, SingleRunsNeverReadPastTheCallersBuffer) {
    BackendContext context;
    ASSERT_TRUE(context.load("conv_nhwc_64.onnx"));
    std::vector<float> small(32 * 32 * 3, 0.5f);
    // 32 x 32 x 3 = 3072 samples against the 64 x 64 x 3 = 12288 the network reads. Both the float
    // and the byte entry points must refuse rather than read past the buffer.
    EXPECT_EQ(predictFloat(context.handle(), small.data(), 32, 32, 3, false), nullptr);
    EXPECT_EQ(predict(context.handle(), small.data(), 32, 32, 3, false), nullptr);
    EXPECT_NE(context.takeErrorText().find("holds 3072 samples, the network reads 12288"), std::string::npos);

    ASSERT_TRUE(context.load("two_inputs.onnx"));
    std::vector<float> a(60, 1.0f), b(59, 1.0f);
    // The shape 59 x 1 x 1 names fewer samples than the 5 x 4 x 3 = 60 accepted on the next line,
    // so this run is refused.
    EXPECT_EQ(predict2InputsFloat(context.handle(), a.data(), b.data(), 59, 1, 1), nullptr);
    // The same buffer may be passed for both inputs.
    EXPECT_NE(predict2InputsFloat(context.handle(), a.data(), a.data(), 5, 4, 3), nullptr);
}

TEST(BackendPredictions, MultiInputRunsReturnTheFirstOutput) {
    BackendContext context;
    std::vector<float> a(60), b(60, 1.0f), c(60, 2.0f);
    std::iota(a.begin(), a.end(), 0.0f);
    ASSERT_TRUE(context.load("two_inputs.onnx"));
    const float* sum = predict2InputsFloat(context.handle(), a.data(), b.data(), 5, 4, 3);
    ASSERT_NE(sum, nullptr);
    // With b all ones each result is a[i] + 2; the three-input run below, with c all twos, gives
    // a[i] + 8.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(sum[i], a[i] + 2.0f);

    ASSERT_TRUE(context.load("three_inputs.onnx"));
    // Each input is given as a brace group of the same 5, 4, 3 shape followed by its data pointer.
    const float* out = predict3InputsFloat(context.handle(), {5, 4, 3, a.data()}, {5, 4, 3, b.data()},
                                           {5, 4, 3, c.data()});
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(out[i], a[i] + 2.0f + 6.0f);
}

TEST(BackendPredictions, BytePredictionHandsOverOneBytePerSample) {
    BackendContext context;
    ASSERT_TRUE(context.load("classes_nhwc.onnx"));
    std::vector<float> input(60);
    for (int i = 0; i < 60; ++i) input[i] = static_cast<float>(i) * 0.5f;
    // The byte result belongs to the caller and is freed with delete[] through
    // unique_ptr<uint8_t[]>.
    std::unique_ptr<uint8_t[]> bytes(predict(context.handle(), input.data(), 5, 4, 3, false));
    ASSERT_NE(bytes, nullptr);
    // Input i is 0.5 i and byte i is min(5 i, 255). For example, i = 10 gives 50, and from i = 51
    // on, 5 i passes 255 and the byte stays at 255.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(bytes[i], std::min(i * 5, 255)) << i;
    // With the last flag set, the result is one class byte per pixel: 5 x 4 = 20 bytes, each
    // expected to be 2.
    std::unique_ptr<uint8_t[]> classes(predict(context.handle(), input.data(), 5, 4, 3, true));
    ASSERT_NE(classes, nullptr);
    for (int p = 0; p < 20; ++p) ASSERT_EQ(classes[p], 2) << p;
}

}  // namespace
