// The engine's life cycle: loading the backend and the network, and the
// frame images.

#include "PluginVideoEngine.h"

#include <algorithm>

#include "ImageBuffer.h"
#include "utils_messages.h"
#include "utils_text.h"

namespace shadelift {

namespace {
// Built once when the library's statics start, and used as the title of every message box in this
// file.
const std::string messageTitle = wideToUtf8(displayName);
}

// disposeImages releases only networkInput and outputBuffer, so the other two images are released
// here.
PluginVideoEngine::~PluginVideoEngine() {
    disposeImages();
    image::release(inputBuffer);
    image::release(correctionMap);
}

bool PluginVideoEngine::initialize(const void* pluginModule, void*) {
    std::lock_guard lock(model.modelLock);
    // A set modelBytes counts as a loaded network, so repeat calls return at once without touching
    // the loader.
    if (model.modelBytes) return true;
    if (!model.loader) model.renewLoader();
    model.loader->loadBackend(pluginModule, SynaplexLoader::onnxVariant, 0, u"");
    try {
        // A false bindBackend and a throw both clear modelBytes, so the next initialize starts
        // over.
        if (!model.loader->bindBackend(false)) {
            model.modelBytes = nullptr;
            showMessage(messageTitle, "Failed to load Synaplex library, wrong version", "Error");
            return false;
        }
    } catch (...) {
        showMessage(messageTitle, "SynaplexLoad error: Exception in loading net.", "Error");
        model.modelBytes = nullptr;
        return false;
    }
    try {
        const std::string productName = wideToUtf8(displayName);
        model.loader->initializeSynaplex(productName.c_str(), AIObject::readFlagsDigit(), model.infoText);
        // The network is loaded before the face detector; a failure of either returns false after
        // telling the user.
        if (!model.loadEmbeddedModel()) {
            // The first fetch empties the context's part, so the message carries the runner's.
            char details[1024] = {};
            model.loader->getErrorText(details, sizeof details);
            log(details);
            showMessage(messageTitle, "Failed to parse model! Can't continue.\n" + model.loader->getErrorText(1024),
                        productName + " Error");
            return false;
        }
        if (!model.loadFaceDetector()) {
            showMessage(messageTitle,
                        "Failed to load the face detector! Can't continue.\n" + model.loader->getErrorText(1024),
                        productName + " Error");
            return false;
        }
        return true;
    } catch (...) {
        showMessage(messageTitle, "Maskwright error: Exception in loading net.", "Error");
        model.modelBytes = nullptr;
        return false;
    }
}

void PluginVideoEngine::log(std::string) {}

bool PluginVideoEngine::prepareFrame(int32_t frameWidth, int32_t frameHeight) {
    return allocateImages(frameWidth, frameHeight);
}

ImageRecord& PluginVideoEngine::inputImage() { return inputBuffer; }

bool PluginVideoEngine::setParameters(host::ParamList) { return true; }

bool PluginVideoEngine::allocateImages(int32_t frameWidth, int32_t frameHeight) {
    std::lock_guard lock(frameLock);
    // width and height follow every call, even when the images are kept, since process reads them.
    width = frameWidth;
    height = frameHeight;
    // preparedWidth is 0 until an allocation succeeds and after disposeImages, so a 1920x1080
    // frame after another 1920x1080 frame keeps its images and map, while any other size or a
    // fresh engine reallocates.
    if (preparedWidth != 0 && frameWidth == preparedWidth && frameHeight == preparedHeight) return true;
    // disposeImages takes processLock, so this waits for a running frame before freeing its
    // images.
    disposeImages();
    allocateGpuBuffers(frameWidth, frameHeight);
    const bool allocated = image::allocate(inputBuffer, frameWidth, frameHeight, 3) &&
                           image::allocate(networkInput, frameWidth, frameHeight, 3) &&
                           image::allocate(outputBuffer, frameWidth, frameHeight, 3) &&
                           image::allocate(correctionMap, frameWidth, frameHeight, 1);
    // preparedWidth stays 0 on failure, so the next call tries to allocate again.
    if (!allocated) {
        showMessage(messageTitle, "Not enough RAM to process the image!", "Error");
        return false;
    }
    // New images hold no frame yet: no correction, and the next frame counts as changed.
    std::fill_n(correctionMap.data, image::pixelCount(correctionMap), 0.0f);
    std::fill_n(inputBuffer.data, image::pixelCount(inputBuffer) * 3, 0.0f);
    // Clearing mapSource makes the next process predict even when the caller reports no input
    // change.
    mapSource = {};
    preparedWidth = frameWidth;
    preparedHeight = frameHeight;
    return true;
}

bool PluginVideoEngine::allocateGpuBuffers(int32_t, int32_t) { return true; }

bool PluginVideoEngine::disposeImages() {
    // Same lock as process, so no frame runs while its images go.
    std::lock_guard lock(processLock);
    preparedWidth = 0;
    preparedHeight = 0;
    releaseGpuBuffers();
    log("disposing images... ");
    image::release(networkInput);
    image::release(outputBuffer);
    return true;
}

void PluginVideoEngine::releaseBackend() {
    std::lock_guard lock(processLock);
    // The map made with the old backend is dropped, so after the next initialize the first frame
    // predicts again.
    mapSource = {};
    model.releaseBackend();
}

void PluginVideoEngine::abandonBackend() {
    std::lock_guard lock(processLock);
    mapSource = {};
    model.abandonBackend();
}

bool PluginVideoEngine::releaseGpuBuffers() {
    log("deallocating CL buffers...");
    return true;
}

}  // namespace shadelift
