#include "Frei0rRender.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "PluginState.h"
#include "QuietDiagnostics.h"
#include "ShadeliftPremiere.h"
#include "platform/ModuleHandle.h"
#include "utils_sample_conversion.h"

namespace shadelift::frei0r {

namespace {

constexpr size_t bytesPerPixel = 4;  // red, green, blue, alpha

// The process's engine, with the filters that keep its diagnostics off the host's streams.
ShadeliftVideo& frei0rEngine() {
    filterDiagnostics();
    return engineInstance();
}

// Like global set-up: the engine tells the user (on standard error here) what
// failed and then passes frames through, without trying again. A backend
// released by f0r_deinit while another instance of the effect lives is loaded
// again. Under the render lock.
void initializeEngine(ShadeliftVideo& engine) {
    static bool failed = false;
    if (failed) return;
    try {
        failed = !engine.initialize(platform::thisModule(), nullptr);
    } catch (const std::exception& error) {
        failed = true;
        std::fprintf(stderr, "Shadelift: the backend could not be loaded: %s\n", error.what());
    } catch (...) {
        failed = true;
        std::fprintf(stderr, "Shadelift: the backend could not be loaded\n");
    }
}

// The engine promises images of the frame's size once prepareFrame succeeded.
float* samplesOf(const ImageRecord& image, const Instance& instance) {
    if (!image.data || image.width != instance.width() || image.height != instance.height() || image.numChannels != 3)
        throw std::logic_error("the engine's image does not match the frame");
    return image.data;
}

void retouch(Instance& instance, const uint8_t* in, uint8_t* out) {
    std::lock_guard lock(renderLock());
    ShadeliftVideo& engine = frei0rEngine();
    const QuietDiagnostics quiet;
    initializeEngine(engine);
    const size_t pixels = static_cast<size_t>(instance.width()) * static_cast<size_t>(instance.height());
    if (!engine.prepareFrame(instance.width(), instance.height())) {
        // The engine has told the user; the frame passes through.
        std::memmove(out, in, pixels * bytesPerPixel);
        return;
    }
    engine.setParameters(instance.parameters());
    // All Skin, or the process's own choice as the plug-in file reads it.
    if (instance.allSkin()) engine.retouchAllSkin();

    bool changed = false;
    float* samples = samplesOf(engine.inputImage(), instance);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* pixel = in + i * bytesPerPixel;
        const float rgb[3] = {Channel8::toSample(pixel[0]), Channel8::toSample(pixel[1]), Channel8::toSample(pixel[2])};
        changed |= replaceSamples(samples + i * 3, rgb);
    }
    // The pipeline does not read the frame time, and hosts disagree on its unit.
    samples = samplesOf(engine.process(0, changed), instance);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t alpha = in[i * bytesPerPixel + 3];
        uint8_t* pixel = out + i * bytesPerPixel;
        for (int c = 0; c < 3; ++c) pixel[c] = Channel8::fromSample(samples[i * 3 + c]);
        pixel[3] = alpha;
    }
}

// Nothing is written to the output before the engine has processed the frame,
// so a failure leaves no half frame: the input passes, and the reason is told once.
void passThrough(const Instance& instance, const uint8_t* in, uint8_t* out, const char* reason) {
    static std::once_flag told;
    std::call_once(told, [&] {
        std::fprintf(stderr, "Shadelift: a frame could not be retouched and passes through unchanged: %s\n", reason);
    });
    std::memmove(out, in, static_cast<size_t>(instance.width()) * static_cast<size_t>(instance.height()) * bytesPerPixel);
}

}  // namespace

void renderFrame(Instance& instance, const uint32_t* in, uint32_t* out) {
    const auto* inBytes = reinterpret_cast<const uint8_t*>(in);
    auto* outBytes = reinterpret_cast<uint8_t*>(out);
    try {
        retouch(instance, inBytes, outBytes);
    } catch (const std::exception& error) {
        passThrough(instance, inBytes, outBytes, error.what());
    } catch (...) {
        passThrough(instance, inBytes, outBytes, "unknown error");
    }
}

void setDown() {
    std::lock_guard lock(renderLock());
    ShadeliftVideo& engine = frei0rEngine();
    const QuietDiagnostics quiet;
    engine.disposeImages();
    engine.releaseBackend();
}

}  // namespace shadelift::frei0r
