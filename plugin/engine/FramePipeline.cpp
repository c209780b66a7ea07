// The frame pipeline: change detection, the Log input curve, the working
// scale, tiled inference in the backend, and the mask view or the tone blend.

#include <algorithm>
#include <stdexcept>

#include "Assertion.h"
#include "FaceAnchors.h"
#include "FaceDetector.h"
#include "FaceRetouch.h"
#include "ImageBuffer.h"
#include "PluginVideoEngine.h"
#include "math_utils_blend.h"
#include "utils_messages.h"
#include "utils_sample_ranges.h"
#include "utils_text.h"

namespace shadelift {

namespace {

// These feed the calls below: scaleBase goes to computeDownscaleFactor, and tileSize and innerSize
// go to every tiled prediction, whole frame or face crop.
constexpr int32_t scaleBase = 80;
constexpr int32_t tileSize = 1152;
constexpr int32_t innerSize = 896;
constexpr int32_t channelsSent = 3;
// Frames this narrow or lower skip the network.
constexpr int32_t largestSkippedSide = 4;

}  // namespace

int32_t PluginVideoEngine::computeDownscaleFactor(int32_t base, int32_t portraitScale, int32_t frameWidth,
                                                  int32_t frameHeight) {
    // Averages the two sides and divides by base times 10, 20 or 30: a 3840x2160 frame with base
    // 80 has mean side 3000, giving 3 for Close-up, 1 for Half-length and 1 for Full-length.
    const int32_t meanSide = (frameWidth + frameHeight) / 2;
    int32_t divisor = 1;
    if (portraitScale == 0) divisor = meanSide / (base * 10);
    if (portraitScale == 1) divisor = meanSide / (base * 20);
    if (portraitScale == 2) divisor = meanSide / (base * 30);
    // Smaller frames give a quotient of 0, e.g. 1920x1080 at Half-length is 1500 / 1600, and the
    // floor of 1 keeps the working scale at full size.
    return std::max(divisor, 1);
}

void PluginVideoEngine::convertLogInput(const float* src, float* dst, int32_t frameWidth, int32_t frameHeight,
                                        int32_t colorspace) {
    if (colorspace != 1) return;
    // Counted in 64 bits so width times height times three cannot overflow 32-bit arithmetic.
    const uint64_t count = static_cast<uint64_t>(frameWidth) * static_cast<uint64_t>(frameHeight) * 3;
    for (uint64_t i = 0; i < count; ++i) {
        const float v = src[i];
        // The cubic maps 0 to 0 and 1 to 1 and lifts mid-tones: 0.5 becomes -0.375 + 1.075 - 0.15
        // = 0.55.
        dst[i] = (-3.0f * v * v * v + 4.3f * v * v) - 0.3f * v;
    }
}

void PluginVideoEngine::runInference(float* nnOutput, uint64_t byteCount, float* src, int32_t frameWidth,
                                     int32_t frameHeight, int32_t channels, int32_t tiles, int32_t inner,
                                     int32_t downscale) {
    SHADELIFT_ASSERT(nnOutput != nullptr);
    // The model lock keeps this prediction from running alongside face detection or loading on the
    // same loader.
    std::lock_guard lock(model.modelLock);
    const float* result = model.loader->predictByTilesFloat(src, frameWidth, frameHeight, channels, tiles, inner,
                                                            downscale, nullptr, nullptr);
    // Fetching the text also clears it, so one failed prediction does not fail the next.
    log(model.loader->getErrorText(1024) + "\n");
    if (!result) throw std::runtime_error("Kestrova OFX error: AI Inference Failed");
    // A correction the network could not give is no correction.
    copyFiniteOrZero(result, nnOutput, byteCount / sizeof(float));
}

void PluginVideoEngine::retouchFaces(float* src) {
    std::lock_guard lock(model.modelLock);
    // Both lambdas throw on a null result; the exception goes up through detectFaces or
    // shadelift::retouchFaces to the catch in process.
    const ImageRecord frame{width, height, 3, src};
    const DetectorRun detect = [this](float* input) {
        const float* result = model.loader->detectFaces(input, detectorInputSide, detectorInputSide, 3);
        if (!result) throw std::runtime_error("Kestrova OFX error: Face Detection Failed");
        return result;
    };
    const std::vector<Face> faces = detectFaces(frame, detect);
    const CropRun correct = [this](const ImageRecord& crop) {
        // Crops are predicted at full scale (downscale 1), whatever Portrait Scale gives the whole
        // frame.
        const float* result = model.loader->predictByTilesFloat(crop.data, crop.width, crop.height, channelsSent,
                                                                tileSize, innerSize, 1, nullptr, nullptr);
        log(model.loader->getErrorText(1024) + "\n");
        if (!result) throw std::runtime_error("Kestrova OFX error: AI Inference Failed");
        return result;
    };
    shadelift::retouchFaces(frame, faces, correct, correctionMap);
    // Source and destination are the same buffer, so the map is cleaned in place after all crops
    // have written to it.
    copyFiniteOrZero(correctionMap.data, correctionMap.data, image::pixelCount(correctionMap));
}

float* PluginVideoEngine::prepareNetworkInput() {
    const uint64_t samples = image::pixelCount(inputBuffer) * 3;
    // Log input always goes through networkInput: the curve writes there, and the range step then
    // works in place on it.
    if (settings.inputColorspace == 1) {
        convertLogInput(inputBuffer.data, networkInput.data, width, height, settings.inputColorspace);
        copyIntoNetworkRange(networkInput.data, networkInput.data, samples);
        return networkInput.data;
    }
    // 8- and 16-bit frames always arrive in range; the backend only reads its
    // input, so such a frame goes to it as it is.
    if (withinNetworkRange(inputBuffer.data, samples)) return inputBuffer.data;
    // Out-of-range samples are copied into networkInput, leaving inputBuffer untouched for the
    // blend, which reads it as the background.
    copyIntoNetworkRange(inputBuffer.data, networkInput.data, samples);
    return networkInput.data;
}

ImageRecord& PluginVideoEngine::passInputThrough() {
    image::copyFrom(outputBuffer, inputBuffer);
    return outputBuffer;
}

ImageRecord& PluginVideoEngine::process(int32_t, bool inputChanged) {
    // disposeImages, releaseBackend and abandonBackend take this lock too, so images and backend
    // stay in place for the whole frame.
    std::lock_guard lock(processLock);
    if (!inputBuffer.data || !networkInput.data || !outputBuffer.data) {
        log("Error: x is null");
        return outputBuffer;
    }
    // Released at set-down and not loaded again: nothing to retouch with.
    if (!model.holdsLoader()) return passInputThrough();
    const uint64_t pixels = image::pixelCount(inputBuffer);
    const int32_t factor = computeDownscaleFactor(scaleBase, settings.portraitScale, width, height);
    // A map is reused only for an unchanged frame with the same colour space, factor and all-skin
    // choice; Close-up instead of Half-length on a 4K frame changes the factor from 1 to 3.
    const bool mapCurrent = mapSource.valid && mapSource.inputColorspace == settings.inputColorspace &&
                            mapSource.downscaleFactor == factor && mapSource.allSkin == settings.allSkin;
    if (inputChanged || !mapCurrent) {
        float* input = prepareNetworkInput();
        // Until a prediction succeeds, the map belongs to no frame.
        mapSource.valid = false;
        try {
            // A frame with a side of 4 or less runs neither path, so the map keeps its previous
            // contents and is still marked valid.
            const bool tooSmall = width <= largestSkippedSide || height <= largestSkippedSide;
            if (!tooSmall && settings.allSkin)
                runInference(correctionMap.data, pixels * sizeof(float), input, width, height, channelsSent,
                             tileSize, innerSize, factor);
            else if (!tooSmall)
                retouchFaces(input);
            if (!correctionMap.data) {
                showMessage(wideToUtf8(displayName), "Failed to process image" + model.loader->getErrorText(1024),
                            "Error");
                return passInputThrough();
            }
        } catch (const std::exception& error) {
            log(std::string("Failed to process image, fatal exeption: ") + error.what() + "\n");
            return passInputThrough();
        }
        // Recorded only after success, so a throw or pass-through leaves the map invalid and the
        // next frame predicts again.
        mapSource = {true, settings.inputColorspace, factor, settings.allSkin};
    }

    if (settings.showMask > 0) {
        // -1 shows black, 0 grey, +1 white.
        for (uint64_t i = 0; i < pixels; ++i) {
            const float v = 0.5f * correctionMap.data[i] + 0.5f;
            // R, G and B of each pixel get the same grey; the input frame is not read in this
            // view.
            std::fill_n(outputBuffer.data + i * 3, 3, v);
        }
        return outputBuffer;
    }
    // Both controls are limited to their sliders' range, whatever a project file holds.
    const float strength =
        settings.sensitivity > 0.0 ? static_cast<float>(std::min(settings.sensitivity, 100.0)) / 100.0f : 0.0f;
    const double warmthControl = settings.warmth > 0.0 ? std::min(settings.warmth, 100.0) : 0.0;
    // Warmth 50 gives 1.5; at 0 the factor is 1, which leaves the red and blue amounts equal to
    // green, and it never falls below the blend's 1e-3 floor.
    const float warmth = static_cast<float>(warmthControl) * 1.0f / 100.0f + 1.0f;
    applyToneCorrection(correctionMap, inputBuffer, outputBuffer, strength, warmth);
    return outputBuffer;
}

}  // namespace shadelift
