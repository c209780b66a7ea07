#pragma once
// The ffmpeg and ffprobe programs as child processes.

#include <memory>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

namespace shadelift::cli {

// A path as ffmpeg is to take it: always a file, never an option, a protocol or a pattern.
std::string ffmpegFileName(const std::string& path);

// Starts arguments[0] (ffmpeg or ffprobe); throws CommandFailure when it cannot run.
std::unique_ptr<platform::ChildProcess> startFfmpeg(const std::vector<std::string>& arguments,
                                                    platform::ChildStream input, platform::ChildStream output);

// The gist of what it wrote to its error stream: its first line, which names
// the cause (the later ones tell what failed because of it), without the names
// of its components and of our file.
std::string ffmpegProblem(const platform::ChildProcess& program);

// The pixel formats that ffmpeg's `encoder` takes; none when it does not say.
std::vector<std::string> encoderPixelFormats(const std::string& encoder);

}  // namespace shadelift::cli
