// The render commands through the stand-in host and the real plug-in file, with
// arbitrary control values (out-of-range sliders and popups included) and
// small worlds of every pixel format, float samples NaN and infinite included.
// Whatever the frame, the render succeeds and keeps the input's alpha; a frame
// of a format the effect does not convert passes through unchanged.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "FuzzCheck.h"
#include "StandInHost.h"

using namespace standin;

namespace {

// Made on the first input and kept for the whole run: the plug-in file is loaded once, and its
// global and parameter set-up must both succeed before any frame is rendered.
StandInHost& hostWithPlugIn() {
    static StandInHost* const started = [] {
        auto* made = new StandInHost;
        made->loadPlugIn(SHADELIFT_PLUGIN_FILE);
        FUZZ_CHECK(made->globalSetup().error == host::noError);
        FUZZ_CHECK(made->parameterSetup().error == host::noError);
        return made;
    }();
    return *started;
}

// The three ARGB formats the effect converts, plus a bad one so that the pass-through path comes
// up often; an input may also name any other integral format.
constexpr std::array<host::PixelFormat, 4> formats{host::pixelFormatArgb8, host::pixelFormatArgb16,
                                                   host::pixelFormatArgbFloat, host::pixelFormatBad};

// Float samples worth trying besides arbitrary bits.
constexpr float infinity = std::numeric_limits<float>::infinity();
const std::array<float, 10> floatSamples{0.0f, 1.0f, 0.5f, -1.0f, 2.0f, std::nanf(""), infinity, -infinity,
                                         3e38f, std::numeric_limits<float>::denorm_min()};

// Float worlds take each of the width times four samples either from floatSamples or as arbitrary
// bits. Other formats take one row's bytes at a time. Once the input runs short, a row gets fewer
// bytes or none, and the rest of it stays as the world was made.
void fillInput(FrameWorld& world, FuzzedDataProvider& input) {
    for (int32_t y = 0; y < world.height(); ++y) {
        uint8_t* row = world.row(y);
        if (world.format() == host::pixelFormatArgbFloat) {
            for (int32_t i = 0; i < world.width() * 4; ++i) {
                const float sample = input.ConsumeBool() ? input.PickValueInArray(floatSamples)
                                                         : input.ConsumeFloatingPoint<float>();
                std::memcpy(row + i * sizeof(float), &sample, sizeof(float));
            }
        } else {
            const auto bytes = input.ConsumeBytes<uint8_t>(world.pixelBytes() * world.width());
            if (!bytes.empty()) std::memcpy(row, bytes.data(), bytes.size());
        }
    }
}

// Only the first channel of each pixel is compared, which the ARGB layouts make alpha. It is a
// quarter of the pixel: 1 byte for an 8-bit pixel, 2 for a 16-bit one, 4 for float.
bool alphaKept(const FrameWorld& input, const FrameWorld& output) {
    const size_t channelBytes = input.pixelBytes() / 4;
    for (int32_t y = 0; y < input.height(); ++y)
        for (int32_t x = 0; x < input.width(); ++x)
            if (std::memcmp(input.row(y) + x * input.pixelBytes(), output.row(y) + x * output.pixelBytes(),
                            channelBytes) != 0)
                return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StandInHost& plugIn = hostWithPlugIn();
    FuzzedDataProvider input(data, size);
    // About one input in sixteen sets the plug-in down and up again, so that renders right after a
    // fresh global set-up are fuzzed too.
    if (input.ConsumeIntegralInRange(0, 15) == 0) {
        FUZZ_CHECK(plugIn.globalSetdown().error == host::noError);
        FUZZ_CHECK(plugIn.globalSetup().error == host::noError);
    }
    EffectInstance effect = plugIn.newInstance();
    // Control values go in unclamped, so out-of-range sliders, checkboxes and popup choices reach
    // the effect.
    effect.parameter(1).u.floatSlider.value = input.ConsumeFloatingPoint<double>();
    effect.parameter(2).u.checkbox.value = input.ConsumeIntegral<int32_t>();
    for (int index : {3, 4, 7}) effect.parameter(index).u.slider.value = input.ConsumeIntegral<int32_t>();
    for (int index : {5, 6}) effect.parameter(index).u.popup.value = input.ConsumeIntegral<int32_t>();

    const host::PixelFormat format =
        input.ConsumeBool() ? input.PickValueInArray(formats) : input.ConsumeIntegral<host::PixelFormat>();
    const bool smart = input.ConsumeBool();
    const int32_t width = input.ConsumeIntegralInRange(1, 24);
    const int32_t height = input.ConsumeIntegralInRange(1, 24);
    FrameWorld source(width, height, format);
    FrameWorld output(width, height, format);
    // The output starts as a known pattern rather than zeros, so the pass-through check below
    // holds only if the render wrote every byte.
    for (int32_t y = 0; y < height; ++y) std::memset(output.row(y), 0x5a, output.pixelBytes() * width);
    fillInput(source, input);

    const CommandResult result = smart ? plugIn.smartRender(effect, source, output)
                                       : plugIn.render(effect, source, output);
    plugIn.takeMessages();
    FUZZ_CHECK(result.error == host::noError);
    // A converted format must keep the input's alpha, while its colour may change. Any other
    // format must come out byte for byte as it went in.
    if (format == host::pixelFormatArgb8 || format == host::pixelFormatArgb16 || format == host::pixelFormatArgbFloat)
        FUZZ_CHECK(alphaKept(source, output));
    else
        FUZZ_CHECK(output.samePixels(source));
    return 0;
}
