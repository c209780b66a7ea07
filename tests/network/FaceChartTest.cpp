// A synthetic face chart through the real plug-in in the stand-in host, at the
// default controls in 8 bits: skin under a lighting gradient with blemishes, a
// shine, an eye and an edge against hair. What a retoucher removes goes; what
// they keep stays. Lengths are relative to the face the chart stands for: its
// eye, 68 px wide, is a fifth of a face 340 px wide.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "HostedRetouch.h"
#include "ImageMeasures.h"
#include "Photographs.h"
#include "Spots.h"
#include "SyntheticSkin.h"

namespace shadelift::test {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr Colour kSkin{0.85f, 0.66f, 0.56f};
constexpr Colour kHair{0.08f, 0.06f, 0.05f};

// Skin left of the edge, hair right of it.
constexpr double kEdgeX = 560.0;
struct Ellipse {
    double x, y, rx, ry;
    bool contains(double px, double py, double grow = 0.0) const {
        const double dx = (px - x) / (rx + grow), dy = (py - y) / (ry + grow);
        return dx * dx + dy * dy <= 1.0;
    }
};
constexpr Ellipse kEye{170, 150, 34, 14};
constexpr Spot kShine{420, 330, 9, 0.0};
constexpr double kShineStrength = 0.35;  // share of the way to white at the shine's centre

constexpr double kFaceWidth = 340.0;

// Blemishes from 1 % to 2.5 % of the face's width (sigma), darker and lighter,
// the largest placed first.
constexpr struct {
    double sigmaShare, depth;
} kBlemishSizes[] = {{0.025, 0.045}, {0.022, -0.06}, {0.018, -0.055}, {0.014, 0.05}, {0.010, -0.06}};

void mix(Image& image, int x, int y, Colour colour, double weight) {
    const float c[3] = {colour.r, colour.g, colour.b};
    for (int k = 0; k < 3; ++k)
        image.at(x, y, k) = static_cast<float>(image.at(x, y, k) * (1 - weight) + c[k] * weight);
}

// The share of pixel (x, y) that a shape covers, from 4 x 4 samples.
double coverage(int x, int y, const std::function<bool(double, double)>& inside) {
    int count = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) count += inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4);
    return count / 16.0;
}

Image faceChart(bool withShine) {
    Image chart = texturedPatch(kWidth, kHeight, kSkin, 21);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Light from the left: the face's modelling, which stays.
            const double lighting = 1.08 - 0.22 * x / kWidth;
            for (int c = 0; c < 3; ++c) chart.at(x, y, c) = static_cast<float>(chart.at(x, y, c) * lighting);
            // Shine: towards white, desaturating.
            const double dx = x + 0.5 - kShine.x, dy = y + 0.5 - kShine.y;
            if (withShine)
                mix(chart, x, y, {1, 1, 1},
                    kShineStrength * std::exp(-0.5 * (dx * dx + dy * dy) / (kShine.radius * kShine.radius)));
            // The eye: white, an iris with its pupil, lashes along the upper lid.
            const double eye = coverage(x, y, [](double px, double py) { return kEye.contains(px, py); });
            mix(chart, x, y, {0.86f, 0.84f, 0.82f}, eye);
            mix(chart, x, y, {0.30f, 0.18f, 0.11f},
                coverage(x, y, [](double px, double py) { return std::hypot(px - kEye.x, py - kEye.y) < 11; }));
            mix(chart, x, y, {0.04f, 0.03f, 0.03f},
                coverage(x, y, [](double px, double py) { return std::hypot(px - kEye.x, py - kEye.y) < 4; }));
            mix(chart, x, y, {0.10f, 0.07f, 0.06f}, coverage(x, y, [](double px, double py) {
                    return py < kEye.y && kEye.contains(px, py, 3.0) && !kEye.contains(px, py);
                }));
            mix(chart, x, y, kHair, coverage(x, y, [](double px, double) { return px > kEdgeX; }));
        }
    return chart;
}

