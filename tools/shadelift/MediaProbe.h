#pragma once
// What ffprobe finds in a media file: its container and the video stream that
// is retouched, with what must be kept of it.

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

namespace shadelift::cli {

struct VideoStream {
    int index = 0;
    int width = 0, height = 0;  // as the frames come out of the decoder, turned upright
    std::string frameRate;      // "30000/1001"
    bool variableFrameRate = false;
    int frameCount = 0;
    double startOffset = 0;  // from the file's start, in seconds
    std::string pixelFormat;
    std::string sampleAspectRatio;  // "1:1"; empty when unknown
    std::string colourSpace, colourPrimaries, colourTransfer, colourRange;  // empty when unknown
    std::vector<std::string> audioCodecs;  // of the file's audio streams, in order, which go along with it
};

struct MediaProbe {
    std::string formatName;  // "mov,mp4,m4a,3gp,3g2,mj2"
    std::optional<VideoStream> video;  // the first that is not a cover picture
    // ffmpeg's demuxers of single still pictures ("image2", "png_pipe").
    bool isStillPicture() const;
};

// ffprobe reading `path`, running from construction so that its start-up
// overlaps the command's other work; dropped unasked, it is stopped. Even a
// failure to start waits for result(): a job that never asks needs no ffprobe.
class PendingMediaProbe {
public:
    explicit PendingMediaProbe(const std::string& path);
    // Waits for ffprobe; throws CommandFailure, naming the file, when it cannot read it.
    MediaProbe result();

private:
    std::string path_;
    std::unique_ptr<platform::ChildProcess> ffprobe_;
    std::exception_ptr startFailure_;
};

}  // namespace shadelift::cli
