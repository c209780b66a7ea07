// The frame pipeline against a fake backend that records what it is handed:
// the tiling, the working scale and the network's input samples, and what the
// engine makes of the map it gets back.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "EngineControls.h"
#include "FakeBackend.h"
#include "PlugInLayout.h"
#include "ShadeliftPremiere.h"
#include "platform/Library.h"

namespace {

namespace fs = std::filesystem;
using namespace shadelift;
using enginetest::Controls;
using enginetest::PlugInLayout;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// Every kind of sample a float frame can bring, cycled over the frame's samples.
const float anySamples[] = {0.0f, 0.02f, 0.05f, 0.5f, 1.0f, 1.5f, -0.25f, nan, inf, -inf, 0.3f};

// What the network must receive for a frame sample: the Log curve when asked
// for, then the network's range [0, 1], NaN counting as 0.
float networkSample(float v, bool log) {
    // The Log curve is a cubic: 0.5 gives -0.375 + 1.075 - 0.15 = 0.55, while 1.5 gives -0.9 and
    // is clamped to 0. For +inf, the first term is -inf and the second +inf, so their sum is NaN
    // and the sample becomes 0.
    const double curve = log ? -3.0 * v * v * v + 4.3 * v * v - 0.3 * v : v;
    // NaN is caught before the clamp because std::clamp hands a NaN straight back; neither
    // comparison holds for it.
    return std::isnan(curve) ? 0.0f : static_cast<float>(std::clamp(curve, 0.0, 1.0));
}

double referenceCurve(double a, double b) {
    return b <= 0 ? a + (a * a - a) * -b : a + (std::sqrt(a) - a) * b;
}

// An engine of its own loads the recording fake from the synaplex folder
// beside a stand-in plug-in file, as the plug-in loads the real backend.
class BackendCallsTest : public ::testing::Test {
protected:
    // The fake is installed before initialize, because initialize is where the engine loads the
    // backend.
    void SetUp() override {
        const fs::path backend = layout.installFakeBackend("FakeBackendVersion12054");
        ASSERT_TRUE(engine->initialize(layout.plugInModule(), nullptr));
        // The engine has loaded the fake; this handle reaches the same instance.
        backendLibrary = platform::loadLibrary(backend.string());
        ASSERT_TRUE(backendLibrary) << platform::lastSystemErrorText();
        // These pointers read the fake's own records. They stay usable only while backendLibrary
        // is loaded, which TearDown releases last.
        calls = reinterpret_cast<FakeCallsFunction>(platform::findSymbol(backendLibrary, fakeCallsSymbol))();
        received = reinterpret_cast<FakeReceivedSamplesFunction>(
            platform::findSymbol(backendLibrary, fakeReceivedSamplesSymbol))();
        setPrediction = reinterpret_cast<FakeSetPredictionFunction>(
            platform::findSymbol(backendLibrary, fakeSetPredictionSymbol));
    }
    void TearDown() override {
        // The engine is destroyed first, while this handle still keeps the fake loaded under it.
        engine.reset();
        if (backendLibrary) platform::unloadLibrary(backendLibrary);
    }

    // The order is prepareFrame, then setParameters, then inputImage, then process. The input gets
    // samples in [0.05, 0.95] drawn from `seed`, so equal seeds give equal frames. Passing changed
    // = false lets the engine reuse a kept map.
    ImageRecord& render(int width, int height, bool changed, unsigned seed = 1) {
        EXPECT_TRUE(engine->prepareFrame(width, height));
        engine->setParameters(controls.list());
        ImageRecord& frame = engine->inputImage();
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> sample(0.05f, 0.95f);
        for (uint64_t i = 0; i < uint64_t(width) * height * 3; ++i) frame.data[i] = sample(random);
        return engine->process(0, changed);
    }

    // Searches from the newest call and gives "" when no prediction was recorded.
    std::string lastPrediction() const {
        const auto last = std::find_if(calls->rbegin(), calls->rend(), [](const std::string& call) {
            return call.starts_with("predictByTilesFloat");
        });
        return last == calls->rend() ? "" : *last;
    }

    int predictions() const {
        return static_cast<int>(std::count_if(calls->begin(), calls->end(), [](const std::string& call) {
            return call.starts_with("predictByTilesFloat");
        }));
    }

