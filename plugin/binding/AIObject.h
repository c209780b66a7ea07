#pragma once
// Everything the plug-in keeps of the backend: the loader with its context,
// the embedded network and the lock that keeps loading, inference and
// release apart.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "SynaplexLoader.h"

namespace shadelift {

// The name under which the effect keeps its per-user settings and announces itself.
inline const std::u16string displayName = u"Kestrova Shadelift Premiere";

class AIObject {
public:
    AIObject();
    AIObject(const AIObject&) = delete;
    AIObject& operator=(const AIObject&) = delete;
    virtual ~AIObject();

    // The flags digit from the per-user setting "synaplexFlags": its first
    // digit, 0 for an empty value.
    static int32_t readFlagsDigit();

    // Deciphers the embedded network into a temporary buffer and hands it to
    // the backend; the buffer is gone when this returns.
    bool loadEmbeddedModel();
    // Hands the embedded face detector to the backend.
    bool loadFaceDetector();
    // Releases the backend's results, model, context and library.
    void releaseBackend();
    // Forgets the loader without releasing anything it holds.
    void abandonBackend();
    // A loader for the next load, after the backend has been released.
    void renewLoader();
    // Whether a loader is there; under modelLock, as a set-up may renew it beside a render.
    bool holdsLoader();

    std::mutex modelLock;
    std::unique_ptr<SynaplexLoader> loader;
    std::string modelName = "segmentationShadelift";
    uint64_t modelByteCount = 0;
    std::string inputName;
    std::string outputName;
    char infoText[1024] = {};
    // Set once a load reaches the model step; the engine then counts as initialised.
    const uint8_t* modelBytes = nullptr;
    std::function<void(uint8_t* output, const uint8_t* input, size_t length)> decipher;
};

}  // namespace shadelift
