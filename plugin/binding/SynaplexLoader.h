#pragma once
// Finds the backend library beside the plug-in, binds its C functions by
// name, creates the backend context and checks the interface version. Every
// problem is shown to the user at once and reported as false; call-throughs
// to functions that are not bound return a neutral result.

#include <mutex>
#include <string>

#include "SynaplexApi.h"

namespace shadelift {

class SynaplexLoader {
public:
    // The ONNX Runtime backend build; the only variant this plug-in loads.
    static constexpr int onnxVariant = 4;

    SynaplexLoader(int32_t flags, std::string modelName, std::string productName);
    SynaplexLoader(const SynaplexLoader&) = delete;
    SynaplexLoader& operator=(const SynaplexLoader&) = delete;
    ~SynaplexLoader();

    // Loads the backend library from the "synaplex" folder beside the module
    // holding `pluginModule` (else beside that module), after releasing the
    // library and context of an earlier call. An empty file name means the
    // variant's default; a module whose folder cannot be found loads nothing.
    // A file-system failure other than a missing path throws
    // std::filesystem::filesystem_error.
    bool loadBackend(const void* pluginModule, int variant, int resourceId, const std::u16string& fileName);
    // Binds the functions, creates the context once and, unless skipped, checks the version.
    bool bindBackend(bool skipChecks);
    void unbindBackend();

    void initializeSynaplex(const char* applicationName, int32_t flags, char* information);
    float getSynaplexVersion(const char* text1, const char* text2, bool flag);
    bool loadModelEx(const void* modelBytes, int32_t byteCount, const char* inputName, const char* outputName,
                     int32_t extraLoadValue, int32_t outputLayout);
    float* predictByTilesFloat(float* samples, int32_t width, int32_t height, int32_t channels, int32_t tileSize,
                               int32_t innerSize, int32_t downscale, SynaplexProgressCallback progressCallback,
                               void* progressContext);
    // Loads the face detector network into a context of its own beside the
    // retouching network's; false when the backend refuses it.
    bool loadFaceDetector(const void* modelBytes, int32_t byteCount);
    // Runs the face detector once on `samples` (its whole input); the result
    // belongs to the backend until the next detection. Null on failure.
    const float* detectFaces(float* samples, int32_t width, int32_t height, int32_t channels);
    // The backend's error text, at most min(maximumLength, 2048) bytes.
    std::string getErrorText(int32_t maximumLength);
    void getErrorText(char* buffer, int32_t length);
    void deallocateImage();
    void deallocateModel();

    SynaplexHandle context() const { return context_; }
    const std::u16string& libraryPath() const { return libraryPath_; }

private:
    // Deletes the context with the library's own deleteContext, unloads the library and forgets its functions.
    void releaseLibrary();

    struct BoundFunctions {
        decltype(&::createContext) createContext = nullptr;
        decltype(&::deleteContext) deleteContext = nullptr;
        decltype(&::getNNEngineInformation) getNNEngineInformation = nullptr;
        decltype(&::getModelInformation) getModelInformation = nullptr;
        decltype(&::initializeSynaplex) initializeSynaplex = nullptr;
        decltype(&::getSynaplexVersion) getSynaplexVersion = nullptr;
        decltype(&::loadModel) loadModel = nullptr;
        decltype(&::loadModelEx) loadModelEx = nullptr;
        decltype(&::predictByTiles) predictByTiles = nullptr;
        decltype(&::predictByTilesFloat) predictByTilesFloat = nullptr;
        decltype(&::predictByTilesImageFloat) predictByTilesImageFloat = nullptr;
        decltype(&::predictFloat) predictFloat = nullptr;
        decltype(&::predict2InputsFloat) predict2InputsFloat = nullptr;
        decltype(&::predict3InputsFloat) predict3InputsFloat = nullptr;
        decltype(&::deallocateModel) deallocateModel = nullptr;
        decltype(&::deallocateImage) deallocateImage = nullptr;
        decltype(&::getErrorText) getErrorText = nullptr;
        decltype(&::getDeviceNameByIndex) getDeviceNameByIndex = nullptr;
    };

    std::u16string libraryPath_;
    BoundFunctions functions_;
    SynaplexHandle context_ = nullptr;
    SynaplexHandle faceContext_ = nullptr;
    std::mutex loaderLock_;
    int32_t flags_;
    std::string modelName_;
    std::string productName_;
    void* backendModule_ = nullptr;
};

}  // namespace shadelift
