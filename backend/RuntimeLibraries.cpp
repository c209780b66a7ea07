#include "RuntimeLibraries.h"

#include <iostream>

#include "OrtSupport.h"
#include "RuntimeTelemetry.h"
#include "platform/Library.h"
#include "platform/LibraryLifetime.h"

namespace synaplex {

namespace {

struct LoadState {
    RuntimeLibraries libraries;
    std::string failure;
};

// Loading runs from the library's load hook, before this file's globals would
// be constructed, and unloading after they would be destroyed: the state is
// made on first use and freed by the unload hook, so that a host loading and
// unloading the backend all day leaks nothing. The pointer itself needs no
// construction.
LoadState* state = nullptr;

LoadState& loadState() {
    if (!state) state = new LoadState;
    return *state;
}

bool fail(const std::string& reason) {
    std::string& failure = loadState().failure;
    failure = reason + platform::lastSystemErrorText();
    std::cerr << failure << std::endl;
    unloadRuntimeLibraries();
    return false;
}

}  // namespace

bool loadRuntimeLibraries(const std::string& folder) {
    auto& [libraries, failure] = loadState();
    failure.clear();
    // Before ONNX Runtime makes its first environment, where it reads the opt-out.
    keepRuntimeTelemetryOff();
    const std::string separator(1, platform::pathSeparator);
    libraries.onnxRuntimeModule = platform::loadLibrary(folder + separator + platform::onnxRuntimeFileName);
    if (!libraries.onnxRuntimeModule) return fail("Library loading failed, OS reports: ");
    using GetApiBase = const OrtApiBase*(ORT_API_CALL*)();
    auto getApiBase =
        reinterpret_cast<GetApiBase>(platform::findSymbol(libraries.onnxRuntimeModule, "OrtGetApiBase"));
    if (!getApiBase) return fail("Retrieving the functionpointer failed, OS reports: ");
    const OrtApiBase* apiBase = getApiBase();
    libraries.onnxRuntimeVersion = apiBase->GetVersionString();
    libraries.ortApi = apiBase->GetApi(ortApiVersion);
    if (!libraries.ortApi) {
        failure = "ONNX Runtime does not offer API version 21";
        std::cerr << failure << std::endl;
    }

    platform::DirectMlLoad directMl = platform::loadDirectMl(folder);
    if (!directMl.ok) {
        failure = directMl.error;
        std::cerr << failure << std::endl;
        unloadRuntimeLibraries();
        return false;
    }
    libraries.directMl = directMl.library;
    return libraries.ortApi != nullptr;
}

void unloadRuntimeLibraries() {
    RuntimeLibraries& libraries = loadState().libraries;
    platform::unloadDirectMl(libraries.directMl);
    platform::unloadLibrary(libraries.onnxRuntimeModule);
    libraries = {};
}

const RuntimeLibraries& runtimeLibraries() { return loadState().libraries; }

const std::string& loadFailure() { return loadState().failure; }

std::string libraryFolder() {
    const platform::ModuleFile module = platform::moduleFileContaining(reinterpret_cast<const void*>(&libraryFolder));
    switch (module.step) {
        case platform::ModuleLookupStep::moduleNotFound:
            std::cerr << "Error getting module handle: " << module.errorCode << std::endl;
            return {};
        case platform::ModuleLookupStep::fileNameUnreadable:
            std::cerr << "Error getting DLL path: " << module.errorCode << std::endl;
            return {};
        case platform::ModuleLookupStep::found: break;
    }
    const std::string& path = module.path;
    size_t end = path.find_last_of(platform::pathSeparator);
    if (end == std::string::npos) return {};
    while (end > 0 && path[end - 1] == platform::pathSeparator) --end;
    return path.substr(0, end);
}

}  // namespace synaplex

namespace platform {

bool onLibraryLoad() { return synaplex::loadRuntimeLibraries(synaplex::libraryFolder()); }

void onLibraryUnload() {
    synaplex::unloadRuntimeLibraries();
    delete synaplex::state;
    synaplex::state = nullptr;
}

}  // namespace platform
