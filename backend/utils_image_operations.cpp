/*
 * Computes dest = factor * second + first sample by sample, in two forms. addScaled walks three
 * equal-shaped contiguous images and asserts their shapes match. addScaledRows walks rows with a
 * separate stride for each buffer and checks nothing.
 */
#include "utils_image_operations.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Assertion.h"

namespace synaplex {

void addScaled(const ImageRecord& imageA, const ImageRecord& imageB, ImageRecord& destImage, float factor) {
    // The reported text keeps its own spacing, whatever the formatting of the code.
    SHADELIFT_ASSERT_TEXT(imageA.width == imageB.width && imageA.height == imageB.height &&
                             imageA.numChannels == imageB.numChannels,
                         "imageA.width == imageB.width && imageA.height==imageB.height && "
                         "imageA.numChannels==imageB.numChannels");
    SHADELIFT_ASSERT(imageA.width == destImage.width && imageA.height == destImage.height &&
                    imageA.numChannels == destImage.numChannels);

    // Counted in size_t, so large images do not overflow an int product.
    const size_t samples = static_cast<size_t>(imageA.width) * imageA.height * imageA.numChannels;
    const float* a = imageA.data;
    const float* b = imageB.data;
    float* dest = destImage.data;
    // Each sample is read before the same index is written, so dest may share a buffer with either
    // source.
    for (size_t i = 0; i < samples; ++i) dest[i] = factor * b[i] + a[i];
}

void addScaledRows(const float* first, const float* second, float* dest, int rowFactorA, int rowFactorB,
                   int strideFirst, int strideSecond, int strideDest, float factor) {
    // The row count is the product of the two factors, computed in 64 bits.
    const int64_t rows = int64_t{rowFactorA} * rowFactorB;
    // Only the samples both sources hold in a row are combined: strides of 30 and 24 give 24 per
    // row, while dest rows advance by their own stride.
    const int64_t samples = std::min(strideFirst, strideSecond);
    for (int64_t row = 0; row < rows; ++row) {
        const float* p = first + row * strideFirst;
        const float* q = second + row * strideSecond;
        float* r = dest + row * strideDest;
        for (int64_t k = 0; k < samples; ++k) r[k] = factor * q[k] + p[k];
    }
}

}  // namespace synaplex
