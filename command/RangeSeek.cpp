#include "RangeSeek.h"

#include <cstdio>

namespace shadelift::cli {

std::optional<std::string> rangeSeekTime(const VideoStream& video, const FrameRange& frames) {
    if (frames.first == 0 || size_t(frames.first) >= video.frameTimes.size()) return std::nullopt;
    const double before = video.frameTimes[frames.first - 1] / 1e9, first = video.frameTimes[frames.first] / 1e9;
    char seek[32];
    std::snprintf(seek, sizeof seek, "%.6f", video.firstFrameTime + (before + first) / 2);
    return std::string(seek);
}

}  // namespace shadelift::cli
