#pragma once
// A face as the face stage finds it: its box and its six keypoints, in frame
// pixels, and how sure the detector is of it.

#include <array>

namespace shadelift {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

// The keypoints in the detector's order; "right" is the person's own right.
enum FaceKeypoint { rightEye, leftEye, noseTip, mouthCentre, rightEar, leftEar, keypointCount };

struct Face {
    Point centre;        // of the box
    float width = 0.0f;  // of the box: about the face from cheek to cheek
    float height = 0.0f;
    std::array<Point, keypointCount> keypoints{};
    float score = 0.0f;  // 0 to 1
};

// Overlap of two faces' boxes: intersection over union, 0 to 1.
float boxOverlap(const Face& a, const Face& b);

}  // namespace shadelift
