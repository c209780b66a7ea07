#pragma once
// The image record that carries an image through both deliverables and across
// the backend's C interface. Samples are row-major with channels interleaved:
// sample (x, y, c) is data[(y * width + x) * numChannels + c].
// Copying a record copies sizes and pointer, never samples; exactly one owner
// frees the buffer.

#include <cstddef>
#include <cstdint>

struct ImageRecord {
    int32_t width = 0;
    int32_t height = 0;
    int32_t numChannels = 0;
    float* data = nullptr;
};

static_assert(sizeof(ImageRecord) == 24, "the image record crosses the backend interface by value");
static_assert(offsetof(ImageRecord, data) == 16, "4 bytes of padding precede the sample pointer");
