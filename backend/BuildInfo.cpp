/*
 * Describes the build in one line: fixed name and interface version, loaded ONNX Runtime version,
 * compile date.
 */
#include "BuildInfo.h"

#include "RuntimeLibraries.h"

namespace synaplex {

const char* buildDate() { return __DATE__; }

std::string buildInformation() {
    return "SynaplexONNXDemo 1.205 on ONNX Runtime " + runtimeLibraries().onnxRuntimeVersion + " (API 21), built " +
           buildDate();
}

}  // namespace synaplex
