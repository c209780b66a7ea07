// The tiled predictions of the backend library, driven through its exports
// with convolution networks whose exact output is known.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "BackendFixture.h"
#ifndef _WIN32
#include "platform/MemoryLimit.h"
#endif

namespace shadelift::test {
namespace {

namespace fs = std::filesystem;

// A network and the tiling that fits its input.
struct Tiling {
    // The network's file name without extension; .onnx is run and .json feeds the reference.
    const char* network;
    // Side of the square tile the network reads.
    int tileSize;
    // Side of each tile's centre that is kept. For kSmallTiles, (64 - 40) / 2 leaves a border of
    // 12 on each side.
    int innerSize;
};

// (1152 - 896) / 2 leaves a border of 128 pixels around each kept centre.
constexpr Tiling kFullTiles{"conv_nhwc_1152", 1152, 896};
// Border 12: many tiles on small images.
constexpr Tiling kSmallTiles{"conv_nhwc_64", 64, 40};

// Lets gtest print a Tiling parameter by its network name.
void PrintTo(const Tiling& tiling, std::ostream* out) { *out << tiling.network; }

std::string onnxFile(const Tiling& tiling) { return std::string(tiling.network) + ".onnx"; }
ConvolutionNetwork networkOf(const Tiling& tiling) {
    return ConvolutionNetwork::load(std::string(tiling.network) + ".json");
}

// Row-major index of pixel (x, y) in an image of the given width.
size_t pixelIndex(int x, int y, int width) { return static_cast<size_t>(y) * width + x; }

// Each pixel the mean of its m x m block of an RGB image; the size is rounded down.
std::vector<float> boxDownscale(const std::vector<float>& image, int width, int height, int m) {
    // The size rounds down, so a 173-wide image at m = 2 gives 86 columns and its last full-size
    // column is dropped.
    const int lowWidth = width / m;
    const int lowHeight = height / m;
    std::vector<float> low(static_cast<size_t>(lowWidth) * lowHeight * 3);
    for (int y = 0; y < lowHeight; ++y)
        for (int x = 0; x < lowWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                for (int j = 0; j < m; ++j)
                    for (int i = 0; i < m; ++i) sum += image[pixelIndex(m * x + i, m * y + j, width) * 3 + c];
                low[pixelIndex(x, y, lowWidth) * 3 + c] = static_cast<float>(sum / (m * m));
            }
    return low;
}

// Channel k of a low-resolution image sampled at full-size pixel (x, y):
// positions offset by a quarter pixel, the first row extrapolated, the first column copied.
double bilinearAt(const std::vector<float>& low, int width, int height, int channels, int k, int m, int x, int y) {
    // At m = 2 and y = 0, sy = -0.25. y0 clamps to 0, so fy = -0.25 and the row is extrapolated
    // past row 0.
    const double sy = static_cast<double>(y) / m - 0.25;
    const int y0 = std::max(static_cast<int>(std::floor(sy)), 0);
    const double fy = sy - y0;
    const int rowA = std::min(y0, height - 1);
    const int rowB = std::min(y0 + 1, height - 1);
    const double sx = static_cast<double>(x) / m - 0.25;
    // x0 is not clamped before fx is taken. At x = 0, m = 2, x0 = -1 and fx = 0.75, but both
    // columns become 0, so the first column is copied.
    const int x0 = static_cast<int>(std::floor(sx));
    const double fx = sx - x0;
    const int columnA = std::clamp(x0, 0, width - 1);
    const int columnB = std::min(x0 + 1, width - 1);
    const auto s = [&](int column, int row) { return low[pixelIndex(column, row, width) * channels + k]; };
    return (1 - fx) * (1 - fy) * s(columnA, rowA) + fx * (1 - fy) * s(columnB, rowA) +
           (1 - fx) * fy * s(columnA, rowB) + fx * fy * s(columnB, rowB);
}

// The float tiled prediction of a convolution network over an RGB image: the
// convolution of the whole working image, resampled to full size, plus the
// lost detail in channel 0 for a negative factor.
std::vector<float> expectedPrediction(const ConvolutionNetwork& network, const std::vector<float>& image, int width,
                                      int height, int downscale) {
    // The factor's sign selects the detail term; its size sets the working scale.
    const int m = std::abs(downscale);
    const int lowWidth = width / m;
    const int lowHeight = height / m;
    // At m = 1 the working image is the input itself.
    const std::vector<float> working = m >= 2 ? boxDownscale(image, width, height, m) : image;
    // The convolution is sampled with one channel, so only its first channel enters the reference.
    const std::vector<float> processed = network.applyWithEdgeReplication(working, lowWidth, lowHeight);
    std::vector<float> expected(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double value = bilinearAt(processed, lowWidth, lowHeight, 1, 0, m, x, y);
            if (downscale < 0)
                value += image[pixelIndex(x, y, width) * 3] - bilinearAt(working, lowWidth, lowHeight, 3, 0, m, x, y);
            expected[pixelIndex(x, y, width)] = static_cast<float>(value);
        }
    return expected;
}

// Largest difference per sample still counted as a match.
constexpr double kTolerance = 1e-4;

::testing::AssertionResult matchesExpected(const float* actual, const std::vector<float>& expected, int width) {
    // A null result fails before any sample is read.
    if (!actual) return ::testing::AssertionFailure() << "no result";
    size_t mismatches = 0;
    size_t first = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        if (!(std::abs(actual[i] - expected[i]) <= kTolerance) && mismatches++ == 0) first = i;
    if (mismatches == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << mismatches << " of " << expected.size() << " samples differ, first at x "
                                         << first % width << " y " << first / width << ": " << actual[first]
                                         << " instead of " << expected[first];
}

// The float export with 3 channels and the tiling's sizes; progress is off unless a callback is
// given.
float* tiledFloat(BackendContext& context, std::vector<float>& image, int width, int height, const Tiling& tiling,
                  int downscale, SynaplexProgressCallback callback = nullptr, void* progressContext = nullptr) {
    return predictByTilesFloat(context.handle(), image.data(), width, height, 3, tiling.tileSize, tiling.innerSize,
                               downscale, callback, progressContext);
}

// The record export, given the same image as an ImageRecord of width, height, 3 channels and
// samples.
ImageRecord tiledRecord(BackendContext& context, std::vector<float>& image, int width, int height, const Tiling& tiling,
                        int downscale, SynaplexProgressCallback callback = nullptr, void* progressContext = nullptr) {
    return predictByTilesImageFloat(context.handle(), {width, height, 3, image.data()}, tiling.tileSize,
                                    tiling.innerSize, downscale, callback, progressContext);
}

// The record the exports give back in place of a result.
bool isEmptyRecord(const ImageRecord& record) {
    return record.width == 0 && record.height == 0 && record.numChannels == 0 && record.data == nullptr;
}

// --- Results against the reference -------------------------------------------------------------

struct Size {
    int width;
    int height;
};

void PrintTo(const Size& size, std::ostream* out) { *out << size.width << "x" << size.height; }

using ReferenceCase = std::tuple<Tiling, Size, int>;

// For example conv_nhwc_1152_1001x517_detail_by2 for a factor of -2.
std::string referenceCaseName(const ::testing::TestParamInfo<ReferenceCase>& info) {
    const auto& [tiling, size, downscale] = info.param;
    return std::string(tiling.network) + "_" + std::to_string(size.width) + "x" + std::to_string(size.height) +
           (downscale < 0 ? "_detail" : "") + "_by" + std::to_string(std::abs(downscale));
}

class TiledFloatPredictionTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(TiledFloatPredictionTest, MatchesConvolutionOfWorkingImageResampledToFullSize) {
    const auto& [tiling, size, downscale] = GetParam();
    const auto [width, height] = size;
    BackendContext context;
    ASSERT_TRUE(context.load(onnxFile(tiling))) << context.takeErrorText();
    // Seeded from the size, so each size gets its own image but every run sees the same one.
    std::vector<float> image = randomImage(width, height, 3, static_cast<unsigned>(width * 7919 + height));
    const std::vector<float> expected = expectedPrediction(networkOf(tiling), image, width, height, downscale);

    const ImageRecord record = tiledRecord(context, image, width, height, tiling, downscale);
    ASSERT_NE(record.data, nullptr) << context.takeErrorText();
    EXPECT_EQ(record.width, width);
    EXPECT_EQ(record.height, height);
    EXPECT_EQ(record.numChannels, 1);
    EXPECT_TRUE(matchesExpected(record.data, expected, width));

    // Copied first, so the comparison holds whether or not the second export writes into the same
    // buffer.
    const std::vector<float> recordSamples(record.data, record.data + expected.size());
    const float* samples = tiledFloat(context, image, width, height, tiling, downscale);
    ASSERT_NE(samples, nullptr) << context.takeErrorText();
    EXPECT_TRUE(std::equal(recordSamples.begin(), recordSamples.end(), samples));
}

// Full-size tiles on sizes that are not whole multiples of the inner size, at factors 1, 2, 3 and
// with detail.
INSTANTIATE_TEST_SUITE_P(TiledNetworkSize, TiledFloatPredictionTest,
                         ::testing::Combine(::testing::Values(kFullTiles),
                                            ::testing::Values(Size{1001, 517}, Size{1920, 1080}),
                                            ::testing::Values(1, 2, 3, -2)),
                         referenceCaseName);

// Many tiles, clipped at the right and bottom; 3 x 50 is as narrow as factor 3 allows.
INSTANTIATE_TEST_SUITE_P(TiledSmall, TiledFloatPredictionTest,
                         ::testing::Combine(::testing::Values(kSmallTiles),
                                            ::testing::Values(Size{173, 97}, Size{41, 300}, Size{3, 50}),
                                            ::testing::Values(1, 2, 3, -1, -2, -3)),
                         referenceCaseName);

// --- Progress, cancel and re-entrancy ------------------------------------------------------------

struct ProgressRecord {
    // Each report as (percent, count), in order.
    std::vector<std::pair<float, int>> calls;
    // Index of the call that asks to cancel.
    int cancelAtCall = -1;
};

// Records each report. It asks to cancel only at the call whose index equals cancelAtCall; -1
// never cancels.
bool recordProgress(void* progressContext, float percent, int32_t count) {
    auto& record = *static_cast<ProgressRecord*>(progressContext);
    record.calls.emplace_back(percent, count);
    return static_cast<int>(record.calls.size()) - 1 == record.cancelAtCall;
}

TEST(TiledProgressTest, ReportsEveryTileThenHundred) {
    struct Case {
        int width, height, downscale, tiles;
    };
    // The grid follows the caller's size: 81 wide at factor 2 takes 2 columns for a 40-pixel working width.
    const Case cases[] = {{173, 97, 1, 15}, {173, 97, 2, 6}, {173, 97, -3, 2},
                          {40, 40, 1, 1},   {41, 41, 1, 4},  {81, 40, 2, 2}};
    BackendContext context;
    ASSERT_TRUE(context.load(onnxFile(kSmallTiles)));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " by " + std::to_string(c.downscale));
        std::vector<float> image = randomImage(c.width, c.height, 3, 5);
        ProgressRecord progress;
        ASSERT_NE(tiledFloat(context, image, c.width, c.height, kSmallTiles, c.downscale, recordProgress, &progress),
                  nullptr);
        // One report before each tile, then a closing report at 100.
        ASSERT_EQ(progress.calls.size(), static_cast<size_t>(c.tiles + 1));
        for (int k = 0; k < c.tiles; ++k) {
            // Report k comes before tile k, so the 15-tile case reports 0, 6.67, ... 93.33, each
            // with the tile count.
            EXPECT_FLOAT_EQ(progress.calls[k].first, 100.0f * k / c.tiles) << "call " << k;
            EXPECT_EQ(progress.calls[k].second, c.tiles) << "call " << k;
        }
        EXPECT_EQ(progress.calls.back().first, 100.0f);
    }
}

// A reference computed first lets the same context prove, after two cancels, that a full run is
// unaffected.
TEST(TiledProgressTest, CancelGivesNoResultAndNoErrorText) {
    constexpr int width = 173, height = 97;
    BackendContext context;
    ASSERT_TRUE(context.load(onnxFile(kSmallTiles)));
    std::vector<float> image = randomImage(width, height, 3, 11);
    const std::vector<float> expected = expectedPrediction(networkOf(kSmallTiles), image, width, height, 1);

    // Cancels on the very first report, before any tile is processed.
    ProgressRecord atFirst{{}, 0};
    EXPECT_TRUE(isEmptyRecord(tiledRecord(context, image, width, height, kSmallTiles, 1, recordProgress, &atFirst)));
    EXPECT_EQ(atFirst.calls.size(), 1u);
    EXPECT_EQ(context.takeErrorText(), "");

    // A result from an earlier call must not survive a cancel.
    ASSERT_NE(tiledFloat(context, image, width, height, kSmallTiles, 1), nullptr);
    // This time the cancel comes on the second report, after one tile has been processed.
    ProgressRecord atSecond{{}, 1};
    EXPECT_EQ(tiledFloat(context, image, width, height, kSmallTiles, 1, recordProgress, &atSecond), nullptr);
    EXPECT_EQ(atSecond.calls.size(), 2u);
    EXPECT_EQ(context.takeErrorText(), "");

    ProgressRecord uncancelled;
    EXPECT_TRUE(matchesExpected(tiledFloat(context, image, width, height, kSmallTiles, 1, recordProgress, &uncancelled),
                                expected, width));
    // 15 tiles and the closing report.
    EXPECT_EQ(uncancelled.calls.size(), 16u);
}

// Starts further predictions, on the running context and on another one,
// from inside the first progress report.
struct NestedPredictions {
    // Holds the running context and another one, so both kinds of nested call are tried.
    std::vector<BackendContext*> contexts;
    std::vector<float>* image;
    int width, height;
    std::vector<std::string> failures;
    int calls = 0;
};

bool startNestedPredictions(void* progressContext, float, int32_t) {
    auto& nested = *static_cast<NestedPredictions*>(progressContext);
    // Only the first report starts nested calls; the later ones return false and let the outer
    // call run on.
    if (nested.calls++ > 0) return false;
    for (BackendContext* context : nested.contexts) {
        try {
            // Each nested call is expected to throw. "no exception" is recorded when it does not.
            tiledFloat(*context, *nested.image, nested.width, nested.height, kSmallTiles, 1);
            nested.failures.push_back("no exception");
        } catch (const std::exception& error) {
            nested.failures.push_back(error.what());
        }
    }
    return false;
}

TEST(TiledReentrancyTest, NestedCallThrowsAndOuterCallCompletes) {
    constexpr int width = 90, height = 50;
    BackendContext context, other;
    ASSERT_TRUE(context.load(onnxFile(kSmallTiles)));
    ASSERT_TRUE(other.load(onnxFile(kSmallTiles)));
    std::vector<float> image = randomImage(width, height, 3, 3);
    const std::vector<float> expected = expectedPrediction(networkOf(kSmallTiles), image, width, height, 1);

    NestedPredictions nested{{&context, &other}, &image, width, height, {}};
    const ImageRecord outer =
        tiledRecord(context, image, width, height, kSmallTiles, 1, startNestedPredictions, &nested);
    const std::string text = "Synaplex exception: No multithreading allowed!!!";
    // The nested calls on the running context and on a separate one throw the same text.
    EXPECT_EQ(nested.failures, (std::vector<std::string>{text, text}));
    // The outer call left no error text behind, or its record would be empty.
    EXPECT_TRUE(matchesExpected(outer.data, expected, width));

    // Both contexts must still predict correctly once the outer call is over.
    EXPECT_TRUE(matchesExpected(tiledFloat(context, image, width, height, kSmallTiles, 1), expected, width));
    EXPECT_TRUE(matchesExpected(tiledFloat(other, image, width, height, kSmallTiles, 1), expected, width));
}

// --- Failures ------------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    Tiling network;
    // Arguments passed to the exports as they stand, including the invalid ones.
    int width, height, channels, tileSize, innerSize, downscale;
    // Passes a null sample pointer in place of the image.
    bool nullSamples;
    // Text the error must contain.
    const char* fragment;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kCannotTile = "Synaplex error: cannot tile a ";
constexpr const char* kMismatch = "does not match the network input";

class TiledFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TiledFailureTest, GivesNoResultAndSaysWhy) {
    const FailureCase& c = GetParam();
    BackendContext context;
    ASSERT_TRUE(context.load(onnxFile(c.network)));
    // Four channels, so the ChannelsBeyondNetworkInput case still has samples behind it.
    std::vector<float> image = randomImage(50, 50, 4, 1);
    // A result of an earlier call must not survive the failure.
    ASSERT_NE(tiledFloat(context, image, 50, 50, c.network, 1), nullptr);

