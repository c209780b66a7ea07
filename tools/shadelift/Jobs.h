#pragma once
// Retouching one input into its output (and the comparison picture), through
// the plug-in session being set up in `plugIn`.

#include <string>

#include "Ffmpeg.h"
#include "MediaProbe.h"
#include "Options.h"
#include "PlugInSession.h"

namespace shadelift::cli {

void retouchImage(const Options& options, PendingPlugInSession& plugIn);
// `encoderFormats`: the answer for the output's encoder (chooseEncoder).
void retouchVideo(const Options& options, const VideoStream& video, PendingPlugInSession& plugIn,
                  PendingPixelFormats& encoderFormats);

}  // namespace shadelift::cli