    PlugInLayout layout{"backend-calls"};
    platform::LibraryHandle backendLibrary = nullptr;
    std::unique_ptr<ShadeliftVideo> engine = std::make_unique<ShadeliftVideo>();
    Controls controls;
    const std::vector<std::string>* calls = nullptr;
    const std::vector<float>* received = nullptr;
    FakeSetPredictionFunction setPrediction = nullptr;
};

TEST_F(BackendCallsTest, TheBackendGetsTheTilingTheWorkingScaleAndSamplesInTheNetworksRange) {
    // The last number in a call is the working downscale. Only 1700 x 1500 at portraitScale 1 gets
    // 2; portraitScale 2 and the small frame get 1. The tile stays 1152 x 896.
    const struct {
        int width, height, portraitScale, inputColorspace;  // popups 1-based, as the host sends them
        const char* call;
    } cases[] = {
        {64, 48, 1, 1, "predictByTilesFloat ctx 64 48 3 1152 896 1"},
        {64, 48, 3, 2, "predictByTilesFloat ctx 64 48 3 1152 896 1"},
        {1700, 1500, 1, 2, "predictByTilesFloat ctx 1700 1500 3 1152 896 2"},
        {1700, 1500, 2, 1, "predictByTilesFloat ctx 1700 1500 3 1152 896 1"},
    };
    for (const auto& c : cases) {
        controls.portraitScale = c.portraitScale;
        controls.inputColorspace = c.inputColorspace;
        ASSERT_TRUE(engine->prepareFrame(c.width, c.height));
        engine->setParameters(controls.list());
        ImageRecord& frame = engine->inputImage();
        const size_t count = size_t(c.width) * c.height * 3;
        // Cycling anySamples means the first eleven received samples line up with its entries one
        // to one. Colour space 2 selects the Log curve.
        for (size_t i = 0; i < count; ++i) frame.data[i] = anySamples[i % std::size(anySamples)];
        engine->process(0, true);

        EXPECT_EQ(lastPrediction(), c.call);
        ASSERT_EQ(received->size(), count) << c.call;
        for (size_t i = 0; i < std::size(anySamples); ++i) {
            const float expected = networkSample(anySamples[i], c.inputColorspace == 2);
            EXPECT_NEAR((*received)[i], expected, 1e-6) << anySamples[i] << " colour space " << c.inputColorspace;
        }
        // Every received sample is checked, including those from inf, -inf and NaN, against the
        // network's range.
        EXPECT_TRUE(std::all_of(received->begin(), received->end(), [](float v) { return v >= 0 && v <= 1; }));
    }
}

TEST_F(BackendCallsTest, EverySampleReachesTheBackendAsTheNetworkRangeMakesIt) {
    // 5 x 5 x 3 = 75 samples: the last three are checked one by one.
    constexpr int side = 5;
    // A subnormal must arrive unchanged, not flushed to zero.
    constexpr float tiny = 1e-40f;  // subnormal
    const struct {
        const char* what;
        std::vector<float> samples;  // the frame's first samples; the rest are 0.5
        std::vector<float> sent;
        size_t at = 0;  // where the samples go
    } cases[] = {
        {"in range", {0.0f, tiny, 1.0f, 0.25f}, {0.0f, tiny, 1.0f, 0.25f}},
        {"-0 first", {-0.0f, tiny, 1.0f}, {0.0f, tiny, 1.0f}},
        {"NaN last", {0.75f, nan}, {0.75f, 0.0f}, side * side * 3 - 2},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(engine->prepareFrame(side, side));
        engine->setParameters(controls.list());
        ImageRecord& frame = engine->inputImage();
        std::fill_n(frame.data, side * side * 3, 0.5f);
        std::copy(c.samples.begin(), c.samples.end(), frame.data + c.at);
        engine->process(0, true);

        ASSERT_EQ(received->size(), size_t{side * side * 3}) << c.what;
        // The bits are compared because -0.0f == 0.0f as floats, yet the backend must get +0.
        for (size_t i = 0; i < c.sent.size(); ++i)
            EXPECT_EQ(std::bit_cast<uint32_t>((*received)[c.at + i]), std::bit_cast<uint32_t>(c.sent[i]))
                << c.what << ", sample " << c.at + i << ": " << (*received)[c.at + i];
    }
}

// A uniform map m makes the expected output a pure function of each input sample.
TEST_F(BackendCallsTest, SensitivityAndWarmthReachTheBlendWithinTheirSlidersRange) {
    constexpr float m = 0.25f;
    setPrediction(FakePrediction::uniform, m);
    // The cases bound strength to [0, 1] and the warmth factor to [1, 2]. Sensitivity -5 gives 0,
    // 150 gives 1, warmth 50 gives 1.5, and negatives give 1.
    const struct {
        int sensitivity, warmth;
        double strength, warmthFactor;
    } cases[] = {
        {75, 50, 0.75, 1.5}, {100, 0, 1.0, 1.0}, {150, 150, 1.0, 2.0}, {40, -250, 0.4, 1.0}, {-5, -100, 0.0, 1.0},
    };
    for (const auto& c : cases) {
        controls.sensitivity = c.sensitivity;
        controls.warmth = c.warmth;
        const ImageRecord& output = render(40, 30, true);
        const float* input = engine->inputImage().data;
        const double s = 2.0 * c.strength * m;
        // Channels run R, G, B. For {75, 50}: s = 2 × 0.75 × 0.25 = 0.375, so red gets 0.5625,
        // green 0.375 and blue 0.25.
        const double amounts[3] = {s * c.warmthFactor, s, s / c.warmthFactor};
        for (int i = 0; i < 40 * 30 * 3; ++i)
            ASSERT_NEAR(output.data[i], referenceCurve(input[i], amounts[i % 3]), 2e-6)
                << "Sensitivity " << c.sensitivity << " Warmth " << c.warmth << " sample " << i;
    }
}

TEST_F(BackendCallsTest, AMapServesOnlyTheColourSpaceAndWorkingScaleItWasMadeFor) {
    controls.inputColorspace = 2;
    // Rendering the same frame with changed = false reuses the map, so only one prediction is
    // made.
    render(64, 48, true);
    render(64, 48, false);
    EXPECT_EQ(predictions(), 1);
    // A different colour space makes the kept map unusable even for an unchanged frame.
    controls.inputColorspace = 1;
    render(64, 48, false);
    EXPECT_EQ(predictions(), 2);
    // Framing that leaves the working scale as it was keeps the map.
    controls.portraitScale = 1;
    render(64, 48, false);
    EXPECT_EQ(predictions(), 2);

    render(1700, 1500, true);
    EXPECT_EQ(lastPrediction(), "predictByTilesFloat ctx 1700 1500 3 1152 896 2");
    // Dropping the working downscale from 2 to 1 forces a fourth prediction for the same frame.
    controls.portraitScale = 2;
    render(1700, 1500, false);
    EXPECT_EQ(lastPrediction(), "predictByTilesFloat ctx 1700 1500 3 1152 896 1");
    EXPECT_EQ(predictions(), 4);
}

TEST_F(BackendCallsTest, AFailedPredictionLeavesNoMapForTheSameFrame) {
    controls.sensitivity = 100;
    setPrediction(FakePrediction::uniform, 0.25f);
    render(32, 24, true, 1);

    setPrediction(FakePrediction::fail, 0.0f);
    // Seed 2 makes a frame different from the first render's, so this is a new frame.
    const float* failed = render(32, 24, true, 2).data;
    const float* input = engine->inputImage().data;
    EXPECT_TRUE(std::equal(failed, failed + 32 * 24 * 3, input)) << "a failed frame passes through";

    // The same frame again, as after a control change: the network runs again.
    const int before = predictions();
    // s = 2 × 1 × (-0.25) = -0.5. The same amount is expected on all three channels, so the
    // default Warmth leaves them equal.
    setPrediction(FakePrediction::uniform, -0.25f);
    // changed = false would reuse a map, so a new prediction here shows the failure stored none.
    const ImageRecord& output = engine->process(0, false);
    EXPECT_EQ(predictions(), before + 1);
    for (int i = 0; i < 32 * 24 * 3; ++i) ASSERT_NEAR(output.data[i], referenceCurve(input[i], -0.5), 2e-6) << i;
}

}  // namespace
