#pragma once
// Image buffers of the backend. Every buffer for W x H x C samples holds one
// spare pixel (C more samples) and is allocated without throwing, so a failed
// allocation shows as an empty record that the caller turns into a message.

#include <cstdint>
#include <memory>
#include <utility>

#include "ImageRecord.h"

namespace synaplex {

// The byte variant of the image record, for the 8-bit predictions.
struct ByteImageRecord {
    int32_t width = 0;
    int32_t height = 0;
    int32_t numChannels = 0;
    uint8_t* data = nullptr;
};

// Samples for width x height x channels plus one spare pixel; null when the
// sizes are negative, the count overflows or memory is short.
template <typename Sample>
Sample* allocateSamples(int64_t width, int64_t height, int64_t channels) noexcept;

// Frees the samples and zeroes the record.
template <typename Record>
void freeImage(Record& image) noexcept {
    delete[] image.data;
    image = Record{};
}

// Gives the record the requested shape: a buffer of exactly that shape is
// kept, anything else is freed and replaced. Returns false (record empty) when
// the allocation fails.
template <typename Record>
bool reshapeImage(Record& image, int32_t width, int32_t height, int32_t channels) noexcept {
    if (image.data && image.width == width && image.height == height && image.numChannels == channels)
        return true;
    freeImage(image);
    image.data = allocateSamples<std::remove_pointer_t<decltype(image.data)>>(width, height, channels);
    if (!image.data) return false;
    image.width = width;
    image.height = height;
    image.numChannels = channels;
    return true;
}

// An image record that owns its samples and frees them when it goes.
class OwnedImage {
public:
    OwnedImage() = default;
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
    ~OwnedImage() { freeImage(record_); }

    bool reshape(int32_t width, int32_t height, int32_t channels) noexcept {
        return reshapeImage(record_, width, height, channels);
    }
    void reset() noexcept { freeImage(record_); }
    ImageRecord& record() { return record_; }
    const ImageRecord& record() const { return record_; }

private:
    ImageRecord record_;
};

// An image whose samples are held by a shared owner, so that copies keep the
// buffer alive; the last owner frees it.
struct SharedImage {
    ImageRecord record;
    std::shared_ptr<float[]> owner;

    // An image that borrows the caller's samples and frees nothing.
    static SharedImage borrow(const ImageRecord& image) { return {image, nullptr}; }
    // A new image of that shape; `record.data` is null when memory is short.
    static SharedImage allocate(int32_t width, int32_t height, int32_t channels);
};

}  // namespace synaplex
