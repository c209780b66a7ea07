#pragma once
// Frames into the host's worlds and back, in the world depth that matches the
// frame's samples.

#include "FrameWorld.h"
#include "Frame.h"

namespace shadelift::cli {

// The frame's pixels in a world of its depth; 16-bit samples on the host's 0 to 32768 scale.
standin::FrameWorld toWorld(const Frame& frame);

// `source` with the colour that the plug-in rendered from it; its alpha stays as it was.
Frame fromWorld(const standin::FrameWorld& rendered, const Frame& source);

}  // namespace shadelift::cli
