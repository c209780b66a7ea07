#pragma once
// The backend's image buffers: the byte record of the 8-bit predictions, and
// owners for the working images. Allocation follows the shared rules (one
// spare pixel, no throwing), so a failed allocation shows as an empty record.

#include <cstdint>

#include "ImageBuffer.h"

namespace synaplex {

namespace image = shadelift::image;

// The byte variant of the image record, for the 8-bit predictions.
struct ByteImageRecord {
    int32_t width = 0;
    int32_t height = 0;
    int32_t numChannels = 0;
    uint8_t* data = nullptr;
};

// An image record that owns its samples and frees them when it goes.
class OwnedImage {
public:
    OwnedImage() = default;
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
    ~OwnedImage() { image::release(record_); }

    bool reshape(int32_t width, int32_t height, int32_t channels) noexcept {
        return image::allocate(record_, width, height, channels);
    }
    void reset() noexcept { image::release(record_); }
    ImageRecord& record() { return record_; }
    const ImageRecord& record() const { return record_; }

private:
    ImageRecord record_;
};

}  // namespace synaplex
