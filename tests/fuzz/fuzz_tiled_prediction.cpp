// The backend's predictions through its exports on small test networks, with
// arbitrary image sizes, channel counts, tile geometry, downscale factors,
// scales, samples (NaN and infinities included) and cancellations. Sizes stay
// small so that one input runs in milliseconds.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "SynaplexApi.h"

namespace {

// One context per network, loaded before the first input (ONNX Runtime's own
// one-time allocations then do not count against an input).
constexpr std::array<const char*, 5> networks{"conv_nhwc_64.onnx", "classes_nhwc.onnx", "nchw_out.onnx",
                                              "flat_out.onnx", "fails_at_one_64.onnx"};

std::array<SynaplexHandle, networks.size()> contexts{};

// Cancels at the given call of the progress callback; -1 never.
struct Cancellation {
    int cancelAt;
    int calls = 0;
    static bool progress(void* context, float, int32_t) {
        auto* self = static_cast<Cancellation*>(context);
        return self->calls++ == self->cancelAt;
    }
};

// Reading every sample of a result lets the address sanitizer check its size.
template <typename Sample>
double touch(const Sample* samples, size_t count) {
    double sum = 0;
    for (size_t i = 0; i < count; ++i) sum += samples[i];
    return sum;
}

std::string takeErrorText(SynaplexHandle ctx) {
    char text[1024];
    getErrorText(ctx, text, sizeof text);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (size_t i = 0; i < networks.size(); ++i) {
        std::ifstream file(std::string(SHADELIFT_TESTDATA_DIR) + "/" + networks[i], std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        contexts[i] = createContext(0, "segmentationShadelift");
        FUZZ_CHECK(contexts[i]);
        FUZZ_CHECK(loadModelEx(contexts[i], bytes.data(), static_cast<int32_t>(bytes.size()), "", "", 1, 1));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const SynaplexHandle ctx = contexts[input.ConsumeIntegralInRange<size_t>(0, networks.size() - 1)];
    const int call = input.ConsumeIntegralInRange(0, 3);
    const int32_t width = input.ConsumeIntegralInRange<int32_t>(-2, 72);
    const int32_t height = input.ConsumeIntegralInRange<int32_t>(-2, 72);
    const int32_t channels = input.ConsumeIntegralInRange<int32_t>(-1, 5);
    const int32_t tileSize = input.ConsumeIntegralInRange<int32_t>(-8, 80);
    const int32_t innerSize = input.ConsumeIntegralInRange<int32_t>(-8, 80);
    const int32_t downscale = input.ConsumeIntegralInRange<int32_t>(-2, 9);
    Cancellation cancellation{input.ConsumeIntegralInRange(-1, 8)};
    const bool withProgress = input.ConsumeBool();
    const bool argmax = input.ConsumeBool();
    const float inputScale = input.ConsumeFloatingPoint<float>();
    const float outputScale = input.ConsumeFloatingPoint<float>();
    if (input.ConsumeBool()) deallocateImage(ctx);

    // Exactly the samples the sizes name, filled with the rest of the input.
    const size_t count = width > 0 && height > 0 && channels > 0 ? size_t(width) * height * channels : 0;
    const std::vector<uint8_t> rest = input.ConsumeRemainingBytes<uint8_t>();
    std::vector<float> samples(count);
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count && !rest.empty(); ++i) {
        bytes[i] = rest[i % rest.size()];
        if (rest.size() >= 4) std::memcpy(&samples[i], &rest[(i * 4) % (rest.size() - 3)], 4);
    }
    const SynaplexProgressCallback progress = withProgress ? &Cancellation::progress : nullptr;
    const size_t pixels = width > 0 && height > 0 ? size_t(width) * height : 0;

    switch (call) {
        case 0:
            if (const float* result = predictByTilesFloat(ctx, samples.data(), width, height, channels, tileSize,
                                                          innerSize, downscale, progress, &cancellation))
                touch(result, pixels);
            break;
        case 1: {
            const ImageRecord image{width, height, channels, samples.data()};
            const ImageRecord result = predictByTilesImageFloat(ctx, image, tileSize, innerSize, downscale, progress,
                                                                &cancellation);
            if (result.data) {
                FUZZ_CHECK(result.width == width && result.height == height && result.numChannels > 0);
                touch(result.data, pixels * result.numChannels);
            }
            break;
        }
        case 2:
            if (const uint8_t* result = predictByTiles(ctx, bytes.data(), width, height, channels, tileSize,
                                                       innerSize, argmax, inputScale, outputScale, downscale,
                                                       progress, &cancellation))
                touch(result, pixels);
            break;
        default:
            try {
                predictFloat(ctx, samples.data(), width, height, channels, false);
            } catch (const std::exception&) {
                // The single-shot prediction may let the runner's failure through.
            }
            break;
    }
    takeErrorText(ctx);
    return 0;
}
