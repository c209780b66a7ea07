/*
 * Loads the Synaplex backend library from the plug-in's own folder, binds its exported functions
 * and forwards calls to them for a main context and a face-detector context. loadBackend comes
 * first. bindBackend then creates the main context and, unless checks are skipped, requires every
 * export except loadModelEx and a matching version. After that the load, predict and deallocate
 * wrappers can be used. Each wrapper checks its function pointer first, so an unbound loader gives
 * null, false, -1 or an empty result instead of calling through. releaseLibrary, also run by the
 * destructor, deletes both contexts, unloads the library and clears the bindings.
 */
#include "SynaplexLoader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <type_traits>

#include "platform/Library.h"
#include "utils_messages.h"
#include "utils_module.h"
#include "utils_text.h"

namespace shadelift {

namespace {

constexpr const char* messageTitle = "Synaplex";
constexpr const char* backendName = "SynaplexONNXDemo";
constexpr const char* bindErrorCaption = "Kestrova Synaplex error";
// A version passes when it is within 0.0005 of 1.205: 1.2054 passes and 1.206 fails.
constexpr float expectedVersion = 1.205f;
constexpr float versionTolerance = 0.0005f;
// Size of the stack buffer for error texts; larger requests are cut down to it.
constexpr int32_t errorTextCapacity = 2048;
// Context names are copied into a buffer of this size, so at most 255 characters and a terminator
// reach the backend.
constexpr size_t modelNameCapacity = 256;

// False only when the path is absent; any other file-system failure throws.
bool pathExists(const std::u16string& path) { return std::filesystem::exists(std::filesystem::path(path)); }

}  // namespace

// Only stores the settings; nothing is loaded until loadBackend.
SynaplexLoader::SynaplexLoader(int32_t flags, std::string modelName, std::string productName)
    : flags_(flags), modelName_(std::move(modelName)), productName_(std::move(productName)) {}

SynaplexLoader::~SynaplexLoader() { releaseLibrary(); }

void SynaplexLoader::releaseLibrary() {
    // A failed check unbinds the functions but keeps the context, which is
    // still the library's to delete.
    auto deleteBackendContext = functions_.deleteContext
                                    ? functions_.deleteContext
                                    : reinterpret_cast<decltype(&::deleteContext)>(
                                          platform::findSymbol(backendModule_, "deleteContext"));
    // Both contexts go through the same delete function, and each is cleared so a second release
    // leaves it alone.
    for (SynaplexHandle* context : {&context_, &faceContext_}) {
        if (deleteBackendContext && *context) {
            deleteBackendContext(*context);
            *context = nullptr;
        }
    }
    // Unloading comes after the contexts are deleted, because the delete function lives in this
    // library.
    if (backendModule_) {
        platform::unloadLibrary(backendModule_);
        backendModule_ = nullptr;
    }
    // Bindings are cleared last, since they point into the library that was just unloaded.
    unbindBackend();
}

bool SynaplexLoader::loadBackend(const void* pluginModule, int variant, int resourceId,
                                 const std::u16string& fileName) {
    // Any other variant fails before anything already loaded is released.
    if (variant != onnxVariant) return false;
    // Set-up again after a failed bind: the library loaded then goes with its own context.
    releaseLibrary();

    const std::u16string separator(1, static_cast<char16_t>(platform::pathSeparator));
    const std::u16string folder = moduleFolder(pluginModule);
    // Without it the search would start at the root, where anyone can plant a library.
    if (folder.empty()) {
        showMessage(messageTitle, "Synaplex libs not loaded: the plug-in's own folder cannot be found.",
                    bindErrorCaption);
        return false;
    }
    std::u16string subfolder = separator + u"synaplex" + separator;
    // The backend sits in a synaplex subfolder when there is one, otherwise next to the plug-in:
    // for folder F, either F/synaplex/name or F/name.
    if (!pathExists(folder + subfolder)) subfolder = separator;
    // An empty file name falls back to the platform's file name for the backend library.
    const std::u16string name = fileName.empty() ? utf8ToWide(platform::libraryFileName(backendName)) : fileName;

    // Only the plug-in's own folders are searched, never the current directory:
    // a library planted in the host's working folder must not be loaded into it.
    const std::u16string path = folder + subfolder + name;
    const bool found = pathExists(path);
    // A missing library only warns here; it fails further down, after the resource check.
    if (!found) showMessage(messageTitle, u"Warning! SYNAPLEXONNX DLL not found:\n" + path, "Warning");

    // The plug-in carries no model resources, so any identifier is missing.
    if (resourceId != 0) {
        showMessage(messageTitle, "Synaplex Loader failed to load model from resource: " + std::to_string(resourceId),
                    folder);
        return false;
    }

    // The path is kept even when the file is missing, so later messages can name it.
    libraryPath_ = path;
    if (!found) {
        showMessage(messageTitle, wideToUtf8(libraryPath_) + "\nSynaplex libs not found.", folder);
        return false;
    }
    // On success the loader owns the module until releaseLibrary.
    backendModule_ = platform::loadLibrary(wideToUtf8(libraryPath_));
    if (!backendModule_) {
        showMessage(messageTitle,
                    wideToUtf8(libraryPath_) + "\nSynaplex libs failed to load. Error: " +
                        std::to_string(platform::lastSystemErrorCode()) + "\n",
                    folder);
        return false;
    }
    return true;
}

bool SynaplexLoader::bindBackend(bool skipChecks) {
    // Casts each looked-up symbol to the exact type of the member it fills; a missing export
    // leaves that member null.
    auto bind = [this](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
            platform::findSymbol(backendModule_, name));
    };
    BoundFunctions& f = functions_;
    bind(f.createContext, "createContext");
    bind(f.deleteContext, "deleteContext");
    bind(f.getNNEngineInformation, "getNNEngineInformation");
    bind(f.getModelInformation, "getModelInformation");
    bind(f.initializeSynaplex, "initializeSynaplex");
    bind(f.getSynaplexVersion, "getSynaplexVersion");
    bind(f.loadModel, "loadModel");
    bind(f.loadModelEx, "loadModelEx");
    bind(f.predictByTiles, "predictByTiles");
    bind(f.predictByTilesFloat, "predictByTilesFloat");
    bind(f.predictByTilesImageFloat, "predictByTilesImageFloat");
    bind(f.predictFloat, "predictFloat");
    bind(f.predict2InputsFloat, "predict2InputsFloat");
    bind(f.predict3InputsFloat, "predict3InputsFloat");
    bind(f.deallocateModel, "deallocateModel");
    bind(f.deallocateImage, "deallocateImage");
    bind(f.getErrorText, "getErrorText");
    bind(f.getDeviceNameByIndex, "getDeviceNameByIndex");

