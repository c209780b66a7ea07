#pragma once
// Luma and the filters and statistics the network tests measure with.

#include <algorithm>
#include <cmath>

#include "TestImage.h"

namespace shadelift::test {

// BT.601 luma of one RGB pixel, and of a whole image as one channel.
double lumaAt(const Image& rgb, int x, int y);
Image luma(const Image& rgb);

// Separable Gaussian blur of a one-channel image, repeating the edge pixels outside.
Image gaussianBlur(const Image& plane, double sigma);

Image difference(const Image& a, const Image& b);

double standardDeviation(const Image& plane);

// The largest |a - b| over the samples of the pixels that `where` accepts, or of all pixels.
template <typename Predicate>
double maxAbsDifference(const Image& a, const Image& b, Predicate where) {
    double largest = 0.0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (where(x, y))
                for (int c = 0; c < a.channels; ++c)
                    largest = std::max(largest, std::abs(double(a.at(x, y, c)) - b.at(x, y, c)));
    return largest;
}
double maxAbsDifference(const Image& a, const Image& b);

// The mean |a - b| of one-channel images over the rectangle [x0, x1) x [y0, y1).
double meanAbsDifference(const Image& a, const Image& b, int x0, int y0, int x1, int y1);

}  // namespace shadelift::test
