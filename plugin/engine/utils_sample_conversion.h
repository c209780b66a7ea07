#pragma once
// The conversions between the hosts' integer channels and the engine's float
// samples, shared by every front end so that they all give the same result.

#include <algorithm>
#include <cstdint>

namespace shadelift {

// Full scale is `fullScale`: 255 for 8-bit channels, 32768 for 16-bit ones.
// Samples above full scale become full scale; samples below 0 and NaN become 0.
template <typename Channel, int fullScale>
struct IntegerChannel {
    static float toSample(Channel channel) { return static_cast<float>(channel) / static_cast<float>(fullScale); }
    static Channel fromSample(float sample) {
        if (!(sample > 0.0f)) return 0;
        return static_cast<Channel>(std::min(sample, 1.0f) * static_cast<float>(fullScale));
    }
};
using Channel8 = IntegerChannel<uint8_t, 255>;
using Channel16 = IntegerChannel<uint16_t, 32768>;

// Writes a pixel's three samples over the previous frame's; true when any of
// them differs (a NaN on either side counts as a change).
inline bool replaceSamples(float* samples, const float (&rgb)[3]) {
    const bool changed = !(samples[0] == rgb[0] && samples[1] == rgb[1] && samples[2] == rgb[2]);
    std::copy_n(rgb, 3, samples);
    return changed;
}

}  // namespace shadelift