    // A context from an earlier bind is kept, so binding again does not create a second one.
    if (f.createContext && !context_) {
        char name[modelNameCapacity] = {};
        // copy leaves the last byte zero, so longer names are cut short.
        modelName_.copy(name, modelNameCapacity - 1);
        context_ = f.createContext(flags_, name);
        // The detailed message needs getErrorText; without it, the general message below reports
        // the failure.
        if (!context_ && f.getErrorText) {
            showMessage(messageTitle,
                        "Synaplex libs initialization error: Context creation failed:\n" +
                            getErrorText(errorTextCapacity) + "\nCode:615\n<" + modelName_ + ">",
                        bindErrorCaption);
            return false;
        }
    }
    if (!context_) {
        showMessage(messageTitle,
                    "Synaplex libs initialization error: Context creation failed\n" + wideToUtf8(libraryPath_),
                    bindErrorCaption);
        return false;
    }
    // With checks skipped, whatever exports were found stay bound, and each wrapper's null check
    // covers the missing ones.
    if (skipChecks) return true;

    // A backend without loadModelEx still passes.
    const bool complete = f.createContext && f.deleteContext && f.getNNEngineInformation && f.getModelInformation &&
                          f.initializeSynaplex && f.getSynaplexVersion && f.loadModel && f.predictByTiles &&
                          f.predictByTilesFloat && f.predictByTilesImageFloat && f.predictFloat &&
                          f.predict2InputsFloat && f.predict3InputsFloat && f.deallocateModel &&
                          f.deallocateImage && f.getErrorText && f.getDeviceNameByIndex;
    if (!complete) {
        showMessage(messageTitle, "Synaplex libs version incorrect:\n" + wideToUtf8(libraryPath_), bindErrorCaption);
        // Unbinding keeps the context, which releaseLibrary still deletes by looking deleteContext
        // up again.
        unbindBackend();
        return false;
    }
    // Asked on the main context, which exists by this point.
    const float version = f.getSynaplexVersion(context_, nullptr, nullptr, false);
    // Written so that a NaN version fails as well.
    if (!(std::fabs(version - expectedVersion) <= versionTolerance)) {
        showMessage(messageTitle, "Synaplex libs version invalid\n" + wideToUtf8(libraryPath_),
                    productName_ + " Synaplex error");
        unbindBackend();
        return false;
    }
    return true;
}

