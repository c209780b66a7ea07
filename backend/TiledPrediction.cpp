// Predictions over images of any size: the network runs on overlapping square
// tiles, only the centre of each tile's output is kept, and the stitched
// result is brought back to the caller's size.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Assertion.h"
#include "BackendSettings.h"
#include "CopyWorker.h"
#include "ModelLogicONNX.h"
#include "OrtSupport.h"
#include "SynaplexClass.h"
#include "SynaplexException.h"
#include "utils_image_cropping.h"
#include "utils_image_resize.h"

namespace synaplex {

namespace {

// Float tiled predictions running in the process; the backend is not reentrant.
std::atomic<int32_t> tiledCallsInProgress{0};

// Counts the float tiled predictions running at once. A second one undoes its own increment before
// throwing, since a constructor that throws never reaches the destructor.
class TiledCallGuard {
public:
    TiledCallGuard() {
        if (++tiledCallsInProgress > 1) {
            --tiledCallsInProgress;
            throw SynaplexException();
        }
    }
    TiledCallGuard(const TiledCallGuard&) = delete;
    TiledCallGuard& operator=(const TiledCallGuard&) = delete;
    ~TiledCallGuard() { --tiledCallsInProgress; }
};

// Empty when the image and the tiling describe buffers that can be read and
// written, else why not.
std::string checkTiling(const void* samples, int32_t width, int32_t height, int32_t channels, int32_t tileSize,
                        int32_t innerSize, int32_t downscale) {
    // INT_MIN is refused because std::abs of it overflows. The factor may not exceed width or
    // height, so the downscaled image keeps at least one pixel: width 100 at downscale 3 gives 33.
    const bool usable = samples && width > 0 && height > 0 && channels > 0 && tileSize > 0 && innerSize > 0 &&
                        innerSize <= tileSize && downscale != 0 && downscale != INT_MIN &&
                        std::abs(downscale) <= width && std::abs(downscale) <= height;
    if (usable) return {};
    return "Synaplex error: cannot tile a " + std::to_string(width) + " x " + std::to_string(height) + " x " +
           std::to_string(channels) + " image (tileSize " + std::to_string(tileSize) + ", innerSize " +
           std::to_string(innerSize) + ", downscale " + std::to_string(downscale) + ")\n";
}

// The number of steps needed to cover the length, rounded up: 1000 pixels at step 256 give
// ceil(3.906) = 4 tiles.
int32_t tileCount(int32_t length, int64_t step) {
    return static_cast<int32_t>(std::ceil(static_cast<float>(length) / static_cast<float>(step)));
}

// Returns true when the callback asks to cancel. The percent is done * 100 / tiles, so 3 of 12
// reports 25. done advances only when the run goes on, and stays 0 without a callback.
bool reportProgress(SynaplexProgressCallback callback, void* context, int32_t& done, int32_t tiles, int32_t count) {
    if (!callback) return false;
    const float percent = static_cast<float>(done) / (static_cast<float>(tiles) / 100.0f);
    if (callback(context, percent, count)) return true;
    ++done;
    return false;
}

std::string describeFirstSample(const ImageRecord& image) {
    char text[64];
    // A record without data prints 0.
    std::snprintf(text, sizeof text, "%f", image.data ? static_cast<double>(image.data[0]) : 0.0);
    return text;
}

}  // namespace

// The guard is built outside the try, so a concurrent call's SynaplexException reaches the caller.
// An exception from the run is caught here, and errorText and the log get its message.
ImageRecord SynaplexClass::predictByTilesImageFloat(const ImageRecord& original_image, int32_t tileSize,
                                                    int32_t innerSize, int32_t downscale,
                                                    SynaplexProgressCallback progressCallback,
                                                    void* progressContext) {
    log("*predictByTilesImageFloat start");
    TiledCallGuard guard;
    try {
        return runTiledFloat(original_image, tileSize, innerSize, downscale, progressCallback, progressContext);
    } catch (const std::exception& error) {
        const std::string message = "Exception in predictByTilesImageFloat: " + describeException(error);
        errorText += message;
        log(message);
        return failTiledFloat();
    }
}

// Releases the kept result, so a failed call never leaves an earlier frame's output to be read.
ImageRecord SynaplexClass::failTiledFloat() {
    image::release(outputFloatFull);
    return {};
}

ImageRecord SynaplexClass::runTiledFloat(const ImageRecord& original_image, int32_t tileSize, int32_t innerSize,
                                         int32_t downscale, SynaplexProgressCallback progressCallback,
                                         void* progressContext) {
    // Only the size of downscale sets the factor; its sign chooses the detail step at the end.
    const int32_t m = std::abs(downscale);
    // Checked before checkTileMatchesNetwork, which dereferences modelLogic.
    if (!modelLogic) return failTiledFloat();
    const int32_t channels = original_image.numChannels;
    std::string refusal = checkTiling(original_image.data, original_image.width, original_image.height, channels,
                                      tileSize, innerSize, downscale);
    if (refusal.empty()) refusal = checkTileMatchesNetwork(tileSize, channels);
    if (!refusal.empty()) {
        errorText += refusal;
        return failTiledFloat();
    }

    const auto outOfMemory = [this] {
        errorText += "Not enough RAM to process the image. Please try to downscale the image or add more RAM\n";
        log("Not enough RAM to process the image. Please try to downscale the image or add more ram");
        return failTiledFloat();
    };
    // For a factor of 2 or more, the network sees a box-reduced copy: 1001 x 600 at m 2 gives a
    // 500 x 300 working image. A factor of 1 uses the caller's image without copying.
    if (m >= 2) {
        if (!floatWorkingImage.reshape(original_image.width / m, original_image.height / m, channels))
            return outOfMemory();
        downscaleBoxClamped(original_image.data, original_image.width, original_image.height, channels,
                            floatWorkingImage.record().data, floatWorkingImage.record().width,
                            floatWorkingImage.record().height, m);
    }
    const ImageRecord& working = m >= 2 ? floatWorkingImage.record() : original_image;

    // The margin cut from each side of a tile's output: tile 256 and inner 200 give 28. An odd
    // difference rounds down.
    const int32_t border = (tileSize - innerSize) / 2;
    // Counted on the full-size image with a step of innerSize * m: 1001 pixels at inner 200 and m
    // 2 give ceil(2.5) = 3 columns, whose 600 centre pixels cover the 500-pixel working width.
    const int32_t columns = tileCount(original_image.width, int64_t{innerSize} * m);
    const int32_t rows = tileCount(original_image.height, int64_t{innerSize} * m);
    const int32_t tiles = rows * columns;
    // Both buffers take the network's input shape and are kept for the next call.
    for (OwnedImage& tile : floatTileImages)
        if (!tile.reshape(tileSize, tileSize, channels)) return outOfMemory();
    const auto crop = [&](int32_t t, bool parallel) {
        // Tile t is read into buffer t % 2 from column t % columns and row t / columns. The window
        // starts one border before its centre: t 4 with 3 columns starts at (172, 172).
        cropWithPadding(working, floatTileImages[t % 2].record(), t % columns * innerSize - border,
                        t / columns * innerSize - border, parallel);
    };
    // Only the tile's centre is kept.
    const auto paste = [&](int32_t t, const ImageRecord& tileOutput) {
        // The centre is cut from (border, border) of the output and placed at multiples of
        // innerSize; pastePatch clips it at the right and bottom of the stitched image.
        pastePatch(floatStitchedImage.record(), tileOutput, t % columns * innerSize, t / columns * innerSize, border,
                   border, innerSize, innerSize);
    };
    // The result is brought to full size in bands, as rows of tiles are stitched.
    const float scale = 1.0f / static_cast<float>(m);
    int32_t resizedRows = 0;
    // Resizes the full-size rows from resizedRows up to the end row that bilinearRowsWithin gives
    // for the stitched rows ready so far. Keeping resizedRows makes each band resized once.
    const auto resizeRowsWithin = [&](int32_t stitchedRows) {
        const ImageRecord& stitched = floatStitchedImage.record();
        const int32_t endRow = bilinearRowsWithin(stitchedRows, stitched.height, outputFloatFull.height, scale);
        resizeBilinearRows(stitched.data, outputFloatFull.data, stitched.width, stitched.height, outputFloatFull.width,
                           stitched.numChannels, scale, scale, resizedRows, endRow);
        resizedRows = endRow;
    };
    // Nothing else runs yet: the first crop takes every core.
    crop(0, true);
    // The copies run beside the network, which leaves part of the machine
    // idle: the previous tile's centre into place, the rows of tiles finished
    // with it to full size, and the next tile's crop. The runner keeps the
    // previous output whole through the next run.
    CopyWorker copies;
    // Waits for the worker and rethrows any exception its task raised.
    const auto copiesFinished = [&copies] {
        if (const std::exception_ptr error = copies.wait()) std::rethrow_exception(error);
    };
    // The copies write into the kept buffers: a failure waits for them first.
    const auto fail = [&] {
        // The worker's error, if any, is dropped here: the failure already has its own text.
        copies.wait();
        return failTiledFloat();
    };
    // The output of the last run, pasted while the next one runs.
    ImageRecord unpasted;
    int32_t done = 0;
    // Each pass starts the copies for tile t - 1 and t + 1, runs the network on tile t, then
    // waits. The crop writes buffer (t + 1) % 2 while the network reads t % 2, and the wait
    // ensures the next tile is whole before it runs.
    for (int32_t t = 0; t < tiles; ++t) {
        // No task is running here because the previous pass waited at 353, so the kept buffers can
        // be released at once.
        if (reportProgress(progressCallback, progressContext, done, tiles, tiles)) return failTiledFloat();
        copies.start([&, t, unpasted] {
            if (t > 0) paste(t - 1, unpasted);
            // A tile that opens a new row means the row above is fully pasted: with 3 columns, t 6
            // makes 400 stitched rows ready for resizing.
            if (t > 0 && t % columns == 0) resizeRowsWithin(t / columns * innerSize);
            // Cropped on one core, since the network is using the rest.
            if (t + 1 < tiles) crop(t + 1, false);
        });
        const ImageRecord& tile = floatTileImages[t % 2].record();
        modelLogic->prepareRun();
        log("*** Processing tile " + std::to_string(t % columns) + "x" + std::to_string(t / columns));

        ImageRecord tileOutput;
        try {
            tileOutput = modelLogic->runModel(tile.data, tileSize, tileSize, channels);
        } catch (const std::exception& error) {
            errorText += "Exception in runModel " + describeException(error);
            log("PredictByTilesImageFloat exception! Quitting");
            return fail();
        }
        // A null buffer or zero channels ends the run with error text.
        if (tileOutput.numChannels == 0 || !tileOutput.data) {
            errorText += "\nModel returned 0 channels\n";
            log("PredictByTilesImageFloat Model returned 0 channels");
            return fail();
        }
        // The tiles cover the working image, so the kept buffers' old samples
        // are all replaced. Shaped before the first paste starts.
        if (t == 0 && (!floatStitchedImage.reshape(working.width, working.height, tileOutput.numChannels) ||
                       !image::allocate(outputFloatFull, original_image.width, original_image.height,
                                        tileOutput.numChannels))) {
            errorText += "Not enough RAM during AI inference";
            return fail();
        }
        // Only the tile's centre is pasted, so the output must cover it.
        if (tileOutput.width < border + innerSize || tileOutput.height < border + innerSize ||
            tileOutput.numChannels != floatStitchedImage.record().numChannels) {
            errorText += "Synaplex error: the network output (" + std::to_string(tileOutput.width) + " x " +
                         std::to_string(tileOutput.height) + " x " + std::to_string(tileOutput.numChannels) +
                         ") does not cover the tile centre\n";
            return fail();
        }
        // The wait lets unpasted and the tile buffers be reused on the next pass.
        copiesFinished();
        unpasted = tileOutput;
    }
    // Every run succeeded: the count of tiled predictions is written beside the last copies.
    copies.start([this] {
        ++tilesSplitCount;
        writeSetting("Synaplex", "tilessplit", std::to_string(tilesSplitCount));
        writeSetting("Synaplex", "Device", "Synaplex ONNX");
    });
    paste(tiles - 1, unpasted);
    resizeRowsWithin(working.height);
    // Only a negative downscale reaches restoreDetail.
    if (downscale < 0) restoreDetail(outputFloatFull, original_image, working, m);
    // The final report passes 0 as its count, and its return value is ignored.
    if (progressCallback) progressCallback(progressContext, 100.0f, 0);
    copiesFinished();
    log("PredictByTilesImageFloat Done, returning " + describeFirstSample(outputFloatFull));
    // Any text in errorText, even from an earlier call, gives the empty record while
    // outputFloatFull stays allocated.
    if (!errorText.empty()) return {};
    return outputFloatFull;
}

uint8_t* SynaplexClass::predictByTiles(const uint8_t* samples, int32_t width, int32_t height, int32_t numChannels,
                                       int32_t tileSize, int32_t innerSize, bool argmax, float inputScale,
                                       float outputScale, int32_t downscale,
                                       SynaplexProgressCallback progressCallback, void* progressContext) {
    // Returns null with no text of its own; the constructor already wrote one when no runner was
    // made.
    if (!modelLogic) return nullptr;
    std::string refusal = checkTiling(samples, width, height, numChannels, tileSize, innerSize, downscale);
    // runTiledBytes fixes its channel count at 3.
    if (refusal.empty() && numChannels != 3)
        refusal = "Synaplex error: the 8-bit prediction takes 3 channels, not " + std::to_string(numChannels) + "\n";
    // Keeps fullTile = tileSize * m, computed in int32 in runTiledBytes, well inside the int
    // range: 512 at downscale 4 gives 2048.
    if (refusal.empty() && int64_t{tileSize} * std::abs(downscale) > INT_MAX / 2)
        refusal = "Synaplex error: tiles of " + std::to_string(tileSize) + " pixels at downscale " +
                  std::to_string(downscale) + " are too large\n";
    // The network sees the reduced tile, so tileSize, not tileSize * m, is checked.
    if (refusal.empty()) refusal = checkTileMatchesNetwork(tileSize, numChannels);
    if (!refusal.empty()) {
        errorText += refusal;
        return nullptr;
    }
    // A negative factor works like the positive one here.
    try {
        return runTiledBytes(samples, width, height, tileSize, innerSize, argmax, inputScale, outputScale,
                             std::abs(downscale), progressCallback, progressContext);
    } catch (const std::exception& error) {
        errorText += "Exception in processing tile: " + describeException(error);
    } catch (...) {
        // Exceptions of any type become error text, so none leaves this call.
        errorText += "Exception in processing tile: ...";
    }
    return nullptr;
}

uint8_t* SynaplexClass::runTiledBytes(const uint8_t* samples, int32_t width, int32_t height, int32_t tileSize,
                                      int32_t innerSize, bool argmax, float inputScale, float outputScale,
                                      int32_t m, SynaplexProgressCallback progressCallback, void* progressContext) {
    constexpr int32_t channels = 3;
    // The geometry is in full-resolution pixels; the network sees tiles reduced by m.
    const int32_t fullTile = tileSize * m;
    const int32_t step = innerSize * m;
    const int32_t border = (fullTile - step) / 2;
    const int32_t columns = tileCount(width, step);
    const int32_t rows = tileCount(height, step);

    // Allocated on the first tile and reused for every later one.
    OwnedImage tileImage, reducedTile, restoredTile;
    std::unique_ptr<uint8_t[]> tileBytes;
    int32_t done = 0;
    for (int32_t j = 0; j < rows; ++j) {
        for (int32_t i = 0; i < columns; ++i) {
            // A failed allocation here returns null without error text.
            if (!tileImage.record().data && !tileImage.reshape(fullTile, fullTile, channels)) return nullptr;
            // Progress counts all tiles, but the callback's count is the number of rows.
            if (reportProgress(progressCallback, progressContext, done, rows * columns, rows)) return nullptr;

            // Fill the tile from the bytes, repeating the nearest edge pixel outside the image.
            float* tile = tileImage.record().data;
            for (int32_t y = 0; y < fullTile; ++y) {
                // Clamping repeats the edge rows and columns, so tiles past the image read no
                // memory outside it.
                const int32_t sourceY = std::clamp(j * step - border + y, 0, height - 1);
                const uint8_t* sourceRow = samples + int64_t{sourceY} * width * channels;
                float* tileRow = tile + int64_t{y} * fullTile * channels;
                for (int32_t x = 0; x < fullTile; ++x) {
                    const int32_t sourceX = std::clamp(i * step - border + x, 0, width - 1);
                    for (int32_t c = 0; c < channels; ++c)
                        tileRow[x * channels + c] = static_cast<float>(sourceRow[sourceX * channels + c]) * inputScale;
                }
            }
            const ImageRecord* networkInput = &tileImage.record();
            if (m > 1) {
                if (!reducedTile.record().data && !reducedTile.reshape(tileSize, tileSize, channels)) {
                    errorText += "Synaplex error - failed to allocate memory for rescaling";
                    return nullptr;
                }
                downscaleBox(tileImage.record(), reducedTile.record(), m);
                networkInput = &reducedTile.record();
            }
            // Checked on every tile, before each run.
            if (!modelLogic->isModelLoaded()) {
                errorText += "Synaplex error: model not loaded, can't predict";
                return nullptr;
            }
            modelLogic->prepareRun();
            ImageRecord tileOutput = modelLogic->runModel(networkInput->data, tileSize, tileSize, channels);
            // A null or channel-less output returns null with no error text.
            if (tileOutput.numChannels == 0 || !tileOutput.data) return nullptr;
            // The output is read as a tileSize x tileSize image; a smaller one would be read past its end.
            if (tileOutput.width != tileSize || tileOutput.height != tileSize) {
                errorText += "Synaplex error: the network output (" + std::to_string(tileOutput.width) + " x " +
                             std::to_string(tileOutput.height) + ") does not match the tile\n";
                return nullptr;
            }
            // The output is enlarged back to fullTile so its centre lines up with the full-size
            // bytes.
            if (m > 1) {
                if (!restoredTile.reshape(fullTile, fullTile, tileOutput.numChannels)) {
                    errorText += "Synaplex error: failed to allocate RAM buffer for argmax";
                    return nullptr;
                }
                const float scale = 1.0f / static_cast<float>(m);
                resizeBilinear(tileOutput.data, restoredTile.record().data, tileSize, tileSize, fullTile, fullTile,
                               tileOutput.numChannels, scale, scale);
                tileOutput = restoredTile.record();
            }

            // argmax keeps one channel, the winning index per pixel.
            const int32_t outputChannels = argmax ? 1 : tileOutput.numChannels;
            const int64_t tileSamples = int64_t{fullTile} * fullTile * outputChannels;
            // tileBytes is sized with the first tile's channel count; later tiles must match it.
            SHADELIFT_ASSERT_TEXT(!tileBytes || outputCharFull.numChannels == outputChannels,
                                 "fullImage.numChannels == patchImage.numChannels");
            if (!tileBytes) {
                // Allocated without throwing, so a shortage becomes error text rather than an
                // exception.
                tileBytes.reset(new (std::nothrow) uint8_t[tileSamples]);
                if (!tileBytes) {
                    errorText += argmax ? "Synaplex error: failed to allocate RAM buffer for argmax"
                                        : "Synaplex error: failed to allocate RAM buffer for bitdepth conversion";
                    return nullptr;
                }
            }
            if (argmax) {
                argmaxChannels(tileOutput.data, tileBytes.get(), int64_t{fullTile} * fullTile * tileOutput.numChannels,
                               tileOutput.numChannels);
            } else {
                for (int64_t k = 0; k < tileSamples; ++k) {
                    // Rounded to nearest, clamped to a byte; NaN becomes 0.
                    const float value = tileOutput.data[k] * outputScale + 0.5f;
                    // Output 0.5 at scale 255 gives 128.0 and the byte 128. Values past 255
                    // saturate, and anything below 1, NaN included, becomes 0.
                    tileBytes[k] = value >= 255.0f ? 255 : value >= 1.0f ? static_cast<uint8_t>(value) : 0;
                }
            }
            // Called on every tile with the caller's size and the output channel count.
            if (!image::allocate(outputCharFull, width, height, outputChannels)) {
                errorText += "Synaplex error: failed to allocated RAM for outputCharFull";
                return nullptr;
            }
            // Copy the tile's centre, clipped at the right and bottom edges.
            const int32_t copyWidth = std::min(step, width - i * step);
            const int32_t copyHeight = std::min(step, height - j * step);
            for (int32_t y = 0; y < copyHeight; ++y) {
                // Each row starts at the border of the tile, the first pixel of its centre.
                const uint8_t* from = tileBytes.get() + (int64_t{border + y} * fullTile + border) * outputChannels;
                uint8_t* to = outputCharFull.data + (int64_t{j * step + y} * width + i * step) * outputChannels;
                std::memcpy(to, from, static_cast<size_t>(copyWidth) * outputChannels);
            }
        }
    }
    if (progressCallback) progressCallback(progressContext, 100.0f, rows);
    // The buffer belongs to the context and stays valid until its next allocation or release.
    return outputCharFull.data;
}

}  // namespace synaplex
