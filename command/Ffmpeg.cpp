#include "Ffmpeg.h"

#include <cstdlib>
#include <limits>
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

PendingEncoderHelp::PendingEncoderHelp(const std::string& encoder) : encoder_(encoder) {
    try {
        help_ = startFfmpeg({"ffmpeg", "-hide_banner", "-h", "encoder=" + encoder}, platform::ChildStream::none,
                            platform::ChildStream::collected);
    } catch (const CommandFailure&) {
        startFailure_ = std::current_exception();
    }
}

EncoderHelp PendingEncoderHelp::answer() {
    if (startFailure_) std::rethrow_exception(startFailure_);
    help_->wait();
    std::istringstream lines(help_->collectedOutput());
    EncoderHelp help;
    // "Encoder libx264 [libx264 H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10]:"
    // "    Supported pixel formats: yuv420p yuvj420p ..."
    // "  -crf               <float>      E..V....... Select the quality ... (from -1 to FLT_MAX) (default -1)"
    static const std::regex option(R"(^  -(\S+) +<\w+>.*?(?:\(from (\S+) to (\S+)\))?(?: \(default .*)?$)");
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Encoder " + encoder_ + " ")) help.known = true;
        const std::string label = "Supported pixel formats:";
        if (const size_t at = line.find(label); at != std::string::npos) {
            std::istringstream names(line.substr(at + label.size()));
            for (std::string name; names >> name;) help.pixelFormats.push_back(name);
            continue;
        }
        std::smatch match;
        if (!std::regex_match(line, match, option)) continue;
        std::optional<std::pair<double, double>> range;
        // FLT_MAX and INT_MAX are no numbers, and no bound worth telling.
        if (match[2].matched) {
            const auto bound = [](const std::string& text) {
                char* end = nullptr;
                const double value = std::strtod(text.c_str(), &end);
                return *end == '\0' ? value : std::numeric_limits<double>::infinity();
            };
            range.emplace(bound(match[2]), bound(match[3]));
        }
        help.options.emplace(match[1], range);
    }
    return help;
}

}  // namespace shadelift::cli
