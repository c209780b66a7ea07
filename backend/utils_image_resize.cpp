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

// Calls `body` with `value` as a compile-time constant when it is one of
// `Common`, else with 0, so that the short loops over it unroll.
template <int... Common, typename Body>
void withFixed(int value, Body&& body) {
    bool called = false;
    ((value == Common ? (body(std::integral_constant<int, Common>{}), called = true) : false), ...);
    if (!called) body(std::integral_constant<int, 0>{});
}

// out[s] = (1 - fx)(1 - fy) a0 + fx (1 - fy) b0 + (1 - fx) fy a1 + fx fy b1
// for the samples s in [begin, end), each weight product rounded before it
// multiplies and the terms added from the left. The loop over a block of
// constant length vectorises; end - begin is a multiple of kBlock.
template <size_t kBlock>
void blendRows(const float* __restrict upperFirst, const float* __restrict upperSecond,
               const float* __restrict lowerFirst, const float* __restrict lowerSecond,
               const float* __restrict firstWeight, const float* __restrict secondWeight, float upperWeight,
               float lowerWeight, float* __restrict out, size_t begin, size_t end) {
    for (size_t block = begin; block < end; block += kBlock)
        for (size_t lane = 0; lane < kBlock; ++lane) {
            const size_t s = block + lane;
            out[s] = (firstWeight[s] * upperWeight) * upperFirst[s] +
                     (secondWeight[s] * upperWeight) * upperSecond[s] +
                     (firstWeight[s] * lowerWeight) * lowerFirst[s] +
                     (secondWeight[s] * lowerWeight) * lowerSecond[s];
        }
}

// The two source rows that destination row y blends, and the lower one's weight.
struct SourceRows {
    int upper;
    int lower;
    float lowerWeight;
};

SourceRows sourceRowsOf(int y, float yScale, int srcHeight) {
    const float sy = static_cast<float>(y) * yScale - 0.25f;
    const int y0 = std::max(static_cast<int>(std::floor(sy)), 0);
    // Measured from the raised y0: the first row gets fy = -0.25 and
    // extrapolates from source rows 0 and 1.
    const float fy = sy - static_cast<float>(y0);
    return {std::min(y0, srcHeight - 1), std::min(y0 + 1, srcHeight - 1), fy};
}

// Bilinear sampling of one source image for destination rows of a fixed
// width. Column positions and weights are worked out once per image, row
// positions once per row. A source row is gathered at the destination's
// columns once and kept while the following destination rows read it, so
// that the blend runs over contiguous samples.
class BilinearSampler {
public:
    BilinearSampler(const float* src, int srcWidth, int srcHeight, int channels, int destWidth, float xScale,
                    float yScale)
        : src_(src), srcHeight_(srcHeight), yScale_(yScale), srcStride_(static_cast<size_t>(srcWidth) * channels),
          samples_(static_cast<size_t>(destWidth) * channels), firstOffset_(samples_), secondOffset_(samples_),
          firstWeight_(samples_), secondWeight_(samples_) {
        for (int x = 0; x < destWidth; ++x) {
            const float sx = static_cast<float>(x) * xScale - 0.25f;
            // Not raised to 0 like the row: at x = 0 both columns clamp to
            // column 0, so the first column is copied, not extrapolated.
            const int x0 = static_cast<int>(std::floor(sx));
            const size_t first = static_cast<size_t>(std::clamp(x0, 0, srcWidth - 1)) * channels;
            const size_t second = static_cast<size_t>(std::min(x0 + 1, srcWidth - 1)) * channels;
            const float fx = sx - static_cast<float>(x0);
            for (size_t k = 0, s = static_cast<size_t>(x) * channels; k < static_cast<size_t>(channels); ++k, ++s) {
                firstOffset_[s] = first + k;
                secondOffset_[s] = second + k;
                firstWeight_[s] = 1 - fx;
                secondWeight_[s] = fx;
            }
        }
        // At scale 1 every column reads its own column and the one before it
        // (the first column its own twice): rows blend straight from the source.
        readsOwnAndPreviousColumn_ = true;
        for (size_t s = 0; s < samples_; ++s) {
            const size_t ownColumn = s - s % static_cast<size_t>(channels);
            readsOwnAndPreviousColumn_ &= secondOffset_[s] == s &&
                                          firstOffset_[s] == (ownColumn == 0 ? s : s - static_cast<size_t>(channels));
        }
        channels_ = static_cast<size_t>(channels);
        if (readsOwnAndPreviousColumn_) return;
        for (GatheredRow& slot : slots_) {
            slot.first.resize(samples_);
            slot.second.resize(samples_);
        }
    }

