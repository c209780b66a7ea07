#include "RangeSeek.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "CommandFailure.h"
#include "Ffmpeg.h"

namespace shadelift::cli {

std::optional<std::string> rangeSeekTime(const std::string& input, const VideoStream& video,
                                         const FrameRange& frames) {
    if (frames.first == 0) return std::nullopt;
    // The packets' timestamps, read without decoding; sorted, they are the frames in the order they are shown.
    const auto probe = startFfmpeg({"ffprobe", "-v", "error", "-select_streams", std::to_string(video.index),
                                    "-show_entries", "packet=pts_time", "-of", "csv=p=0", ffmpegFileName(input)},
                                   platform::ChildStream::none, platform::ChildStream::collected);
    if (probe->wait() != 0)
        throw fileFailure(input, "is not a video that shadelift can read (" + ffmpegProblem(*probe) + ")");
    std::vector<double> times;
    std::istringstream lines(probe->collectedOutput());
    for (std::string line; std::getline(lines, line);) {
        double time = 0;
        char rest = 0;
        if (std::sscanf(line.c_str(), "%lf%c", &time, &rest) != 1) return std::nullopt;  // "N/A"
        times.push_back(time);
    }
    if (size_t(frames.first) >= times.size()) return std::nullopt;
    std::nth_element(times.begin(), times.begin() + frames.first, times.end());
    const double first = times[frames.first];
    const double before = *std::max_element(times.begin(), times.begin() + frames.first);
    char seek[32];
    std::snprintf(seek, sizeof seek, "%.6f", (before + first) / 2);
    return std::string(seek);
}

}  // namespace shadelift::cli
