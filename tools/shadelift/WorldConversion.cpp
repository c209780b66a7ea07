/*
 * Converts frames to the host's worlds and back. Frames hold interleaved RGBA samples, while world
 * pixels take alpha first. Samples are copied as they are, except that 16-bit samples are rescaled
 * from the file's 0 to 65535 to the host's 0 to 32768. On the way back only the rendered change is
 * rescaled and added to the file's sample. Alpha is always kept from the source frame.
 */
#include "WorldConversion.h"

#include <algorithm>
#include <cmath>

namespace shadelift::cli {

namespace {

constexpr int32_t fileFull16 = 65535;
constexpr int32_t hostFull16 = 32768;

uint16_t toHost16(uint16_t sample) {
    // Adding half the divisor rounds to nearest: 32768 maps to 16384 and 65535 to 32768. The
    // largest sum, 65535 * 32768 + 32767, is exactly INT32_MAX, so it fits.
    return static_cast<uint16_t>((int32_t{sample} * hostFull16 + fileFull16 / 2) / fileFull16);
}

// The host's 16-bit scale has half the steps of a 16-bit file: the plug-in's
// change is applied to the file's sample, so that what it leaves alone keeps its lowest bit.
uint16_t fromHost16(uint16_t source, uint16_t rendered) {
    // For example, source 1001 maps to host 501. If 501 comes back, the change is 0 and 1001 stays
    // odd. If 502 comes back, the change is about 2.0 and the result is 1003.
    const double change = (static_cast<double>(rendered) - toHost16(source)) * fileFull16 / hostFull16;
    return static_cast<uint16_t>(std::clamp<long>(source + std::lround(change), 0, fileFull16));
}

host::PixelFormat worldFormat(SampleType type) {
    switch (type) {
        case SampleType::uint8: return host::pixelFormatArgb8;
        case SampleType::uint16: return host::pixelFormatArgb16;
        case SampleType::float32: return host::pixelFormatArgbFloat;
    }
    // Reached only for a value outside the three listed types.
    return host::pixelFormatBad;
}

// Calls visit(world pixel, frame samples) for every pixel.
template <typename Pixel, typename WorldRow, typename Sample, typename Visit>
void eachPixel(WorldRow worldRow, Sample* samples, int width, int height, Visit visit) {
    for (int y = 0; y < height; ++y) {
        // Each row is found through worldRow, so the world's rows are not assumed to be packed.
        auto* pixels = reinterpret_cast<Pixel*>(worldRow(y));
        for (int x = 0; x < width; ++x)
            visit(pixels[x], samples + (static_cast<size_t>(y) * width + x) * Frame::channels);
    }
}

}  // namespace

standin::FrameWorld toWorld(const Frame& frame) {
    standin::FrameWorld world(frame.width, frame.height, worldFormat(frame.type));
    auto row = [&](int y) { return world.row(y); };
    switch (frame.type) {
        case SampleType::uint8:
            eachPixel<host::Pixel8>(row, frame.samples<uint8_t>(), frame.width, frame.height,
                                             [](host::Pixel8& p, const uint8_t* s) { p = {s[3], s[0], s[1], s[2]}; });
            break;
        case SampleType::uint16:
            eachPixel<host::Pixel16>(row, frame.samples<uint16_t>(), frame.width, frame.height,
                                               [](host::Pixel16& p, const uint16_t* s) {
                                                   p = {toHost16(s[3]), toHost16(s[0]), toHost16(s[1]), toHost16(s[2])};
                                               });
            break;
        case SampleType::float32:
            eachPixel<host::PixelFloat>(row, frame.samples<float>(), frame.width, frame.height,
                                               [](host::PixelFloat& p, const float* s) { p = {s[3], s[0], s[1], s[2]}; });
            break;
    }
    return world;
}

Frame fromWorld(const standin::FrameWorld& rendered, const Frame& source) {
    // The copy supplies the size, the type and the original alpha; only the colour samples are
    // overwritten below.
    Frame result = source;
    auto row = [&](int y) { return rendered.row(y); };
    switch (source.type) {
        case SampleType::uint8:
            eachPixel<const host::Pixel8>(row, result.samples<uint8_t>(), result.width, result.height,
                                                   [](const host::Pixel8& p, uint8_t* s) {
                                                       s[0] = p.red, s[1] = p.green, s[2] = p.blue;
                                                   });
            break;
        case SampleType::uint16:
            eachPixel<const host::Pixel16>(row, result.samples<uint16_t>(), result.width, result.height,
                                                     [](const host::Pixel16& p, uint16_t* s) {
                                                         // s[0] still holds the source sample at this point,
                                                         // which is what fromHost16 needs to keep unchanged
                                                         // low bits.
                                                         s[0] = fromHost16(s[0], p.red);
                                                         s[1] = fromHost16(s[1], p.green);
                                                         s[2] = fromHost16(s[2], p.blue);
                                                     });
            break;
        case SampleType::float32:
            eachPixel<const host::PixelFloat>(row, result.samples<float>(), result.width, result.height,
                                                     [](const host::PixelFloat& p, float* s) {
                                                         // Float colour comes back unscaled, with no
                                                         // clamping.
                                                         s[0] = p.red, s[1] = p.green, s[2] = p.blue;
                                                     });
            break;
    }
    return result;
}

}  // namespace shadelift::cli
