// The reference retouching network through the real backend and the tone blend, at
// Sensitivity 75 and Warmth 0: what it must smooth, what it must keep, where it must not act.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "BackendFixture.h"
#include "ImageMeasures.h"
#include "Photographs.h"
#include "Retoucher.h"
#include "Spots.h"
#include "SyntheticSkin.h"

namespace shadelift::test {
namespace {

constexpr float kSensitivity = 75.0f;

constexpr Colour kVeryLightSkin{0.93f, 0.80f, 0.72f};
constexpr Colour kLightSkin{0.85f, 0.66f, 0.56f};
constexpr Colour kMediumSkin{0.45f, 0.30f, 0.22f};
constexpr Colour kVeryDarkSkin{0.22f, 0.14f, 0.11f};
constexpr Colour kWhite{0.96f, 0.96f, 0.96f};
constexpr Colour kDarkHair{0.08f, 0.06f, 0.05f};

// Synthetic images fit one tile; spots sit a grid step apart so that they do not interact.
constexpr int kSide = 512;
constexpr int kGridStep = 128;

// Video frames: 1920 x 1080 at Half-length works at full size, (1920 + 1080) / 2 being
// below the factor's divisor 80 x 20.
constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr int kVideoFactor = 1;

Retoucher& retoucher() {
    static Retoucher instance;
    return instance;
}

// How much of each spot survives on a textured patch of the colour.
std::vector<double> remainingOnTexture(Colour colour, const std::vector<Spot>& spots) {
    Image plain = texturedPatch(kSide, kSide, colour, 7);
    Image spotted = plain;
    for (const Spot& spot : spots) addSpot(spotted, spot);
    const Image plainAfter = retoucher().retouch(plain, kSensitivity);
    const Image spottedAfter = retoucher().retouch(spotted, kSensitivity);
    std::vector<double> remaining;
    for (const Spot& spot : spots)
        remaining.push_back(remainingContrast(spot, plain, spotted, plainAfter, spottedAfter));
    return remaining;
}

// Spots of every radius (rows) and depth (columns) on one grid.
std::vector<Spot> spotGrid(const std::vector<double>& radii, const std::vector<double>& depths) {
    std::vector<Spot> spots;
    for (size_t row = 0; row < radii.size(); ++row)
        for (size_t column = 0; column < depths.size(); ++column)
            spots.push_back(
                {kGridStep / 2.0 + kGridStep * column, kGridStep / 2.0 + kGridStep * row, radii[row], depths[column]});
    return spots;
}

std::string describe(const Spot& spot) {
    return "spot radius " + std::to_string(spot.radius) + " depth " + std::to_string(spot.depth);
}

TEST(ReferenceNetwork, CorrectionIsFiniteAndWithinHalf) {
    // Noise with pure black and white corners probes the square roots and divisions.
    Image noise(kSide, kSide, 3);
    noise.samples = randomImage(kSide, kSide, 3, 11);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c) {
                noise.at(x, y, c) = 0.0f;
                noise.at(kSide - 1 - x, y, c) = 1.0f;
            }
    // On very light skin the tone curve moves luma least, so deep spots ask for the largest amounts.
    Image veryLight = texturedPatch(kSide, kSide, kVeryLightSkin, 5);
    for (const Spot& spot : spotGrid({3, 6, 9, 12}, {-0.2, -0.15, -0.1, -0.05})) addSpot(veryLight, spot);

