#pragma once
// Retouching one input into its output (and the comparison picture), through
// the plug-in session being set up in `plugIn`.

#include <optional>
#include <string>

#include "Ffmpeg.h"
#include "ImageSequence.h"
#include "MediaProbe.h"
#include "Options.h"
#include "PlugInSession.h"

namespace shadelift::cli {

void retouchImage(const Options& options, PendingPlugInSession& plugIn);
// Every image of options.inputs into options.outputFolder.
void retouchImages(const Options& options, PendingPlugInSession& plugIn);
// The frames of the `input` sequence into those of `output`, each under its number.
void retouchSequence(const Options& options, const SequencePattern& input, const SequencePattern& output,
                     PendingPlugInSession& plugIn);
// `encoderFormats`: the question for the output's encoder (chooseEncoder), if already asked.
void retouchVideo(const Options& options, const VideoStream& video, PendingPlugInSession& plugIn,
                  std::optional<PendingEncoderHelp>& encoderFormats);

}  // namespace shadelift::cli
