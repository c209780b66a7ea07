#pragma once
// The face detector's raw output read as faces: its 896 anchors, each a score
// logit and 16 regressors (box centre and size, six keypoints), relative to
// the anchor's centre in the detector's input.

#include <cstdint>
#include <vector>

#include "Face.h"

namespace shadelift {

constexpr int32_t detectorInputSide = 256;
constexpr int32_t detectorAnchorCount = 896;
// Per anchor: the score logit, then the 16 regressors.
constexpr int32_t detectorValuesPerAnchor = 17;

// The anchors' centres in the input, 0 to 1: 2 per cell of a 16 x 16 grid,
// then 6 per cell of an 8 x 8 grid, rows first.
const std::vector<Point>& detectorAnchors();

// The anchors that score at least `minimumScore` (0 to 1), as faces in the
// input's own units (0 to 1 across it), unsorted and not yet merged.
std::vector<Face> decodeDetections(const float* values, float minimumScore);

}  // namespace shadelift
