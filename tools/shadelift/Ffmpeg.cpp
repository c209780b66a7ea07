/*
 * Starts ffmpeg and ffprobe as child processes whose error stream is collected, and reduces that
 * stream to a one-line reason for a failure. A process started through startFfmpeg keeps its error
 * text, which ffmpegProblem reads once the program has stopped.
 */
#include "Ffmpeg.h"

#include <regex>
#include <stdexcept>

#include "CommandFailure.h"

namespace shadelift::cli {

// "clip.mp4" becomes "file:clip.mp4".
std::string ffmpegFileName(const std::string& path) { return "file:" + path; }

std::unique_ptr<platform::ChildProcess> startFfmpeg(const std::vector<std::string>& arguments,
                                                    platform::ChildStream input, platform::ChildStream output) {
    try {
        return std::make_unique<platform::ChildProcess>(arguments, input, output, platform::ChildStream::collected);
    } catch (const std::exception& error) {
        // A failure to start keeps the system's text and adds advice to install ffmpeg.
        throw CommandFailure(std::string(error.what()) + " (shadelift needs ffmpeg for videos: install ffmpeg)");
    }
}

std::string ffmpegProblem(const platform::ChildProcess& program) {
    const std::string text = program.collectedError();
    std::string line;
    size_t end = text.size();
    // Walks back from the end, skipping empty lines, and keeps the last line that has text:
    // "a\nb\n\n" gives "b".
    while (line.empty() && end > 0) {
        const size_t start = text.rfind('\n', end - 1);
        const size_t first = start == std::string::npos ? 0 : start + 1;
        line = text.substr(first, end - first);
        end = start == std::string::npos ? 0 : start;
    }
    // "[mov,mp4 @ 0x55d4c8] moov atom not found", "file:clip.mp4: Invalid data found".
    static const std::regex prefixes(R"(^(\[[^\]]* @ 0x[0-9a-f]+\] |file:.*?: ))");
    // Only one prefix, at the very start of the line, is removed.
    line = std::regex_replace(line, prefixes, "");
    // A stream that is empty, or empty after stripping, still gives a reason to show.
    return line.empty() ? "it stopped without saying why" : line;
}

}  // namespace shadelift::cli
