#include "utils_image_resize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Assertion.h"

namespace synaplex {

namespace {

// Calls `body` with the channel count as a compile-time constant for the
// common counts (0 for any other), so that per-pixel channel loops unroll.
template <typename Body>
void withFixedChannels(int channels, Body&& body) {
    switch (channels) {
    case 1: body(std::integral_constant<int, 1>{}); break;
    case 3: body(std::integral_constant<int, 3>{}); break;
    case 4: body(std::integral_constant<int, 4>{}); break;
    default: body(std::integral_constant<int, 0>{}); break;
    }
}

// Bilinear sampling of one source image for destination rows of a fixed
// width. Column positions and weights are worked out once per image, row
// positions once per row.
class BilinearSampler {
public:
    BilinearSampler(const float* src, int srcWidth, int srcHeight, int channels, int destWidth, float xScale,
                    float yScale)
        : src_(src), srcHeight_(srcHeight), channels_(channels), yScale_(yScale),
          srcStride_(static_cast<size_t>(srcWidth) * channels), columns_(static_cast<size_t>(destWidth)) {
        for (int x = 0; x < destWidth; ++x) {
            const float sx = static_cast<float>(x) * xScale - 0.25f;
            // Not raised to 0 like the row: at x = 0 both columns clamp to
            // column 0, so the first column is copied, not extrapolated.
            const int x0 = static_cast<int>(std::floor(sx));
            const int first = std::clamp(x0, 0, srcWidth - 1);
            const int second = std::min(x0 + 1, srcWidth - 1);
            columns_[static_cast<size_t>(x)] = {static_cast<size_t>(first) * channels,
                                                static_cast<size_t>(second) * channels, sx - static_cast<float>(x0)};
        }
    }

    // Writes destination row y (destWidth pixels, channels interleaved) to `out`.
    void sampleRow(int y, float* out) const {
        const float sy = static_cast<float>(y) * yScale_ - 0.25f;
        const int y0 = std::max(static_cast<int>(std::floor(sy)), 0);
        // Measured from the raised y0: the first row gets fy = -0.25 and
        // extrapolates from source rows 0 and 1.
        const float fy = sy - static_cast<float>(y0);
        const float* upper = src_ + static_cast<size_t>(std::min(y0, srcHeight_ - 1)) * srcStride_;
        const float* lower = src_ + static_cast<size_t>(std::min(y0 + 1, srcHeight_ - 1)) * srcStride_;
        withFixedChannels(channels_, [&](auto fixed) {
            constexpr int fixedChannels = decltype(fixed)::value;
            const size_t channels = fixedChannels ? fixedChannels : static_cast<size_t>(channels_);
            for (const Column& column : columns_) {
                const float fx = column.secondWeight;
                const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
                const float* a0 = upper + column.first;
                const float* b0 = upper + column.second;
                const float* a1 = lower + column.first;
                const float* b1 = lower + column.second;
                for (size_t k = 0; k < channels; ++k) out[k] = w00 * a0[k] + w10 * b0[k] + w01 * a1[k] + w11 * b1[k];
                out += channels;
            }
        });
    }

private:
    // Sample offsets of the two source columns and the weight of the second.
    struct Column {
        size_t first;
        size_t second;
        float secondWeight;
    };

