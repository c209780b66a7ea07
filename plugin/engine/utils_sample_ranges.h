#pragma once
// Copies that keep samples inside the range their reader can take: the
// network's input range, and finite correction values.

#include <cstdint>

namespace shadelift {

// dst = src limited to [0, 1], NaN becoming 0. The network's box means would
// spread one NaN, infinity or negative sample (the Log curve gives those
// below about 0.07) over a whole region of the map.
void copyIntoNetworkRange(const float* src, float* dst, uint64_t count);

// True when copyIntoNetworkRange would copy every sample bit for bit: all lie
// in [+0, 1] (-0 would become +0; NaN, infinities and negatives change).
bool withinNetworkRange(const float* samples, uint64_t count);

// dst = src, with every NaN or infinite sample replaced by 0 (no correction).
void copyFiniteOrZero(const float* src, float* dst, uint64_t count);

}  // namespace shadelift
