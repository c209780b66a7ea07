#pragma once
// The correction map for the faces of a frame: the retouching network runs on
// a crop around each face, scaled so that every face is equally wide in the
// network's input (blemishes are then sought at their size on every face),
// and each crop's correction comes back into the frame within the face's
// region. Outside the faces the map is 0: no change.

#include <functional>
#include <vector>

#include "Face.h"
#include "ImageRecord.h"

namespace shadelift {

// Runs the retouching network on one crop (RGB, 0 to 1) and gives its
// correction, one value per pixel of the crop, or throws.
using CropRun = std::function<const float*(const ImageRecord& crop)>;

// A face's width in the network's input, within a sixteenth of an octave: its crop then fits one of the
// network's tiles.
constexpr float networkFaceWidth = 380.0f;

// The frame rectangle that the network sees for a face, in frame pixels, clipped to the frame.
struct FaceCrop {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float scale = 1.0f;  // network pixels per frame pixel
    int32_t width = 0;   // in network pixels
    int32_t height = 0;
};
FaceCrop faceCrop(const Face& face, int32_t frameWidth, int32_t frameHeight);

// Fills `correction` (1 channel, the frame's size) for `faces` of `frame`.
void retouchFaces(const ImageRecord& frame, const std::vector<Face>& faces, const CropRun& run,
                  ImageRecord& correction);

}  // namespace shadelift
