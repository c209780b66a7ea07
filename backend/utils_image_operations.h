#pragma once
// Per-sample arithmetic on float images.

#include "ImageRecord.h"

namespace synaplex {

// destImage = factor * imageB + imageA, sample by sample. All three have the
// same shape; `destImage` may share its buffer with either source.
void addScaled(const ImageRecord& imageA, const ImageRecord& imageB, ImageRecord& destImage, float factor);

// The same over rowFactorA * rowFactorB rows with their own strides, for the
// first min(strideFirst, strideSecond) samples of each row. The caller checks
// that the sources match.
void addScaledRows(const float* first, const float* second, float* dest, int rowFactorA, int rowFactorB,
                   int strideFirst, int strideSecond, int strideDest, float factor);

}  // namespace synaplex
