#include "math_utils_blend.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <immintrin.h>

#include "Assertion.h"
#include "platform/Processors.h"

namespace shadelift {

namespace {

// Four samples in one SSE register (every x86-64 processor has SSE).
using Lanes = __m128;

// toneCurve on four lanes without branches: both curves are worked out and
// each lane keeps its own. A lane the curve cannot move keeps its sample:
// a <= 0 or NaN, and any lane whose result is not finite (an infinite
// sample, or one so large that its square overflows).
Lanes toneCurveLanes(Lanes a, Lanes b) {
    const Lanes zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f);
    // a (b + 1) + a a b (-1): toward a^2 by -b
    const Lanes darker =
        _mm_add_ps(_mm_mul_ps(a, _mm_add_ps(b, one)), _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(a, a), b), minusOne));
    // sqrt(a) b + a (1 - b): toward sqrt(a) by b
    const Lanes lighter = _mm_add_ps(_mm_mul_ps(_mm_sqrt_ps(a), b), _mm_mul_ps(a, _mm_sub_ps(one, b)));
    const Lanes darkening = _mm_cmple_ps(b, zero);
    const Lanes curve = _mm_or_ps(_mm_and_ps(darkening, darker), _mm_andnot_ps(darkening, lighter));
    // |curve| < infinity is false for NaN and both infinities.
    const Lanes finite = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), curve), _mm_set1_ps(__builtin_inff()));
    const Lanes movable = _mm_and_ps(_mm_cmpgt_ps(a, zero), finite);
    return _mm_or_ps(_mm_and_ps(movable, curve), _mm_andnot_ps(movable, a));
}

// Interleaves the four red, green and blue lanes into the order of four
// pixels' samples: R0 G0 B0 R1 | G1 B1 R2 G2 | B2 R3 G3 B3.
void interleave(Lanes red, Lanes green, Lanes blue, Lanes samples[3]) {
    const Lanes redGreenLow = _mm_unpacklo_ps(red, green);
    samples[0] = _mm_shuffle_ps(redGreenLow, _mm_shuffle_ps(blue, red, _MM_SHUFFLE(1, 1, 0, 0)),
                                _MM_SHUFFLE(2, 0, 1, 0));
    samples[1] = _mm_shuffle_ps(_mm_shuffle_ps(green, blue, _MM_SHUFFLE(1, 1, 1, 1)),
                                _mm_shuffle_ps(red, green, _MM_SHUFFLE(2, 2, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
    samples[2] = _mm_shuffle_ps(_mm_shuffle_ps(blue, red, _MM_SHUFFLE(3, 3, 2, 2)),
                                _mm_shuffle_ps(green, blue, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
}

// Blends four pixels: four correction values and their R, G, B interleaved.
void blendFour(const float* map, const float* in, float* out, float amountScale, float warmth) {
    const Lanes s = _mm_mul_ps(_mm_loadu_ps(map), _mm_set1_ps(amountScale));
    const Lanes warmthLanes = _mm_set1_ps(warmth);
    Lanes amounts[3];
    interleave(_mm_mul_ps(s, warmthLanes), s, _mm_div_ps(s, warmthLanes), amounts);
    for (int k = 0; k < 3; ++k) _mm_storeu_ps(out + 4 * k, toneCurveLanes(_mm_loadu_ps(in + 4 * k), amounts[k]));
}

// The same blend on eight lanes, for processors with AVX: the same operations
// on each lane, so every sample comes out as blendFour makes it. (Without FMA,
// the compiler cannot fuse a multiply into an add.)
#define SHADELIFT_AVX __attribute__((target("avx")))

using WideLanes = __m256;

SHADELIFT_AVX WideLanes toneCurveWideLanes(WideLanes a, WideLanes b) {
    const WideLanes zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), minusOne = _mm256_set1_ps(-1.0f);
    const WideLanes darker = _mm256_add_ps(_mm256_mul_ps(a, _mm256_add_ps(b, one)),
                                           _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(a, a), b), minusOne));
    const WideLanes lighter =
        _mm256_add_ps(_mm256_mul_ps(_mm256_sqrt_ps(a), b), _mm256_mul_ps(a, _mm256_sub_ps(one, b)));
    // The predicates of SSE's cmple, cmplt and cmpgt: false for NaN.
    const WideLanes darkening = _mm256_cmp_ps(b, zero, _CMP_LE_OS);
    const WideLanes curve = _mm256_or_ps(_mm256_and_ps(darkening, darker), _mm256_andnot_ps(darkening, lighter));
    const WideLanes finite = _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), curve),
                                           _mm256_set1_ps(__builtin_inff()), _CMP_LT_OS);
    const WideLanes movable = _mm256_and_ps(_mm256_cmp_ps(a, zero, _CMP_GT_OS), finite);
    return _mm256_or_ps(_mm256_and_ps(movable, curve), _mm256_andnot_ps(movable, a));
}