    // Writes destination row y (destWidth pixels, channels interleaved) to
    // `out`, which must not overlap the source.
    void sampleRow(int y, float* out) {
        const auto [upperRow, lowerRow, fy] = sourceRowsOf(y, yScale_, srcHeight_);
        if (readsOwnAndPreviousColumn_) {
            blendFromSource(src_ + static_cast<size_t>(upperRow) * srcStride_,
                            src_ + static_cast<size_t>(lowerRow) * srcStride_, 1 - fy, fy, out);
            return;
        }
        const GatheredRow& upper = gathered(upperRow, lowerRow);
        const GatheredRow& lower = gathered(lowerRow, upperRow);
        constexpr size_t kBlock = 16;
        const size_t blocked = samples_ - samples_ % kBlock;
        blendRows<kBlock>(upper.first.data(), upper.second.data(), lower.first.data(), lower.second.data(),
                          firstWeight_.data(), secondWeight_.data(), 1 - fy, fy, out, 0, blocked);
        blendRows<1>(upper.first.data(), upper.second.data(), lower.first.data(), lower.second.data(),
                     firstWeight_.data(), secondWeight_.data(), 1 - fy, fy, out, blocked, samples_);
    }

private:
    // sampleRow for a sampler that reads each column's own and previous source
    // columns, without gathering: the same terms in the same order.
    void blendFromSource(const float* upper, const float* lower, float upperWeight, float lowerWeight, float* out) {
        constexpr size_t kBlock = 16;
        const size_t first = std::min(channels_, samples_);
        blendRows<1>(upper, upper, lower, lower, firstWeight_.data(), secondWeight_.data(), upperWeight, lowerWeight,
                     out, 0, first);
        // From the second column on, sample s reads s - channels and s.
        const size_t rest = samples_ - first;
        const size_t blocked = rest - rest % kBlock;
        const auto blend = [&](auto block, size_t begin, size_t end) {
            blendRows<decltype(block)::value>(upper, upper + first, lower, lower + first, firstWeight_.data() + first,
                                              secondWeight_.data() + first, upperWeight, lowerWeight, out + first,
                                              begin, end);
        };
        blend(std::integral_constant<size_t, kBlock>{}, 0, blocked);
        blend(std::integral_constant<size_t, 1>{}, blocked, rest);
    }

    // A source row read at every destination sample's two source columns.
    struct GatheredRow {
        int row = -1;
        std::vector<float> first;
        std::vector<float> second;
    };

    // Source row `row` gathered; a slot already holding it is reused, and the
    // slot holding row `keep` is not overwritten.
    const GatheredRow& gathered(int row, int keep) {
        for (const GatheredRow& slot : slots_)
            if (slot.row == row) return slot;
        GatheredRow& slot = slots_[0].row == keep ? slots_[1] : slots_[0];
        const float* source = src_ + static_cast<size_t>(row) * srcStride_;
        for (size_t s = 0; s < samples_; ++s) {
            slot.first[s] = source[firstOffset_[s]];
            slot.second[s] = source[secondOffset_[s]];
        }
        slot.row = row;
        return slot;
    }

