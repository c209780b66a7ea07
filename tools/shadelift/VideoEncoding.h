#pragma once
// How retouched frames become the output video: the encoder and its quality
// (by default visually lossless for the container), with the input's colour
// description, pixel format and pixel shape kept.

#include <optional>
#include <string>
#include <vector>

#include "MediaProbe.h"

namespace shadelift::cli {

struct Encoding {
    std::string codec;
    std::optional<int> crf;
    std::vector<std::string> settings;  // further encoder options
    std::string pixelFormat;            // empty: the encoder's choice
    std::vector<std::string> audio;     // ffmpeg's options for the audio streams
    std::vector<std::string> notes;     // what the user should know of the choices, a line each
};

// For the output file `target`: libvpx-vp9 at crf 15 for WebM, libx264 at crf
// 16 otherwise, unless `codec` or `crf` say otherwise. The pixel format is the
// input's where the encoder takes it at the video's size, else one it takes
// (4:4:4 where 4:2:0 cannot hold an odd size). Audio is copied where the
// container holds it, else encoded with the container's usual codec at a
// transparent rate. Throws CommandFailure for a crf beyond a known encoder's range.
Encoding chooseEncoding(const std::string& target, const VideoStream& video, const std::optional<std::string>& codec,
                        std::optional<int> crf);

// Of `supported` (an encoder's formats), the one to encode `video` in; empty
// when none fits and the encoder is left to choose.
std::string choosePixelFormat(const VideoStream& video, const std::vector<std::string>& supported);

// The ffmpeg command that reads frames of 16-bit RGBA from its standard input
// and writes `output`, with the audio of `input`.
std::vector<std::string> encoderArguments(const std::string& input, const VideoStream& video,
                                          const Encoding& encoding, const std::string& output);

}  // namespace shadelift::cli
