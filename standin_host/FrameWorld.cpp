/*
 * Owns the pixel bytes behind a host World and fills that World's fields to match. bind points the
 * World's data at the bytes and its hostWorld back at this object, which is how the callbacks find
 * the FrameWorld from a bare World. Each row is rowPadding bytes longer than its pixels. Row
 * access and sample comparison therefore work row by row and leave the padding out.
 */
#include "FrameWorld.h"

#include <cstring>
#include <limits>
#include <string>

#include "HostFailure.h"

namespace standin {

namespace {
// Rows carry this much beyond their pixels, so that row bytes and width disagree.
constexpr int64_t rowPadding = 16;

size_t bytesPerPixel(host::PixelFormat format) {
    switch (format) {
        case host::pixelFormatArgb16: return sizeof(host::Pixel16);
        case host::pixelFormatArgbFloat: return sizeof(host::PixelFloat);
        // Any other format is counted at the size of an 8-bit pixel.
        default: return sizeof(host::Pixel8);
    }
}
}  // namespace

FrameWorld::FrameWorld(int32_t width, int32_t height, host::PixelFormat format) : format_(format), world_{} {
    if (width < 1 || height < 1)
        throw HostFailure("a world needs at least one pixel, not " + std::to_string(width) + " x " +
                          std::to_string(height));
    // With 4-byte pixels and a width of 10, a row takes 10 * 4 + 16 = 56 bytes.
    const int64_t rowBytes = static_cast<int64_t>(width) * static_cast<int64_t>(bytesPerPixel(format)) + rowPadding;
    // Width and pixel size are small enough that rowBytes * height fits in 64 bits. The product
    // must also stay at or below half of size_t's largest value.
    if (static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height) > std::numeric_limits<size_t>::max() / 2)
        throw HostFailure("a world of " + std::to_string(width) + " x " + std::to_string(height) + " is too large");
    bytes_.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
    world_.rowBytes = rowBytes;
    world_.width = width;
    world_.height = height;
    world_.extentHint = {0, 0, width, height};
    bind();
}

// The copied vector has its own storage, so bind must run again. Without it, data and hostWorld
// would still point at the original.
FrameWorld::FrameWorld(const FrameWorld& other) : format_(other.format_), bytes_(other.bytes_), world_(other.world_) {
    bind();
}

void FrameWorld::bind() {
    world_.data = bytes_.data();
    world_.hostWorld = this;
}

size_t FrameWorld::pixelBytes() const { return bytesPerPixel(format_); }

void* FrameWorld::pixelAddress(int32_t x, int32_t y, size_t size, host::PixelFormat format) {
    // Both size and format are checked, so reading an 8-bit world as Pixel16 throws instead of
    // reading past the end of the pixel.
    if (format != format_ || size != pixelBytes())
        throw HostFailure("the pixel type does not match the world's format");
    if (x < 0 || y < 0 || x >= world_.width || y >= world_.height)
        throw HostFailure("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") lies outside the world");
    // The pixel lies in row y at x * size bytes, with x * size computed in size_t.
    return row(y) + static_cast<size_t>(x) * size;
}

const uint8_t* FrameWorld::row(int32_t y) const { return bytes_.data() + static_cast<size_t>(y) * world_.rowBytes; }

uint8_t* FrameWorld::row(int32_t y) { return bytes_.data() + static_cast<size_t>(y) * world_.rowBytes; }

bool FrameWorld::samePixels(const FrameWorld& other) const {
    if (format_ != other.format_ || width() != other.width() || height() != other.height()) return false;
    // Only width * pixelBytes bytes of each row are compared, so a difference in the padding does
    // not count.
    const size_t length = static_cast<size_t>(width()) * pixelBytes();
    for (int32_t y = 0; y < height(); ++y)
        if (std::memcmp(row(y), other.row(y), length) != 0) return false;
    return true;
}

}  // namespace standin