    const float* src_;
    int srcHeight_;
    float yScale_;
    size_t srcStride_;
    size_t samples_;
    // Per destination sample: offsets of its two source samples within a
    // row, and their weights (1 - fx) and fx.
    std::vector<size_t> firstOffset_;
    std::vector<size_t> secondOffset_;
    std::vector<float> firstWeight_;
    std::vector<float> secondWeight_;
    size_t channels_ = 0;
    bool readsOwnAndPreviousColumn_ = false;
    GatheredRow slots_[2];
};

}  // namespace

void downscaleBoxClamped(const float* src, int srcWidth, int srcHeight, int channels, float* dest, int destWidth,
                         int destHeight, int n) {
    const float weight = (1.0f / static_cast<float>(n)) / static_cast<float>(n);
    const size_t srcStride = static_cast<size_t>(srcWidth) * channels;
    const size_t destStride = static_cast<size_t>(destWidth) * channels;
    // Destination columns before `inside` have their whole block inside the
    // source; the ones after it repeat the source's last column.
    const int inside = std::min(srcWidth / n, destWidth);
    std::vector<const float*> blockRows(static_cast<size_t>(n));

    withFixed<1, 3, 4>(channels, [&](auto fixedChannels) {
        withFixed<2>(n, [&](auto fixedFactor) {
            constexpr int kChannels = decltype(fixedChannels)::value;
            constexpr int kFactor = decltype(fixedFactor)::value;
            const size_t pixelSize = kChannels ? kChannels : static_cast<size_t>(channels);
            const int factor = kFactor ? kFactor : n;
            // Every sample sums its block in a register, block row by block
            // row and column by column, which is the required order;
            // `column(i)` is the sample offset of block column i.
            const auto writeMean = [&](float* out, auto column) {
                for (size_t k = 0; k < pixelSize; ++k) {
                    float sum = 0.0f;
                    for (int j = 0; j < factor; ++j)
                        for (int i = 0; i < factor; ++i) sum += blockRows[j][column(i) + k];
                    out[k] = sum * weight;
                }
            };
            for (int y = 0; y < destHeight; ++y) {
                for (int j = 0; j < factor; ++j) {
                    const int64_t sourceRow = std::min<int64_t>(int64_t{y} * factor + j, srcHeight - 1);
                    blockRows[j] = src + static_cast<size_t>(sourceRow) * srcStride;
                }
                float* out = dest + static_cast<size_t>(y) * destStride;
                int x = 0;
                for (; x < inside; ++x, out += pixelSize) {
                    const size_t block = static_cast<size_t>(x) * factor * pixelSize;
                    writeMean(out, [&](int i) { return block + i * pixelSize; });
                }
                for (; x < destWidth; ++x, out += pixelSize)
                    writeMean(out, [&](int i) {
                        const int64_t column = std::min<int64_t>(int64_t{x} * factor + i, srcWidth - 1);
                        return static_cast<size_t>(column) * pixelSize;
                    });
            }
        });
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
    resizeBilinearRows(src, dest, srcWidth, srcHeight, destWidth, channels, xScale, yScale, 0, destHeight);
}

void resizeBilinearRows(const float* src, float* dest, int srcWidth, int srcHeight, int destWidth, int channels,
                        float xScale, float yScale, int firstRow, int endRow) {
    if (firstRow >= endRow) return;
    BilinearSampler sampler(src, srcWidth, srcHeight, channels, destWidth, xScale, yScale);
    const size_t destStride = static_cast<size_t>(destWidth) * channels;
    for (int y = firstRow; y < endRow; ++y) sampler.sampleRow(y, dest + static_cast<size_t>(y) * destStride);
}

int bilinearRowsWithin(int sourceRows, int srcHeight, int destHeight, float yScale) {
    int rows = 0;
    // Source rows only grow with the destination row.
    while (rows < destHeight && sourceRowsOf(rows, yScale, srcHeight).lower < sourceRows) ++rows;
    return rows;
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

    BilinearSampler sampler(low.data, low.width, low.height, low.numChannels, width, scale, scale);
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
