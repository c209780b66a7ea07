#pragma once
// The tone blend: applies the correction map to a frame with a per-channel
// tone curve, the one place where Sensitivity and Warmth act on the image.

#include "ImageRecord.h"

namespace shadelift {

// Moves a toward sqrt(a) by the weight b > 0, or toward a^2 by -b for b <= 0.
// Amounts beyond [-1, 1] extrapolate. Where the curve has nothing to move
// (a <= 0, a not finite) or its result would not be finite, a comes back as
// it was, so the amount 0 returns every sample bit for bit.
float toneCurve(float a, float b);

// output = toneCurve(background, m * 2 * strength), the red amount times
// `warmth` and the blue amount divided by it, spread over ten threads.
// strength is Sensitivity / 100, warmth is 1 + Warmth / 100.
void applyToneCorrection(const ImageRecord& correctionMap, const ImageRecord& background_image,
                         const ImageRecord& output_image, float strength, float warmth);

}  // namespace shadelift
