/*
 * Runs the reference network through the backend and blends its result into the image. The
 * constructor loads the network and throws with the backend's error text if loading fails.
 * correction runs the tiled prediction and copies the one-channel map it returns, and retouch
 * feeds that map to applyToneCorrection.
 */
#include "Retoucher.h"

#include <algorithm>
#include <stdexcept>

#include "math_utils_blend.h"

namespace shadelift::test {

namespace {

// These are the tile and inner sizes handed to the tiled prediction.
constexpr int kTileSize = 1152;
constexpr int kInnerSize = 896;

}  // namespace

Retoucher::Retoucher() {
    if (!context_.loadPath(SHADELIFT_REFERENCE_NETWORK))
        throw std::runtime_error("the reference network does not load: " + context_.takeErrorText());
}

Image Retoucher::correction(Image& rgb, int downscale) {
    const float* map = predictByTilesFloat(context_.handle(), rgb.samples.data(), rgb.width, rgb.height, 3, kTileSize,
                                           kInnerSize, downscale, nullptr, nullptr);
    // A null map signals failure, and the backend's error text is then reported.
    if (!map) throw std::runtime_error("tiled prediction failed: " + context_.takeErrorText());
    Image result(rgb.width, rgb.height, 1);
    // Exactly width × height floats are copied, one per pixel.
    std::copy_n(map, result.samples.size(), result.samples.begin());
    return result;
}

Image Retoucher::retouch(Image& rgb, float sensitivity, int downscale) {
    Image map = correction(rgb, downscale);
    Image out(rgb.width, rgb.height, 3);
    // Sensitivity is passed as a fraction, so 75 becomes 0.75.
    applyToneCorrection(map.record(), rgb.record(), out.record(), sensitivity / 100.0f, 1.0f);
    return out;
}

}  // namespace shadelift::test
