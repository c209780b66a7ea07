// The face stage with the real detector and the reference network through the
// real backend: faces found and placed on real photographs, nothing found
// where there are no people, the retouch confined to the faces, and faces
// steady over a moving clip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "BackendFixture.h"
#include "FaceAnchors.h"
#include "FaceDetector.h"
#include "FaceDetectorNetwork.h"
#include "FaceRegion.h"
#include "FaceRetouch.h"
#include "FaceSteadying.h"
#include "Photographs.h"

namespace shadelift::test {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The detector in a backend context of its own, as the engine runs it.
class Detector {
public:
    Detector() {
        if (!loadModelEx(context_.handle(), embedded::faceDetectorBlock,
                         static_cast<int32_t>(embedded::faceDetectorBlockSize), "", "", 1, 1))
            throw std::runtime_error("the face detector does not load: " + context_.takeErrorText());
    }
    std::vector<Face> detect(Image& frame) {
        return detectFaces(frame.record(), [this](float* input) {
            const float* result = predictFloat(context_.handle(), input, detectorInputSide, detectorInputSide, 3, false);
            if (!result) throw std::runtime_error("detection failed: " + context_.takeErrorText());
            return result;
        });
    }

private:
    BackendContext context_;
};

// A face annotated by hand in its photograph's pixels: the eyes' and the mouth's centres and the face's width.
struct Annotation {
    Point rightEye, leftEye, mouth;
    float width;
};
const Annotation astronaut{{202.5f, 103.5f}, {245.5f, 104.5f}, {222.5f, 148}, 84};
const Annotation graceHopper{{221, 192}, {306, 190}, {268, 280}, 162};

Point inFrame(const Frame& frame, Point p) {
    return {static_cast<float>(frame.x(p.x)), static_cast<float>(frame.y(p.y))};
}

float distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Expects exactly the annotated face, with its eyes and mouth where they are.
void expectFace(const std::vector<Face>& faces, const Frame& frame, const Annotation& annotation) {
    const float width = annotation.width * static_cast<float>(frame.scale);
    ASSERT_EQ(faces.size(), 1u);
    const Face& face = faces[0];
    EXPECT_NEAR(face.width, width, 0.3f * width);
    const float tolerance = 0.1f * width;
    EXPECT_LT(distance(face.keypoints[rightEye], inFrame(frame, annotation.rightEye)), tolerance);
    EXPECT_LT(distance(face.keypoints[leftEye], inFrame(frame, annotation.leftEye)), tolerance);
    EXPECT_LT(distance(face.keypoints[mouthCentre], inFrame(frame, annotation.mouth)), tolerance);
}

// MediaPipe's SSD anchor options for the detector, generated layer by layer
// as its calculator does, independently of the engine's grid table.
TEST(FaceAnchors, AgreeWithTheDetectorsAnchorLayers) {
    const int strides[] = {16, 32, 32, 32};
    std::vector<Point> expected;
    for (size_t layer = 0; layer < std::size(strides);) {
        size_t last = layer;
        int anchorsPerCell = 0;
        // Layers of the same stride share one grid; each gives an anchor and an interpolated one.
        while (last < std::size(strides) && strides[last] == strides[layer]) {
            anchorsPerCell += 2;
            ++last;
        }
        const int cells = static_cast<int>(std::ceil(256.0 / strides[layer]));
        for (int y = 0; y < cells; ++y)
            for (int x = 0; x < cells; ++x)
                for (int k = 0; k < anchorsPerCell; ++k)
                    expected.push_back({(x + 0.5f) / cells, (y + 0.5f) / cells});
        layer = last;
    }
    const std::vector<Point>& anchors = detectorAnchors();
    ASSERT_EQ(anchors.size(), expected.size());
    ASSERT_EQ(anchors.size(), static_cast<size_t>(detectorAnchorCount));
    for (size_t i = 0; i < anchors.size(); ++i) {
        EXPECT_FLOAT_EQ(anchors[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(anchors[i].y, expected[i].y) << i;
    }
}

struct PortraitCase {
    const char* name;
    const char* photograph;
    const Annotation* annotation;
    double scale;  // frame pixels per photograph pixel
    int shiftX, shiftY;
};

class FacesFound : public testing::TestWithParam<PortraitCase> {};

TEST_P(FacesFound, OnePerPortraitWithEyesAndMouthInPlace) {
    const PortraitCase& c = GetParam();
    Frame frame(readPhotograph(c.photograph), c.scale, kWidth, kHeight, c.shiftX, c.shiftY);
    quantiseToEightBits(frame.image);
    Detector detector;
    expectFace(detector.detect(frame.image), frame, *c.annotation);
}

// Faces from about 100 px wide to a close-up that fills the frame's height. The
// astronaut's face 100 px wide lies across the border of two of the detector's
// squares (x 480 and 960 in a 1920-wide frame).
INSTANTIATE_TEST_SUITE_P(
    Photographs, FacesFound,
    testing::Values(PortraitCase{"astronaut_half_length", "astronaut", &astronaut, 2.1, 0, 0},
                    PortraitCase{"astronaut_small", "astronaut", &astronaut, 1.2, 0, 0},
                    PortraitCase{"astronaut_small_at_a_square_border", "astronaut", &astronaut, 1.2, -30, 200},
                    PortraitCase{"astronaut_close_up", "astronaut", &astronaut, 8.0, 240, 1000},
                    PortraitCase{"grace_hopper", "grace-hopper", &graceHopper, 2.0, 0, -250},
                    PortraitCase{"grace_hopper_small", "grace-hopper", &graceHopper, 0.65, 300, 0}),
    [](const testing::TestParamInfo<PortraitCase>& info) { return std::string(info.param.name); });

TEST(FacesFound, SeveralInOneFrame) {
    const Image photograph = readPhotograph("astronaut");
    Frame left(photograph, 1.3, kWidth, kHeight, -500, 0);
    Frame right(photograph, 1.3, kWidth, kHeight, 450, 0);
    // The right photograph over the left one's frame: two faces side by side.
    Image both = left.image;
    for (int y = std::max(right.top, 0); y < std::min(right.top + right.placedHeight, kHeight); ++y)
        for (int x = std::max(right.left, 0); x < std::min(right.left + right.placedWidth, kWidth); ++x)
            for (int c = 0; c < 3; ++c) both.at(x, y, c) = right.image.at(x, y, c);
    quantiseToEightBits(both);
    Detector detector;
    std::vector<Face> faces = detector.detect(both);
    ASSERT_EQ(faces.size(), 2u);
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.centre.x < b.centre.x; });
    expectFace({faces[0]}, left, astronaut);
    expectFace({faces[1]}, right, astronaut);
}

TEST(FacesFound, NoneInPhotographsWithoutPeople) {
    Detector detector;
    for (const char* name : {"coffee", "rocket", "cat"}) {
        const Image photograph = readPhotograph(name);
        Frame frame(photograph, static_cast<double>(kHeight) / photograph.height, kWidth, kHeight);
        quantiseToEightBits(frame.image);
        EXPECT_TRUE(detector.detect(frame.image).empty()) << name;
    }
}

// Without faces, the map is 0 everywhere (the tone blend then returns the frame
// bit for bit); with one, it is 0 outside the face's region, and the network
// sees the face in a single tile whatever its size, so no tile seam crosses it.
TEST(FaceRetouch, ChangesNothingOutsideTheFaces) {
    Detector detector;
    BackendContext network;
    ASSERT_TRUE(network.loadPath(SHADELIFT_REFERENCE_NETWORK)) << network.takeErrorText();
    const Image photograph = readPhotograph("astronaut");
    Frame frame(photograph, 2.1, kWidth, kHeight);
    quantiseToEightBits(frame.image);
    const std::vector<Face> faces = detector.detect(frame.image);
    ASSERT_EQ(faces.size(), 1u);
    const CropRun run = [&](const ImageRecord& crop) {
        const float* map = predictByTilesFloat(network.handle(), crop.data, crop.width, crop.height, 3,
                                               1152, 896, 1, nullptr, nullptr);
        if (!map) throw std::runtime_error("tiled prediction failed");
        return map;
    };
    Image correction(kWidth, kHeight, 1, 1.0f);
    ImageRecord map = correction.record();
    retouchFaces(frame.image.record(), {}, run, map);
    EXPECT_TRUE(std::all_of(correction.samples.begin(), correction.samples.end(), [](float v) { return v == 0.0f; }));

    retouchFaces(frame.image.record(), faces, run, map);
    const FaceRegion region(faces[0]);
    float inside = 0.0f;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (region.weight(x + 0.5f, y + 0.5f) == 0.0f) {
                ASSERT_EQ(correction.at(x, y), 0.0f) << x << ", " << y;
            }
            inside = std::max(inside, std::abs(correction.at(x, y)));
        }
    EXPECT_GT(inside, 0.0f) << "the face's skin is retouched";
}

