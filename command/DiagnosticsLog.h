#pragma once

#include <string>

namespace shadelift::cli {

// Where the diagnostic lines of the plug-in, its backend and the libraries go:
// shadelift.log in the temporary folder that the backend writes its own log into.
std::string diagnosticsLogFile();

}  // namespace shadelift::cli
