/*
 * A float image stored row by row with its channels interleaved per pixel; at() indexes it and
 * record() exposes it to the backend. The sample count is computed in size_t, and a channel is
 * found at offset (y × width + x) × channels + c.
 */
#pragma once
// A float image the network tests build, retouch and measure.

#include <cstddef>
#include <vector>

#include "ImageRecord.h"

namespace shadelift::test {

struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<float> samples;

    Image(int width, int height, int channels, float value = 0.0f)
        : width(width),
          height(height),
          channels(channels),
          samples(static_cast<size_t>(width) * height * channels, value) {}

    // There is no bounds check here.
    float& at(int x, int y, int c = 0) { return samples[(static_cast<size_t>(y) * width + x) * channels + c]; }
    float at(int x, int y, int c = 0) const { return samples[(static_cast<size_t>(y) * width + x) * channels + c]; }
    // The record points into samples, so it stays valid only while the vector is not resized or
    // destroyed.
    ImageRecord record() { return {width, height, channels, samples.data()}; }
};

}  // namespace shadelift::test
