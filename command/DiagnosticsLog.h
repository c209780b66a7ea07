#pragma once

#include <string>
#include <vector>

namespace shadelift::cli {

// The temporary folder: $TEMP, else $TMP, else the system's.
std::string temporaryFolder();

// Where the diagnostic lines of the plug-in, its backend and the libraries go,
// in the temporary folder that the backend writes its own log into: the first
// of shadelift.log, shadelift-2.log, shadelift-3.log... that no other run is
// writing, so that runs at the same time (a farm's ranges) keep their own.
std::vector<std::string> diagnosticsLogFiles();

}  // namespace shadelift::cli
