// The engine with the real backend library and the embedded network: life
// cycle, frame images and the frame pipeline.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "EngineControls.h"
#include "ShadeliftPremiere.h"
#include "platform/Export.h"
#include "platform/UserSettings.h"

namespace {

using namespace shadelift;

struct Message {
    std::string text, caption;
};
// Guards `messages`, which the exported sink appends to and `takeMessages` empties.
std::mutex messagesLock;
std::vector<Message> messages;

// Returns every message captured so far and leaves the list empty, so each check sees only what
// was raised since the previous call.
std::vector<Message> takeMessages() {
    std::lock_guard lock(messagesLock);
    return std::exchange(messages, {});
}

}  // namespace

// Message boxes of this process land here instead of on a screen.
PLATFORM_EXPORT void shadeliftMessageSink(const char* text, const char* caption) {
    std::lock_guard lock(messagesLock);
    messages.push_back({text, caption});
}

namespace {

// The engine with its insides in reach of the tests.
class InspectableEngine : public ShadeliftVideo {
public:
    using PluginVideoEngine::correctionMap;
    using PluginVideoEngine::inputBuffer;
    using PluginVideoEngine::model;
    using PluginVideoEngine::networkInput;
    using PluginVideoEngine::outputBuffer;
    using PluginVideoEngine::preparedHeight;
    using PluginVideoEngine::preparedWidth;
    using PluginVideoEngine::settings;
};

using enginetest::Controls;

// Completed tiled predictions, as the backend counts them in its settings.
int predictionsSoFar() {
    // A missing key or value reads as 0; tests only compare counts before and after a render, so
    // the starting value does not matter.
    const auto key = platform::UserSettingsKey::open("SOFTWARE\\Synaplex");
    const auto value = key ? key->readString("tilessplit") : std::nullopt;
    return value ? std::stoi(*value) : 0;
}

// The same seed always yields the same frame, which the reuse test relies on. It writes width ×
// height × 3 samples, so the frame must hold at least three channels; the 64-bit product keeps
// large sizes from overflowing int.
void fillFrame(ImageRecord& frame, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(0.05f, 0.95f);
    for (uint64_t i = 0; i < uint64_t(frame.width) * frame.height * 3; ++i) frame.data[i] = sample(random);
}

// Copies every channel, so a result can still be compared after the engine reuses its buffers.
std::vector<float> samplesOf(const ImageRecord& image) {
    return {image.data, image.data + uint64_t(image.width) * image.height * image.numChannels};
}

// An address inside a module whose folder holds no backend library.
const void* moduleWithoutBackend() { return reinterpret_cast<const void*>(&std::strlen); }

class EngineTest : public ::testing::Test {
protected:
    // Drops messages left over from earlier tests.
    void SetUp() override { takeMessages(); }
    InspectableEngine engine;
    Controls controls;
};

TEST_F(EngineTest, InitialisesOnceWithTheEmbeddedNetwork) {
    int deciphered = 0;
    // The original function is captured by value so the real step still runs; counting calls shows
    // whether the second `initialize` loads the network again.
    engine.model.decipher = [&, decipher = engine.model.decipher](uint8_t* out, const uint8_t* in, size_t n) {
        ++deciphered;
        decipher(out, in, n);
    };
    ASSERT_TRUE(engine.initialize(nullptr, nullptr));
    ASSERT_TRUE(engine.initialize(nullptr, nullptr));
    EXPECT_EQ(deciphered, 1);
    EXPECT_TRUE(takeMessages().empty());
}

TEST_F(EngineTest, ADamagedNetworkBlockIsRefusedWithTheBackendsReason) {
    engine.model.decipher = [decipher = engine.model.decipher](uint8_t* out, const uint8_t* in, size_t n) {
        std::vector<uint8_t> damaged(in, in + n);
        // Flipping one bit of the first byte is enough to make the network fail to parse.
        damaged[0] ^= 0x01;
        decipher(out, damaged.data(), n);
    };
    EXPECT_FALSE(engine.initialize(nullptr, nullptr));
    const auto shown = takeMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.starts_with("Kestrova Shadelift Premiere:\nFailed to parse model! Can't continue.\n"))
        << shown[0].text;
    EXPECT_NE(shown[0].text.find("protobuf parsing failed"), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].caption, "Kestrova Shadelift Premiere Error");
    // The failed load is not tried again.
    EXPECT_TRUE(engine.initialize(nullptr, nullptr));
}

