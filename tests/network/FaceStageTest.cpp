// The face stage with the real detector and the reference network through the
// real backend: faces found and placed on real photographs, nothing found
// where there are no people, the retouch confined to the faces, and
// the retouch still on a moving face.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "BackendFixture.h"
#include "FaceAnchors.h"
#include "FaceDetector.h"
#include "FaceDetectorNetwork.h"
#include "FaceRegion.h"
#include "FaceRetouch.h"
#include "ImageMeasures.h"
#include "math_utils_blend.h"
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

// An upright face `width` wide: its eyes 0.4 of it apart, a little above its centre, its mouth below.
Face uprightFace(Point centre, float width) {
    Face face;
    face.centre = centre;
    face.width = face.height = width;
    face.keypoints[rightEye] = {centre.x - 0.2f * width, centre.y - 0.15f * width};
    face.keypoints[leftEye] = {centre.x + 0.2f * width, centre.y - 0.15f * width};
    face.keypoints[mouthCentre] = {centre.x, centre.y + 0.3f * width};
    return face;
}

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

// The case's name, not its bytes: those hold pointers, which would make the test's name differ from run to run.
void PrintTo(const PortraitCase& c, std::ostream* out) { *out << c.name; }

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
    const FaceRegion region(uprightFace({500, 500}, 200));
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

float bilinear(const Image& plane, double x, double y) {
    const double cx = std::clamp(x, 0.0, plane.width - 1.001), cy = std::clamp(y, 0.0, plane.height - 1.001);
    const int x0 = static_cast<int>(cx), y0 = static_cast<int>(cy);
    const auto fx = static_cast<float>(cx - x0), fy = static_cast<float>(cy - y0);
    return (1 - fy) * ((1 - fx) * plane.at(x0, y0) + fx * plane.at(x0 + 1, y0)) +
           fy * ((1 - fx) * plane.at(x0, y0 + 1) + fx * plane.at(x0 + 1, y0 + 1));
}

// Each frame of a moving portrait found and retouched on its own at the
// default controls: the change in luma (after minus before, in 8 bits),
// carried back into the first frame's geometry, differs from the frame
// before's by at most 0.004 at the 99th percentile on the skin (blurred at
// 1 px), and no 32 x 32 patch of skin changes by more than 0.0015 on average
// over the clip. The face's box as the detector places it wobbles from frame
// to frame; the same face moved exactly with the photograph measures 0.0038
// and 0.0007 (the network's own answer to the noise and the motion).
TEST(FaceRetouch, StaysStillOnAMovingFace) {
    Detector detector;
    BackendContext network;
    ASSERT_TRUE(network.loadPath(SHADELIFT_REFERENCE_NETWORK)) << network.takeErrorText();
    const CropRun run = [&](const ImageRecord& crop) {
        const float* map = predictByTilesFloat(network.handle(), crop.data, crop.width, crop.height, 3,
                                               1152, 896, 1, nullptr, nullptr);
        if (!map) throw std::runtime_error("tiled prediction failed");
        return map;
    };
    MovingPortrait clip("astronaut", kWidth, kHeight, 2.1, 400, -60, 7);
    constexpr int frames = 30;
    constexpr int patch = 32;
    // The skin of the first frame's face, within the box around it.
    std::optional<FaceRegion> skin;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, columns = 0, rows = 0;
    Image previous(1, 1, 1);
    float worstPercentile = 0.0f;
    std::vector<double> patchChange;
    std::vector<bool> patchOnSkin;
    for (int k = 0; k < frames; ++k) {
        Image frame = clip.frame(k);
        const std::vector<Face> faces = detector.detect(frame);
        ASSERT_EQ(faces.size(), 1u) << "frame " << k;
        Image map(kWidth, kHeight, 1);
        ImageRecord mapRecord = map.record();
        retouchFaces(frame.record(), faces, run, mapRecord);
        Image after(kWidth, kHeight, 3);
        applyToneCorrection(map.record(), frame.record(), after.record(), 0.75f, 1.0f);
        quantiseToEightBits(after);
        const Image change = difference(luma(after), luma(frame));
        if (k == 0) {
            skin.emplace(faces[0]);
            float left, top, right, bottom;
            skin->bounds(left, top, right, bottom);
            x0 = std::max(0, static_cast<int>(left)), y0 = std::max(0, static_cast<int>(top));
            x1 = std::min(kWidth, static_cast<int>(right)), y1 = std::min(kHeight, static_cast<int>(bottom));
            columns = (x1 - x0) / patch, rows = (y1 - y0) / patch;
            patchChange.assign(static_cast<size_t>(columns * rows), 0.0);
            patchOnSkin.assign(patchChange.size(), true);
        }
        Image carried(x1 - x0, y1 - y0, 1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                double cx = x, cy = y;
                clip.carry(0, k, cx, cy);
                carried.at(x - x0, y - y0) = bilinear(change, cx, cy);
            }
        if (k > 0) {
            const Image flicker = gaussianBlur(difference(carried, previous), 1.0);
            std::vector<float> onSkin;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const bool isSkin = skin->weight(x + 0.5f, y + 0.5f) > 0.0f;
                    const int column = (x - x0) / patch, row = (y - y0) / patch;
                    const bool inPatch = column < columns && row < rows;
                    if (inPatch && !isSkin) patchOnSkin[row * columns + column] = false;
                    if (!isSkin) continue;
                    const float value = std::abs(flicker.at(x - x0, y - y0));
                    onSkin.push_back(value);
                    if (inPatch) patchChange[row * columns + column] += value / (patch * patch) / (frames - 1);
                }
            std::nth_element(onSkin.begin(), onSkin.begin() + onSkin.size() * 99 / 100, onSkin.end());
            worstPercentile = std::max(worstPercentile, onSkin[onSkin.size() * 99 / 100]);
        }
        previous = carried;
    }
    double worstPatch = 0.0;
    for (size_t i = 0; i < patchChange.size(); ++i)
        if (patchOnSkin[i]) worstPatch = std::max(worstPatch, patchChange[i]);
    EXPECT_LE(worstPercentile, 0.004f);
    EXPECT_LE(worstPatch, 0.0015);
    std::printf("worst p99 %.4f, worst patch %.5f\n", worstPercentile, worstPatch);
}

// Two crops of one face found a little apart: the crop's scale and the
// network's grid in the frame stay the same, so the network sees the same
// samples of the frame where the crops overlap.
TEST(FaceRetouch, CropsOfAWobblingFaceShareTheirGrid) {
    const Face face = uprightFace({700, 400}, 176);
    const FaceCrop crop = faceCrop(face, kWidth, kHeight);
    for (const float shift : {0.3f, 1.7f, -2.9f}) {
        Face moved = face;
        moved.centre.x += shift;
        moved.centre.y -= shift;
        moved.width = moved.height = face.width * (1.0f + shift / 100.0f);
        for (Point& p : moved.keypoints) p = {p.x + shift, p.y - shift};
        const FaceCrop other = faceCrop(moved, kWidth, kHeight);
        EXPECT_EQ(other.scale, crop.scale) << shift;
        // Corners apart by whole network pixels: the same sampling grid.
        for (const float apart : {(other.left - crop.left) * crop.scale, (other.top - crop.top) * crop.scale})
            EXPECT_NEAR(apart, std::round(apart / 4.0f) * 4.0f, 1e-3f) << shift;
    }
}

}  // namespace
}  // namespace shadelift::test
