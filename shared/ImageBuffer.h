#pragma once
// Sample buffers of image records. A buffer for W x H x C samples holds one
// spare pixel (C more samples) and is allocated without throwing, so a failed
// allocation shows as an empty record that the caller turns into a message.
// The buffers are the system's pages, given back whole on release.

#include <cstdint>
#include <type_traits>

#include "ImageRecord.h"

namespace shadelift::image {

// Samples for width x height x channels plus one spare pixel; null when the
// sizes are negative, the count overflows or memory is short.
template <typename Sample>
Sample* allocateSamples(int64_t width, int64_t height, int64_t channels) noexcept;

// Gives back samples from allocateSamples; nothing for null.
void releaseSamples(void* samples) noexcept;

// Frees the samples and zeroes the record.
template <typename Record>
void release(Record& image) noexcept {
    releaseSamples(image.data);
    image = Record{};
}

// Gives the record the requested shape: a buffer of exactly that shape is
// kept, anything else is released and replaced. The new samples are not
// initialised. Returns false, with the record empty, when allocation fails.
template <typename Record>
bool allocate(Record& image, int32_t width, int32_t height, int32_t channels) noexcept {
    if (image.data && image.width == width && image.height == height && image.numChannels == channels)
        return true;
    release(image);
    image.data = allocateSamples<std::remove_pointer_t<decltype(image.data)>>(width, height, channels);
    if (!image.data) return false;
    image.width = width;
    image.height = height;
    image.numChannels = channels;
    return true;
}

// Makes `destination` a copy of `source` (nothing to do when both share a buffer).
bool copyFrom(ImageRecord& destination, const ImageRecord& source) noexcept;

inline uint64_t pixelCount(const ImageRecord& image) {
    return static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
}

}  // namespace shadelift::image