    float* samples = c.nullSamples ? nullptr : image.data();
    // The float export and the record export must both refuse the same arguments.
    EXPECT_EQ(predictByTilesFloat(context.handle(), samples, c.width, c.height, c.channels, c.tileSize, c.innerSize,
                                  c.downscale, nullptr, nullptr),
              nullptr);
    EXPECT_TRUE(isEmptyRecord(predictByTilesImageFloat(context.handle(), {c.width, c.height, c.channels, samples},
                                                       c.tileSize, c.innerSize, c.downscale, nullptr, nullptr)));
    // One fetch after both calls must contain the expected fragment.
    EXPECT_NE(context.takeErrorText().find(c.fragment), std::string::npos);
}

// DownscaleAboveWidth sets a factor of 6 on 5 columns, which leaves a working width of 0.
// TileSmallerThanNetworkInput loads the 1152 network but asks for 64-pixel tiles.
const FailureCase kFailureCases[] = {
    {"InnerSizeZero", kSmallTiles, 50, 50, 3, 64, 0, 1, false, kCannotTile},
    {"InnerSizeNegative", kSmallTiles, 50, 50, 3, 64, -40, 1, false, kCannotTile},
    {"InnerSizeAboveTileSize", kSmallTiles, 50, 50, 3, 64, 65, 1, false, kCannotTile},
    {"TileSizeZero", kSmallTiles, 50, 50, 3, 0, 0, 1, false, kCannotTile},
    {"DownscaleZero", kSmallTiles, 50, 50, 3, 64, 40, 0, false, kCannotTile},
    {"WidthZero", kSmallTiles, 0, 50, 3, 64, 40, 1, false, kCannotTile},
    {"WidthNegative", kSmallTiles, -50, 50, 3, 64, 40, 1, false, kCannotTile},
    {"HeightZero", kSmallTiles, 50, 0, 3, 64, 40, 1, false, kCannotTile},
    {"ChannelsZero", kSmallTiles, 50, 50, 0, 64, 40, 1, false, kCannotTile},
    {"NullSamples", kSmallTiles, 50, 50, 3, 64, 40, 1, true, kCannotTile},
    {"DownscaleAboveWidth", kSmallTiles, 5, 50, 3, 64, 40, 6, false, kCannotTile},
    {"NegativeDownscaleAboveHeight", kSmallTiles, 50, 5, 3, 64, 40, -6, false, kCannotTile},
    {"TileSmallerThanNetworkInput", kFullTiles, 50, 50, 3, 64, 40, 1, false, kMismatch},
    {"ChannelsBeyondNetworkInput", kSmallTiles, 50, 50, 4, 64, 40, 1, false, kMismatch},
};

