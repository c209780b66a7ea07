#pragma once
// A picture as files and pipes carry it: rows of red, green, blue and alpha
// samples, interleaved, of one sample type. Integer samples span their whole
// range (0 to 255, 0 to 65535); float ones have 1.0 as full.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "platform/HugePages.h"

namespace shadelift::cli {

enum class SampleType { uint8, uint16, float32 };

constexpr size_t sampleBytes(SampleType type) {
    return type == SampleType::uint8 ? 1 : type == SampleType::uint16 ? 2 : 4;
}

// Leaves new samples unwritten: every frame is written whole (by a file, a pipe
// or the plug-in's result) before it is read, and a frame-sized fill would cost
// as much as the write that follows it.
template <typename Sample>
struct UnfilledAllocator : platform::HugePageAllocator<Sample> {
    template <typename Other>
    struct rebind {
        using other = UnfilledAllocator<Other>;
    };
    template <typename Other>
    void construct(Other* sample) noexcept {
        ::new (static_cast<void*>(sample)) Other;
    }
};

struct Frame {
    static constexpr int channels = 4;

    Frame(int width, int height, SampleType type)
        : width(width), height(height), type(type), bytes(pixelCount() * channels * sampleBytes(type)) {}

    size_t pixelCount() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
    template <typename Sample>
    Sample* samples() {
        return reinterpret_cast<Sample*>(bytes.data());
    }
    template <typename Sample>
    const Sample* samples() const {
        return reinterpret_cast<const Sample*>(bytes.data());
    }

    int width;
    int height;
    SampleType type;
    std::vector<uint8_t, UnfilledAllocator<uint8_t>> bytes;
};

}  // namespace shadelift::cli
