#pragma once
// The part of a frame that the retouch may change for one face: its skin from
// forehead to chin with the cheeks, and the neck below, feathered so that no
// edge shows, without the eyes, the brows and the lips. Lengths are taken from
// the face itself (its width, the distance between its eyes) and its axes turn
// with the line of its eyes.

#include "Face.h"

namespace shadelift {

class FaceRegion {
public:
    explicit FaceRegion(const Face& face);
    // 0 (leave alone) to 1 (retouch fully) at the frame point (x, y).
    float weight(float x, float y) const;
    // The box outside which the weight is 0: left, top, right, bottom.
    void bounds(float& left, float& top, float& right, float& bottom) const;

private:
    // An ellipse in the face's axes, with its soft edge.
    struct Ellipse {
        Point centre;
        float across = 0.0f;  // semi-axis along the eyes' line
        float along = 0.0f;   // semi-axis down the face
        float feather = 0.0f; // half the soft edge's width, relative to the axes
    };
    float inside(const Ellipse& ellipse, float x, float y) const;

    float cosine_ = 1.0f;
    float sine_ = 0.0f;
    Ellipse skin_;
    Ellipse neck_;
    Ellipse eyes_[2];
    Ellipse mouth_;
};

}  // namespace shadelift
