/*
 * Scores how much two face boxes cover each other; detections are merged and held faces matched by
 * this score.
 */
#include "Face.h"

#include <algorithm>

namespace shadelift {

float boxOverlap(const Face& a, const Face& b) {
    const float left = std::max(a.centre.x - a.width / 2, b.centre.x - b.width / 2);
    const float right = std::min(a.centre.x + a.width / 2, b.centre.x + b.width / 2);
    const float top = std::max(a.centre.y - a.height / 2, b.centre.y - b.height / 2);
    const float bottom = std::min(a.centre.y + a.height / 2, b.centre.y + b.height / 2);
    // Boxes that only touch or lie apart share nothing, which also keeps the area below from going
    // negative.
    if (right <= left || bottom <= top) return 0.0f;
    const float shared = (right - left) * (bottom - top);
    // Two 2 x 2 boxes whose centres are 1 apart in x share 1 x 2 = 2 of 4 + 4 - 2 = 6, so 1/3.
    return shared / (a.width * a.height + b.width * b.height - shared);
}

}  // namespace shadelift
