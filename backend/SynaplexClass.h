#pragma once
// The backend context behind every export: its runner, settings, error text
// and the result buffers of the tiled predictions.

#include <cstdint>
#include <memory>
#include <string>

#include "BackendImages.h"
#include "ModelLogic.h"
#include "SynaplexApi.h"

namespace synaplex {

// The runner variant of the ONNX Runtime backend; other variants have no runner here.
constexpr int32_t onnxRunnerVariant = 4;

class SynaplexClass {
public:
    SynaplexClass(const std::string& modelName, int32_t runnerVariant);
    SynaplexClass(const SynaplexClass&) = delete;
    SynaplexClass& operator=(const SynaplexClass&) = delete;
    ~SynaplexClass();

    // Reads the per-user settings and keeps the application name.
    void initialize(const std::string& applicationName);
    // The runner's error text followed by the context's, which is emptied.
    std::string takeErrorText();
    // Writes a line to the log file when logging is on.
    void log(const std::string& message) const;

    // The float tiled prediction; the result is `outputFloatFull`, or the
    // empty record after a failure, a cancel, or while errorText is not empty.
    ImageRecord predictByTilesImageFloat(const ImageRecord& original_image, int32_t tileSize, int32_t innerSize,
                                         int32_t downscale, SynaplexProgressCallback progressCallback,
                                         void* progressContext);
    // The 8-bit tiled prediction into `outputCharFull`; null on failure.
    uint8_t* predictByTiles(const uint8_t* samples, int32_t width, int32_t height, int32_t numChannels,
                            int32_t tileSize, int32_t innerSize, bool argmax, float inputScale, float outputScale,
                            int32_t downscale, SynaplexProgressCallback progressCallback, void* progressContext);

    // Single runs on the whole buffer, without tiling or resizing.
    float* predictFloat(const float* samples, int32_t width, int32_t height, int32_t numChannels);
    uint8_t* predict(const float* samples, int32_t width, int32_t height, int32_t numChannels, bool argmax);
    float* predict2InputsFloat(const float* first, const float* second, int32_t width, int32_t height,
                               int32_t numChannels);
    float* predict3InputsFloat(const ImageRecord& first, const ImageRecord& second, const ImageRecord& third);

    std::string errorText;
    std::unique_ptr<ModelLogic> modelLogic;
    int32_t tilesSplitCount = 0;
    bool loggingEnabled = false;
    ByteImageRecord outputCharFull;
    ImageRecord outputFloatFull;
    std::string applicationName;
    std::string modelName;

private:
    ImageRecord runTiledFloat(const ImageRecord& original_image, int32_t tileSize, int32_t innerSize,
                              int32_t downscale, SynaplexProgressCallback progressCallback, void* progressContext);
    ImageRecord failTiledFloat();
    uint8_t* runTiledBytes(const uint8_t* samples, int32_t width, int32_t height, int32_t tileSize,
                           int32_t innerSize, bool argmax, float inputScale, float outputScale, int32_t factor,
                           SynaplexProgressCallback progressCallback, void* progressContext);
    // Empty when the network reads tileSize x tileSize x channels floats, else why not.
    std::string checkTileMatchesNetwork(int32_t tileSize, int32_t channels) const;

    // The float tiled prediction's working images, kept from call to call
    // like its result, so that a run of frames of one size allocates nothing.
    OwnedImage floatWorkingImage;
    // Two tiles: the next one is cropped while the network runs on the other.
    OwnedImage floatTileImages[2];
    OwnedImage floatStitchedImage;
};

}  // namespace synaplex