void SynaplexLoader::unbindBackend() { functions_ = {}; }

void SynaplexLoader::initializeSynaplex(const char* applicationName, int32_t flags, char* information) {
    if (functions_.initializeSynaplex) functions_.initializeSynaplex(context_, applicationName, flags, information);
}

float SynaplexLoader::getSynaplexVersion(const char* text1, const char* text2, bool flag) {
    return functions_.getSynaplexVersion ? functions_.getSynaplexVersion(context_, text1, text2, flag) : -1.0f;
}

bool SynaplexLoader::loadModelEx(const void* modelBytes, int32_t byteCount, const char* inputName,
                                 const char* outputName, int32_t extraLoadValue, int32_t outputLayout) {
    // Fails without a context as well, since the backend would be given a null one.
    if (!functions_.loadModelEx || !context_) return false;
    return functions_.loadModelEx(context_, modelBytes, byteCount, inputName, outputName, extraLoadValue,
                                  outputLayout);
}

float* SynaplexLoader::predictByTilesFloat(float* samples, int32_t width, int32_t height, int32_t channels,
                                           int32_t tileSize, int32_t innerSize, int32_t downscale,
                                           SynaplexProgressCallback progressCallback, void* progressContext) {
    // loaderLock_ keeps prediction, face detection, face-detector loading and deallocation on this
    // loader from running together.
    std::lock_guard lock(loaderLock_);
    if (!functions_.predictByTilesFloat) return nullptr;
    return functions_.predictByTilesFloat(context_, samples, width, height, channels, tileSize, innerSize, downscale,
                                          progressCallback, progressContext);
}

bool SynaplexLoader::loadFaceDetector(const void* modelBytes, int32_t byteCount) {
    std::lock_guard lock(loaderLock_);
    if (!functions_.createContext || !functions_.loadModelEx) return false;
    // The face context is created on first use and then reused; its model is loaded with empty
    // input and output names.
    if (!faceContext_) faceContext_ = functions_.createContext(flags_, "faceDetector");
    return faceContext_ && functions_.loadModelEx(faceContext_, modelBytes, byteCount, "", "", 1, 1);
}

const float* SynaplexLoader::detectFaces(float* samples, int32_t width, int32_t height, int32_t channels) {
    std::lock_guard lock(loaderLock_);
    if (!functions_.predictFloat || !faceContext_) return nullptr;
    return functions_.predictFloat(faceContext_, samples, width, height, channels, false);
}

std::string SynaplexLoader::getErrorText(int32_t maximumLength) {
    if (!functions_.getErrorText) return {};
    char buffer[errorTextCapacity] = {};
    // The length is capped at the buffer size, so a request for 4096 writes at most 2048 bytes.
    functions_.getErrorText(context_, buffer, std::min(maximumLength, errorTextCapacity));
    // The text ends at the first null; a buffer filled without one still gives at most 2048
    // characters.
    return std::string(std::begin(buffer), std::find(std::begin(buffer), std::end(buffer), '\0'));
}

// Writes straight into the caller's buffer, which must hold length bytes.
void SynaplexLoader::getErrorText(char* buffer, int32_t length) {
    if (functions_.getErrorText) functions_.getErrorText(context_, buffer, length);
}

void SynaplexLoader::deallocateImage() {
    std::lock_guard lock(loaderLock_);
    if (functions_.deallocateImage) functions_.deallocateImage(context_);
}

void SynaplexLoader::deallocateModel() {
    std::lock_guard lock(loaderLock_);
    if (!functions_.deallocateModel) return;
    functions_.deallocateModel(context_);
    // The face-detector model sits in its own context and is freed together with the main one.
    if (faceContext_) functions_.deallocateModel(faceContext_);
}

}  // namespace shadelift
