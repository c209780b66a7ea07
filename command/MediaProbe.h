#pragma once
// What ffprobe finds in a media file: its container and the video stream that
// is retouched, with what must be kept of it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shadelift::cli {

struct VideoStream {
    int index = 0;
    int width = 0, height = 0;  // as the frames come out of the decoder, turned upright
    std::string frameRate;      // "30000/1001"
    bool variableFrameRate = false;  // the frames' times stray from an even grid at frameRate
    int frameCount = 0;
    std::string timeBase;              // of the stream's timestamps: "1/1000"
    std::vector<int64_t> frameTimes;  // each frame's time after the first's, in nanoseconds, in the order shown;
                                      // empty when a frame has no time
    double firstFrameTime = 0;        // the first frame's time as the file stores it, in seconds
    // A frame that the decoder can start from, in decoding order: its time as in
    // frameTimes, and the time, as the file stores it, halfway between the
    // decoding times of the packet before it and its own.
    struct KeyFrame {
        int64_t time;
        double decodingTime;
    };
    std::vector<KeyFrame> keyFrames;  // empty when a frame has no time
    double startOffset = 0;  // of the first frame shown, from the file's start, in seconds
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
    // A video of several frames, or of none, in a container that holds nothing
    // but moving pictures and sound, which OpenImageIO would call a movie at
    // best (and its movie reader stops the process on a video without frames).
    bool isMovie() const;
};

// Throws CommandFailure, naming the file, when ffprobe cannot read it.
MediaProbe probeMedia(const std::string& path);

}  // namespace shadelift::cli