// Blends eight pixels: their amounts interleaved four pixels at a time as
// blendFour does, then the curve over 24 samples in three registers.
SHADELIFT_AVX void blendEight(const float* map, const float* in, float* out, float amountScale, float warmth) {
    Lanes amounts[6];
    for (int half = 0; half < 2; ++half) {
        const Lanes s = _mm_mul_ps(_mm_loadu_ps(map + 4 * half), _mm_set1_ps(amountScale));
        const Lanes warmthLanes = _mm_set1_ps(warmth);
        interleave(_mm_mul_ps(s, warmthLanes), s, _mm_div_ps(s, warmthLanes), amounts + 3 * half);
    }
    for (int k = 0; k < 3; ++k) {
        const WideLanes amount = _mm256_set_m128(amounts[2 * k + 1], amounts[2 * k]);
        _mm256_storeu_ps(out + 8 * k, toneCurveWideLanes(_mm256_loadu_ps(in + 8 * k), amount));
    }
}

// Asked once; the processor's features are read first, as this may run
// before the runtime's own start-up code has read them.
const bool processorHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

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
        const float* map = correctionMap.data;
        const int64_t mapStride = correctionMap.numChannels;
        const int64_t inStride = background.numChannels;
        const int64_t outStride = output.numChannels;
        const float amountScale = strength * 2.0f;
        uint64_t i = first;
        // The engine's frames: one correction value and R, G, B per pixel, read in place.
        if (mapStride == 1 && inStride == 3 && outStride == 3) {
            if (processorHasAvx)
                for (; i + 8 <= end; i += 8)
                    blendEight(map + i, background.data + i * 3, output.data + i * 3, amountScale, warmth);
            for (; i + 4 <= end; i += 4)
                blendFour(map + i, background.data + i * 3, output.data + i * 3, amountScale, warmth);
        }
        // Other layouts, and the pixels left over, go through a copy four pixels at a time.
        for (; i < end; i += 4) {
            const uint64_t count = std::min<uint64_t>(4, end - i);
            float values[4] = {}, in[12] = {}, out[12];
            for (uint64_t p = 0; p < count; ++p) {
                values[p] = map[(i + p) * mapStride];
                std::copy_n(background.data + (i + p) * inStride, 3, in + p * 3);
            }
            blendFour(values, in, out, amountScale, warmth);
            for (uint64_t p = 0; p < count; ++p) {
                float* pixel = output.data + (i + p) * outStride;
                std::copy_n(out + p * 3, 3, pixel);
                if (outStride > 3) pixel[3] = inStride > 3 ? background.data[(i + p) * inStride + 3] : 1.0f;
            }
        }
    }
};

constexpr uint64_t mostBlendThreads = 10;

// Ten shares at most, and no more than the processor runs at once: threads
// beyond that only take turns on the cores (a 1080p frame on two cores blends
// in 2.3 ms on two threads, 3.9 ms on ten). The processors are those the
// process may run on (its affinity), asked once.
const uint64_t blendThreads = std::min<uint64_t>(platform::usableProcessorCount(), mostBlendThreads);

}  // namespace

float toneCurve(float a, float b) { return _mm_cvtss_f32(toneCurveLanes(_mm_set1_ps(a), _mm_set1_ps(b))); }

void applyToneCorrection(const ImageRecord& correctionMap, const ImageRecord& background_image,
                         const ImageRecord& output_image, float strength, float warmth) {
    SHADELIFT_ASSERT(background_image.numChannels >= 3);
    SHADELIFT_ASSERT(output_image.numChannels >= 3);
    SHADELIFT_ASSERT(warmth > 1e-3);

    const uint64_t n = static_cast<uint64_t>(output_image.width) * static_cast<uint64_t>(output_image.height);
    const uint64_t chunk = (n + blendThreads - 1) / blendThreads;
    std::vector<std::unique_ptr<BlendWorker>> workers;
    for (uint64_t first = 0; first < n; first += chunk)
        workers.push_back(std::make_unique<BlendWorker>(BlendWorker{{}, first, first + std::min(chunk, n - first),
                                                                    correctionMap, background_image, output_image,
                                                                    strength, warmth}));
    if (workers.empty()) return;
    const auto joinAll = [&workers] {
        for (auto& worker : workers)
            if (worker->thread.joinable()) worker->thread.join();
    };
    try {
        for (size_t k = 0; k + 1 < workers.size(); ++k)
            workers[k]->thread = std::thread(&BlendWorker::run, workers[k].get());
    } catch (...) {
        // Threads already running finish their share before the failure goes on.
        joinAll();
        throw;
    }
    // The calling thread takes the last share instead of waiting idle: it is
    // already on a core, where a thread started now might queue behind another.
    workers.back()->run();
    joinAll();
}

}  // namespace shadelift