TEST_F(EngineTest, MissingBackendIsReportedAndFramesPassThrough) {
    // The module is the C library's, so the backend search in its folder finds nothing; the four
    // messages arrive in this order.
    EXPECT_FALSE(engine.initialize(moduleWithoutBackend(), nullptr));
    const auto shown = takeMessages();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].caption, "Warning");
    EXPECT_TRUE(shown[0].text.starts_with("Synaplex:\nWarning! SYNAPLEXONNX DLL not found:\n")) << shown[0].text;
    EXPECT_TRUE(shown[1].text.ends_with("\nSynaplex libs not found.")) << shown[1].text;
    EXPECT_TRUE(shown[2].text.starts_with("Synaplex:\nSynaplex libs initialization error: Context creation failed\n"))
        << shown[2].text;
    EXPECT_EQ(shown[3].text, "Kestrova Shadelift Premiere:\nFailed to load Synaplex library, wrong version");
    EXPECT_EQ(shown[3].caption, "Error");

    // Even after a failed initialisation, frames can be prepared and processed, and the output is
    // an exact copy of the input.
    ASSERT_TRUE(engine.prepareFrame(32, 24));
    engine.setParameters(controls.list());
    fillFrame(engine.inputImage(), 3);
    const std::vector<float> input = samplesOf(engine.inputImage());
    EXPECT_EQ(samplesOf(engine.process(0, true)), input);
    EXPECT_TRUE(takeMessages().empty());
}

TEST_F(EngineTest, PreparedImagesAreKeptOrReplaced) {
    ASSERT_TRUE(engine.prepareFrame(64, 48));
    const float* input = engine.inputBuffer.data;
    const float* output = engine.outputBuffer.data;
    // Preparing the same size again keeps both buffers: their addresses do not change.
    ASSERT_TRUE(engine.prepareFrame(64, 48));
    EXPECT_EQ(engine.inputBuffer.data, input);
    EXPECT_EQ(engine.outputBuffer.data, output);

    // A one-pixel change in width reallocates, and the correction map follows the frame size with
    // one channel.
    ASSERT_TRUE(engine.prepareFrame(65, 48));
    EXPECT_EQ(engine.inputBuffer.width, 65);
    EXPECT_EQ(engine.correctionMap.width, 65);
    EXPECT_EQ(engine.correctionMap.numChannels, 1);

    // After `disposeImages`, the prepared width is 0, so the next `prepareFrame` allocates afresh
    // even at the same size.
    engine.disposeImages();
    EXPECT_EQ(engine.networkInput.data, nullptr);
    EXPECT_EQ(engine.preparedWidth, 0);
    ASSERT_TRUE(engine.prepareFrame(65, 48));
    EXPECT_NE(engine.networkInput.data, nullptr);
}

TEST_F(EngineTest, AFrameTooLargeForMemoryIsRefusedEveryTime) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // 2^30 × 2^30 pixels cannot be allocated. The loop shows the refusal is not remembered:
        // the message appears on each attempt, the prepared width stays 0, and a small frame still
        // succeeds afterwards.
        EXPECT_FALSE(engine.prepareFrame(1 << 30, 1 << 30));
        EXPECT_EQ(engine.preparedWidth, 0);
        const auto shown = takeMessages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "Kestrova Shadelift Premiere:\nNot enough RAM to process the image!");
        EXPECT_EQ(shown[0].caption, "Error");
    }
    EXPECT_TRUE(engine.prepareFrame(8, 8));
}

TEST_F(EngineTest, ControlsAreStoredAsGiven) {
    controls.showMask = 1;
    controls.sensitivity = 150;
    controls.warmth = 40;
    controls.portraitScale = 1;
    controls.inputColorspace = 2;
    engine.setParameters(controls.list());
    // Sliders are stored without clamping (150 stays 150), while the 1-based popups become
    // 0-based: 1 becomes 0 and 2 becomes 1.
    EXPECT_EQ(engine.settings.showMask, 1);
    EXPECT_EQ(engine.settings.sensitivity, 150.0);
    EXPECT_EQ(engine.settings.warmth, 40.0);
    EXPECT_EQ(engine.settings.portraitScale, 0);
    EXPECT_EQ(engine.settings.inputColorspace, 1);
}

TEST(DownscaleFactor, FollowsFrameSizeAndFraming) {
    const struct {
        int width, height, closeUp, halfLength, fullLength;
    } cases[] = {
        {1920, 1080, 1, 1, 1}, {3840, 2160, 3, 1, 1}, {7680, 4320, 7, 3, 2}, {800, 800, 1, 1, 1}, {799, 799, 1, 1, 1},
    };
    for (const auto& c : cases) {
        // The second argument is the framing: 0 close-up, 1 half-length, 2 full-length. For
        // example, 7680 × 4320 gives factors 7, 3 and 2, while frames up to 1920 × 1080 stay at 1
        // for every framing.
        EXPECT_EQ(PluginVideoEngine::computeDownscaleFactor(80, 0, c.width, c.height), c.closeUp) << c.width;
        EXPECT_EQ(PluginVideoEngine::computeDownscaleFactor(80, 1, c.width, c.height), c.halfLength) << c.width;
        EXPECT_EQ(PluginVideoEngine::computeDownscaleFactor(80, 2, c.width, c.height), c.fullLength) << c.width;
    }
    // A framing outside 0 to 2 falls back to a factor of 1.
    EXPECT_EQ(PluginVideoEngine::computeDownscaleFactor(80, 5, 7680, 4320), 1);
}

