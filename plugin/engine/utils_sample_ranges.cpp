#include "utils_sample_ranges.h"

#include <emmintrin.h>

#include <cstring>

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

bool withinNetworkRange(const float* samples, uint64_t count) {
    // As integers, the bit patterns of +0 ... 1 are exactly 0 ... 0x3F800000;
    // -0, negatives, NaN and infinities all lie outside.
    const __m128i one = _mm_set1_epi32(0x3F800000), zero = _mm_setzero_si128();
    __m128i outside = zero;
    uint64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
        outside = _mm_or_si128(outside, _mm_or_si128(_mm_cmpgt_epi32(bits, one), _mm_cmplt_epi32(bits, zero)));
    }
    bool within = _mm_movemask_epi8(outside) == 0;
    for (; i < count; ++i) {
        int32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        within &= bits >= 0 && bits <= 0x3F800000;
    }
    return within;
}

void copyFiniteOrZero(const float* src, float* dst, uint64_t count) { copyLimited<finiteOrZero>(src, dst, count); }

}  // namespace shadelift
