/*
 * Turns the command's options and a probed VideoStream into an Encoding, then into the ffmpeg
 * command that encodes the retouched frames. chooseEncoding settles the encoder's quality (crf or
 * bit rate), preset, pixel format and per-stream audio handling. It uses the built-in table of
 * known encoders where the encoder is listed, and otherwise what ffmpeg reported in EncoderHelp.
 * encoderArguments consumes that Encoding, so it runs after chooseEncoding. Its command reads
 * frames from input 0 (the pipe) and audio and metadata from input 1 (the original file), and
 * builds a filter chain that restores the input's timing, colour matrix, range and pixel shape.
 */
#include "VideoEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "CommandFailure.h"
#include "Ffmpeg.h"
#include "OutputFile.h"

namespace shadelift::cli {

namespace {

// Defaults for an encoder in the table: crfSettings are added only when quality is given by crf,
// settings in both modes, and largestCrf bounds a user's --crf.
struct KnownEncoder {
    int defaultCrf;
    int largestCrf;
    std::vector<std::string> crfSettings;  // with a crf, not with a bit rate
    std::vector<std::string> settings;
};

// Built once, on first call, as a function-local static.
const std::map<std::string, KnownEncoder>& knownEncoders() {
    static const std::map<std::string, KnownEncoder> encoders{
        {"libx264", {16, 51, {}, {"-preset", "medium"}}},
        // Without a bit rate of 0, VP9's crf only caps a default bit rate.
        {"libvpx-vp9", {15, 63, {"-b:v", "0"}, {"-row-mt", "1"}}},
        // x265 takes a crf of up to 51 as x264 does, though ffmpeg gives no bound. It logs
        // on its own, whatever ffmpeg's level: only its errors, or they follow its banner.
        {"libx265", {18, 51, {}, {"-preset", "medium", "-x265-params", "log-level=error"}}},
    };
    return encoders;
}

// A CommandFailure with the usage exit status.
CommandFailure usageFailure(const std::string& line) { return CommandFailure(line, exitUsage); }

// Joins names with single spaces, so {"yuv420p", "yuv444p"} gives "yuv420p yuv444p" and an empty
// list gives "".
std::string joined(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : " ") + name;
    return list;
}

// The crf, checked against what `encoder` takes: none when neither given nor known.
std::optional<int> chooseCrf(std::optional<int> crf, const std::string& encoder, const EncoderHelp& help,
                             const KnownEncoder* known) {
    // With no --crf, a known encoder gets its default and any other gets none, so no -crf is
    // passed and the encoder's own default applies.
    if (!crf) return known ? std::optional<int>(known->defaultCrf) : std::nullopt;
    const auto option = help.options.find("crf");
    // Known encoders skip this check; any other must list a crf option in ffmpeg's help.
    if (!known && option == help.options.end())
        throw usageFailure("--crf: " + encoder + " has no constant rate factor; give its quality with --bitrate");
    // The bound is the table's, else the top of ffmpeg's reported range when one is given and
    // below 1e6, else the crf itself so the check passes. For example, --crf 70 with libvpx-vp9
    // exceeds 63 and fails.
    const double largest = known                                        ? known->largestCrf
                           : option->second && option->second->second < 1e6 ? option->second->second
                                                                          : *crf;
    if (*crf > largest)
        throw usageFailure("--crf for " + encoder + " must be a whole number from 0 to " +
                           std::to_string(static_cast<int>(largest)) + ", not \"" + std::to_string(*crf) + "\"");
    return crf;
}

// The scale filter's names for the colour matrices that ffprobe reports.
std::string scaleMatrix(const std::string& colourSpace) {
    // Names not listed give "", so the scale filter sets no output matrix.
    static const std::map<std::string, std::string> matrices{
        {"bt709", "bt709"},    {"smpte170m", "bt601"},   {"bt470bg", "bt601"}, {"bt2020nc", "bt2020"},
        {"bt2020c", "bt2020"}, {"smpte240m", "smpte240m"}, {"fcc", "fcc"}};
    const auto found = matrices.find(colourSpace);
    return found == matrices.end() ? "" : found->second;
}

// The time base in which the video's start is kept: a thousandth of a frame,
// or for frames that keep their own times, the input's.
std::string fineTimeBase(const VideoStream& video) {
    // Variable-rate frames arrive in Matroska with their own times, so the input's time base is
    // kept.
    if (video.variableFrameRate) return video.timeBase;
    const size_t slash = video.frameRate.find('/');
    // For "30000/1001" this gives "1001/30000000", a thousandth of one frame's 1001/30000 s.
    return video.frameRate.substr(slash + 1) + "/" + std::to_string(std::stoll(video.frameRate.substr(0, slash)) * 1000);
}

// Builds a comma-joined -vf chain: a shift for a range, a retime to the fine base plus the start
// offset, a scale for matrix and range, then setsar. It returns "" when nothing applies, and
// encoderArguments then adds no -vf.
std::string filters(const VideoStream& video, const std::optional<FrameRange>& frames) {
    std::vector<std::string> chain;
    // The pipe's time base is one frame, unless the frames come with their times.
    if (frames && frames->first > 0 && !video.variableFrameRate)
        chain.push_back("setpts=PTS+" + std::to_string(frames->first));
    // Frames from the pipe start at 0, those with their times at the range's first frame's time.
    const double start =
        video.startOffset + (frames && video.variableFrameRate ? video.frameTimes.at(frames->first) / 1e9 : 0);
    // For example, an offset of 0.5 s at 30000/1001 is 15000000/1001 ≈ 14985.01 ticks of
    // 1001/30000000, which rounds to 14985.
    if (start > 0) {
        char offset[32];
        // Nine decimals keep the nanosecond precision of frameTimes.
        std::snprintf(offset, sizeof offset, "%.9f", start);
        // settb comes first so TB in the next expression is the fine base; in a one-frame base the
        // offset would snap to whole frames.
        chain.push_back("settb=" + fineTimeBase(video));
        // To the nearest tick: setpts truncates.
        chain.push_back("setpts=PTS+round(" + std::string(offset) + "/TB)");
    }
    // RGB turns back into YUV with the input's matrix and range, not ffmpeg's default.
    std::string scale;
    // For example, smpte170m with range tv gives "scale=out_color_matrix=bt601:out_range=tv".
    // Other ranges, such as an unknown one, leave ffmpeg's default.
    if (const std::string matrix = scaleMatrix(video.colourSpace); !matrix.empty()) scale += "out_color_matrix=" + matrix;
    if (video.colourRange == "tv" || video.colourRange == "pc")
        scale += (scale.empty() ? "" : ":") + std::string("out_range=") + video.colourRange;
    if (!scale.empty()) chain.push_back("scale=" + scale);
    // Square or unknown pixels need nothing. "64:45" becomes setsar=64/45, because ':' separates a
    // filter's options.
    if (!video.sampleAspectRatio.empty() && video.sampleAspectRatio != "1:1") {
        std::string ratio = video.sampleAspectRatio;
        std::replace(ratio.begin(), ratio.end(), ':', '/');
        chain.push_back("setsar=" + ratio);
    }
    std::string joined;
    for (const std::string& filter : chain) joined += (joined.empty() ? "" : ",") + filter;
    return joined;
}

// Whether a picture of width x height can be stored with the format's chroma subsampling.
bool holdsSize(const std::string& format, int width, int height) {
    // Subsampled chroma needs whole chroma samples: 4:2:0 halves both dimensions, 4:2:2 width
    // only, 4:4:0 height only, 4:1:1 quarters width, 4:1:0 quarters both. For example, yuv420p
    // cannot hold 1921 x 1080, while yuv444p can.
    const bool halfWidth = format.find("420") != std::string::npos || format.find("422") != std::string::npos ||
                           format == "nv12" || format == "nv21" || format == "nv16" || format.starts_with("nv20");
    const bool halfHeight = format.find("420") != std::string::npos || format.find("440") != std::string::npos ||
                            format == "nv12" || format == "nv21";
    const bool quarterWidth = format.find("411") != std::string::npos || format.find("410") != std::string::npos;
    return (!halfWidth || width % 2 == 0) && (!halfHeight || height % 2 == 0) && (!quarterWidth || width % 4 == 0) &&
           (format.find("410") == std::string::npos || height % 4 == 0);
}

// A container's own audio: what it holds as it is, and what it takes instead.
struct ContainerAudio {
    std::vector<std::string> holds;  // codec names; a name ending in '_' covers every codec it begins
    // ffmpeg's encoder for audio the container cannot hold; codecName names that codec only in the
    // note to the user.
    const char* encoder;
    const char* codecName;
    int kilobitsPerSecond;  // transparent for the codec
};

// Keyed by the lower-case extension with its dot. Unlisted containers, such as .mkv, give none,
// and chooseAudio then copies every stream.
std::optional<ContainerAudio> containerAudio(const std::string& extension) {
    static const std::map<std::string, ContainerAudio> containers{
        {".webm", {{"opus", "vorbis"}, "libopus", "Opus", 192}},
        {".mp4", {{"aac", "mp3", "ac3", "eac3", "alac", "opus"}, "aac", "AAC", 256}},
        // ffmpeg writes .m4v as Apple's variant of MP4, which holds fewer codecs.
        {".m4v", {{"aac", "ac3", "eac3", "alac"}, "aac", "AAC", 256}},
        {".avi", {{"mp3", "ac3", "aac", "pcm_"}, "libmp3lame", "MP3", 320}},
        {".mov", {{"aac", "mp3", "ac3", "eac3", "alac", "pcm_"}, "aac", "AAC", 256}},
    };
    const auto found = containers.find(extension);
    if (found == containers.end()) return std::nullopt;
    return found->second;
}

// A prefix entry such as "pcm_" matches "pcm_s16le"; any other entry must match exactly.
bool holdsCodec(const ContainerAudio& container, const std::string& codec) {
    return std::any_of(container.holds.begin(), container.holds.end(), [&](const std::string& held) {
        return held.ends_with('_') ? codec.starts_with(held) : codec == held;
    });
}

// Appends one decision per audio stream, addressed as ":a:i" in the input's order. A given --audio
// codec comes first, then copying, then re-encoding with a note. With no audio streams nothing is
// added.
void chooseAudio(const std::string& target, const std::string& extension, const VideoStream& video,
                 const std::optional<std::string>& audioCodec, Encoding& encoding) {
    const std::optional<ContainerAudio> container = containerAudio(extension);
    for (size_t i = 0; i < video.audioCodecs.size(); ++i) {
        const std::string& codec = video.audioCodecs[i];
        const std::string stream = ":a:" + std::to_string(i);
        if (audioCodec) {
            // The given codec applies to every stream, with no bit rate and no check against the
            // container.
            encoding.audio.insert(encoding.audio.end(), {"-c" + stream, *audioCodec});
            continue;
        }
        if (!container || holdsCodec(*container, codec)) {
            encoding.audio.insert(encoding.audio.end(), {"-c" + stream, "copy"});
            continue;
        }
        const std::string rate = std::to_string(container->kilobitsPerSecond);
        // For example, FLAC audio in an .mp4 gives "-c:a:0 aac -b:a:0 256k" and a note that it is
        // encoded as AAC at 256 kb/s.
        encoding.audio.insert(encoding.audio.end(), {"-c" + stream, container->encoder, "-b" + stream, rate + "k"});
        encoding.notes.push_back(target + " cannot hold " + (codec.empty() ? "this" : codec) +
                                 " audio; it is encoded as " + container->codecName + " at " + rate + " kb/s");
    }
}

// The choices, for --verbose.
std::string describe(const Encoding& encoding) {
    // Reads settings as option and value pairs, and of the audio options reports only "-c:" ones,
    // skipping "-b:" rates. An example result is "libx264 at crf 16 -preset medium, yuv420p, audio
    // copied".
    std::string text = encoding.codec;
    if (encoding.crf) text += " at crf " + std::to_string(*encoding.crf);
    for (size_t i = 0; i + 1 < encoding.settings.size(); i += 2)
        text += " " + encoding.settings[i] + " " + encoding.settings[i + 1];
    text += encoding.pixelFormat.empty() ? ", the encoder's pixel format" : ", " + encoding.pixelFormat;
    if (encoding.audio.empty()) return text + ", no audio";
    std::string audio;
    for (size_t i = 1; i < encoding.audio.size(); i += 2)
        if (encoding.audio[i - 1].starts_with("-c:"))
            audio += (audio.empty() ? "" : ", ") + (encoding.audio[i] == "copy" ? std::string("copied")
                                                                                  : "encoded with " + encoding.audio[i]);
    return text + ", audio " + audio;
}

}  // namespace

