#pragma once
// Finds the faces in a frame with the face detector network: the whole frame
// at once for large faces, overlapping squares of it for small ones, each
// brought to the detector's input; the anchors' detections are mapped back to
// the frame and merged, one face for each person.

#include <functional>
#include <vector>

#include "Face.h"
#include "ImageRecord.h"

namespace shadelift {

// Runs the detector on one input (detectorInputSide squared, RGB interleaved,
// -1 to 1) and gives its raw output (detectorAnchorCount x
// detectorValuesPerAnchor values), or throws.
using DetectorRun = std::function<const float*(float* input)>;

// One square of the frame that the detector sees, in frame pixels; it may
// reach beyond the frame, which then reads as black.
struct DetectorWindow {
    float left = 0.0f;
    float top = 0.0f;
    float side = 0.0f;
};

// The squares for a frame: the frame itself (its longer side), then squares
// half as large as the ones before, overlapping by a quarter, until they are
// small enough for faces of minimumFaceWidth.
std::vector<DetectorWindow> detectorWindows(int32_t frameWidth, int32_t frameHeight);

// The faces of `frame` (RGB, 0 to 1), most certain first.
std::vector<Face> detectFaces(const ImageRecord& frame, const DetectorRun& run);

// Merges detections of one face: of boxes overlapping more than the merging
// overlap, the most certain stands, placed at the score-weighted mean of those
// that overlap it closely.
std::vector<Face> mergeDetections(std::vector<Face> detections);

// The least score of a face, and the narrowest face sought, in frame pixels.
constexpr float minimumFaceScore = 0.75f;
constexpr float minimumFaceWidth = 90.0f;

}  // namespace shadelift
