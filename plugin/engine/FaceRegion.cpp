#include "FaceRegion.h"

#include <algorithm>
#include <cmath>

namespace shadelift {

namespace {

float smoothStep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace

FaceRegion::FaceRegion(const Face& face) {
    const Point right = face.keypoints[rightEye];
    const Point left = face.keypoints[leftEye];
    const float eyeDistance = std::max(std::hypot(left.x - right.x, left.y - right.y), 0.2f * face.width);
    // The person's right eye is on the picture's left: the eyes' line runs left to right.
    const float angle = std::atan2(left.y - right.y, left.x - right.x);
    cosine_ = std::cos(angle);
    sine_ = std::sin(angle);
    const float w = face.width;
    // Down the face, in frame pixels, by `amount`.
    const auto down = [&](Point p, float amount) { return Point{p.x - sine_ * amount, p.y + cosine_ * amount}; };
    // Forehead to chin and cheek to cheek; the box reaches from the brows to the chin.
    skin_ = {down(face.centre, -0.1f * w), 0.5f * w, 0.68f * w, 0.2f};
    neck_ = {down(face.centre, 0.62f * w), 0.28f * w, 0.32f * w, 0.25f};
    // Each eye with its brow above it, and the lips.
    const Point eyes[2] = {right, left};
    for (int i = 0; i < 2; ++i) eyes_[i] = {down(eyes[i], -0.12f * eyeDistance), 0.34f * eyeDistance,
                                            0.32f * eyeDistance, 0.3f};
    mouth_ = {face.keypoints[mouthCentre], 0.46f * eyeDistance, 0.24f * eyeDistance, 0.3f};
}

float FaceRegion::inside(const Ellipse& ellipse, float x, float y) const {
    const float dx = x - ellipse.centre.x;
    const float dy = y - ellipse.centre.y;
    const float u = (dx * cosine_ + dy * sine_) / ellipse.across;
    const float v = (-dx * sine_ + dy * cosine_) / ellipse.along;
    const float radius = std::sqrt(u * u + v * v);
    return 1.0f - smoothStep(1.0f - ellipse.feather, 1.0f + ellipse.feather, radius);
}

float FaceRegion::weight(float x, float y) const {
    const float skin = std::max(inside(skin_, x, y), inside(neck_, x, y));
    if (skin <= 0.0f) return 0.0f;
    const float features = std::max({inside(eyes_[0], x, y), inside(eyes_[1], x, y), inside(mouth_, x, y)});
    return skin * (1.0f - features);
}

void FaceRegion::bounds(float& left, float& top, float& right, float& bottom) const {
    left = top = INFINITY;
    right = bottom = -INFINITY;
    for (const Ellipse* e : {&skin_, &neck_}) {
        // The farthest reach of the soft edge, whichever way the face turns.
        const float reach = std::max(e->across, e->along) * (1.0f + e->feather);
        left = std::min(left, e->centre.x - reach);
        top = std::min(top, e->centre.y - reach);
        right = std::max(right, e->centre.x + reach);
        bottom = std::max(bottom, e->centre.y + reach);
    }
}

}  // namespace shadelift
