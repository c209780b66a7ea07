#include "utils_sample_ranges.h"

#include <xmmintrin.h>

namespace shadelift {

namespace {

// maxps returns its second operand when either is NaN, so NaN becomes 0.
__m128 intoNetworkRange(__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)); }

// |v| < infinity is false for NaN and both infinities.
__m128 finiteOrZero(__m128 v) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    return _mm_and_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(__builtin_inff())), v);
}

template <__m128 (*limit)(__m128)>
void copyLimited(const float* src, float* dst, uint64_t count) {
    uint64_t i = 0;
    for (; i + 4 <= count; i += 4) _mm_storeu_ps(dst + i, limit(_mm_loadu_ps(src + i)));
    for (; i < count; ++i) _mm_store_ss(dst + i, limit(_mm_load_ss(src + i)));
}

}  // namespace

void copyIntoNetworkRange(const float* src, float* dst, uint64_t count) {
    copyLimited<intoNetworkRange>(src, dst, count);
}

void copyFiniteOrZero(const float* src, float* dst, uint64_t count) { copyLimited<finiteOrZero>(src, dst, count); }

}  // namespace shadelift
