/*
 * Cuts a window out of an image with edge padding, and pastes a block of one image into another.
 * cropWithPadding builds each window row in three spans: copies of the source row's first pixel,
 * the part of the row inside the source, then copies of its last pixel. Window rows above or below
 * the source clamp to the edge row and copy the output row just built. pastePatch clips the block
 * against the destination and copies its rows in parallel. Both take interleaved float samples,
 * channel counts matching.
 */
#include "utils_image_cropping.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Assertion.h"
#include "ParallelFor.h"

namespace synaplex {

namespace {

// Fills `pixels` pixels at `run` with copies of `pixel` by doubling: one pixel
// is copied, then the filled part onto the rest.
void fillWithPixel(float* run, size_t pixels, const float* pixel, size_t channels) {
    // Returning here keeps the seed copy below from writing a pixel outside an empty run.
    if (pixels == 0) return;
    const size_t total = pixels * channels;
    std::memcpy(run, pixel, channels * sizeof(float));
    // Each pass copies as much as is filled, capped by what remains: 5 pixels of 3 channels (15
    // samples) fill 3, then 6, then 12, then the last 3.
    for (size_t filled = channels; filled < total;) {
        const size_t copied = std::min(filled, total - filled);
        std::memcpy(run + filled, run, copied * sizeof(float));
        filled += copied;
    }
}

}  // namespace

void cropWithPadding(const ImageRecord& src, ImageRecord& dest, int x, int y, bool parallel) {
    const size_t channels = static_cast<size_t>(src.numChannels);
    const size_t srcStride = static_cast<size_t>(src.width) * channels;
    const size_t destStride = static_cast<size_t>(dest.width) * channels;
    // Window columns [0, insideBegin) lie left of the source, [insideEnd, width) right of it.
    const int insideBegin = static_cast<int>(std::clamp<int64_t>(-int64_t{x}, 0, dest.width));
    // For a 500-wide source and x = 472, insideEnd is 28 and columns 28 to 255 repeat the last
    // pixel; clamping to insideBegin keeps the inside span from going negative.
    const int insideEnd = static_cast<int>(std::clamp<int64_t>(int64_t{src.width} - x, insideBegin, dest.width));

    // The row range is inclusive, so the last index is height - 1.
    parallelFor(parallel, 0, dest.height - 1, [&](int begin, int end) {
        // Kept per chunk, so a chunk's first row is always built from the source and never copied
        // from a row another chunk is writing.
        int previousSourceRow = -1;
        for (int r = begin; r <= end; ++r) {
            float* out = dest.data + static_cast<size_t>(r) * destStride;
            const int sourceRow = static_cast<int>(std::clamp<int64_t>(int64_t{y} + r, 0, src.height - 1));
            // Rows above or below the source repeat one source row: copy the row just made.
            if (sourceRow == previousSourceRow) {
                std::memcpy(out, out - destStride, destStride * sizeof(float));
                continue;
            }
            previousSourceRow = sourceRow;

            const float* row = src.data + static_cast<size_t>(sourceRow) * srcStride;
            fillWithPixel(out, static_cast<size_t>(insideBegin), row, channels);
            if (insideEnd > insideBegin)
                std::memcpy(out + insideBegin * channels, row + static_cast<size_t>(x + insideBegin) * channels,
                            static_cast<size_t>(insideEnd - insideBegin) * channels * sizeof(float));
            // The right padding repeats the source row's last pixel.
            fillWithPixel(out + insideEnd * channels, static_cast<size_t>(dest.width - insideEnd),
                          row + srcStride - channels, channels);
        }
    });
}

// The block is clipped first at the right and bottom, then shifted at the left and top: dx = -5
// with width 200 becomes dx 0, sx + 5 and width 195.
bool pastePatch(ImageRecord& fullImage, const ImageRecord& patchImage, int dx, int dy, int sx, int sy, int width,
                int height) {
    SHADELIFT_ASSERT(fullImage.numChannels == patchImage.numChannels);
    if (width < 0) width = patchImage.width;
    if (height < 0) height = patchImage.height;
    if (dx + width > fullImage.width) width = fullImage.width - dx;
    if (dy + height > fullImage.height) height = fullImage.height - dy;
    if (dx < 0) {
        sx -= dx;
        width += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        height += dy;
        dy = 0;
    }
    // A block pushed wholly outside fullImage ends with no width or height here.
    if (width < 1 || height < 1) return false;

    const size_t channels = static_cast<size_t>(fullImage.numChannels);
    const size_t runBytes = static_cast<size_t>(width) * channels * sizeof(float);
    parallelFor(true, 0, height - 1, [&](int begin, int end) {
        for (int r = begin; r <= end; ++r) {
            const size_t from = (static_cast<size_t>(sy + r) * patchImage.width + sx) * channels;
            const size_t to = (static_cast<size_t>(dy + r) * fullImage.width + dx) * channels;
            std::memcpy(fullImage.data + to, patchImage.data + from, runBytes);
        }
    });
    return true;
}

}  // namespace synaplex