TEST(LogInputCurve, MapsHandWorkedValues) {
    const float src[6] = {0.0f, 0.5f, 1.0f, 0.25f, -0.5f, 2.0f};
    float dst[6] = {9, 9, 9, 9, 9, 9};
    // Width 2 and height 1 cover all six samples. Mode 0 leaves the destination untouched, so the
    // 9 is still there.
    PluginVideoEngine::convertLogInput(src, dst, 2, 1, 0);
    EXPECT_EQ(dst[0], 9.0f);
    PluginVideoEngine::convertLogInput(src, dst, 2, 1, 1);
    // Inputs of −0.5 and 2 map to 1.6 and −7.4, so the curve is applied without clamping to 0 to
    // 1.
    const float expected[6] = {0.0f, 0.55f, 1.0f, 0.146875f, 1.6f, -7.4f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(dst[i], expected[i], 1e-6) << i;
}

class PipelineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Every pipeline test runs on a fully initialised engine with the real backend.
        ASSERT_TRUE(engine.initialize(nullptr, nullptr));
    }
    ImageRecord& render(int width, int height, unsigned seed, bool changed = true) {
        EXPECT_TRUE(engine.prepareFrame(width, height));
        engine.setParameters(controls.list());
        fillFrame(engine.inputImage(), seed);
        // `changed` tells the engine whether the frame differs from the last one, which decides
        // whether the network is run again.
        return engine.process(0, changed);
    }
};

TEST_F(PipelineTest, AnUnchangedFrameReusesTheCorrectionMap) {
    const int before = predictionsSoFar();
    const std::vector<float> first = samplesOf(render(96, 80, 1));
    EXPECT_EQ(predictionsSoFar(), before + 1);
    // An unchanged frame adds no prediction and gives identical output; a new seed marked as
    // changed adds exactly one.
    EXPECT_EQ(samplesOf(render(96, 80, 1, false)), first);
    EXPECT_EQ(predictionsSoFar(), before + 1);
    render(96, 80, 2, true);
    EXPECT_EQ(predictionsSoFar(), before + 2);
}

TEST_F(PipelineTest, TheFirstFrameAfterAnAllocationCountsAsChanged) {
    const int before = predictionsSoFar();
    // No correction map exists yet after allocation, so the network runs even though the frame is
    // marked unchanged.
    render(40, 30, 1, false);
    EXPECT_EQ(predictionsSoFar(), before + 1);
}

TEST_F(PipelineTest, NarrowFramesSkipTheNetworkAndShowNoCorrection) {
    const int before = predictionsSoFar();
    // A 4-pixel-wide frame adds no prediction, and the output equals the input samples.
    ImageRecord& output = render(4, 1000, 9);
    EXPECT_EQ(predictionsSoFar(), before);
    EXPECT_EQ(samplesOf(output), samplesOf(engine.inputBuffer));
}

TEST_F(PipelineTest, MaskViewShowsTheCorrectionMap) {
    controls.showMask = 1;
    render(50, 40, 4);
    float* map = engine.correctionMap.data;
    map[0] = -1.0f;
    map[1] = 1.0f;
    map[2] = 0.0f;
    map[3] = 0.3f;
    // Processing an unchanged frame keeps the hand-edited map instead of predicting a new one.
    const ImageRecord& output = engine.process(0, false);
    // Each map value m is shown as (m + 1) / 2 in all three channels: −1 becomes 0, 1 becomes 1, 0
    // becomes 0.5 and 0.3 becomes 0.65.
    const float expected[4] = {0.0f, 1.0f, 0.5f, 0.65f};
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(output.data[p * 3 + c], expected[p]) << p;
}

TEST_F(PipelineTest, SensitivityIsClampedToItsRange) {
    render(50, 40, 5);
    // With a map value of 0.5 and warmth 0, a full-strength blend takes one full step toward the
    // square root. Sensitivity 150 therefore matches 100 (clamped to 100), while −5 and 0 leave
    // the sample as it was.
    std::fill_n(engine.correctionMap.data, 50 * 40, 0.5f);
    const float a = engine.inputBuffer.data[0];
    const struct {
        int sensitivity;
        float expected;
    } cases[] = {{150, std::sqrt(a)}, {100, std::sqrt(a)}, {-5, a}, {0, a}};
    for (const auto& c : cases) {
        controls.sensitivity = c.sensitivity;
        engine.setParameters(controls.list());
        EXPECT_FLOAT_EQ(engine.process(0, false).data[0], c.expected) << c.sensitivity;
    }
}

}  // namespace