class FaceChart : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plain = new Image(faceChart(true));
        quantiseToEightBits(*plain);
        withoutShine = new Image(faceChart(false));
        quantiseToEightBits(*withoutShine);
        blemishes = new std::vector<Spot>(calmBlemishes(*plain));
        spotted = new Image(*plain);
        for (const Spot& spot : *blemishes) addSpot(*spotted, spot);
        quantiseToEightBits(*spotted);
        hosttest::HostedPlugIn plugIn;
        plainAfter = new Image(retouched(plugIn, *plain));
        spottedAfter = new Image(retouched(plugIn, *spotted));
        withoutShineAfter = new Image(retouched(plugIn, *withoutShine));
    }
    static void TearDownTestSuite() {
        for (Image* image : {plain, spotted, withoutShine, plainAfter, spottedAfter, withoutShineAfter}) delete image;
        delete blemishes;
    }

    // Each blemish on calm skin, as a retoucher would judge it: where the skin's own band at the
    // blemish's scale (its blur at 0.7 sigma minus its blur at 2.5 sigma) is weakest around it, at
    // least 5 sigma from the eye, the edge and the shine and 15 % of the face's width from the others.
    static std::vector<Spot> calmBlemishes(const Image& chart) {
        const Image y = luma(chart);
        std::vector<Spot> placed;
        for (const auto& size : kBlemishSizes) {
            const double sigma = size.sigmaShare * kFaceWidth;
            const Image band = difference(gaussianBlur(y, 0.7 * sigma), gaussianBlur(y, 2.5 * sigma));
            Image energy = band;
            for (float& v : energy.samples) v *= v;
            energy = gaussianBlur(energy, 3 * sigma);
            Spot best{0, 0, sigma, size.depth};
            double calmest = INFINITY;
            for (int py = 0; py < chart.height; ++py)
                for (int px = 0; px < chart.width; ++px) {
                    const bool apart = std::all_of(placed.begin(), placed.end(), [&](const Spot& other) {
                        return std::hypot(px - other.x, py - other.y) >= 0.15 * kFaceWidth;
                    });
                    if (plainSkin(px, py, 5 * sigma) && apart && energy.at(px, py) < calmest) {
                        calmest = energy.at(px, py);
                        best.x = px;
                        best.y = py;
                    }
                }
            placed.push_back(best);
        }
        return placed;
    }

    // Skin at least `margin` pixels from the eye, the edge, the shine and the
    // chart's border.
    static bool plainSkin(int x, int y, double margin) {
        return !kEye.contains(x + 0.5, y + 0.5, margin + 3) && x + 0.5 < kEdgeX - margin &&
               std::hypot(x + 0.5 - kShine.x, y + 0.5 - kShine.y) > 3 * kShine.radius + margin &&
               std::min(x, y) >= margin && std::max(x - kWidth, y - kHeight) < -margin;
    }

    // Mean and largest of a one-channel image over the pixels `where` accepts.
    static std::pair<double, double> meanAndMost(const Image& plane, const std::function<bool(int, int)>& where) {
        double sum = 0.0, most = 0.0;
        int count = 0;
        for (int y = 0; y < plane.height; ++y)
            for (int x = 0; x < plane.width; ++x)
                if (where(x, y)) {
                    const double v = std::abs(plane.at(x, y));
                    sum += v;
                    most = std::max(most, v);
                    ++count;
                }
        return {sum / count, most};
    }

    static Image *plain, *spotted, *withoutShine, *plainAfter, *spottedAfter, *withoutShineAfter;
    static std::vector<Spot>* blemishes;
};

Image *FaceChart::plain, *FaceChart::spotted, *FaceChart::withoutShine, *FaceChart::plainAfter,
    *FaceChart::spottedAfter, *FaceChart::withoutShineAfter;
std::vector<Spot>* FaceChart::blemishes;

TEST_F(FaceChart, BlemishesFade) {
    double removed = 0.0;
    for (const Spot& spot : *blemishes) {
        const double remaining = remainingContrast(spot, *plain, *spotted, *plainAfter, *spottedAfter);
        EXPECT_LE(remaining, 0.6) << "spot at " << spot.x << ", " << spot.y << " radius " << spot.radius;
        EXPECT_GE(remaining, -0.1) << "inverted: spot at " << spot.x << ", " << spot.y;
        removed += 1.0 - remaining;
    }
    EXPECT_GE(removed / blemishes->size(), 0.6);
}

TEST_F(FaceChart, LightingAndFineTextureStay) {
    const Image change = difference(luma(*plainAfter), luma(*plain));
    const auto [mean, most] =
        meanAndMost(gaussianBlur(change, 0.08 * kFaceWidth), [](int x, int y) { return plainSkin(x, y, 16); });
    EXPECT_LE(mean, 0.004);
    EXPECT_LE(most, 0.012);
    // Nor is the clean skin darkened as a whole: the 8-bit output truncates, so a faint darkening
    // anywhere would take a whole level.
    double drift = 0.0;
    int count = 0;
    for (int y = 0; y < change.height; ++y)
        for (int x = 0; x < change.width; ++x)
            if (plainSkin(x, y, 16)) {
                drift += change.at(x, y);
                ++count;
            }
    EXPECT_LE(std::abs(drift / count), 0.001);

    const auto fine = [](const Image& rgb) {
        const Image y = luma(rgb);
        Image detail = difference(y, gaussianBlur(y, 1.5));
        for (int py = 0; py < rgb.height; ++py)
            for (int px = 0; px < rgb.width; ++px)
                if (!plainSkin(px, py, 16)) detail.at(px, py) = 0.0f;
        return standardDeviation(detail);
    };
    EXPECT_GE(fine(*plainAfter) / fine(*plain), 0.6);
}

TEST_F(FaceChart, TheEyeAndTheEdgeAreUntouched) {
    const Image change = difference(luma(*plainAfter), luma(*plain));
    const auto [eyeMean, eyeMost] =
        meanAndMost(change, [](int x, int y) { return kEye.contains(x + 0.5, y + 0.5, 6); });
    // The limit the portraits' eyes with their brows keep: the 6 px around the lashes are skin.
    EXPECT_LE(eyeMean, 0.004);
    EXPECT_LE(eyeMost, 0.02);
    // The edge itself and the hair beyond it; the skin beside it is retouched
    // like any skin.
    const auto [edgeMean, edgeMost] = meanAndMost(change, [](int x, int) { return x + 0.5 > kEdgeX - 4; });
    EXPECT_LE(edgeMean, 0.002);
    EXPECT_LE(edgeMost, 0.02);
}

TEST_F(FaceChart, ShineIsTonedDownGently) {
    const Spot profile{kShine.x, kShine.y, kShine.radius, 0.0};
    const double remaining = remainingContrast(profile, *withoutShine, *plain, *withoutShineAfter, *plainAfter);
    EXPECT_LE(remaining, 0.85) << "the shine stays as bright";
    EXPECT_GE(remaining, 0.35) << "the shine is flattened away";
}

}  // namespace
}  // namespace shadelift::test
