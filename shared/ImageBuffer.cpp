#include "ImageBuffer.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

#include "platform/HugePages.h"

namespace shadelift::image {

template <typename Sample>
Sample* allocateSamples(int64_t width, int64_t height, int64_t channels) noexcept {
    if (width < 0 || height < 0 || channels < 0) return nullptr;
    // Larger arrays than this are refused by the new-expression itself.
    constexpr uint64_t limit = static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max()) / sizeof(Sample);
    const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height),
               c = static_cast<uint64_t>(channels);
    // c * (w * h + 1) samples, refused when any step would overflow.
    if (h != 0 && w > (limit - 1) / h) return nullptr;
    const uint64_t pixels = w * h + 1;
    if (c != 0 && pixels > limit / c) return nullptr;
    Sample* samples = new (std::nothrow) Sample[pixels * c];
    if (samples) platform::adviseHugePages(samples, pixels * c * sizeof(Sample));
    return samples;
}

template float* allocateSamples<float>(int64_t, int64_t, int64_t) noexcept;
template uint8_t* allocateSamples<uint8_t>(int64_t, int64_t, int64_t) noexcept;

bool copyFrom(ImageRecord& destination, const ImageRecord& source) noexcept {
    if (destination.data == source.data) return true;
    if (!allocate(destination, source.width, source.height, source.numChannels)) return false;
    std::copy_n(source.data, pixelCount(source) * static_cast<uint64_t>(source.numChannels), destination.data);
    return true;
}

}  // namespace shadelift::image
