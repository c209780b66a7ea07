/*
 * Chooses the video encoder and its quality from the output's extension and the user's options,
 * and builds the ffmpeg command that encodes raw frames from a pipe, taking audio and metadata
 * from the input file. knownEncoders supplies the defaults, limits and extra options for the
 * encoders it lists. The filters and colour tags carry the input's start time, colour matrix,
 * range and pixel shape over to the output. encoderArguments turns the Encoding that
 * chooseEncoding returns into options.
 */
#include "VideoEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>

#include "CommandFailure.h"
#include "Ffmpeg.h"

namespace shadelift::cli {

namespace {

// Per encoder: the crf used when none is given, the largest crf accepted, and the options that are
// always added.
struct KnownEncoder {
    int defaultCrf;
    int largestCrf;
    std::vector<std::string> settings;
};

const std::map<std::string, KnownEncoder>& knownEncoders() {
    static const std::map<std::string, KnownEncoder> encoders{
        {"libx264", {16, 51, {"-preset", "medium"}}},
        // Without a bit rate of 0, VP9's crf only caps a default bit rate.
        {"libvpx-vp9", {15, 63, {"-b:v", "0", "-row-mt", "1"}}},
    };
    return encoders;
}

// The scale filter's names for the colour matrices that ffprobe reports.
std::string scaleMatrix(const std::string& colourSpace) {
    // A colour space not in this table gives an empty string, and then no matrix is set.
    static const std::map<std::string, std::string> matrices{
        {"bt709", "bt709"},    {"smpte170m", "bt601"},   {"bt470bg", "bt601"}, {"bt2020nc", "bt2020"},
        {"bt2020c", "bt2020"}, {"smpte240m", "smpte240m"}, {"fcc", "fcc"}};
    const auto found = matrices.find(colourSpace);
    return found == matrices.end() ? "" : found->second;
}

// A thousandth of a frame, in which the video's start is kept.
std::string fineTimeBase(const std::string& frameRate) {
    // "30000/1001" gives "1001/30000000"; a rate with no slash, such as "25", gives "25/25000".
    const size_t slash = frameRate.find('/');
    return frameRate.substr(slash + 1) + "/" + std::to_string(std::stoll(frameRate.substr(0, slash)) * 1000);
}

std::string filters(const VideoStream& video) {
    std::vector<std::string> chain;
    // Frames from the pipe start at 0, on a time base of whole frames.
    if (video.startOffset > 0) {
        char offset[32];
        std::snprintf(offset, sizeof offset, "%.6f", video.startOffset);
        chain.push_back("settb=" + fineTimeBase(video.frameRate));
        chain.push_back("setpts=PTS+" + std::string(offset) + "/TB");
    }
    // RGB turns back into YUV with the input's matrix and range, not ffmpeg's default.
    std::string scale;
    if (const std::string matrix = scaleMatrix(video.colourSpace); !matrix.empty()) scale += "out_color_matrix=" + matrix;
    // Only the two ranges that the scale filter names are passed on; an empty or other range
    // leaves ffmpeg's default.
    if (video.colourRange == "tv" || video.colourRange == "pc")
        scale += (scale.empty() ? "" : ":") + std::string("out_range=") + video.colourRange;
    if (!scale.empty()) chain.push_back("scale=" + scale);
    // "4:3" becomes "setsar=4/3"; square pixels need no filter.
    if (!video.sampleAspectRatio.empty() && video.sampleAspectRatio != "1:1") {
        std::string ratio = video.sampleAspectRatio;
        std::replace(ratio.begin(), ratio.end(), ':', '/');
        chain.push_back("setsar=" + ratio);
    }
    std::string joined;
    // The filters are joined with commas; the result is empty when there is nothing to do, and
    // then encoderArguments adds no -vf.
    for (const std::string& filter : chain) joined += (joined.empty() ? "" : ",") + filter;
    return joined;
}

}  // namespace

Encoding chooseEncoding(const std::string& target, const std::optional<std::string>& codec, std::optional<int> crf) {
    // The extension is lower-cased, so "clip.WEBM" also selects VP9.
    std::string extension = std::filesystem::path(target).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    Encoding encoding{codec.value_or(extension == ".webm" ? "libvpx-vp9" : "libx264"), crf, {}};
    const auto known = knownEncoders().find(encoding.codec);
    // An encoder outside the table keeps the crf as given (possibly none) and gets no extra
    // settings.
    if (known == knownEncoders().end()) return encoding;
    // With libx264, --crf 60 fails and names the range 0 to 51, with exitUsage as the exit code.
    if (crf && *crf > known->second.largestCrf)
        throw CommandFailure("--crf for " + encoding.codec + " must be a whole number from 0 to " +
                                 std::to_string(known->second.largestCrf) + ", not \"" + std::to_string(*crf) + "\"",
                             exitUsage);
    // With no crf given, libx264 gets 16 and libvpx-vp9 gets 15.
    encoding.crf = crf.value_or(known->second.defaultCrf);
    encoding.settings = known->second.settings;
    return encoding;
}

std::vector<std::string> encoderArguments(const std::string& input, const VideoStream& video,
                                          const Encoding& encoding, const std::string& output) {
    // Input 0 is the pipe of raw little-endian 16-bit RGBA frames at the video's size and rate;
    // input 1 is the original file, used for its audio, which is copied, and for its metadata. The
    // "?" in "1:a?" lets a file without audio through.
    std::vector<std::string> arguments{
        "ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "rgba64le", "-video_size",
        std::to_string(video.width) + "x" + std::to_string(video.height), "-framerate", video.frameRate,
        "-i", "pipe:0",
        "-i", ffmpegFileName(input),
        "-map", "0:v", "-map", "1:a?", "-map_metadata", "1", "-c:a", "copy",
        "-c:v", encoding.codec};
    // -crf is given only when there is a crf value; an unknown encoder given none runs with its
    // own default.
    if (encoding.crf) arguments.insert(arguments.end(), {"-crf", std::to_string(*encoding.crf)});
    arguments.insert(arguments.end(), encoding.settings.begin(), encoding.settings.end());
    // An encoder that cannot take the input's YUV format is given its nearest by ffmpeg.
    arguments.insert(arguments.end(),
                     {"-pix_fmt", video.pixelFormat.starts_with("yuv") ? video.pixelFormat : std::string("yuv420p")});
    if (const std::string chain = filters(video); !chain.empty()) arguments.insert(arguments.end(), {"-vf", chain});
    // The encoder's time base matches the settb filter, so the shifted start keeps its precision
    // of a thousandth of a frame.
    if (video.startOffset > 0) arguments.insert(arguments.end(), {"-enc_time_base", fineTimeBase(video.frameRate)});
    const std::pair<const char*, const std::string*> tags[] = {{"-colorspace", &video.colourSpace},
                                                               {"-color_primaries", &video.colourPrimaries},
                                                               {"-color_trc", &video.colourTransfer},
                                                               {"-color_range", &video.colourRange}};
    // Each colour tag is set only when ffprobe reported it.
    for (const auto& [option, value] : tags)
        if (!value->empty()) arguments.insert(arguments.end(), {option, *value});
    // The output path comes last in the command.
    arguments.push_back(ffmpegFileName(output));
    return arguments;
}

}  // namespace shadelift::cli
