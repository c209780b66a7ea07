#include "RangeSeek.h"

#include <cstdio>

namespace shadelift::cli {

RangeStart rangeStart(const VideoStream& video, const FrameRange& frames) {
    if (size_t(frames.first) >= video.frameTimes.size()) return {std::nullopt, frames.first};
    // The first frame of the range or before it whose time is its own, not the previous frame's.
    int seekFrame = frames.first;
    while (seekFrame > 0 && video.frameTimes[seekFrame - 1] == video.frameTimes[seekFrame]) --seekFrame;
    if (seekFrame == 0) return {std::nullopt, frames.first};
    const double before = video.frameTimes[seekFrame - 1] / 1e9, first = video.frameTimes[seekFrame] / 1e9;
    char seek[32];
    std::snprintf(seek, sizeof seek, "%.6f", video.firstFrameTime + (before + first) / 2);
    return {std::string(seek), frames.first - seekFrame};
}

}  // namespace shadelift::cli
