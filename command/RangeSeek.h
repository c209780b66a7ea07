#pragma once
// Where the decoder of a range of frames starts: near the range, not at the
// file's start, so that a late range costs no more than an early one.

#include <optional>
#include <string>

#include "MediaProbe.h"
#include "Options.h"

namespace shadelift::cli {

// The timestamp, in seconds as the file stores it, halfway between the range's
// first frame and the frame shown before it: ffmpeg seeks to the key frame
// before it and drops the frames before it, which are exactly those before the
// range. None for a range from frame 0, or where the file leaves a frame
// without a timestamp; the decoder then counts frames from the start.
std::optional<std::string> rangeSeekTime(const VideoStream& video, const FrameRange& frames);

}  // namespace shadelift::cli
