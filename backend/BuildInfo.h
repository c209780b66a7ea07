#pragma once

#include <string>

namespace synaplex {

// The build date as "Mmm dd yyyy".
const char* buildDate();
// One line naming the library, its interface version and its ONNX Runtime.
std::string buildInformation();

}  // namespace synaplex
