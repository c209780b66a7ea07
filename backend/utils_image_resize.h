#pragma once
// Resampling of float images: integer-factor box downscaling, bilinear
// resampling with a fixed quarter-pixel offset, and the detail restore that
// undoes the loss of a box downscale. Samples are row-major with channels
// interleaved.

#include "ImageRecord.h"

namespace synaplex {

// Each destination pixel (x, y) becomes the mean of the n x n source block at
// (n x, n y); block rows and columns past the source's edge repeat its last
// row or column.
void downscaleBoxClamped(const float* src, int srcWidth, int srcHeight, int channels, float* dest, int destWidth,
                         int destHeight, int n);

// The box mean for sizes that divide exactly; `dest` must be allocated.
void downscaleBox(const ImageRecord& src, ImageRecord& dest, int downsamplingK);

// Bilinear resampling: destination pixel (x, y) samples the source at
// (x xScale - 0.25, y yScale - 0.25). The first destination row extrapolates
// from source rows 0 and 1; the first column copies source column 0.
void resizeBilinear(const float* src, float* dest, int srcWidth, int srcHeight, int destWidth, int destHeight,
                    int channels, float xScale, float yScale);

// Destination rows [firstRow, endRow) of resizeBilinear, so that a result can
// be made in parts while its source is still being filled.
void resizeBilinearRows(const float* src, float* dest, int srcWidth, int srcHeight, int destWidth, int channels,
                        float xScale, float yScale, int firstRow, int endRow);

// How many of the first destination rows of resizeBilinear read source rows
// below `sourceRows` only (at most destHeight).
int bilinearRowsWithin(int sourceRows, int srcHeight, int destHeight, float yScale);

// Adds the detail that a box downscale by n removed: target += src - the
// bilinear sample of `low` at scale 1/n, in the channels that target, src and
// low all have. Further target channels are left alone.
void restoreDetail(ImageRecord& target_full_scale, const ImageRecord& src_full_scale, const ImageRecord& low, int n);

}  // namespace synaplex