bool namesVideo(const std::string& path) {
    // Includes .mkv, which containerAudio does not list.
    static const std::set<std::string> videoExtensions{".mp4", ".m4v", ".mov", ".mkv", ".webm", ".avi"};
    return videoExtensions.count(lowerCaseExtension(path)) != 0;
}

// For example, "30000/1001" gives about 29.97, "25" gives 25, and "0/0" gives 0; atof reads text
// that is not a number as 0.
double framesPerSecond(const std::string& frameRate) {
    const size_t slash = frameRate.find('/');
    const double numerator = std::atof(frameRate.substr(0, slash).c_str());
    const double denominator = slash == std::string::npos ? 1 : std::atof(frameRate.substr(slash + 1).c_str());
    return denominator > 0 ? numerator / denominator : 0;
}

std::string lowerCaseExtension(const std::string& path) {
    // Returns "" when the name has no extension.
    std::string extension = std::filesystem::path(formatFileName(path)).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Tries the input's format, then 4:2:0 and 4:4:4 at its depth, then 8-bit 4:2:0 and 4:4:4, then
// the first supported format that fits the size. An empty list fits nothing and gives "".
std::string choosePixelFormat(const VideoStream& video, const std::vector<std::string>& supported) {
    const auto takes = [&](const std::string& format) {
        return std::find(supported.begin(), supported.end(), format) != supported.end() &&
               holdsSize(format, video.width, video.height);
    };
    // Failing the input's own, the same bit depth with 4:2:0 or 4:4:4 chroma, then 8 bits.
    const std::string& own = video.pixelFormat;
    // For "yuv420p10le" the 'p' after "yuv" is at index 6, so depth is "10le"; for "rgb24" or
    // "yuv420p" it is "".
    const std::string depth = own.starts_with("yuv") && own.find('p', 3) != std::string::npos
                                  ? own.substr(own.find('p', 3) + 1)
                                  : std::string();
    for (const std::string& format : {own, "yuv420p" + depth, "yuv444p" + depth, std::string("yuv420p"),
                                      std::string("yuv444p")})
        if (takes(format)) return format;
    const auto fitting = std::find_if(supported.begin(), supported.end(), takes);
    return fitting == supported.end() ? std::string() : *fitting;
}

std::string chooseEncoder(const std::string& target, const std::optional<std::string>& codec) {
    return codec.value_or(lowerCaseExtension(target) == ".webm" ? "libvpx-vp9" : "libx264");
}

// Checks happen in order: the encoder must exist, then the quality is chosen, then the preset,
// then the pixel format. Audio comes last so the --verbose note describes every choice.
Encoding chooseEncoding(const Options& options, const VideoStream& video, const std::string& encoder,
                        const EncoderHelp& help) {
    const std::string& target = options.output;
    if (!help.known)
        throw usageFailure("--codec " + encoder + ": ffmpeg has no such encoder (ffmpeg -encoders lists them)");
    Encoding encoding{encoder, {}, {}, {}, {}, {}};
    const auto found = knownEncoders().find(encoder);
    const KnownEncoder* known = found == knownEncoders().end() ? nullptr : &found->second;
    // A bit rate replaces crf entirely: crf stays empty and crfSettings are not used.
    if (options.bitrate) {
        encoding.settings = {"-b:v", *options.bitrate};
    } else {
        encoding.crf = chooseCrf(options.crf, encoder, help, known);
        if (known) encoding.settings = known->crfSettings;
    }
    // Appended after the quality options, so libvpx-vp9 with a crf gets "-b:v 0 -row-mt 1".
    if (known) encoding.settings.insert(encoding.settings.end(), known->settings.begin(), known->settings.end());
    if (options.preset) {
        // This is checked against ffmpeg's help even for known encoders.
        if (!help.options.count("preset"))
            throw usageFailure("--preset: " + encoder + " has no presets");
        const auto preset = std::find(encoding.settings.begin(), encoding.settings.end(), "-preset");
        // Removes the table's "-preset medium" pair so only the user's preset is passed.
        if (preset != encoding.settings.end()) encoding.settings.erase(preset, preset + 2);
        encoding.settings.insert(encoding.settings.end(), {"-preset", *options.preset});
    }
    if (options.pixelFormat) {
        const std::string& format = *options.pixelFormat;
        // An empty list from ffmpeg skips the membership check, but the size check still applies.
        if (!help.pixelFormats.empty() &&
            std::find(help.pixelFormats.begin(), help.pixelFormats.end(), format) == help.pixelFormats.end())
            throw usageFailure("--pix-fmt for " + encoder + " must be one of " + joined(help.pixelFormats) +
                               ", not \"" + format + "\"");
        if (!holdsSize(format, video.width, video.height))
            throw usageFailure("--pix-fmt " + format + " cannot hold " + std::to_string(video.width) + " x " +
                               std::to_string(video.height) + " pixels: its colour has half the width or height");
        encoding.pixelFormat = format;
    } else {
        encoding.pixelFormat = choosePixelFormat(video, help.pixelFormats);
    }
    chooseAudio(target, lowerCaseExtension(target), video, options.audioCodec, encoding);
    if (options.verbose) encoding.notes.push_back(target + ": " + describe(encoding));
    return encoding;
}

// Input options come before each -i and output options after them. The output file comes last, as
// ffmpeg requires.
std::vector<std::string> encoderArguments(const std::string& input, const VideoStream& video,
                                          const std::optional<FrameRange>& frames, const Encoding& encoding,
                                          const std::string& output) {
    // -xerror: without it, an output that cannot be written to its end (a full disk) still ends with success.
    std::vector<std::string> arguments{"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-loglevel", "error",
                                       "-xerror", "-y"};
    // Raw frames carry no header, so their format, size and rate are given here; rgba64le matches
    // the frames the job writes to the pipe.
    if (video.variableFrameRate)
        arguments.insert(arguments.end(), {"-f", "matroska"});  // MatroskaFrames.h
    else
        arguments.insert(arguments.end(), {"-f", "rawvideo", "-pix_fmt", "rgba64le", "-video_size",
                                           std::to_string(video.width) + "x" + std::to_string(video.height),
                                           "-framerate", video.frameRate});
    // Video comes only from the pipe; global metadata comes from the original file.
    arguments.insert(arguments.end(), {"-i", "pipe:0", "-i", ffmpegFileName(input), "-map", "0:v", "-map_metadata", "1"});
    // Each frame at its own time, none added or dropped to even the rate.
    if (video.variableFrameRate) arguments.insert(arguments.end(), {"-fps_mode", "passthrough"});
    // Maps every audio stream of the original; chooseAudio's ":a:i" options follow the same order.
    // After --no-audio the list is empty and no audio is mapped.
    if (!video.audioCodecs.empty()) arguments.insert(arguments.end(), {"-map", "1:a"});
    arguments.insert(arguments.end(), encoding.audio.begin(), encoding.audio.end());
    arguments.insert(arguments.end(), {"-c:v", encoding.codec});
    // crf is empty under --bitrate, or for an unlisted encoder given no --crf.
    if (encoding.crf) arguments.insert(arguments.end(), {"-crf", std::to_string(*encoding.crf)});
    arguments.insert(arguments.end(), encoding.settings.begin(), encoding.settings.end());
    if (!encoding.pixelFormat.empty()) arguments.insert(arguments.end(), {"-pix_fmt", encoding.pixelFormat});
    // A range starts on a frame that needs no other, so ranges join by stream copy.
    if (frames) arguments.insert(arguments.end(), {"-flags", "+cgop"});
    if (const std::string chain = filters(video, frames); !chain.empty()) arguments.insert(arguments.end(), {"-vf", chain});
    // Uses the same fine base as settb, so shifted timestamps are not rounded to whole frames when
    // encoded.
    if (video.startOffset > 0 || video.variableFrameRate)
        arguments.insert(arguments.end(), {"-enc_time_base", fineTimeBase(video)});
    // ffprobe calls RGB's matrix "gbr" and ffmpeg's option "rgb"; frames encoded as YUV have none.
    const bool rgbOutput = encoding.pixelFormat.starts_with("gbr") || encoding.pixelFormat.starts_with("rgb") ||
                           encoding.pixelFormat.starts_with("bgr");
    // An RGB input encoded as RGB is tagged "rgb"; encoded as YUV it gets no -colorspace tag.
    // Other spaces pass through unchanged.
    const std::string colourSpace = video.colourSpace != "gbr" ? video.colourSpace : rgbOutput ? "rgb" : "";
    const std::pair<const char*, const std::string*> tags[] = {{"-colorspace", &colourSpace},
                                                               {"-color_primaries", &video.colourPrimaries},
                                                               {"-color_trc", &video.colourTransfer},
                                                               {"-color_range", &video.colourRange}};
    // Empty values add no tag, so ffmpeg writes none for them.
    for (const auto& [option, value] : tags)
        if (!value->empty()) arguments.insert(arguments.end(), {option, *value});
    arguments.push_back(ffmpegFileName(output));
    return arguments;
}

}  // namespace shadelift::cli
