#include "FaceSteadying.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace shadelift {

namespace {

// A detection overlapping a held face this much is the same face.
constexpr float sameFaceOverlap = 0.3f;
// Faces follow their detections by this share each frame, which halves the
// detector's wobble and lags a face moving steadily by as much as it moves in
// a frame; faces moving by a tenth of their width or more in one frame (a cut,
// a seek) follow at once.
constexpr float followShare = 0.5f;
constexpr float jumpMovement = 0.1f;

Point toward(Point from, Point to, float share) {
    return {from.x + (to.x - from.x) * share, from.y + (to.y - from.y) * share};
}

}  // namespace

float followingShare(float relativeMovement) {
    return relativeMovement < jumpMovement ? followShare : 1.0f;
}

std::vector<Face> FaceSteadying::steady(const std::vector<Face>& detections) {
    std::vector<Face> faces;
    std::vector<bool> used(held_.size(), false);
    for (const Face& detection : detections) {
        size_t match = held_.size();
        float bestOverlap = sameFaceOverlap;
        for (size_t i = 0; i < held_.size(); ++i) {
            const float overlap = used[i] ? 0.0f : boxOverlap(held_[i], detection);
            if (overlap > bestOverlap) {
                bestOverlap = overlap;
                match = i;
            }
        }
        if (match == held_.size()) {
            faces.push_back(detection);
            continue;
        }
        used[match] = true;
        const Face& held = held_[match];
        const float movement = std::hypot(detection.centre.x - held.centre.x, detection.centre.y - held.centre.y) +
                               std::abs(detection.width - held.width);
        const float share = followingShare(movement / held.width);
        Face face = detection;
        face.centre = toward(held.centre, detection.centre, share);
        face.width = held.width + (detection.width - held.width) * share;
        face.height = held.height + (detection.height - held.height) * share;
        for (int32_t k = 0; k < keypointCount; ++k)
            face.keypoints[k] = toward(held.keypoints[k], detection.keypoints[k], share);
        faces.push_back(face);
    }
    held_ = faces;
    return faces;
}

}  // namespace shadelift
