#pragma once
// The libraries the runner needs, loaded from the backend's own folder when
// the backend itself is loaded: ONNX Runtime and DirectML.

#include <onnxruntime_c_api.h>

#include <string>

#include "platform/Graphics.h"

namespace synaplex {

struct RuntimeLibraries {
    const OrtApi* ortApi = nullptr;
    std::string onnxRuntimeVersion;
    platform::DirectMlLibrary directMl;  // holds `createDmlDevice`
    void* onnxRuntimeModule = nullptr;
};

// Loads both libraries from `folder`; on failure writes the reason to the
// standard error stream, keeps it for loadFailure() and returns false.
bool loadRuntimeLibraries(const std::string& folder);
void unloadRuntimeLibraries();

const RuntimeLibraries& runtimeLibraries();
// Why loading failed; empty after a successful load.
const std::string& loadFailure();

// The folder of the backend's own file, without a trailing separator.
std::string libraryFolder();

}  // namespace synaplex
