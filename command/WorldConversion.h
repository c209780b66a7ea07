#pragma once
// Frames into the host's worlds and back, in the world depth that matches the
// frame's samples, row by row into buffers that the caller keeps.

#include <stdexcept>

#include "FrameWorld.h"
#include "Frame.h"

namespace shadelift::cli {

// The world format of a frame's sample type.
host::PixelFormat worldFormat(SampleType type);

// The frame's pixels into `world`, of its size and worldFormat; 16-bit samples
// on the host's 0 to 32768 scale. True when any byte of the world's pixels
// changed. Throws std::logic_error for a world that does not fit.
bool toWorld(const Frame& frame, standin::FrameWorld& world);

// Into `result`: `source` with the colour that the plug-in rendered from it;
// its alpha stays as it was. `result` may be `source`.
void fromWorld(const standin::FrameWorld& rendered, const Frame& source, Frame& result);

}  // namespace shadelift::cli