    for (Image* image : {&noise, &veryLight}) {
        const Image map = retoucher().correction(*image);
        for (float m : map.samples) {
            ASSERT_TRUE(std::isfinite(m));
            ASSERT_LE(std::abs(m), 0.5f);
        }
    }
}

TEST(ReferenceNetwork, UniformPatchesAreLeftAlone) {
    for (const Colour colour : {kLightSkin, kMediumSkin, kVeryDarkSkin, Colour{0.5f, 0.5f, 0.5f}, kWhite}) {
        Image patch = uniformImage(64, 64, colour);
        const Image map = retoucher().correction(patch);
        EXPECT_LE(maxAbsDifference(map, Image(64, 64, 1)), 0.001)
            << "colour " << colour.r << ", " << colour.g << ", " << colour.b;
    }
}

TEST(ReferenceNetwork, SpotsOnTexturedSkinFade) {
    const struct {
        const char* skin;
        Colour colour;
        std::vector<double> radii, depths;
        double mostRemaining;  // for radii of 6 px and more
    } cases[] = {
        {"light", kLightSkin, {3, 6, 9, 12}, {-0.08, -0.04, 0.04, 0.08}, 0.5},
        {"medium", kMediumSkin, {3, 6, 9, 12}, {-0.08, -0.04, 0.04, 0.08}, 0.5},
        {"very dark", kVeryDarkSkin, {6, 9, 12}, {-0.04, 0.04}, 0.6},
    };
    for (const auto& c : cases) {
        const std::vector<Spot> spots = spotGrid(c.radii, c.depths);
        const std::vector<double> remaining = remainingOnTexture(c.colour, spots);
        for (size_t i = 0; i < spots.size(); ++i) {
            SCOPED_TRACE(std::string(c.skin) + " skin, " + describe(spots[i]));
            EXPECT_GE(remaining[i], 0.0) << "inverted";
            EXPECT_LE(remaining[i], spots[i].radius < 6 ? 0.8 : c.mostRemaining);
        }
    }
}

TEST(ReferenceNetwork, SpotsOnOtherColoursStay) {
    const struct {
        const char* name;
        Colour colour;
    } cases[] = {
        {"grey", {0.5f, 0.5f, 0.5f}},
        {"white", kWhite},
        {"warm grey wall", {0.8f, 0.75f, 0.7f}},
        {"saturated orange", {0.9f, 0.45f, 0.1f}},
        {"red lips", {0.7f, 0.3f, 0.3f}},
        {"pink lips", {0.8f, 0.5f, 0.45f}},
        {"brick", {0.7f, 0.35f, 0.25f}},
        {"yellow wall", {0.9f, 0.8f, 0.4f}},
        {"beige wall", {0.85f, 0.75f, 0.6f}},
        {"tan leather", {0.75f, 0.5f, 0.3f}},
        {"varnished wood", {0.6f, 0.3f, 0.15f}},
        {"blond hair", {0.6f, 0.515f, 0.354f}},
    };
    const std::vector<Spot> spots = spotGrid({3, 6, 9, 12}, {-0.06, -0.03, 0.03, 0.06});
    for (const auto& c : cases) {
        const std::vector<double> remaining = remainingOnTexture(c.colour, spots);
        for (size_t i = 0; i < spots.size(); ++i) EXPECT_GE(remaining[i], 0.95) << c.name << ", " << describe(spots[i]);
    }
}

TEST(ReferenceNetwork, StrongFeaturesStay) {
    for (const Colour skin : {kLightSkin, kMediumSkin}) {
        const std::vector<Spot> spots = spotGrid({6, 9}, {-0.30});
        const std::vector<double> remaining = remainingOnTexture(skin, spots);
        for (size_t i = 0; i < spots.size(); ++i)
            EXPECT_GE(remaining[i], 0.65) << describe(spots[i]) << " on skin " << skin.r;
    }
}

TEST(ReferenceNetwork, FineTextureAndLightingSurvive) {
    constexpr int kBorder = 96;
    for (const Colour skin : {kLightSkin, kMediumSkin, kVeryDarkSkin}) {
        SCOPED_TRACE("skin " + std::to_string(skin.r));
        Image before = texturedPatch(kSide, kSide, skin, 3);
        const Image lumaBefore = luma(before);
        const Image lumaAfter = luma(retoucher().retouch(before, kSensitivity));
        const double fineBefore = standardDeviation(difference(lumaBefore, gaussianBlur(lumaBefore, 1.5)));
        const double fineAfter = standardDeviation(difference(lumaAfter, gaussianBlur(lumaAfter, 1.5)));
        EXPECT_GE(fineAfter / fineBefore, 0.93);
        // Away from the image border, where the blur's repeated edge weighs a few pixels heavily.
        EXPECT_LE(maxAbsDifference(
                      gaussianBlur(lumaAfter, 40), gaussianBlur(lumaBefore, 40),
                      [](int x, int y) { return std::min(x, y) >= kBorder && std::max(x, y) < kSide - kBorder; }),
                  0.003);
    }
}

TEST(ReferenceNetwork, SkinEdgesDoNotHalo) {
    constexpr double kRadius = 150;
    constexpr double kFar = 96;
    const struct {
        Colour skin, surround;
        double mostChange;
    } cases[] = {
        {kLightSkin, kWhite, 0.01},
        {kMediumSkin, kWhite, 0.01},
        {kLightSkin, kDarkHair, 0.02},
        {kMediumSkin, kDarkHair, 0.02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("skin " + std::to_string(c.skin.r) + " in surround " + std::to_string(c.surround.r));
        Image before = skinDisc(kSide, kRadius, c.skin, c.surround);
        const Image after = retoucher().retouch(before, kSensitivity);
        EXPECT_LE(maxAbsDifference(after, before), c.mostChange);
        EXPECT_LE(maxAbsDifference(after, before,
                                   [&](int x, int y) {
                                       const double r = std::hypot(x + 0.5 - kSide / 2.0, y + 0.5 - kSide / 2.0);
                                       return std::abs(r - kRadius) > kFar;
                                   }),
                  0.001);
    }
}

// A photograph placed in a video frame as 8-bit footage.
Frame footage(const Image& photograph, double scale) {
    Frame frame(photograph, scale, kFrameWidth, kFrameHeight);
    quantiseToEightBits(frame.image);
    return frame;
}

// The astronaut scaled so that her face is about 200 px wide.
Frame astronautFootage() { return footage(readPhotograph("astronaut"), 2.1); }

// Retouched at the video factor and quantised like the footage.
Image retouchFootage(Image frame) {
    Image out = retoucher().retouch(frame, kSensitivity, kVideoFactor);
    quantiseToEightBits(out);
    return out;
}

TEST(ReferenceNetwork, SpotsOnASmallFaceFade) {
    const Frame frame = astronautFootage();
    const Image& plain = frame.image;
    const Image plainAfter = retouchFootage(plain);

    // Cheeks and chin, in the photograph's pixels; each place gets a darker and a brighter spot.
    const struct { double x, y; } left{193, 130}, right{253, 130}, chin{223, 167};
    const auto at = [&](auto place, double radius, double depth) {
        return Spot{frame.x(place.x), frame.y(place.y), radius, depth};
    };
    const std::vector<std::vector<Spot>> spotSets = {
        {at(left, 8, -0.06), at(right, 10, 0.05), at(chin, 6, -0.06)},
        {at(left, 10, 0.05), at(right, 6, -0.06), at(chin, 8, 0.05)},
    };
    double reductions = 0.0;
    int count = 0;
    for (const std::vector<Spot>& spots : spotSets) {
        Image spotted = frame.image;
        for (const Spot& spot : spots) addSpot(spotted, spot);
        quantiseToEightBits(spotted);
        const Image spottedAfter = retouchFootage(spotted);
        for (const Spot& spot : spots) {
            const double remaining = remainingContrast(spot, plain, spotted, plainAfter, spottedAfter);
            EXPECT_LE(remaining, 1.0) << describe(spot) << " at " << spot.x << ", " << spot.y;
            reductions += 1.0 - remaining;
            ++count;
        }
    }
    EXPECT_GE(reductions / count, 0.30);
}

TEST(ReferenceNetwork, LeavesWhatIsNotSkin) {
    // The studio backdrop right of the astronaut's face, in the photograph's pixels.
    const Frame astronaut = astronautFootage();
    const Image astronautBefore = luma(astronaut.image);
    const Image astronautAfter = luma(retouchFootage(astronaut.image));
    EXPECT_LE(meanAbsDifference(astronautAfter, astronautBefore, int(astronaut.x(310)), int(astronaut.y(100)),
                                int(astronaut.x(365)), int(astronaut.y(190))),
              0.002);

    for (const char* name : {"coffee", "rocket"}) {
        const Image photograph = readPhotograph(name);
        const Frame frame = footage(photograph, double(kFrameHeight) / photograph.height);
        const Image after = luma(retouchFootage(frame.image));
        EXPECT_LE(meanAbsDifference(after, luma(frame.image), frame.left, frame.top, frame.left + frame.placedWidth,
                                    frame.top + frame.placedHeight),
                  0.004)
            << name;
    }
}

}  // namespace
}  // namespace shadelift::test
