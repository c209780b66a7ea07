#pragma once
// The ffmpeg and ffprobe programs as child processes.

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

// What ffmpeg says of an encoder.
struct EncoderHelp {
    bool known = false;                     // ffmpeg has an encoder of that name
    std::vector<std::string> pixelFormats;  // none when ffmpeg does not say
    // Its own options ("crf", "preset"), each with the lowest and highest value ffmpeg gives, if any.
    std::map<std::string, std::optional<std::pair<double, double>>> options;
};

// ffmpeg asked about `encoder`, running from construction so that its start-up
// overlaps the command's other work; dropped unasked, it is stopped. Even a
// failure to start waits for answer().
class PendingEncoderHelp {
public:
    explicit PendingEncoderHelp(const std::string& encoder);
    // Waits for the answer. Throws CommandFailure when ffmpeg cannot run.
    EncoderHelp answer();

private:
    std::string encoder_;
    std::unique_ptr<platform::ChildProcess> help_;
    std::exception_ptr startFailure_;
};

}  // namespace shadelift::cli
