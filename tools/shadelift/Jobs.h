#pragma once
// Retouching one input into its output (and the comparison picture), through
// the plug-in session being set up in `plugIn`.

#include <string>

#include "MediaProbe.h"
#include "Options.h"
#include "PlugInSession.h"

namespace shadelift::cli {

void retouchImage(const Options& options, PendingPlugInSession& plugIn);
void retouchVideo(const Options& options, const VideoStream& video, PendingPlugInSession& plugIn);

}  // namespace shadelift::cli