    const float* src_;
    int srcHeight_;
    int channels_;
    float yScale_;
    size_t srcStride_;
    std::vector<Column> columns_;
};

}  // namespace

void downscaleBoxClamped(const float* src, int srcWidth, int srcHeight, int channels, float* dest, int destWidth,
                         int destHeight, int n) {
    const float weight = (1.0f / static_cast<float>(n)) / static_cast<float>(n);
    const size_t srcStride = static_cast<size_t>(srcWidth) * channels;
    const size_t destStride = static_cast<size_t>(destWidth) * channels;

    // Sample offsets of the n block columns of every destination column.
    std::vector<size_t> blockColumns(static_cast<size_t>(destWidth) * n);
    for (int64_t column = 0; column < int64_t{destWidth} * n; ++column) {
        const int64_t sourceColumn = std::min<int64_t>(column, srcWidth - 1);
        blockColumns[static_cast<size_t>(column)] = static_cast<size_t>(sourceColumn) * channels;
    }

    withFixedChannels(channels, [&](auto fixed) {
        constexpr int fixedChannels = decltype(fixed)::value;
        const size_t pixelSize = fixedChannels ? fixedChannels : static_cast<size_t>(channels);
        for (int y = 0; y < destHeight; ++y) {
            // The destination row accumulates its sums in place, block row by
            // block row and column by column, which is the required order.
            float* out = dest + static_cast<size_t>(y) * destStride;
            std::fill(out, out + destStride, 0.0f);
            for (int j = 0; j < n; ++j) {
                const int64_t sourceRow = std::min<int64_t>(int64_t{y} * n + j, srcHeight - 1);
                const float* row = src + static_cast<size_t>(sourceRow) * srcStride;
                const size_t* offsets = blockColumns.data();
                for (float* pixel = out; pixel != out + destStride; pixel += pixelSize)
                    for (int i = 0; i < n; ++i, ++offsets)
                        for (size_t k = 0; k < pixelSize; ++k) pixel[k] += row[*offsets + k];
            }
            for (size_t s = 0; s < destStride; ++s) out[s] *= weight;
        }
    });
}

void downscaleBox(const ImageRecord& src, ImageRecord& dest, int downsamplingK) {
    SHADELIFT_ASSERT(dest.width * downsamplingK == src.width);
    SHADELIFT_ASSERT(dest.height * downsamplingK == src.height);
    SHADELIFT_ASSERT(dest.data != nullptr);
    // With exact division no block reaches past the source, so the clamps never act.
    downscaleBoxClamped(src.data, src.width, src.height, src.numChannels, dest.data, dest.width, dest.height,
                        downsamplingK);
}

void resizeBilinear(const float* src, float* dest, int srcWidth, int srcHeight, int destWidth, int destHeight,
                    int channels, float xScale, float yScale) {
    const BilinearSampler sampler(src, srcWidth, srcHeight, channels, destWidth, xScale, yScale);
    const size_t destStride = static_cast<size_t>(destWidth) * channels;
    for (int y = 0; y < destHeight; ++y) sampler.sampleRow(y, dest + static_cast<size_t>(y) * destStride);
}

void restoreDetail(ImageRecord& target_full_scale, const ImageRecord& src_full_scale, const ImageRecord& low, int n) {
    SHADELIFT_ASSERT(src_full_scale.width == target_full_scale.width);
    SHADELIFT_ASSERT(src_full_scale.height == target_full_scale.height);

    // A one-channel map is restored from a colour source: only the channels
    // that all three images have take part.
    const int width = target_full_scale.width;
    const size_t restored = static_cast<size_t>(
        std::min({target_full_scale.numChannels, low.numChannels, src_full_scale.numChannels}));
    const size_t targetChannels = static_cast<size_t>(target_full_scale.numChannels);
    const size_t srcChannels = static_cast<size_t>(src_full_scale.numChannels);
    const size_t lowChannels = static_cast<size_t>(low.numChannels);
    const float scale = 1.0f / static_cast<float>(n);

    const BilinearSampler sampler(low.data, low.width, low.height, low.numChannels, width, scale, scale);
    std::vector<float> lowRow(static_cast<size_t>(width) * lowChannels);
    for (int y = 0; y < target_full_scale.height; ++y) {
        sampler.sampleRow(y, lowRow.data());
        float* target = target_full_scale.data + static_cast<size_t>(y) * width * targetChannels;
        const float* src = src_full_scale.data + static_cast<size_t>(y) * width * srcChannels;
        const float* sampled = lowRow.data();
        for (int x = 0; x < width; ++x, target += targetChannels, src += srcChannels, sampled += lowChannels)
            for (size_t k = 0; k < restored; ++k) target[k] += src[k] - sampled[k];
    }
}

}  // namespace synaplex
