#pragma once
// A world that the host owns: ARGB pixels of 8-bit, 16-bit or float channels
// (or of a format the host does not convert, 4 bytes a pixel), rows padded
// beyond the pixels as a host's rows may be.

#include <cstdint>
#include <vector>

#include "platform/EffectHost.h"
#include "platform/HugePages.h"

namespace standin {

class FrameWorld {
public:
    // Throws HostFailure for sizes below 1 or too large to hold.
    FrameWorld(int32_t width, int32_t height, host::PixelFormat format);
    FrameWorld(const FrameWorld& other);
    FrameWorld& operator=(const FrameWorld&) = delete;

    host::World& world() { return world_; }
    host::PixelFormat format() const { return format_; }
    int32_t width() const { return world_.width; }
    int32_t height() const { return world_.height; }
    size_t pixelBytes() const;

    // The pixel at (x, y) of the world's own pixel type; throws HostFailure
    // when the type or the position does not fit the world.
    template <typename Pixel>
    Pixel& pixel(int32_t x, int32_t y) {
        return *static_cast<Pixel*>(pixelAddress(x, y, sizeof(Pixel), pixelFormatOf<Pixel>()));
    }
    template <typename Pixel>
    const Pixel& pixel(int32_t x, int32_t y) const {
        return const_cast<FrameWorld*>(this)->pixel<Pixel>(x, y);
    }

    // The pixel bytes of row y, without the padding.
    const uint8_t* row(int32_t y) const;
    uint8_t* row(int32_t y);

    // Same size, format and pixels (the padding is not compared).
    bool samePixels(const FrameWorld& other) const;

private:
    template <typename Pixel>
    static constexpr host::PixelFormat pixelFormatOf();
    void* pixelAddress(int32_t x, int32_t y, size_t size, host::PixelFormat format);
    void bind();

    host::PixelFormat format_;
    std::vector<uint8_t, platform::HugePageAllocator<uint8_t>> bytes_;
    host::World world_;
};

template <>
constexpr host::PixelFormat FrameWorld::pixelFormatOf<host::Pixel8>() {
    return host::pixelFormatArgb8;
}
template <>
constexpr host::PixelFormat FrameWorld::pixelFormatOf<host::Pixel16>() {
    return host::pixelFormatArgb16;
}
template <>
constexpr host::PixelFormat FrameWorld::pixelFormatOf<host::PixelFloat>() {
    return host::pixelFormatArgbFloat;
}

}  // namespace standin
