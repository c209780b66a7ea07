/*
 * Checks the image helpers against plain per-pixel reference formulas written here. These are box
 * downscaling, bilinear resizing whole and in row bands, detail restoring, padded cropping, patch
 * pasting and scaled addition. Samples are interleaved: sample (x, y, c) lives at (y * width + x)
 * * channels + c and is reached through at(). Each OwnedImage is reshaped before use, and its
 * record() gives the ImageRecord view the functions take. Random inputs come from fixed-seed
 * mt19937 generators, so every run sees the same samples and a failure repeats.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "BackendImages.h"
#include "utils_image_cropping.h"
#include "utils_image_operations.h"
#include "utils_image_resize.h"

namespace synaplex {
namespace {

// The result is writable although the record is const, because the record reaches its samples
// through a pointer. The index is widened to size_t before the row is multiplied.
float& at(const ImageRecord& image, int x, int y, int c) {
    return image.data[(static_cast<size_t>(y) * image.width + x) * image.numChannels + c];
}

// Shapes `image` and sets every sample to value(x, y, c).
template <typename Value>
void makeImage(OwnedImage& image, int width, int height, int channels, Value value) {
    // A failed reshape stops only this helper, since ASSERT in a void function just returns from
    // it.
    ASSERT_TRUE(image.reshape(width, height, channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) at(image.record(), x, y, c) = value(x, y, c);
}

// Samples are uniform in [-1, 1). Passing the generator by reference makes successive images draw
// different values from one seeded sequence.
void makeRandomImage(OwnedImage& image, int width, int height, int channels, std::mt19937& random) {
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    makeImage(image, width, height, channels, [&](int, int, int) { return sample(random); });
}

std::vector<float> samplesOf(const ImageRecord& image) {
    // The whole image is copied as width * height * channels samples, so images compare with a
    // single EXPECT_EQ.
    return {image.data, image.data + static_cast<size_t>(image.width) * image.height * image.numChannels};
}

// The box mean as defined: block rows, then block columns, summed in float,
// indices clamped to the last row and column.
float referenceBoxMean(const ImageRecord& src, int n, int x, int y, int c) {
    // The callers compare with exact equality, so the order of additions and the final product
    // (1/n)/n are part of the definition; another order could change the last bit.
    float sum = 0.0f;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            sum += at(src, std::min(n * x + i, src.width - 1), std::min(n * y + j, src.height - 1), c);
    return sum * ((1.0f / n) / n);
}

// The bilinear sample of destination pixel (x, y) as defined, one pixel at a time.
float referenceBilinear(const ImageRecord& src, float xScale, float yScale, int x, int y, int c) {
    // At scale 0.5, y = 1 samples row position 0.25. At y = 0 the position is -0.25: y0 is clamped
    // to 0 before fy is taken, so fy = -0.25 and the first row extrapolates with weights 1.25 and
    // -0.25.
    const float sy = y * yScale - 0.25f;
    int y0 = static_cast<int>(std::floor(sy));
    if (y0 < 0) y0 = 0;
    const float fy = sy - y0;
    const int rowA = std::min(y0, src.height - 1);
    const int rowB = std::min(y0 + 1, src.height - 1);

    const float sx = x * xScale - 0.25f;
    const int x0 = static_cast<int>(std::floor(sx));
    // Columns work differently: fx comes from the unclamped x0. At x = 0, sx = -0.25, x0 = -1 and
    // fx = 0.75, but both taps clamp to column 0, so the first column is copied.
    const float fx = sx - x0;
    const int columnA = std::clamp(x0, 0, src.width - 1);
    // Past the last column both taps land on it: at scale 0.5 on a 2-wide source, x = 3 gives sx =
    // 1.25, x0 = 1, and columns 1 and min(2, 1) = 1.
    const int columnB = std::min(x0 + 1, src.width - 1);

    return (1 - fx) * (1 - fy) * at(src, columnA, rowA, c) + fx * (1 - fy) * at(src, columnB, rowA, c) +
           (1 - fx) * fy * at(src, columnA, rowB, c) + fx * fy * at(src, columnB, rowB, c);
}

// Bilinear results are compared within this tolerance, while box means are compared exactly.
constexpr float kTolerance = 1e-5f;

TEST(DownscaleBoxClampedTest, FiveByFiveByTwo) {
    // Channel 0 is x + 10 y, channel 1 its negative double.
    OwnedImage src;
    makeImage(src, 5, 5, 2, [](int x, int y, int c) { return (x + 10.0f * y) * (c ? -2.0f : 1.0f); });

    struct Case {
        int size;
        std::vector<float> channel0;
    };
    const Case cases[] = {
        // The top-left 4 x 4 block in four 2 x 2 means.
        {2, {5.5f, 7.5f, 25.5f, 27.5f}},
        // The last column and row repeat source column and row 4.
        {3, {5.5f, 7.5f, 9.0f, 25.5f, 27.5f, 29.0f, 40.5f, 42.5f, 44.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        OwnedImage dest;
        ASSERT_TRUE(dest.reshape(c.size, c.size, 2));
        // Both cases use block size 2, the last argument. Size 3 asks for more pixels than 5 / 2
        // rounds down to, so destination column 2 reads source columns 4 and 5, with 5 clamped to
        // 4. Over rows 0 and 1 its mean is 4 + 5 = 9.0.
        downscaleBoxClamped(src.record().data, 5, 5, 2, dest.record().data, c.size, c.size, 2);
        std::vector<float> expected;
        // Channel 1 is -2 times channel 0, so the expected samples are built interleaved, two per
        // pixel.
        for (float value : c.channel0) expected.insert(expected.end(), {value, -2.0f * value});
        EXPECT_EQ(samplesOf(dest.record()), expected);
    }
}

TEST(DownscaleBoxClampedTest, MatchesDefinitionOnRandomImages) {
    struct Case {
        int srcWidth, srcHeight, destWidth, destHeight, n, channels;
    };
    // Take 13 x 11 by 3 into 4 x 3: source column 12 and rows 9 and 10 are never read. For 7 x 5
    // by 2 into 4 x 3, the last block column reads column 6 twice.
    const Case cases[] = {
        {12, 9, 4, 3, 3, 3},   // exact division
        {13, 11, 4, 3, 3, 3},  // floor size, leftover source ignored
        {7, 5, 4, 3, 2, 3},    // larger than floor size: clamped blocks
        {9, 9, 2, 2, 4, 1},
        {10, 6, 5, 3, 2, 4},
        {6, 4, 3, 2, 2, 2},
        {5, 3, 5, 3, 1, 5},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcWidth << "x" << c.srcHeight << " by " << c.n << " into "
                                        << c.destWidth << "x" << c.destHeight << ", " << c.channels << " channels");
        OwnedImage src, dest;
        makeRandomImage(src, c.srcWidth, c.srcHeight, c.channels, random);
        ASSERT_TRUE(dest.reshape(c.destWidth, c.destHeight, c.channels));
        // The block size comes last here, after the destination size.
        downscaleBoxClamped(src.record().data, c.srcWidth, c.srcHeight, c.channels, dest.record().data, c.destWidth,
                            c.destHeight, c.n);
        for (int y = 0; y < c.destHeight; ++y)
            for (int x = 0; x < c.destWidth; ++x)
                for (int k = 0; k < c.channels; ++k)
                    ASSERT_EQ(at(dest.record(), x, y, k), referenceBoxMean(src.record(), c.n, x, y, k))
                        << "at " << x << "," << y << "," << k;
    }
}

TEST(DownscaleBoxTest, MatchesDefinitionForExactDivision) {
    std::mt19937 random(8);
    OwnedImage src, dest;
    makeRandomImage(src, 12, 8, 3, random);
    ASSERT_TRUE(dest.reshape(3, 2, 3));
    // 12 x 8 by 4 gives exactly 3 x 2, so no block reaches past the source.
    downscaleBox(src.record(), dest.record(), 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(at(dest.record(), x, y, k), referenceBoxMean(src.record(), 4, x, y, k));
}

TEST(ResizeBilinearTest, TwoByTwoToFourByFour) {
    // pCR is the source pixel at column C, row R.
    const float p00 = 1.0f, p10 = 2.0f, p01 = 3.0f, p11 = 5.0f;
    const float src[] = {p00, p10, p01, p11};
    float dest[16];
    // Dest (1, 1) samples source (1 * 0.5 - 0.25, 1 * 0.5 - 0.25) = (0.25, 0.25), giving weights
    // 0.75 * 0.75 = 0.5625, 0.25 * 0.75 = 0.1875 twice, and 0.0625.
    resizeBilinear(src, dest, 2, 2, 4, 4, 1, 0.5f, 0.5f);
    const auto destAt = [&](int x, int y) { return dest[y * 4 + x]; };
    // (1, 1) samples (0.25, 0.25).
    EXPECT_NEAR(destAt(1, 1), 0.5625f * p00 + 0.1875f * p10 + 0.1875f * p01 + 0.0625f * p11, kTolerance);
    // The first column is copied, the first row extrapolated.
    EXPECT_NEAR(destAt(0, 0), 1.25f * p00 - 0.25f * p01, kTolerance);
    // At x = 3 the column position is 1.25, past the last column, so only column 1 is read; the
    // row still extrapolates by fy = -0.25.
    EXPECT_NEAR(destAt(3, 0), 1.25f * p10 - 0.25f * p11, kTolerance);
    // The last column and row clamp to the source's last ones.
    EXPECT_NEAR(destAt(3, 3), p11, kTolerance);
}

TEST(ResizeBilinearTest, MatchesDefinitionOnRandomImages) {
    struct Case {
        int srcWidth, srcHeight, destWidth, destHeight;
        float xScale, yScale;
        int channels;
    };
    // Scale is source pixels per destination pixel: 0.5 doubles, 1/3 triples, and 2.0 halves.
    const Case cases[] = {
        {7, 5, 14, 10, 0.5f, 0.5f, 3},
        {5, 4, 11, 9, 0.5f, 0.5f, 3},  // odd size: the last column reads source column 4 only
        {9, 6, 9, 6, 1.0f, 1.0f, 3},   // scale 1: blended straight from the source rows
        {23, 4, 23, 4, 1.0f, 1.0f, 1},  // the same for a one-channel map, past one vector block
        {9, 5, 6, 5, 1.0f, 1.0f, 3},   // scale 1 into a narrower image
        {4, 3, 12, 9, 1.0f / 3, 1.0f / 3, 3},
        {5, 4, 16, 13, 1.0f / 3, 1.0f / 3, 3},
        {6, 5, 12, 15, 0.5f, 1.0f / 3, 1},
        {4, 3, 10, 8, 0.5f, 0.5f, 3},  // reaches past the source's last column and row
        {8, 8, 4, 4, 2.0f, 2.0f, 4},
        {5, 3, 10, 6, 0.5f, 0.5f, 2},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcWidth << "x" << c.srcHeight << " to " << c.destWidth << "x"
                                        << c.destHeight << " at " << c.xScale << "," << c.yScale << ", "
                                        << c.channels << " channels");
        OwnedImage src, dest;
        makeRandomImage(src, c.srcWidth, c.srcHeight, c.channels, random);
        ASSERT_TRUE(dest.reshape(c.destWidth, c.destHeight, c.channels));
        // The source and destination sizes are passed apart from the scales, so a destination may
        // reach past the source, where clamping applies.
        resizeBilinear(src.record().data, dest.record().data, c.srcWidth, c.srcHeight, c.destWidth, c.destHeight,
                       c.channels, c.xScale, c.yScale);
        for (int y = 0; y < c.destHeight; ++y)
            for (int x = 0; x < c.destWidth; ++x)
                for (int k = 0; k < c.channels; ++k)
                    ASSERT_NEAR(at(dest.record(), x, y, k),
                                referenceBilinear(src.record(), c.xScale, c.yScale, x, y, k), kTolerance)
                        << "at " << x << "," << y << "," << k;
    }
}

// A result made in bands, each band as soon as the source rows it reads are
// there, is the whole resize bit for bit; the rows counted as within the
// first source rows read nothing below them, and the next row does.
TEST(ResizeBilinearTest, BandsOfRowsWithinTheFilledSourceMakeTheWholeResult) {
    struct Case {
        int srcWidth, srcHeight, destWidth, destHeight;
        float scale;
        int channels;
        std::vector<int> filledRows;  // the source rows there, band by band
    };
    const Case cases[] = {
        {19, 12, 19, 12, 1.0f, 1, {5, 10, 12}},
        {9, 7, 18, 14, 0.5f, 3, {1, 4, 7}},
        {8, 6, 24, 18, 1.0f / 3, 1, {2, 3, 6}},
        {6, 5, 12, 10, 0.5f, 1, {5}},
    };
    std::mt19937 random(17);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcWidth << "x" << c.srcHeight << " at " << c.scale);
        OwnedImage src, whole, banded;
        makeRandomImage(src, c.srcWidth, c.srcHeight, c.channels, random);
        ASSERT_TRUE(whole.reshape(c.destWidth, c.destHeight, c.channels));
        ASSERT_TRUE(banded.reshape(c.destWidth, c.destHeight, c.channels));
        resizeBilinear(src.record().data, whole.record().data, c.srcWidth, c.srcHeight, c.destWidth, c.destHeight,
                       c.channels, c.scale, c.scale);
        const size_t srcStride = static_cast<size_t>(c.srcWidth) * c.channels;
        const size_t destStride = static_cast<size_t>(c.destWidth) * c.channels;
        // Rows not yet there hold NaN, so that reading one shows.
        std::vector<float> filling(src.record().data, src.record().data + srcStride * c.srcHeight);
        std::fill(filling.begin(), filling.end(), std::nanf(""));
        int resized = 0;
        for (const int filled : c.filledRows) {
            // Each band first copies in the first `filled` rows, as if they had just arrived.
            std::copy_n(src.record().data, srcStride * filled, filling.begin());
            // The count returned is how many destination rows can be made from the first `filled`
            // source rows.
            const int within = bilinearRowsWithin(filled, c.srcHeight, c.destHeight, c.scale);
            resizeBilinearRows(filling.data(), banded.record().data, c.srcWidth, c.srcHeight, c.destWidth,
                               c.channels, c.scale, c.scale, resized, within);
            resized = within;
            // Once every row is made there is no next row to probe.
            if (within == c.destHeight) continue;
            std::vector<float> probe(destStride * c.destHeight);
            // Row `within` alone is made into a scratch buffer. A NaN there shows it needs an
            // unfilled source row, so the count above is the largest possible.
            resizeBilinearRows(filling.data(), probe.data(), c.srcWidth, c.srcHeight, c.destWidth, c.channels,
                               c.scale, c.scale, within, within + 1);
            const auto next = probe.begin() + static_cast<std::ptrdiff_t>(within * destStride);
            EXPECT_TRUE(std::any_of(next, next + static_cast<std::ptrdiff_t>(destStride),
                                    [](float v) { return std::isnan(v); }))
                << "row " << within << " reads only the first " << filled << " source rows";
        }
        ASSERT_EQ(resized, c.destHeight);
        // Comparing bytes demands the banded result equal the whole resize exactly, not just
        // within tolerance.
        EXPECT_EQ(0, std::memcmp(whole.record().data, banded.record().data, destStride * c.destHeight * sizeof(float)));
    }
}

// Expected result: each channel below min(lowChannels, srcChannels) gains src minus the bilinear
// upsampling of low at scale 1/n; other channels keep their values. Low is width / n by height /
// n, so 11 x 9 by 2 uses a 5 x 4 low image.
TEST(RestoreDetailTest, AddsSourceMinusBilinearLowInSharedChannels) {
    struct Case {
        int width, height, n, channels, srcChannels, lowChannels;
    };
    const Case cases[] = {
        {14, 10, 2, 3, 3, 3}, {11, 9, 2, 3, 3, 3}, {9, 6, 1, 3, 3, 3}, {12, 9, 3, 3, 3, 3},
        {13, 11, 3, 3, 3, 1},  // channels 1 and 2 stay as they were
        {10, 8, 2, 1, 1, 3},   // only the first low channel is used
        {10, 8, 2, 1, 3, 3},   // a one-channel map restored from a colour image
    };
    std::mt19937 random(13);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " by " << c.n << ", " << c.channels
                                        << " channels, source " << c.srcChannels << ", low " << c.lowChannels);
        OwnedImage target, original, src, low;
        makeRandomImage(original, c.width, c.height, c.channels, random);
        // The target starts as a copy of `original`, so the expected value can be rebuilt after
        // restoreDetail overwrites the target.
        makeImage(target, c.width, c.height, c.channels,
                  [&](int x, int y, int k) { return at(original.record(), x, y, k); });
        makeRandomImage(src, c.width, c.height, c.srcChannels, random);
        makeRandomImage(low, c.width / c.n, c.height / c.n, c.lowChannels, random);

        restoreDetail(target.record(), src.record(), low.record(), c.n);

        const float scale = 1.0f / c.n;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < c.channels; ++k) {
                    float expected = at(original.record(), x, y, k);
                    if (k < std::min(c.lowChannels, c.srcChannels))
                        expected += at(src.record(), x, y, k) - referenceBilinear(low.record(), scale, scale, x, y, k);
                    ASSERT_NEAR(at(target.record(), x, y, k), expected, kTolerance)
                        << "at " << x << "," << y << "," << k;
                }
    }
}

TEST(CropWithPaddingTest, WindowLeftOfSourceRepeatsFirstPixel) {
    OwnedImage src, window;
    makeImage(src, 10, 3, 1, [](int x, int y, int) { return x + 100.0f * y; });
    ASSERT_TRUE(window.reshape(5, 3, 1));
    // The window starts 3 columns left of the source, so its columns -3..1 clamp to 0, 0, 0, 0, 1.
    cropWithPadding(src.record(), window.record(), -3, 0);
    for (int y = 0; y < 3; ++y) {
        const float p0 = 100.0f * y, p1 = p0 + 1;
        const float* row = window.record().data + y * 5;
        EXPECT_EQ(std::vector<float>(row, row + 5), (std::vector<float>{p0, p0, p0, p0, p1})) << "row " << y;
    }
}

TEST(CropWithPaddingTest, MatchesEdgeClampingOnRandomImages) {
    struct Case {
        int x, y, width, height;
    };
    const Case cases[] = {
        {2, 1, 3, 4},      // inside
        {-3, -2, 5, 4},    // over the top-left corner
        {6, 4, 8, 6},      // over the bottom-right corner
        {-2, -3, 16, 13},  // larger than the source on every side
        {-20, 2, 5, 3},    // entirely left
        {15, -9, 4, 5},    // entirely right and above
        {3, 12, 4, 3},     // entirely below
    };
    std::mt19937 random(17);
    OwnedImage src;
    makeRandomImage(src, 10, 7, 3, random);
    for (const Case& c : cases)
        for (const bool parallel : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.x << "," << c.y
                                            << (parallel ? ", row-parallel" : ""));
            OwnedImage window;
            ASSERT_TRUE(window.reshape(c.width, c.height, 3));
            // Every row must come out the same with and without row parallelism.
            cropWithPadding(src.record(), window.record(), c.x, c.y, parallel);
            for (int r = 0; r < c.height; ++r)
                for (int column = 0; column < c.width; ++column)
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(at(window.record(), column, r, k),
                                  at(src.record(), std::clamp(c.x + column, 0, 9), std::clamp(c.y + r, 0, 6), k))
                            << "at " << column << "," << r << "," << k;
        }
}

TEST(PastePatchTest, CopiesTheBlockClippedToTheFullImage) {
    constexpr int kFullWidth = 12, kFullHeight = 40;
    constexpr float kUntouched = -1.0f;
    struct Case {
        const char* name;
        int dx, dy, sx, sy, width, height;
        bool pasted;
        int left, top, right, bottom;  // the written rectangle of the full image, right and bottom exclusive
        int fromX, fromY;              // the patch pixel that lands at (left, top)
    };
    // In "patch's own size", -1 takes the patch's 16 x 32 clipped to 12 columns. In "dx -5", five
    // columns fall left of the image, so patch column 0 + 5 lands at column 0 and columns 0..4 are
    // written. In "dy -3", patch row 3 lands at row 0 and 27 rows remain.
    const Case cases[] = {
        {"inside", 2, 1, 3, 2, 4, 30, true, 2, 1, 6, 31, 3, 2},
        {"patch's own size", 0, 0, 0, 0, -1, -1, true, 0, 0, 12, 32, 0, 0},
        {"10 columns past the right edge", 6, 0, 0, 0, 16, 3, true, 6, 0, 12, 3, 0, 0},
        {"dx -5", -5, 2, 0, 1, 10, 4, true, 0, 2, 5, 6, 5, 1},
        {"dy -3", 1, -3, 2, 0, 5, 30, true, 1, 0, 6, 27, 2, 3},
        {"past the bottom edge", 0, 30, 0, 0, 4, 32, true, 0, 30, 4, 40, 0, 0},
        {"right of the image", 12, 0, 0, 0, 4, 4, false, 0, 0, 0, 0, 0, 0},
        {"left of the image", -16, 0, 0, 0, 16, 4, false, 0, 0, 0, 0, 0, 0},
        {"above the image", 0, -8, 0, 0, 4, 8, false, 0, 0, 0, 0, 0, 0},
    };
    OwnedImage patch;
    makeImage(patch, 16, 32, 2, [](int x, int y, int c) { return x + 100.0f * y + 0.5f * c; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedImage full;
        makeImage(full, kFullWidth, kFullHeight, 2, [&](int, int, int) { return kUntouched; });
        // The return value tells whether anything was written; blocks wholly outside the image
        // return false and leave it untouched.
        EXPECT_EQ(pastePatch(full.record(), patch.record(), c.dx, c.dy, c.sx, c.sy, c.width, c.height), c.pasted);
        for (int y = 0; y < kFullHeight; ++y)
            for (int x = 0; x < kFullWidth; ++x)
                for (int k = 0; k < 2; ++k) {
                    const bool written = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                    const float expected =
                        written ? at(patch.record(), c.fromX + x - c.left, c.fromY + y - c.top, k) : kUntouched;
                    ASSERT_EQ(at(full.record(), x, y, k), expected) << "at " << x << "," << y << "," << k;
                }
    }
}

TEST(AddScaledTest, AddsFactorTimesSecondImageIntoAnyOfTheBuffers) {
    OwnedImage a, b, dest;
    const auto valueA = [](int x, int y, int c) { return x + 10.0f * y + 100.0f * c; };
    const auto valueB = [](int x, int y, int c) { return 0.5f * x - y + c; };
    const auto expected = [&](int x, int y, int c) { return -2.0f * valueB(x, y, c) + valueA(x, y, c); };

    enum class Destination { Separate, FirstSource, SecondSource };
    for (Destination destination : {Destination::Separate, Destination::FirstSource, Destination::SecondSource}) {
        SCOPED_TRACE(static_cast<int>(destination));
        makeImage(a, 7, 5, 3, valueA);
        makeImage(b, 7, 5, 3, valueB);
        ASSERT_TRUE(dest.reshape(7, 5, 3));
        // The destination may be a third image or either source, so addScaled must give a + factor
        // * b exactly even when writing over an input.
        ImageRecord& target = destination == Destination::Separate      ? dest.record()
                              : destination == Destination::FirstSource ? a.record()
                                                                        : b.record();
        addScaled(a.record(), b.record(), target, -2.0f);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                for (int c = 0; c < 3; ++c) ASSERT_EQ(at(target, x, y, c), expected(x, y, c));
    }
}

TEST(AddScaledTest, ShapeMismatchStopsWithTheConditionText) {
    OwnedImage a, b;
    ASSERT_TRUE(a.reshape(4, 3, 3));
    ASSERT_TRUE(b.reshape(4, 3, 1));
    // A shape mismatch must end the process, with a message quoting the failed condition.
    EXPECT_DEATH(addScaled(a.record(), b.record(), a.record(), 1.0f),
                 testing::HasSubstr("Assertion failed: imageA.width == imageB.width && "
                                    "imageA.height==imageB.height && imageA.numChannels==imageB.numChannels, file "));
}

TEST(AddScaledRowsTest, WritesTheSharedWidthOfEveryRowWithOwnStrides) {
    // Six rows as 2 x 3; strides 5, 4 and 6, so 4 samples per row are written.
    constexpr int kRows = 6, kStrideP = 5, kStrideQ = 4, kStrideR = 6;
    std::vector<float> p(kRows * kStrideP), q(kRows * kStrideQ), r(kRows * kStrideR, -7.0f);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<float>(i);
    for (size_t i = 0; i < q.size(); ++i) q[i] = 100.0f + static_cast<float>(i);

    addScaledRows(p.data(), q.data(), r.data(), 2, 3, kStrideP, kStrideQ, kStrideR, 0.5f);

    for (int row = 0; row < kRows; ++row)
        for (int k = 0; k < kStrideR; ++k) {
            // Row 1, sample 2 gives 0.5 * (100 + 4 + 2) + (5 + 2) = 60. Samples 4 and 5 of each
            // row keep -7.
            const float expected = k < 4 ? 0.5f * (100.0f + row * kStrideQ + k) + (row * kStrideP + k) : -7.0f;
            EXPECT_EQ(r[row * kStrideR + k], expected) << "row " << row << ", sample " << k;
        }
}

}  // namespace
}  // namespace synaplex
