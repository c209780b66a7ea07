#pragma once
// The input: a file that can be read, told to be a still image or a video by
// its content.

#include <optional>
#include <string>

#include "MediaProbe.h"

namespace shadelift::cli {

struct InputFile {
    enum class Kind { image, video } kind;
    int width, height;                 // of its frames, from the file's header
    std::optional<VideoStream> video;  // for a video
};

// Throws CommandFailure, naming the file and what is wrong, for a file that is
// missing, unreadable, empty, damaged or of no kind that shadelift reads.
// `videoLikely`: ffprobe looks first, and a movie (MediaProbe::isMovie) is a
// video without OpenImageIO's look.
InputFile identifyInput(const std::string& path, bool videoLikely);

}  // namespace shadelift::cli
