// The command's 16-bit frames into the host's worlds and back, against the
// conversions written out in plain arithmetic, for every sample value.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "WorldConversion.h"

namespace {

using shadelift::cli::Frame;
using shadelift::cli::SampleType;

// The host's 16-bit scale runs from 0 to 32768, a file's from 0 to 65535.
uint16_t hostSample(uint16_t fileSample) { return static_cast<uint16_t>(std::lround(fileSample * 32768.0 / 65535.0)); }

// The rendered change, scaled back to the file's steps and rounded half away
// from zero, applied to the file's sample and kept within its range.
uint16_t fileSample(uint16_t source, uint16_t rendered) {
    const double change = (static_cast<double>(rendered) - hostSample(source)) * 65535.0 / 32768.0;
    return static_cast<uint16_t>(std::clamp<double>(source + std::round(change), 0.0, 65535.0));
}

uint16_t worldSample(const standin::FrameWorld& world, int32_t x, int32_t y, int channel) {
    uint16_t sample;
    std::memcpy(&sample, world.row(y) + (static_cast<size_t>(x) * 4 + channel) * sizeof sample, sizeof sample);
    return sample;
}

// An odd width, so that every row ends with a pixel of its own; 16,388
// pixels, so that each of the 65,536 sample values appears in every channel.
constexpr int32_t width = 4097, height = 4;

Frame everySample() {
    Frame frame(width, height, SampleType::uint16);
    uint16_t* samples = frame.samples<uint16_t>();
    for (size_t i = 0; i < frame.pixelCount() * Frame::channels; ++i) samples[i] = static_cast<uint16_t>(i * 4099);
    return frame;
}

TEST(WorldConversion, SixteenBitFramesReachTheWorldOnTheHostsScaleAndChangesAreSeen) {
    Frame frame = everySample();
    standin::FrameWorld world(width, height, host::pixelFormatArgb16);
    EXPECT_TRUE(toWorld(frame, world));
    const uint16_t* samples = frame.samples<uint16_t>();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                // World channels are A, R, G, B; frame channels R, G, B, A.
                const uint16_t expected = hostSample(samples[(static_cast<size_t>(y) * width + x) * 4 + (c + 3) % 4]);
                ASSERT_EQ(worldSample(world, x, y, c), expected) << x << "," << y << " channel " << c;
            }
    EXPECT_FALSE(toWorld(frame, world)) << "the same frame again";
    // A change in the two-pixel part and one in a row's last pixel, alone each.
    for (const size_t pixel : {size_t{10}, size_t{width} * 2 - 1}) {
        frame.samples<uint16_t>()[pixel * 4 + 1] ^= 2;
        EXPECT_TRUE(toWorld(frame, world)) << "pixel " << pixel;
        EXPECT_FALSE(toWorld(frame, world)) << "pixel " << pixel;
    }
    // The lowest bit of a file's sample is below the host's steps.
    frame.samples<uint16_t>()[4] ^= 1;
    EXPECT_EQ(toWorld(frame, world), hostSample(frame.samples<uint16_t>()[4]) != hostSample(frame.samples<uint16_t>()[4] ^ 1));
}

TEST(WorldConversion, TheRenderedColourReturnsToTheFileKeepingAlphaAndUnchangedSamples) {
    const Frame source = everySample();
    standin::FrameWorld rendered(width, height, host::pixelFormatArgb16);
    toWorld(source, rendered);
    // Rendered colours from every part of the range, the host's top and the
    // world's own top included; some samples stay as they came.
    std::mt19937 random(9);
    std::uniform_int_distribution<int> any(0, 65535), onHostScale(0, 32768);
    const uint16_t edges[] = {0, 1, 16384, 32767, 32768, 32769, 65535};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 1; c < 4; ++c) {
                const int pick = any(random) % 4;
                if (pick == 0) continue;
                const uint16_t value = pick == 1 ? edges[any(random) % std::size(edges)]
                                                 : static_cast<uint16_t>(pick == 2 ? onHostScale(random) : any(random));
                std::memcpy(rendered.row(y) + (static_cast<size_t>(x) * 4 + c) * 2, &value, 2);
            }
    for (const bool inPlace : {false, true}) {
        Frame copy = source;
        Frame separate(width, height, SampleType::uint16);
        Frame& result = inPlace ? copy : separate;
        fromWorld(rendered, copy, result);
        const uint16_t* before = source.samples<uint16_t>();
        const uint16_t* after = result.samples<uint16_t>();
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c) {
                    const size_t i = (static_cast<size_t>(y) * width + x) * 4 + c;
                    const uint16_t expected = c == 3 ? before[i] : fileSample(before[i], worldSample(rendered, x, y, c + 1));
                    ASSERT_EQ(after[i], expected) << x << "," << y << " channel " << c << (inPlace ? " in place" : "");
                }
    }
}

}  // namespace
