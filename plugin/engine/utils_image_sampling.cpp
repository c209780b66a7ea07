/*
 * Resamples a 3-channel float image by averaging, for each output pixel, a grid of bilinear taps
 * across its square, and reads one channel of any interleaved image bilinearly. Both readers shift
 * coordinates by half a pixel so that pixel centres fall on integers, then take the integer part
 * as the top-left of four neighbours. readRgb gives `outside` for a point off the image;
 * readBilinear clamps it to the edge.
 */
#include "utils_image_sampling.h"

#include <algorithm>
#include <cmath>

namespace shadelift {

namespace {

// The source (3 channels) read bilinearly at (x, y); `outside` beyond its edges.
void readRgb(const ImageRecord& source, float x, float y, float outside, float* rgb) {
    // A point between the last centre and the edge, such as x = width - 0.2, still reads the
    // image, held at the last column.
    if (x < 0.0f || y < 0.0f || x >= static_cast<float>(source.width) || y >= static_cast<float>(source.height)) {
        std::fill_n(rgb, 3, outside);
        return;
    }
    const float fx = std::clamp(x - 0.5f, 0.0f, static_cast<float>(source.width - 1));
    const float fy = std::clamp(y - 0.5f, 0.0f, static_cast<float>(source.height - 1));
    const auto x0 = static_cast<int32_t>(fx);
    const auto y0 = static_cast<int32_t>(fy);
    // On the last column or row the offset is 0, so the neighbour read is the same pixel and never
    // past the data.
    const int64_t dx = x0 + 1 < source.width ? 3 : 0;
    const int64_t dy = y0 + 1 < source.height ? int64_t{source.width} * 3 : 0;
    const float ax = fx - static_cast<float>(x0);
    const float ay = fy - static_cast<float>(y0);
    const float* p = source.data + (int64_t{y0} * source.width + x0) * 3;
    for (int ch = 0; ch < 3; ++ch)
        rgb[ch] = (p[ch] * (1 - ax) + p[ch + dx] * ax) * (1 - ay) + (p[ch + dy] * (1 - ax) + p[ch + dy + dx] * ax) * ay;
}

}  // namespace

void sampleArea(const ImageRecord& source, float left, float top, float step, int32_t outWidth, int32_t outHeight,
                float* out, float outside) {
    // Sub-samples up to two pixels apart cover the square: each reads a
    // blend of the four pixels around it, so that few are skipped.
    const int32_t taps = std::max(1, static_cast<int32_t>(std::ceil(step / 2.0f)));
    // Example: step 5 gives taps = 3, tapStep ≈ 1.67 and weight 1/9; any step up to 2 gives one
    // tap at the square's centre.
    const float tapStep = step / static_cast<float>(taps);
    const float weight = 1.0f / static_cast<float>(taps * taps);
    for (int32_t j = 0; j < outHeight; ++j) {
        for (int32_t i = 0; i < outWidth; ++i) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (int32_t ty = 0; ty < taps; ++ty) {
                const float y = top + static_cast<float>(j) * step + (static_cast<float>(ty) + 0.5f) * tapStep;
                for (int32_t tx = 0; tx < taps; ++tx) {
                    const float x = left + static_cast<float>(i) * step + (static_cast<float>(tx) + 0.5f) * tapStep;
                    float rgb[3];
                    readRgb(source, x, y, outside, rgb);
                    for (int ch = 0; ch < 3; ++ch) sum[ch] += rgb[ch];
                }
            }
            float* pixel = out + (int64_t{j} * outWidth + i) * 3;
            for (int ch = 0; ch < 3; ++ch) pixel[ch] = sum[ch] * weight;
        }
    }
}

float readBilinear(const ImageRecord& image, float x, float y, int32_t channel) {
    // x = 3.5 gives fx = 3 and ax = 0, exactly pixel 3; a point beyond the image clamps to its
    // edge pixel.
    const float fx = std::clamp(x - 0.5f, 0.0f, static_cast<float>(image.width - 1));
    const float fy = std::clamp(y - 0.5f, 0.0f, static_cast<float>(image.height - 1));
    const auto x0 = static_cast<int32_t>(fx);
    const auto y0 = static_cast<int32_t>(fy);
    const int32_t x1 = std::min(x0 + 1, image.width - 1);
    const int32_t y1 = std::min(y0 + 1, image.height - 1);
    const float ax = fx - static_cast<float>(x0);
    const float ay = fy - static_cast<float>(y0);
    const auto at = [&](int32_t px, int32_t py) {
        return image.data[(int64_t{py} * image.width + px) * image.numChannels + channel];
    };
    return (at(x0, y0) * (1 - ax) + at(x1, y0) * ax) * (1 - ay) + (at(x0, y1) * (1 - ax) + at(x1, y1) * ax) * ay;
}

}  // namespace shadelift
