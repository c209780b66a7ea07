#include "AIObject.h"

#include <memory>
#include <new>

#include "EmbeddedNetwork.h"
#include "FaceDetectorNetwork.h"
#include "utils_settings.h"

namespace shadelift {

namespace {
// A loader left to the process stays reachable, like the library it keeps
// loaded, so that a leak check at exit does not count it; never read.
SynaplexLoader* volatile abandonedLoader = nullptr;
}  // namespace

AIObject::AIObject() : decipher(decipherNetwork) { renewLoader(); }

AIObject::~AIObject() { releaseBackend(); }

int32_t AIObject::readFlagsDigit() {
    const std::string value = readUserSetting(displayName, "synaplexFlags", "0", true);
    return (value + "0")[0] - '0';
}

bool AIObject::loadEmbeddedModel() {
    modelBytes = embedded::networkBlock;
    modelByteCount = embedded::networkBlockSize;
    const std::unique_ptr<uint8_t[]> network(new uint8_t[modelByteCount]);
    decipher(network.get(), modelBytes, modelByteCount);
    return loader->loadModelEx(network.get(), static_cast<int32_t>(modelByteCount), inputName.c_str(),
                               outputName.c_str(), 1, 1);
}

bool AIObject::loadFaceDetector() {
    return loader->loadFaceDetector(embedded::faceDetectorBlock, static_cast<int32_t>(embedded::faceDetectorBlockSize));
}

void AIObject::renewLoader() {
    loader = std::make_unique<SynaplexLoader>(readFlagsDigit(), modelName, "Kestrova Shadelift Premier");
}

bool AIObject::holdsLoader() {
    std::lock_guard lock(modelLock);
    return loader != nullptr;
}

void AIObject::abandonBackend() {
    std::lock_guard lock(modelLock);
    abandonedLoader = loader.release();
    modelBytes = nullptr;
}

void AIObject::releaseBackend() {
    std::lock_guard lock(modelLock);
    try {
        if (loader) {
            loader->deallocateImage();
            loader->deallocateModel();
            loader.reset();
        }
        modelBytes = nullptr;
    } catch (...) {
        // Releasing happens on the way out; nothing is left to report to.
    }
}

}  // namespace shadelift
