/*
 * Runs an RGB image through the hosted plug-in by packing its float samples into an 8-bit ARGB
 * frame with opaque alpha, rendering into a frame of the same size and unpacking red, green and
 * blue back to floats in [0, 1]. The two-argument form makes a new instance at default controls
 * and passes it to the three-argument one.
 */
#include "HostedRetouch.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace shadelift::test {

Image retouched(hosttest::HostedPlugIn& plugIn, hosttest::EffectInstance& effect, const Image& rgb) {
    hosttest::FrameWorld input(rgb.width, rgb.height, host::pixelFormatArgb8);
    for (int y = 0; y < rgb.height; ++y)
        for (int x = 0; x < rgb.width; ++x) {
            // Rounds to the nearest byte, so a sample of 0.5 becomes lround(127.5) = 128.
            const auto byte = [&](int c) { return static_cast<uint8_t>(std::lround(rgb.at(x, y, c) * 255.0f)); };
            input.pixel<host::Pixel8>(x, y) = {255, byte(0), byte(1), byte(2)};
        }
    hosttest::FrameWorld output(rgb.width, rgb.height, host::pixelFormatArgb8);
    // Any error code but noError throws before the output frame is read.
    if (plugIn.host.render(effect, input, output).error != host::noError) throw std::runtime_error("render failed");
    Image out(rgb.width, rgb.height, 3);
    for (int y = 0; y < rgb.height; ++y)
        for (int x = 0; x < rgb.width; ++x) {
            const host::Pixel8& p = output.pixel<host::Pixel8>(x, y);
            out.at(x, y, 0) = p.red / 255.0f;
            out.at(x, y, 1) = p.green / 255.0f;
            out.at(x, y, 2) = p.blue / 255.0f;
        }
    return out;
}

Image retouched(hosttest::HostedPlugIn& plugIn, const Image& rgb) {
    // A new instance for each call, so no earlier render through a shared instance precedes this
    // one.
    hosttest::EffectInstance effect = plugIn.host.newInstance();
    hosttest::Controls{}.applyTo(effect);
    return retouched(plugIn, effect, rgb);
}

}  // namespace shadelift::test
