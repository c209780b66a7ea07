#pragma once
// Resampling a float RGB image onto another grid, by area so that a large
// step does not alias, and bilinear reading.

#include <cstdint>

#include "ImageRecord.h"

namespace shadelift {

// out pixel (i, j) = the mean of `source` (3 channels) over the square of side
// `step` whose corner is (left + i * step, top + j * step), in source pixels
// (pixel centres at +0.5). Parts of a square outside the source read
// `outside`. `out` holds outWidth x outHeight x 3 samples.
void sampleArea(const ImageRecord& source, float left, float top, float step, int32_t outWidth, int32_t outHeight,
                float* out, float outside);

// Channel `channel` of `image` read bilinearly at (x, y) in its pixels
// (centres at +0.5), its edge pixels held beyond it.
float readBilinear(const ImageRecord& image, float x, float y, int32_t channel = 0);

}  // namespace shadelift
