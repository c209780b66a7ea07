#include "ImageBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "platform/HugePages.h"
#include "platform/PageMemory.h"

namespace shadelift::image {

namespace {

// The pages' byte count, kept before the samples so that release needs only
// the pointer; a cache line, so the samples keep the pages' alignment for SIMD.
constexpr size_t headerBytes = 64;

#ifdef SHADELIFT_SANITIZED
// The sanitizers watch the heap's bounds and leaks, not the system's pages.
void* takeMemory(size_t bytes) noexcept { return ::operator new(bytes, std::align_val_t{headerBytes}, std::nothrow); }
void giveBackMemory(void* memory, size_t) noexcept { ::operator delete(memory, std::align_val_t{headerBytes}); }
#else
void* takeMemory(size_t bytes) noexcept { return platform::allocatePages(bytes); }
void giveBackMemory(void* memory, size_t bytes) noexcept { platform::releasePages(memory, bytes); }
#endif

}  // namespace

template <typename Sample>
Sample* allocateSamples(int64_t width, int64_t height, int64_t channels) noexcept {
    if (width < 0 || height < 0 || channels < 0) return nullptr;
    // Larger buffers than this could not be addressed with pointer differences.
    constexpr uint64_t limit =
        (static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max()) - headerBytes) / sizeof(Sample);
    const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height),
               c = static_cast<uint64_t>(channels);
    // c * (w * h + 1) samples, refused when any step would overflow.
    if (h != 0 && w > (limit - 1) / h) return nullptr;
    const uint64_t pixels = w * h + 1;
    if (c != 0 && pixels > limit / c) return nullptr;
    const size_t sampleBytes = pixels * c * sizeof(Sample), bytes = headerBytes + sampleBytes;
    auto* pages = static_cast<std::byte*>(takeMemory(bytes));
    if (!pages) return nullptr;
    std::memcpy(pages, &bytes, sizeof bytes);
    auto* samples = reinterpret_cast<Sample*>(pages + headerBytes);
    platform::adviseHugePages(samples, sampleBytes);
    return samples;
}

void releaseSamples(void* samples) noexcept {
    if (!samples) return;
    std::byte* pages = static_cast<std::byte*>(samples) - headerBytes;
    size_t bytes = 0;
    std::memcpy(&bytes, pages, sizeof bytes);
    giveBackMemory(pages, bytes);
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
