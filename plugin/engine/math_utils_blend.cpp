#include "math_utils_blend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "Assertion.h"

namespace shadelift {

namespace {

// One thread's share of the pixels, [first, end) in row-major order.
struct BlendWorker {
    std::thread thread;
    uint64_t first;
    uint64_t end;
    const ImageRecord& correctionMap;
    ImageRecord background;
    ImageRecord output;
    float strength;
    float warmth;

    void run() const {
        const int64_t mapStride = correctionMap.numChannels;
        const int64_t inStride = background.numChannels;
        const int64_t outStride = output.numChannels;
        const float amountScale = strength * 2.0f;
        for (uint64_t i = first; i < end; ++i) {
            const float s = correctionMap.data[i * mapStride] * amountScale;
            const float* in = background.data + i * inStride;
            float* out = output.data + i * outStride;
            out[0] = toneCurve(in[0], s * warmth);
            out[1] = toneCurve(in[1], s);
            out[2] = toneCurve(in[2], s / warmth);
            if (outStride > 3) out[3] = inStride > 3 ? in[3] : 1.0f;
        }
    }
};

constexpr uint64_t blendThreads = 10;

}  // namespace

float toneCurve(float a, float b) {
    if (a <= 0.0f) return 0.0f;
    if (b <= 0.0f) return a * (b + 1.0f) + a * a * b * -1.0f;
    return std::sqrt(a) * b + a * (1.0f - b);
}

void applyToneCorrection(const ImageRecord& correctionMap, const ImageRecord& background_image,
                         const ImageRecord& output_image, float strength, float warmth) {
    SHADELIFT_ASSERT(background_image.numChannels >= 3);
    SHADELIFT_ASSERT(output_image.numChannels >= 3);
    SHADELIFT_ASSERT(warmth > 1e-3);

    const uint64_t n = static_cast<uint64_t>(output_image.width) * static_cast<uint64_t>(output_image.height);
    const uint64_t chunk = (n + blendThreads - 1) / blendThreads;
    std::vector<std::unique_ptr<BlendWorker>> workers;
    const auto joinAll = [&workers] {
        for (auto& worker : workers)
            if (worker->thread.joinable()) worker->thread.join();
    };
    try {
        for (uint64_t k = 0; k < blendThreads; ++k) {
            const uint64_t first = k * chunk;
            if (first >= n) break;
            workers.push_back(std::make_unique<BlendWorker>(BlendWorker{{}, first,
                                                                        first + std::min(chunk, n - first),
                                                                        correctionMap, background_image,
                                                                        output_image, strength, warmth}));
            workers.back()->thread = std::thread(&BlendWorker::run, workers.back().get());
        }
    } catch (...) {
        // Threads already running finish their share before the failure goes on.
        joinAll();
        throw;
    }
    joinAll();
}

}  // namespace shadelift
