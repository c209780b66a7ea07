#include "FaceRetouch.h"

#include <algorithm>
#include <cmath>

#include "FaceRegion.h"
#include "ImageBuffer.h"
#include "utils_image_sampling.h"

namespace shadelift {

namespace {

// Around the region, so that the network sees the skin's surroundings and
// the crop's edge stays out of it.
constexpr float cropMargin = 0.08f;
// The detector's boxes wobble from frame to frame. The crop's scale comes in
// steps of an eighth of an octave and its corner lies on the network's grid of
// cells, fixed in the frame: a face found a little elsewhere is then seen on
// the same samples, and the network gives the same corrections, only more or
// fewer of them.
constexpr float scaleStepsPerOctave = 8.0f;
constexpr float networkCell = 4.0f;

float steppedScale(float scale) {
    return std::exp2(std::round(std::log2(scale) * scaleStepsPerOctave) / scaleStepsPerOctave);
}

}  // namespace

FaceCrop faceCrop(const Face& face, int32_t frameWidth, int32_t frameHeight) {
    FaceCrop crop;
    FaceRegion(face).bounds(crop.left, crop.top, crop.right, crop.bottom);
    const float margin = cropMargin * face.width;
    crop.scale = steppedScale(networkFaceWidth / face.width);
    const float cell = networkCell / crop.scale;
    crop.left = std::max(std::floor((crop.left - margin) / cell) * cell, 0.0f);
    crop.top = std::max(std::floor((crop.top - margin) / cell) * cell, 0.0f);
    crop.right = std::min(std::ceil((crop.right + margin) / cell) * cell, static_cast<float>(frameWidth));
    crop.bottom = std::min(std::ceil((crop.bottom + margin) / cell) * cell, static_cast<float>(frameHeight));
    if (crop.right <= crop.left || crop.bottom <= crop.top) return crop;
    crop.width = std::max(1, static_cast<int32_t>(std::lround((crop.right - crop.left) * crop.scale)));
    crop.height = std::max(1, static_cast<int32_t>(std::lround((crop.bottom - crop.top) * crop.scale)));
    return crop;
}

void retouchFaces(const ImageRecord& frame, const std::vector<Face>& faces, const CropRun& run,
                  ImageRecord& correction) {
    const uint64_t pixels = image::pixelCount(correction);
    std::fill_n(correction.data, pixels, 0.0f);
    if (faces.empty()) return;
    // Where faces' regions overlap, their corrections are averaged.
    std::vector<float> weights(pixels, 0.0f);
    std::vector<float> inputSamples;
    std::vector<float> outputSamples;
    for (const Face& face : faces) {
        const FaceCrop crop = faceCrop(face, frame.width, frame.height);
        if (crop.width == 0 || crop.height == 0) continue;
        const auto cropPixels = static_cast<size_t>(crop.width) * static_cast<size_t>(crop.height);
        // One spare pixel, as every image buffer has.
        inputSamples.resize((cropPixels + 1) * 3);
        outputSamples.resize(cropPixels + 1);
        const ImageRecord input{crop.width, crop.height, 3, inputSamples.data()};
        const ImageRecord output{crop.width, crop.height, 1, outputSamples.data()};
        sampleArea(frame, crop.left, crop.top, 1.0f / crop.scale, crop.width, crop.height, input.data, 0.0f);
        std::copy_n(run(input), cropPixels, output.data);

        const FaceRegion region(face);
        // The frame's pixels that the crop covers, whole or in part.
        for (auto y = static_cast<int32_t>(crop.top); y < static_cast<int32_t>(std::ceil(crop.bottom)); ++y) {
            for (auto x = static_cast<int32_t>(crop.left); x < static_cast<int32_t>(std::ceil(crop.right)); ++x) {
                const float px = static_cast<float>(x) + 0.5f;
                const float py = static_cast<float>(y) + 0.5f;
                const float weight = region.weight(px, py);
                if (weight <= 0.0f) continue;
                const float value = readBilinear(output, (px - crop.left) * crop.scale, (py - crop.top) * crop.scale);
                const uint64_t i = static_cast<uint64_t>(y) * static_cast<uint64_t>(frame.width) +
                                   static_cast<uint64_t>(x);
                correction.data[i] += weight * value;
                weights[i] += weight;
            }
        }
    }
    for (uint64_t i = 0; i < pixels; ++i)
        if (weights[i] > 1.0f) correction.data[i] /= weights[i];
}

}  // namespace shadelift
