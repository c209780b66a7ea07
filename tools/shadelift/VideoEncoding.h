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
};

// For the output file `target`: libvpx-vp9 at crf 15 for WebM, libx264 at crf
// 16 otherwise, unless `codec` or `crf` say otherwise. Throws CommandFailure
// for a crf beyond a known encoder's range.
Encoding chooseEncoding(const std::string& target, const std::optional<std::string>& codec, std::optional<int> crf);

// The ffmpeg command that reads frames of 16-bit RGBA from its standard input
// and writes `output`, with the audio of `input` copied.
std::vector<std::string> encoderArguments(const std::string& input, const VideoStream& video,
                                          const Encoding& encoding, const std::string& output);

}  // namespace shadelift::cli
