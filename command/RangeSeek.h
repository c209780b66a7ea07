#pragma once
// Where the decoder of a range of frames starts: near the range, not at the
// file's start, so that a late range costs no more than an early one; and only
// where ffmpeg's seek is seen to land before the range.

#include <optional>
#include <string>

#include "MediaProbe.h"
#include "Options.h"

namespace shadelift::cli {

struct RangeStart {
    // The timestamp, in seconds as the file stores it, that ffmpeg seeks to:
    // the first key frame it reads from there is shown no later than the
    // range's first frame. None: the file's start.
    std::optional<std::string> seekTime;
    // After a seek, the frames shown before this timestamp (in seconds as the
    // file stores it) are dropped: halfway between the range's first frame and
    // the one shown before it at an earlier time.
    std::string dropBefore;
    // Frames from there that come before the range: those at the same time as
    // its first, which no timestamp can part from it, or from the file's start
    // every frame before it.
    int framesBefore = 0;
};

// Seeks where the container's index leads (halfway before the range's first
// frame), else where a search of decoding times does (just before the key
// frame), each tried with ffmpeg reading one packet; from the file's start
// where neither lands before the range or a frame has no timestamp. Throws
// CommandFailure when ffmpeg cannot run.
RangeStart rangeStart(const std::string& input, const VideoStream& video, const FrameRange& frames);

}  // namespace shadelift::cli
