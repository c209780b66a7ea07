#include "RangeSeek.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "Ffmpeg.h"

namespace shadelift::cli {

namespace {

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

// The time, in seconds as stored, of the first key frame that ffmpeg reads
// after seeking to `seekTime`, where its decoder starts; none when it reads none.
std::optional<double> firstKeyFrameAfterSeek(const std::string& input, const VideoStream& video,
                                             const std::string& seekTime) {
    // Stream copy reads packets without decoding them and starts at a key frame; -copypriorss keeps those before
    // the seek's time, which the decoder reads too.
    const auto copy = startFfmpeg({"ffmpeg", "-nostdin", "-v", "error", "-seek_timestamp", "1", "-ss", seekTime,
                                   "-copyts", "-i", ffmpegFileName(input), "-map", "0:" + std::to_string(video.index),
                                   "-c", "copy", "-copypriorss", "1", "-frames:v", "1", "-f", "framecrc", "-"},
                                  platform::ChildStream::none, platform::ChildStream::collected);
    if (copy->wait() != 0) return std::nullopt;
    std::istringstream lines(copy->collectedOutput());
    double tick = 0;
    for (std::string line; std::getline(lines, line);) {
        // "#tb 0: 1/90000", then "0,     306000,     313200,     3600, ...": the stream, the times of decoding
        // and of showing.
        if (line.starts_with("#tb ")) {
            const char* ratio = line.c_str() + line.find(':') + 1;
            char* slash = nullptr;
            const double numerator = std::strtod(ratio, &slash);
            tick = numerator / std::strtod(slash + 1, nullptr);
        }
        if (line.starts_with("#") || tick <= 0) continue;
        std::istringstream fields(line);
        std::string stream, decoding, shown;
        if (std::getline(fields, stream, ',') && std::getline(fields, decoding, ',') && std::getline(fields, shown, ','))
            return std::strtoll(shown.c_str(), nullptr, 10) * tick;
    }
    return std::nullopt;
}

}  // namespace

RangeStart rangeStart(const std::string& input, const VideoStream& video, const FrameRange& frames) {
    const RangeStart fromTheStart{std::nullopt, {}, frames.first};
    if (size_t(frames.first) >= video.frameTimes.size()) return fromTheStart;
    // The first frame of the range or before it whose time is its own, not the previous frame's.
    int seekFrame = frames.first;
    while (seekFrame > 0 && video.frameTimes[seekFrame - 1] == video.frameTimes[seekFrame]) --seekFrame;
    if (seekFrame == 0) return fromTheStart;
    const int64_t first = video.frameTimes[seekFrame];
    const std::string halfway =
        secondsText(video.firstFrameTime + (video.frameTimes[seekFrame - 1] + first) / 2e9);
    std::vector<std::string> seekTimes{halfway};
    // The key frame last in decoding order that is shown no later than the range's first frame.
    const VideoStream::KeyFrame* keyFrame = nullptr;
    for (const VideoStream::KeyFrame& candidate : video.keyFrames)
        if (candidate.time <= first) keyFrame = &candidate;
    if (keyFrame) seekTimes.push_back(secondsText(keyFrame->decodingTime));
    // Half a tick of the stream's time base at most: the frame's own time, which ffmpeg gives in ticks.
    const double tolerance = 0.5 * std::strtod(video.timeBase.c_str(), nullptr) /
                             std::strtod(video.timeBase.c_str() + video.timeBase.find('/') + 1, nullptr);
    for (const std::string& seekTime : seekTimes) {
        const std::optional<double> landing = firstKeyFrameAfterSeek(input, video, seekTime);
        if (landing && *landing <= video.firstFrameTime + first / 1e9 + tolerance)
            return {seekTime, halfway, frames.first - seekFrame};
    }
    return fromTheStart;
}

}  // namespace shadelift::cli
