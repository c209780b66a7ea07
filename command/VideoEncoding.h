#pragma once
// How retouched frames become the output video: the encoder and its quality
// (by default visually lossless for the container), with the input's colour
// description, pixel format and pixel shape kept.

#include <optional>
#include <string>
#include <vector>

#include "Ffmpeg.h"
#include "MediaProbe.h"
#include "Options.h"

namespace shadelift::cli {

struct Encoding {
    std::string codec;
    std::optional<int> crf;
    std::vector<std::string> settings;  // further encoder options
    std::string pixelFormat;            // empty: the encoder's choice
    std::vector<std::string> audio;     // ffmpeg's options for the audio streams
    std::vector<std::string> notes;     // what the user should know of the choices, a line each
};

// Whether the file name is a video container's. OpenImageIO writes no image
// under such a name, and a job with such an output is most likely a video.
bool namesVideo(const std::string& path);

// "30000/1001" as a number; 0 when it is none.
double framesPerSecond(const std::string& frameRate);

// The extension of `path`'s file name in lower case, with its dot (".mp4").
std::string lowerCaseExtension(const std::string& path);

// The encoder of the output file `target`: `codec` if given, else libvpx-vp9
// for WebM and libx264 otherwise.
std::string chooseEncoder(const std::string& target, const std::optional<std::string>& codec);

// For options.output, with `encoder`, of which ffmpeg said `help`: the crf
// (by default 15 for libvpx-vp9, 16 for libx264, 18 for libx265) or the bit
// rate, the preset and the pixel format that the options give. The pixel format
// is otherwise the input's where the encoder takes it at the video's size, else
// one it takes (4:4:4 where 4:2:0 cannot hold an odd size). Audio is encoded
// with the audio codec given, else copied where the container holds it, else
// encoded with the container's usual codec at a transparent rate. Throws
// CommandFailure with the usage exit status for a choice the encoder does not
// take.
Encoding chooseEncoding(const Options& options, const VideoStream& video, const std::string& encoder,
                        const EncoderHelp& help);

// Of `supported` (an encoder's formats), the one to encode `video` in; empty
// when none fits and the encoder is left to choose.
std::string choosePixelFormat(const VideoStream& video, const std::vector<std::string>& supported);

// The ffmpeg command that reads frames of 16-bit RGBA from its standard input
// (of a variable frame rate, with their times in Matroska) and writes `output`,
// with the audio of `input`. The frames are `frames` of the video, at their
// timestamps, in closed groups of pictures; else all of it.
std::vector<std::string> encoderArguments(const std::string& input, const VideoStream& video,
                                          const std::optional<FrameRange>& frames, const Encoding& encoding,
                                          const std::string& output);

}  // namespace shadelift::cli
