#pragma once
// Retouching one input into its output (and the comparison picture), through
// the plug-in file `plugIn`.

#include <string>

#include "MediaProbe.h"
#include "Options.h"

namespace shadelift::cli {

void retouchImage(const Options& options, const std::string& plugIn);
void retouchVideo(const Options& options, const VideoStream& video, const std::string& plugIn);

}  // namespace shadelift::cli
