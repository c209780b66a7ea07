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
    // Blemishes of the depths retouchers remove, from 3 px (a half-length face's) to 12 px (a close-up's).
    // Light skin lifts least per step of the tone curve, which Sensitivity 75 takes three quarters of.
    const struct {
        const char* skin;
        Colour colour;
        std::vector<double> radii, depths;
        double meanRemaining, mostRemaining;
    } cases[] = {
        {"light", kLightSkin, {3, 6, 9, 12}, {-0.08, -0.05, 0.05, 0.08}, 0.5, 0.7},
        {"medium", kMediumSkin, {3, 6, 9, 12}, {-0.08, -0.05, 0.05, 0.08}, 0.4, 0.6},
        {"very dark", kVeryDarkSkin, {6, 9, 12}, {-0.04, 0.04}, 0.4, 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.skin) + " skin");
        const std::vector<Spot> spots = spotGrid(c.radii, c.depths);
        const std::vector<double> remaining = remainingOnTexture(c.colour, spots);
        double sum = 0.0;
        for (size_t i = 0; i < spots.size(); ++i) {
            EXPECT_GE(remaining[i], -0.1) << describe(spots[i]) << ": inverted";
            EXPECT_LE(remaining[i], c.mostRemaining) << describe(spots[i]);
            sum += remaining[i];
        }
        EXPECT_LE(sum / spots.size(), c.meanRemaining);
    }
}

TEST(ReferenceNetwork, SpotsOnOtherColoursStay) {
    // Colours no skin has, however it is lit. Warm greys, pinks and bricks share their colour with
    // skin lit cool or printed warm: there the probes' texture and feature tests decide, not colour.
    const struct {
        const char* name;
        Colour colour;
    } cases[] = {
        {"grey", {0.5f, 0.5f, 0.5f}},
        {"white", kWhite},
        {"saturated orange", {0.9f, 0.45f, 0.1f}},
        {"red lips", {0.7f, 0.3f, 0.3f}},
        {"yellow wall", {0.9f, 0.8f, 0.4f}},
        {"beige wall", {0.85f, 0.75f, 0.6f}},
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

TEST(ReferenceNetwork, ASmallFaceKeepsItsLightAndFeatures) {
    // The astronaut's face, about 175 px wide: its photograph does not resolve blemishes, so what
    // matters is what the retouch must not do to it. Face and features in the photograph's pixels.
    const Frame frame = astronautFootage();
    const Image before = luma(frame.image);
    const Image change = difference(luma(retouchFootage(frame.image)), before);
    const double faceWidth = 82 * frame.scale;
    const auto inBox = [&](int x, int y, const int (&box)[4]) {
        return x >= frame.x(box[0]) && x < frame.x(box[2]) && y >= frame.y(box[1]) && y < frame.y(box[3]);
    };
    const int eyes[2][4] = {{186, 84, 217, 110}, {231, 84, 265, 110}}, mouth[4] = {198, 137, 250, 160};
    const auto feature = [&](int x, int y) { return inBox(x, y, eyes[0]) || inBox(x, y, eyes[1]) || inBox(x, y, mouth); };
    const auto skin = [&](int x, int y) {
        const double dx = (x - frame.x(225)) / (41 * frame.scale), dy = (y - frame.y(131)) / (49 * frame.scale);
        return dx * dx + dy * dy <= 1 && !feature(x, y);
    };

    // The face's light: the change at the scale of its modelling.
    const Image light = gaussianBlur(change, 0.08 * faceWidth);
    std::vector<double> lightOnSkin;
    double featureChange = 0.0;
    int featurePixels = 0;
    for (int y = 0; y < change.height; ++y)
        for (int x = 0; x < change.width; ++x) {
            if (skin(x, y)) lightOnSkin.push_back(std::abs(light.at(x, y)));
            if (feature(x, y)) {
                featureChange += std::abs(change.at(x, y));
                ++featurePixels;
            }
        }
    std::sort(lightOnSkin.begin(), lightOnSkin.end());
    double lightSum = 0.0;
    for (double v : lightOnSkin) lightSum += v;
    EXPECT_LE(lightSum / lightOnSkin.size(), 0.004);
    EXPECT_LE(lightOnSkin[lightOnSkin.size() * 99 / 100], 0.012);
    EXPECT_LE(featureChange / featurePixels, 0.004);
}

TEST(ReferenceNetwork, LeavesWhatIsNotSkin) {
    // The studio backdrop right of the astronaut's face, in the photograph's pixels.
    const Frame astronaut = astronautFootage();
    const Image astronautBefore = luma(astronaut.image);
    const Image astronautAfter = luma(retouchFootage(astronaut.image));
    EXPECT_LE(meanAbsDifference(astronautAfter, astronautBefore, int(astronaut.x(310)), int(astronaut.y(100)),
                                int(astronaut.x(365)), int(astronaut.y(190))),
              0.002);

    for (const char* name : {"coffee", "rocket", "cat"}) {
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
