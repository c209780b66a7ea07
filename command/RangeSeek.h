#pragma once
// Where the decoder of a range of frames starts: near the range, not at the
// file's start, so that a late range costs no more than an early one.

#include <optional>
#include <string>

#include "MediaProbe.h"
#include "Options.h"

namespace shadelift::cli {

struct RangeStart {
    // The timestamp, in seconds as the file stores it, halfway between a frame
    // and the one shown before it at an earlier time: ffmpeg seeks to the key
    // frame before it and drops the frames before it. None: the file's start.
    std::optional<std::string> seekTime;
    // Frames from there that come before the range: those at the same time as
    // its first, which no timestamp can part from it, or from the file's start
    // every frame before it.
    int framesBefore = 0;
};

// From the file's start where the file leaves a frame without a timestamp.
RangeStart rangeStart(const VideoStream& video, const FrameRange& frames);

}  // namespace shadelift::cli
