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
// `videoLikely`: ffprobe starts at once, beside OpenImageIO's look at the file,
// instead of after it; what the file is, is decided as before.
InputFile identifyInput(const std::string& path, bool videoLikely);

}  // namespace shadelift::cli
