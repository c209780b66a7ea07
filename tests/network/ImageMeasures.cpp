/*
 * Computes the measures the network tests compare images with. These are BT.601 luma, a separable
 * Gaussian blur that repeats edge pixels, sample-by-sample differences, and summary statistics of
 * those differences. The blur and statistics work on one-channel planes, such as luma's output or
 * a difference of two lumas.
 */
#include "ImageMeasures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace shadelift::test {

double lumaAt(const Image& rgb, int x, int y) {
    return 0.299 * rgb.at(x, y, 0) + 0.587 * rgb.at(x, y, 1) + 0.114 * rgb.at(x, y, 2);
}

Image luma(const Image& rgb) {
    Image y(rgb.width, rgb.height, 1);
    for (int j = 0; j < rgb.height; ++j)
        for (int i = 0; i < rgb.width; ++i) y.at(i, j) = static_cast<float>(lumaAt(rgb, i, j));
    return y;
}

Image gaussianBlur(const Image& plane, double sigma) {
    // The kernel reaches three sigma to each side, so sigma 1.0 gives a radius of 3 and 7 taps.
    const int radius = static_cast<int>(std::ceil(3.0 * sigma));
    std::vector<double> kernel(2 * radius + 1);
    double total = 0.0;
    // The weights are divided by their total to sum to 1, so a flat plane keeps its level after
    // blurring.
    for (int k = -radius; k <= radius; ++k) total += kernel[k + radius] = std::exp(-0.5 * k * k / (sigma * sigma));
    for (double& weight : kernel) weight /= total;

    // One 1-D pass along (dx, dy), with coordinates clamped into the image so edge pixels repeat
    // outside it.
    const auto pass = [&](const Image& in, int dx, int dy) {
        Image out(in.width, in.height, 1);
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < in.width; ++x) {
                double sum = 0.0;
                for (int k = -radius; k <= radius; ++k)
                    sum += kernel[k + radius] *
                           in.at(std::clamp(x + k * dx, 0, in.width - 1), std::clamp(y + k * dy, 0, in.height - 1));
                out.at(x, y) = static_cast<float>(sum);
            }
        return out;
    };
    // A horizontal pass, then a vertical pass over its result, which together make the 2-D
    // Gaussian.
    return pass(pass(plane, 1, 0), 0, 1);
}

// Takes a's shape and reads b at the same indices, so b must hold at least as many samples.
Image difference(const Image& a, const Image& b) {
    Image d(a.width, a.height, a.channels);
    for (size_t i = 0; i < a.samples.size(); ++i) d.samples[i] = a.samples[i] - b.samples[i];
    return d;
}

double standardDeviation(const Image& plane) {
    double sum = 0.0, squares = 0.0;
    for (float v : plane.samples) {
        sum += v;
        squares += double(v) * v;
    }
    const double n = static_cast<double>(plane.samples.size());
    // Variance as the mean of squares minus the squared mean, floored at 0 because rounding can
    // leave it slightly negative.
    return std::sqrt(std::max(squares / n - (sum / n) * (sum / n), 0.0));
}

double maxAbsDifference(const Image& a, const Image& b) {
    return maxAbsDifference(a, b, [](int, int) { return true; });
}

double meanAbsDifference(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
    double sum = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += std::abs(double(a.at(x, y)) - b.at(x, y));
    // Divides by the rectangle's pixel count, so a 32 x 32 patch averages 1024 differences.
    return sum / (double(x1 - x0) * (y1 - y0));
}

}  // namespace shadelift::test