TEST(FaceRetouch, EveryFaceFitsOneNetworkTile) {
    for (float width : {40.0f, 100.0f, 380.0f, 900.0f, 2500.0f}) {
        for (float roll : {0.0f, 0.5f, -0.8f}) {
            Face face;
            face.centre = {960, 540};
            face.width = face.height = width;
            const float eyes = 0.4f * width;
            face.keypoints[rightEye] = {960 - eyes / 2 * std::cos(roll), 540 - eyes / 2 * std::sin(roll)};
            face.keypoints[leftEye] = {960 + eyes / 2 * std::cos(roll), 540 + eyes / 2 * std::sin(roll)};
            face.keypoints[mouthCentre] = {960 - 0.3f * width * std::sin(roll), 540 + 0.3f * width * std::cos(roll)};
            const FaceCrop crop = faceCrop(face, 4000, 4000);
            EXPECT_GT(crop.width, 0);
            EXPECT_LE(crop.width, 896) << width << " " << roll;
            EXPECT_LE(crop.height, 896) << width << " " << roll;
        }
    }
}

TEST(FaceRegion, KeepsEyesAndMouthAndFeathersItsEdge) {
    Face face;
    face.centre = {500, 500};
    face.width = face.height = 200;
    face.keypoints[rightEye] = {460, 470};
    face.keypoints[leftEye] = {540, 470};
    face.keypoints[mouthCentre] = {500, 560};
    const FaceRegion region(face);
    EXPECT_EQ(region.weight(460, 470), 0.0f);
    EXPECT_EQ(region.weight(540, 470), 0.0f);
    EXPECT_EQ(region.weight(500, 560), 0.0f);
    // The cheeks and the forehead are skin.
    EXPECT_EQ(region.weight(450, 530), 1.0f);
    EXPECT_EQ(region.weight(500, 400), 1.0f);
    // The weight falls off gradually across the face's side, never in one step.
    float previous = region.weight(500, 500);
    float largestStep = 0.0f;
    for (int x = 500; x < 700; ++x) {
        const float weight = region.weight(static_cast<float>(x), 520);
        largestStep = std::max(largestStep, std::abs(weight - previous));
        previous = weight;
    }
    EXPECT_EQ(previous, 0.0f);
    EXPECT_LT(largestStep, 0.05f);
}