INSTANTIATE_TEST_SUITE_P(TiledGeometry, TiledFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// With no model loaded, the float and byte exports give different texts.
TEST(TiledFailureTextTest, NoModelLoaded) {
    BackendContext context;
    std::vector<float> image = randomImage(50, 50, 3, 2);
    EXPECT_EQ(tiledFloat(context, image, 50, 50, kSmallTiles, 1), nullptr);
    EXPECT_NE(context.takeErrorText().find("\nModel returned 0 channels\n"), std::string::npos);

    std::vector<uint8_t> bytes(50 * 50 * 3, 128);
    EXPECT_EQ(
        predictByTiles(context.handle(), bytes.data(), 50, 50, 3, 64, 40, false, 1.0f / 255, 1.0f, 1, nullptr, nullptr),
        nullptr);
    EXPECT_NE(context.takeErrorText().find("Synaplex error: model not loaded, can't predict"), std::string::npos);
}

TEST(TiledFailureTextTest, UnfetchedErrorTextEmptiesTheRecordUntilFetched) {
    constexpr int width = 90, height = 50;
    BackendContext context;
    ASSERT_TRUE(context.load(onnxFile(kSmallTiles)));
    std::vector<float> image = randomImage(width, height, 3, 4);
    const std::vector<float> expected = expectedPrediction(networkOf(kSmallTiles), image, width, height, 2);

    // The factor-0 failure leaves error text that nobody has fetched yet.
    ASSERT_EQ(tiledFloat(context, image, width, height, kSmallTiles, 0), nullptr);
    // While that text is unfetched, the record export gives an empty record even for valid
    // arguments, whereas the float export still returns its result.
    EXPECT_TRUE(isEmptyRecord(tiledRecord(context, image, width, height, kSmallTiles, 2)));
    EXPECT_TRUE(matchesExpected(tiledFloat(context, image, width, height, kSmallTiles, 2), expected, width));

    EXPECT_NE(context.takeErrorText().find(kCannotTile), std::string::npos);
    // Once the text is fetched, the record export gives its full result again.
    const ImageRecord record = tiledRecord(context, image, width, height, kSmallTiles, 2);
    EXPECT_EQ(record.width, width);
    EXPECT_EQ(record.height, height);
    EXPECT_EQ(record.numChannels, 1);
    EXPECT_TRUE(matchesExpected(record.data, expected, width));
}

// A run that fails inside ONNX Runtime keeps ONNX Runtime's reason beside the
// designed text, and a failure repeated on every frame neither grows the text
// nor pushes the current reason out of the 1024 bytes the plug-in fetches.
TEST(TiledFailureTextTest, ARunFailingInsideOnnxRuntimeSaysWhyWithinTheFetchedText) {
    constexpr Tiling failsAtOne{"fails_at_one_64", 64, 40};
    BackendContext context;
    ASSERT_TRUE(context.load(onnxFile(failsAtOne)));
    std::vector<float> image = randomImage(50, 50, 3, 5);
    ASSERT_NE(tiledFloat(context, image, 50, 50, failsAtOne, 1), nullptr);
    // Setting this one sample makes every later run of this network fail inside ONNX Runtime, as
    // the loop's assertions show.
    image[7] = 3.0f;
    // Sixty frames show that neither reason drifts out of the fetched text as failures repeat.
    for (int frame = 0; frame < 60; ++frame) {
        ASSERT_EQ(tiledFloat(context, image, 50, 50, failsAtOne, 1), nullptr);
        // A 64 KiB buffer, so the second fetch reads the whole text uncut.
        std::vector<char> text(1u << 16);
        // The limit of 1024 is the size the fetch is held to. Both reasons must appear within it.
        getErrorText(context.handle(), text.data(), 1024);
        const std::string fetched = text.data();
        ASSERT_NE(fetched.find("out of data bounds"), std::string::npos) << frame << ": " << fetched;
        ASSERT_NE(fetched.find("\nException in runModel Unknown exception"), std::string::npos) << frame << ": " << fetched;
        getErrorText(context.handle(), text.data(), static_cast<int32_t>(text.size()));
        // The full text stays under 1024 bytes on every frame, so it does not grow from one
        // failure to the next.
        ASSERT_LT(std::strlen(text.data()), 1024u) << frame;
    }
}

#ifndef _WIN32
// In a process short of memory the backend cannot make its working image: no
// result, the reason in the error text, never a crash. Run in a child process,
// which keeps the limit to itself (on Linux, where the cap is an address-space limit).
TEST(TiledFailureTextTest, AWorkingImageThatCannotBeAllocatedFailsWithTheReason) {
    // The threadsafe style runs the death test's body in a freshly started child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit codes 1 to 4 name the step that went wrong; only 0 passes.
    EXPECT_EXIT(
        {
            BackendContext context;
            if (!context.load(onnxFile(kSmallTiles))) std::_Exit(1);
            constexpr int side = 4096;  // the working image at downscale 2 needs 48 MiB
            std::vector<float> image(size_t(side) * side * 3, 0.5f);
            if (!platform::limitMemoryGrowth(16u << 20)) std::_Exit(2);
            if (tiledFloat(context, image, side, side, kSmallTiles, 2)) std::_Exit(3);
            const bool told = context.takeErrorText().find("Not enough RAM to process the image") != std::string::npos;
            std::_Exit(told ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif  // _WIN32

// --- The result buffer ---------------------------------------------------------------------------

TEST(TiledResultBufferTest, FollowsSizeChangesAndRelease) {
    // Alternating sizes and releases make the result buffer grow, shrink and be made again. Every
    // result must still match its reference.
    BackendContext context;
    ASSERT_TRUE(context.load(onnxFile(kSmallTiles)));
    const ConvolutionNetwork network = networkOf(kSmallTiles);
    std::vector<float> wide = randomImage(173, 97, 3, 6);
    std::vector<float> tall = randomImage(41, 300, 3, 7);
    const std::vector<float> wideExpected = expectedPrediction(network, wide, 173, 97, -2);
    const std::vector<float> tallExpected = expectedPrediction(network, tall, 41, 300, -2);

    EXPECT_TRUE(matchesExpected(tiledFloat(context, wide, 173, 97, kSmallTiles, -2), wideExpected, 173));
    EXPECT_TRUE(matchesExpected(tiledFloat(context, tall, 41, 300, kSmallTiles, -2), tallExpected, 41));
    deallocateImage(context.handle());
    EXPECT_TRUE(matchesExpected(tiledFloat(context, tall, 41, 300, kSmallTiles, -2), tallExpected, 41));
    deallocateImage(context.handle());
    EXPECT_TRUE(matchesExpected(tiledFloat(context, wide, 173, 97, kSmallTiles, -2), wideExpected, 173));
}

// --- The 8-bit prediction ------------------------------------------------------------------------

class TiledBytePredictionTest : public ::testing::Test {
protected:
    static constexpr int width = 173, height = 97;
    // Maps bytes 0 to 255 onto 0 to 1 before the network runs.
    static constexpr float inputScale = 1.0f / 255;
    // Multiplies the network output before it is rounded to bytes.
    static constexpr float outputScale = 120.0f;

    void SetUp() override {
        ASSERT_TRUE(context.load(onnxFile(kSmallTiles)));
        // A fixed seed, so the byte image is the same on every run.
        std::mt19937 generator(9);
        std::uniform_int_distribution<int> byte(0, 255);
        for (uint8_t& sample : bytes) sample = static_cast<uint8_t>(byte(generator));
    }

    // Runs at factor 1, with progress recorded only when a record is given.
    uint8_t* tiledBytes(int channels, bool argmax, ProgressRecord* progress = nullptr) {
        return predictByTiles(context.handle(), bytes.data(), width, height, channels, kSmallTiles.tileSize,
                              kSmallTiles.innerSize, argmax, inputScale, outputScale, 1,
                              progress ? recordProgress : nullptr, progress);
    }

    BackendContext context;
    // Sized for 3 channels; the four-channel test resizes it.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(width * height * 3);
};

TEST_F(TiledBytePredictionTest, RoundsScaledConvolutionToBytes) {
    std::vector<float> image(bytes.size());
    std::transform(bytes.begin(), bytes.end(), image.begin(), [](uint8_t b) { return b * inputScale; });
    const std::vector<float> convolution = networkOf(kSmallTiles).applyWithEdgeReplication(image, width, height);

    const uint8_t* result = tiledBytes(3, false);
    ASSERT_NE(result, nullptr) << context.takeErrorText();
    int mismatches = 0;
    int clamped = 0;
    for (size_t i = 0; i < convolution.size(); ++i) {
        // Rounds half up: for a value of 0.3 the sum is 36.5, which truncates to 36.
        const double value = convolution[i] * double{outputScale} + 0.5;
        const int expected = std::clamp(static_cast<int>(value), 0, 255);
        clamped += expected == 255;
        // Float rounding may tip a value lying on a boundary either way.
        const bool onBoundary = std::abs(value - std::round(value)) < 1e-3;
        const int allowed = onBoundary ? 1 : 0;
        // Only the first five mismatches are printed, but every mismatch is counted.
        if (std::abs(result[i] - expected) > allowed && mismatches++ < 5)
            ADD_FAILURE() << "x " << i % width << " y " << i / width << ": " << int{result[i]} << " instead of "
                          << expected;
    }
    EXPECT_EQ(mismatches, 0);
    // Proves that the output scale pushes some pixels past 255, so the clamp is tested.
    EXPECT_GT(clamped, 0) << "the fixture should reach the clamp";
}

TEST_F(TiledBytePredictionTest, CountsTileRowsInProgress) {
    ProgressRecord progress;
    // The byte export still reports once per tile, but its count is the number of tile rows, 3,
    // rather than the number of tiles.
    ASSERT_NE(tiledBytes(3, false, &progress), nullptr);
    // 5 columns by 3 rows.
    ASSERT_EQ(progress.calls.size(), 16u);
    for (int k = 0; k < 15; ++k) {
        EXPECT_FLOAT_EQ(progress.calls[k].first, 100.0f * k / 15) << "call " << k;
        EXPECT_EQ(progress.calls[k].second, 3) << "call " << k;
    }
    EXPECT_EQ(progress.calls.back().first, 100.0f);
}

TEST_F(TiledBytePredictionTest, RefusesFourChannels) {
    bytes.resize(width * height * 4);
    EXPECT_EQ(tiledBytes(4, false), nullptr);
    EXPECT_NE(context.takeErrorText().find("takes 3 channels"), std::string::npos);
}

TEST_F(TiledBytePredictionTest, ArgmaxOfOneChannelIsZeroEverywhere) {
    // The earlier result fills the same-sized buffer with non-zero bytes.
    ASSERT_NE(tiledBytes(3, false), nullptr);
    const uint8_t* result = tiledBytes(3, true);
    ASSERT_NE(result, nullptr) << context.takeErrorText();
    // Every byte must be 0, the only channel there is.
    EXPECT_EQ(std::count(result, result + width * height, 0), width * height);
}

// At a working scale above 1 the 8-bit prediction is the float one's reference
// rounded to bytes: the working image's convolution resampled to full size. The
// tiles fill their outside from full-size edge pixels, so the comparison keeps
// clear of the image's edges by the reach of the 3 x 3 kernel and the resampling.
TEST_F(TiledBytePredictionTest, AtAWorkingScaleMatchesTheResampledConvolutionInBytes) {
    // Both sides divide by 2 and by 3: 174 / 3 = 58 and 96 / 3 = 32.
    constexpr int sampledWidth = 174, sampledHeight = 96;  // whole blocks at factors 2 and 3
    std::vector<uint8_t> sampled(size_t(sampledWidth) * sampledHeight * 3);
    std::vector<float> image(sampled.size());
    for (int y = 0; y < sampledHeight; ++y)
        for (int x = 0; x < sampledWidth * 3; ++x)
            sampled[size_t(y) * sampledWidth * 3 + x] = bytes[size_t(y) * width * 3 + x];
    std::transform(sampled.begin(), sampled.end(), image.begin(), [](uint8_t b) { return b * inputScale; });
    for (int downscale : {2, 3, -2}) {
        // The reference is taken at the factor's size, so -2 is held to the same expectation as 2.
        const std::vector<float> expected =
            expectedPrediction(networkOf(kSmallTiles), image, sampledWidth, sampledHeight, std::abs(downscale));
        const uint8_t* result = predictByTiles(context.handle(), sampled.data(), sampledWidth, sampledHeight, 3,
                                               kSmallTiles.tileSize, kSmallTiles.innerSize, false, inputScale,
                                               outputScale, downscale, nullptr, nullptr);
        ASSERT_NE(result, nullptr) << context.takeErrorText();
        // At factor 3 the margin is 11 pixels from each edge.
        const int margin = 3 * std::abs(downscale) + 2;
        int mismatches = 0;
        for (int y = margin; y < sampledHeight - margin; ++y)
            for (int x = margin; x < sampledWidth - margin; ++x) {
                const size_t i = size_t(y) * sampledWidth + x;
                const int rounded = std::clamp(static_cast<int>(expected[i] * double{outputScale} + 0.5), 0, 255);
                // One step for a value on a rounding edge, as the float results agree to 1e-4.
                if (std::abs(result[i] - rounded) > 1 && mismatches++ < 5)
                    ADD_FAILURE() << "downscale " << downscale << " at x " << x << " y " << y << ": " << int{result[i]}
                                  << " instead of " << rounded;
            }
        EXPECT_EQ(mismatches, 0) << "downscale " << downscale;
    }
}

// A network of three channels (each sample times ten): the argmax through the
// tiles is the brightest channel of each input pixel, the first among equals.
TEST_F(TiledBytePredictionTest, ArgmaxOfSeveralChannelsIsTheLargestChannelOfEveryPixel) {
    ASSERT_TRUE(context.load("classes_nhwc_64.onnx")) << context.takeErrorText();
    // Few levels, so that channels are often equal.
    for (uint8_t& sample : bytes) sample = static_cast<uint8_t>(sample / 64 * 64);
    const uint8_t* result = tiledBytes(3, true);
    ASSERT_NE(result, nullptr) << context.takeErrorText();
    int mismatches = 0;
    for (int i = 0; i < width * height; ++i) {
        const uint8_t* pixel = bytes.data() + i * 3;
        // Strict comparisons let the lower channel win ties: (128, 128, 64) gives 0 and (64, 192,
        // 192) gives 1.
        const int largest = pixel[1] > pixel[0] ? (pixel[2] > pixel[1] ? 2 : 1) : (pixel[2] > pixel[0] ? 2 : 0);
        if (result[i] != largest && mismatches++ < 5)
            ADD_FAILURE() << "x " << i % width << " y " << i / width << ": " << int{result[i]} << " instead of "
                          << largest;
    }
    EXPECT_EQ(mismatches, 0);
}

// A network whose output is smaller than its tile: the float prediction needs
// the tile's centre from it, the 8-bit one the whole tile.
TEST_F(TiledBytePredictionTest, ANetworkOutputSmallerThanTheTileIsRefused) {
    ASSERT_TRUE(context.load("cropped_out_64.onnx")) << context.takeErrorText();
    // The byte export needs the whole 64-pixel tile from the network, whereas the float export
    // needs only its centre.
    EXPECT_EQ(tiledBytes(3, false), nullptr);
    EXPECT_NE(context.takeErrorText().find("Synaplex error: the network output (48 x 48) does not match the tile\n"),
              std::string::npos);
    std::vector<float> image = randomImage(width, height, 3, 3);
    EXPECT_EQ(tiledFloat(context, image, width, height, kSmallTiles, 1), nullptr);
    EXPECT_NE(context.takeErrorText().find("the network output (48 x 48 x 1) does not cover the tile centre\n"),
              std::string::npos);
}

// Tiles whose full-size extent at the factor would overflow are refused before any is made.
TEST_F(TiledBytePredictionTest, RefusesTilesTooLargeAtTheFactor) {
    // A tile side of 1 << 29 at factor 2 is refused with its size, 536870912, quoted in the text.
    EXPECT_EQ(predictByTiles(context.handle(), bytes.data(), width, height, 3, 1 << 29, 40, false, inputScale,
                             outputScale, 2, nullptr, nullptr),
              nullptr);
    EXPECT_NE(context.takeErrorText().find("Synaplex error: tiles of 536870912 pixels at downscale 2 are too large\n"),
              std::string::npos);
}

// --- Settings and log ----------------------------------------------------------------------------
// Here the settings are files; the Windows build tests its registry settings
// in tests/windows.
#ifndef _WIN32

// Settings and log live in folders of this process, so that parallel test
// processes never read each other's values or lines.
class TiledSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps parallel test processes out of each other's folders.
        root = fs::temp_directory_path() / ("shadelift-tiled-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "config");
        fs::create_directories(root / "temp");
        // Only variables that are set are saved. The others stay nullopt and are unset again in
        // TearDown.
        for (auto& [name, saved] : savedVariables) {
            if (const char* value = std::getenv(name)) saved = value;
        }
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("TEMP", (root / "temp").c_str(), 1);
    }

    void TearDown() override {
        // Restores each variable or unsets it, then removes the folders.
        for (const auto& [name, saved] : savedVariables) saved ? setenv(name, saved->c_str(), 1) : unsetenv(name);
        fs::remove_all(root);
    }

    fs::path settingsFile() const { return root / "config" / "SOFTWARE" / "Synaplex.settings"; }
    fs::path logFile() const { return root / "temp" / "synaplex.log"; }

    // Splits each line at its first '=', so values may themselves contain '='.
    std::map<std::string, std::string> readSettings() const {
        std::map<std::string, std::string> values;
        std::ifstream in(settingsFile());
        std::string line;
        while (std::getline(in, line))
            if (const size_t split = line.find('='); split != std::string::npos)
                values[line.substr(0, split)] = line.substr(split + 1);
        return values;
    }

    // Replaces the settings file, creating its folder first.
    void writeSettings(const std::string& lines) const {
        fs::create_directories(settingsFile().parent_path());
        std::ofstream(settingsFile()) << lines;
    }

    // Initialising is what makes the context read the stored count.
    static void initialize(BackendContext& context) {
        std::vector<char> information(1024);
        initializeSynaplex(context.handle(), "TiledPredictionTest", 0, information.data());
    }

    fs::path root;
    std::pair<const char*, std::optional<std::string>> savedVariables[2] = {{"XDG_CONFIG_HOME", {}}, {"TEMP", {}}};
};

TEST_F(TiledSettingsTest, CompletedPredictionsAdvanceTheStoredCount) {
    writeSettings("tilessplit=41\n");
    BackendContext context;
    initialize(context);
    ASSERT_TRUE(context.load(onnxFile(kSmallTiles)));
    std::vector<float> image = randomImage(90, 50, 3, 8);

    ASSERT_NE(tiledFloat(context, image, 90, 50, kSmallTiles, 1), nullptr);
    // One completed prediction moves 41 to 42 and stores Device beside it.
    EXPECT_EQ(readSettings(), (std::map<std::string, std::string>{{"Device", "Synaplex ONNX"}, {"tilessplit", "42"}}));

    ProgressRecord cancel{{}, 0};
    EXPECT_EQ(tiledFloat(context, image, 90, 50, kSmallTiles, 1, recordProgress, &cancel), nullptr);
    // A cancel and a failure both leave the count at 42.
    EXPECT_EQ(tiledFloat(context, image, 90, 50, kSmallTiles, 0), nullptr);
    EXPECT_EQ(readSettings()["tilessplit"], "42");

    ASSERT_NE(tiledFloat(context, image, 90, 50, kSmallTiles, 2), nullptr);
    EXPECT_EQ(readSettings()["tilessplit"], "43");
    // With logging unset, no log file is written.
    EXPECT_FALSE(fs::exists(logFile()));
}

TEST_F(TiledSettingsTest, UninitialisedContextCountsFromZero) {
    writeSettings("tilessplit=41\n");
    BackendContext context;
    ASSERT_TRUE(context.load(onnxFile(kSmallTiles)));
    std::vector<float> image = randomImage(90, 50, 3, 8);
    ASSERT_NE(tiledFloat(context, image, 90, 50, kSmallTiles, 1), nullptr);
    // An uninitialised context ignores the stored 41 and writes 1.
    EXPECT_EQ(readSettings()["tilessplit"], "1");
}

TEST_F(TiledSettingsTest, LoggingWritesStampedLinesPerTile) {
    writeSettings("tilessplit=3\nlogging=1\n");
    BackendContext context;
    initialize(context);
    ASSERT_TRUE(context.load(onnxFile(kSmallTiles)));
    // 2 columns by 2 rows.
    std::vector<float> image = randomImage(80, 80, 3, 10);
    const float* result = tiledFloat(context, image, 80, 80, kSmallTiles, 1);
    ASSERT_NE(result, nullptr);
    char firstSample[64];
    // Formatted with %f, as the log's last line prints the first sample.
    std::snprintf(firstSample, sizeof firstSample, "%f", static_cast<double>(result[0]));

    // Year-month-day hour:minute:second, no leading zeros.
    const std::regex stamped(
        R"(^\d{4}-([1-9]|1[0-2])-([1-9]|[12]\d|3[01]) ([0-9]|1\d|2[0-3]):([0-9]|[1-5]\d):([0-9]|[1-5]\d) (.*)$)");
    std::vector<std::string> messages;
    std::ifstream log(logFile());
    std::string line;
    while (std::getline(log, line)) {
        std::smatch match;
        // Every line must carry the stamp. The sixth group holds the message.
        ASSERT_TRUE(std::regex_match(line, match, stamped)) << line;
        messages.push_back(match[6]);
    }
    EXPECT_EQ(messages,
              (std::vector<std::string>{"*predictByTilesImageFloat start", "*** Processing tile 0x0",
                                        "*** Processing tile 1x0", "*** Processing tile 0x1", "*** Processing tile 1x1",
                                        std::string("PredictByTilesImageFloat Done, returning ") + firstSample}));
    // Writing the log leaves the logging setting at 1.
    EXPECT_EQ(readSettings()["logging"], "1");
}

#endif  // _WIN32

}  // namespace
}  // namespace shadelift::test
