#include "Ffmpeg.h"

#include <regex>
#include <sstream>
#include <stdexcept>

#include "CommandFailure.h"

namespace shadelift::cli {

std::string ffmpegFileName(const std::string& path) { return "file:" + path; }

std::unique_ptr<platform::ChildProcess> startFfmpeg(const std::vector<std::string>& arguments,
                                                    platform::ChildStream input, platform::ChildStream output) {
    try {
        return std::make_unique<platform::ChildProcess>(arguments, input, output, platform::ChildStream::collected);
    } catch (const std::exception& error) {
        throw CommandFailure(std::string(error.what()) + " (shadelift needs ffmpeg for videos: install ffmpeg)");
    }
}

std::string ffmpegProblem(const platform::ChildProcess& program) {
    std::istringstream lines(program.collectedError());
    std::string line;
    while (std::getline(lines, line) && line.find_first_not_of(" \t\r") == std::string::npos) {
    }
    // "[mov,mp4 @ 0x55d4c8] moov atom not found", "file:clip.mp4: Invalid data found".
    static const std::regex prefixes(R"(^((\[[^\]]* @ 0x[0-9a-f]+\] )+|file:.*?: ))");
    line = std::regex_replace(line, prefixes, "");
    // "Error writing trailer of file:.shadelift-x.mp4: File too large": our temporary file is no name for the user.
    static const std::regex fileName(R"( of file:.*?(?=: ))");
    line = std::regex_replace(line, fileName, "");
    return line.empty() ? "it stopped without saying why" : line;
}

PendingPixelFormats::PendingPixelFormats(const std::string& encoder) {
    try {
        help_ = startFfmpeg({"ffmpeg", "-hide_banner", "-h", "encoder=" + encoder}, platform::ChildStream::none,
                            platform::ChildStream::collected);
    } catch (const CommandFailure&) {
        startFailure_ = std::current_exception();
    }
}

std::vector<std::string> PendingPixelFormats::formats() {
    if (startFailure_) std::rethrow_exception(startFailure_);
    help_->wait();
    std::istringstream lines(help_->collectedOutput());
    std::vector<std::string> formats;
    for (std::string line; std::getline(lines, line);) {
        const std::string label = "Supported pixel formats:";
        const size_t at = line.find(label);
        if (at == std::string::npos) continue;
        std::istringstream names(line.substr(at + label.size()));
        for (std::string name; names >> name;) formats.push_back(name);
    }
    return formats;
}

}  // namespace shadelift::cli
