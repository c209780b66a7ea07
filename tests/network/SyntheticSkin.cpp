/*
 * Builds synthetic test images from a Colour: flat patches, textured skin under gentle lighting,
 * and an anti-aliased disc of skin inside a surround. Textured patches draw two smoothed noise
 * fields from a single seeded generator, so a given seed always reproduces the same patch. Every
 * pixel is written through setPixel, which scales the colour without clamping.
 */
#include "SyntheticSkin.h"

#include <cmath>
#include <numbers>
#include <random>

#include "ImageMeasures.h"

namespace shadelift::test {

namespace {

// The scale is not clamped, so a bright colour under strong lighting can go above 1.
void setPixel(Image& image, int x, int y, Colour colour, double scale) {
    image.at(x, y, 0) = static_cast<float>(colour.r * scale);
    image.at(x, y, 1) = static_cast<float>(colour.g * scale);
    image.at(x, y, 2) = static_cast<float>(colour.b * scale);
}

// Gaussian-smoothed white noise with unit standard deviation.
Image smoothNoise(int width, int height, double sigma, std::mt19937& generator) {
    std::normal_distribution<float> normal;
    Image noise(width, height, 1);
    for (float& v : noise.samples) v = normal(generator);
    // Blurring shrinks the noise's spread, so the blurred field is divided by its own measured
    // deviation to bring it back to 1.
    Image smooth = gaussianBlur(noise, sigma);
    const double deviation = standardDeviation(smooth);
    for (float& v : smooth.samples) v = static_cast<float>(v / deviation);
    return smooth;
}

}  // namespace

Image uniformImage(int width, int height, Colour colour) {
    Image image(width, height, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) setPixel(image, x, y, colour, 1.0);
    return image;
}

// The pores are drawn from the generator first and the mottling second, so changing that order
// changes every patch.
Image texturedPatch(int width, int height, Colour colour, unsigned seed) {
    std::mt19937 generator(seed);
    const Image pores = smoothNoise(width, height, 0.8, generator);
    const Image mottling = smoothNoise(width, height, 4.0, generator);
    Image image(width, height, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Flat at the borders, where the tiler continues the image by repeating its edge.
            const double lighting = 1.0 + 0.04 * std::cos(2 * std::numbers::pi * x / width) +
                                    0.03 * std::cos(2 * std::numbers::pi * y / height);
            // The pores, weighted 0.03, and the mottling, weighted 0.015, are unit-deviation
            // fields, so their standard deviations are 3 % and 1.5 % of the colour.
            const double texture = 1.0 + 0.03 * pores.at(x, y) + 0.015 * mottling.at(x, y);
            // Lighting alone ranges from 0.93 to 1.07, and texture multiplies on top of it.
            setPixel(image, x, y, colour, lighting * texture);
        }
    return image;
}

Image skinDisc(int size, double radius, Colour skin, Colour surround) {
    // A 4 × 4 grid of subsamples gives coverage in steps of 1/16 along the rim.
    constexpr int kSubsamples = 4;
    Image image(size, size, 3);
    const double centre = 0.5 * size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int inside = 0;
            for (int j = 0; j < kSubsamples; ++j)
                for (int i = 0; i < kSubsamples; ++i) {
                    const double dx = x + (i + 0.5) / kSubsamples - centre;
                    const double dy = y + (j + 0.5) / kSubsamples - centre;
                    // The comparison counts 1 for each subsample inside the circle.
                    inside += dx * dx + dy * dy < radius * radius;
                }
            const double coverage = double(inside) / (kSubsamples * kSubsamples);
            // Each channel is a linear blend: half coverage gives the mean of skin and surround.
            const Colour mixed{static_cast<float>(skin.r * coverage + surround.r * (1 - coverage)),
                               static_cast<float>(skin.g * coverage + surround.g * (1 - coverage)),
                               static_cast<float>(skin.b * coverage + surround.b * (1 - coverage))};
            setPixel(image, x, y, mixed, 1.0);
        }
    return image;
}

}  // namespace shadelift::test