// A portrait drifting (0.37, 0.23) px a frame and growing 0.12 % a frame, with
// fresh camera noise: the steadied eyes follow the motion and hardly wobble.
TEST(FaceSteadying, KeepsAMovingFaceSteady) {
    const Image photograph = readPhotograph("astronaut");
    Detector detector;
    FaceSteadying steadying;
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.006f);
    constexpr int frames = 16;
    std::vector<float> rawOffsets, steadyOffsets;
    for (int k = 0; k < frames; ++k) {
        // The photograph's corner and scale in this frame, moving continuously.
        const double scale = 2.1 * std::pow(1.0012, k);
        const double left = 400 + 0.37 * k, top = -60 + 0.23 * k;
        Image moved(kWidth, kHeight, 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const double sx = (x + 0.5 - left) / scale - 0.5, sy = (y + 0.5 - top) / scale - 0.5;
                if (sx < 0 || sy < 0 || sx >= photograph.width - 1 || sy >= photograph.height - 1) continue;
                const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
                const float fx = static_cast<float>(sx - x0), fy = static_cast<float>(sy - y0);
                for (int c = 0; c < 3; ++c)
                    moved.at(x, y, c) =
                        (1 - fy) * ((1 - fx) * photograph.at(x0, y0, c) + fx * photograph.at(x0 + 1, y0, c)) +
                        fy * ((1 - fx) * photograph.at(x0, y0 + 1, c) + fx * photograph.at(x0 + 1, y0 + 1, c)) +
                        noise(random);
            }
        quantiseToEightBits(moved);
        const std::vector<Face> detections = detector.detect(moved);
        ASSERT_EQ(detections.size(), 1u) << "frame " << k;
        const std::vector<Face> steady = steadying.steady(detections);
        ASSERT_EQ(steady.size(), 1u);
        // Where the right eye truly is in this frame.
        const Point truth{static_cast<float>(left + (astronaut.rightEye.x + 0.5) * scale - 0.5),
                          static_cast<float>(top + (astronaut.rightEye.y + 0.5) * scale - 0.5)};
        rawOffsets.push_back(detections[0].keypoints[rightEye].x - truth.x);
        steadyOffsets.push_back(steady[0].keypoints[rightEye].x - truth.x);
    }
    // Wobble: how much the eye's offset from the truth swings from frame to frame (its second difference).
    const auto wobble = [](const std::vector<float>& offsets) {
        float largest = 0.0f;
        for (size_t i = 2; i < offsets.size(); ++i)
            largest = std::max(largest, std::abs(offsets[i] - 2 * offsets[i - 1] + offsets[i - 2]));
        return largest;
    };
    const float width = astronaut.width * 2.1f;
    EXPECT_LT(wobble(steadyOffsets), 0.004f * width) << "raw wobble " << wobble(rawOffsets);
    EXPECT_LT(wobble(steadyOffsets), wobble(rawOffsets));
    EXPECT_LT(std::abs(steadyOffsets.back()), 0.08f * width) << "the steadied face follows the motion";
}

TEST(FaceSteadying, FollowsJumpsAtOnceAndSmallMovesInPart) {
    const struct {
        float movement, share;
    } cases[] = {{0.0f, 0.5f}, {0.099f, 0.5f}, {0.1f, 1.0f}, {0.5f, 1.0f}, {NAN, 1.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(followingShare(c.movement), c.share) << c.movement;
}

}  // namespace
}  // namespace shadelift::test
