#pragma once
// Steadies the faces of consecutive video frames: a face found again near
// where it was moves only part of the way to its new detection, so that the
// detector's frame-to-frame wobble does not make the retouched region shimmer,
// while a cut or a seek is followed at once.

#include <vector>

#include "Face.h"

namespace shadelift {

class FaceSteadying {
public:
    // The faces to use for the next frame, from its detections.
    std::vector<Face> steady(const std::vector<Face>& detections);
    // Forgets the faces: the next frame does not follow the last one.
    void reset() { held_.clear(); }

private:
    std::vector<Face> held_;
};

// How far a held face moves toward its new detection (0 to 1), from the
// movement between them relative to the face's width.
float followingShare(float relativeMovement);

}  // namespace shadelift
