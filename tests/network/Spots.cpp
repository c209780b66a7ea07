/*
 * Draws Gaussian spots into RGB images and measures how much of a spot survives. overSpot visits
 * the pixels within three radii of the centre, clipped to the image, and passes each pixel's
 * profile weight. addSpot uses that weight to rescale pixels, and projection uses it to weigh the
 * luma a spot adds. remainingContrast divides the projection after retouching by the projection
 * before.
 */
#include "Spots.h"

#include <algorithm>
#include <cmath>

#include "ImageMeasures.h"

namespace shadelift::test {

namespace {

// The weight is 1 at the centre and exp(−0.5) ≈ 0.607 one radius away.
double profile(const Spot& spot, int x, int y) {
    const double dx = x - spot.x, dy = y - spot.y;
    return std::exp(-0.5 * (dx * dx + dy * dy) / (spot.radius * spot.radius));
}

// Calls f(x, y, profile) over the spot's 3-sigma square.
template <typename F>
void overSpot(const Spot& spot, int width, int height, F f) {
    // A radius of 3 gives a reach of 9, so at most a 19 × 19 square is visited, around the
    // truncated centre.
    const int reach = static_cast<int>(std::ceil(3.0 * spot.radius));
    for (int y = std::max(0, int(spot.y) - reach); y <= std::min(height - 1, int(spot.y) + reach); ++y)
        for (int x = std::max(0, int(spot.x) - reach); x <= std::min(width - 1, int(spot.x) + reach); ++x)
            f(x, y, profile(spot, x, y));
}

double projection(const Spot& spot, const Image& plain, const Image& spotted) {
    double sum = 0.0;
    overSpot(spot, plain.width, plain.height,
             [&](int x, int y, double g) { sum += g * (lumaAt(spotted, x, y) - lumaAt(plain, x, y)); });
    return sum;
}

}  // namespace

void addSpot(Image& rgb, const Spot& spot) {
    overSpot(spot, rgb.width, rgb.height, [&](int x, int y, double g) {
        // All three channels are multiplied by one factor, which keeps the hue: luma 0.5, depth
        // −0.05 and weight 1 give a factor of 0.9.
        const double scale = 1.0 + spot.depth * g / lumaAt(rgb, x, y);
        for (int c = 0; c < 3; ++c) rgb.at(x, y, c) = static_cast<float>(rgb.at(x, y, c) * scale);
    });
}

double remainingContrast(const Spot& spot, const Image& plainBefore, const Image& spottedBefore,
                         const Image& plainAfter, const Image& spottedAfter) {
    // Retouching both images and projecting only their difference cancels whatever the retouch
    // does to the plain texture itself.
    return projection(spot, plainAfter, spottedAfter) / projection(spot, plainBefore, spottedBefore);
}

}  // namespace shadelift::test
