#include "FaceDetector.h"

#include <algorithm>
#include <cmath>

#include "FaceAnchors.h"
#include "utils_image_sampling.h"

namespace shadelift {

namespace {

// The detector finds faces down to about a tenth of its input's side.
constexpr float smallestFaceShare = 0.09f;
// Squares overlap by a quarter of their side, more than a face found in them is wide.
constexpr float windowOverlap = 0.25f;
// A face that reaches this close to a square's inner edge is cut by it: the square beside finds it whole.
constexpr float cutFaceMargin = 0.02f;
// Boxes overlapping more than this show one face; those overlapping the best more than the closer one are
// averaged into it.
constexpr float mergingOverlap = 0.3f;
constexpr float averagingOverlap = 0.5f;

// Positions of squares of `side` along a frame side of `length`, evenly spread, overlapping by windowOverlap.
std::vector<float> windowStarts(int32_t length, float side) {
    const auto extent = static_cast<float>(length);
    if (extent <= side) return {(extent - side) / 2.0f};
    const auto count = static_cast<int32_t>(std::ceil((extent - side) / (side * (1.0f - windowOverlap)))) + 1;
    std::vector<float> starts;
    for (int32_t i = 0; i < count; ++i)
        starts.push_back((extent - side) * static_cast<float>(i) / static_cast<float>(count - 1));
    return starts;
}

Face toFrame(const Face& face, const DetectorWindow& window) {
    Face placed = face;
    const auto place = [&](Point p) { return Point{window.left + p.x * window.side, window.top + p.y * window.side}; };
    placed.centre = place(face.centre);
    placed.width = face.width * window.side;
    placed.height = face.height * window.side;
    for (Point& keypoint : placed.keypoints) keypoint = place(keypoint);
    return placed;
}

// Whether the face touches an edge of the window that lies inside the frame.
bool cutByWindow(const Face& face, const DetectorWindow& window, int32_t frameWidth, int32_t frameHeight) {
    const float margin = cutFaceMargin * window.side;
    const float right = window.left + window.side;
    const float bottom = window.top + window.side;
    return (window.left > 0.0f && face.centre.x - face.width / 2 < window.left + margin) ||
           (window.top > 0.0f && face.centre.y - face.height / 2 < window.top + margin) ||
           (right < static_cast<float>(frameWidth) && face.centre.x + face.width / 2 > right - margin) ||
           (bottom < static_cast<float>(frameHeight) && face.centre.y + face.height / 2 > bottom - margin);
}

}  // namespace

std::vector<DetectorWindow> detectorWindows(int32_t frameWidth, int32_t frameHeight) {
    std::vector<DetectorWindow> windows;
    const float largest = static_cast<float>(std::max(frameWidth, frameHeight));
    const float smallest = minimumFaceWidth / smallestFaceShare;
    for (float side = largest;; side /= 2.0f) {
        for (float top : windowStarts(frameHeight, side))
            for (float left : windowStarts(frameWidth, side)) windows.push_back({left, top, side});
        if (side <= smallest) break;
    }
    return windows;
}

std::vector<Face> detectFaces(const ImageRecord& frame, const DetectorRun& run) {
    std::vector<float> input(static_cast<size_t>(detectorInputSide) * detectorInputSide * 3);
    std::vector<Face> detections;
    for (const DetectorWindow& window : detectorWindows(frame.width, frame.height)) {
        // Black beyond the frame, as the detector's own letterboxing.
        sampleArea(frame, window.left, window.top, window.side / static_cast<float>(detectorInputSide),
                   detectorInputSide, detectorInputSide, input.data(), 0.0f);
        for (float& sample : input) sample = sample * 2.0f - 1.0f;
        for (const Face& face : decodeDetections(run(input.data()), minimumFaceScore)) {
            const Face placed = toFrame(face, window);
            if (!cutByWindow(placed, window, frame.width, frame.height)) detections.push_back(placed);
        }
    }
    return mergeDetections(std::move(detections));
}

std::vector<Face> mergeDetections(std::vector<Face> detections) {
    std::stable_sort(detections.begin(), detections.end(),
                     [](const Face& a, const Face& b) { return a.score > b.score; });
    std::vector<Face> faces;
    std::vector<bool> taken(detections.size(), false);
    for (size_t i = 0; i < detections.size(); ++i) {
        if (taken[i]) continue;
        const Face& best = detections[i];
        Face merged{};
        float weights = 0.0f;
        for (size_t j = i; j < detections.size(); ++j) {
            if (taken[j]) continue;
            const float overlap = j == i ? 1.0f : boxOverlap(best, detections[j]);
            if (overlap <= mergingOverlap) continue;
            taken[j] = true;
            if (overlap <= averagingOverlap) continue;
            const Face& d = detections[j];
            const float w = d.score;
            merged.centre.x += w * d.centre.x;
            merged.centre.y += w * d.centre.y;
            merged.width += w * d.width;
            merged.height += w * d.height;
            for (int32_t k = 0; k < keypointCount; ++k) {
                merged.keypoints[k].x += w * d.keypoints[k].x;
                merged.keypoints[k].y += w * d.keypoints[k].y;
            }
            weights += w;
        }
        merged.centre = {merged.centre.x / weights, merged.centre.y / weights};
        merged.width /= weights;
        merged.height /= weights;
        for (Point& keypoint : merged.keypoints) keypoint = {keypoint.x / weights, keypoint.y / weights};
        merged.score = best.score;
        faces.push_back(merged);
    }
    return faces;
}

}  // namespace shadelift
