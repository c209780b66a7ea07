#include "Command.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "CommandFailure.h"
#include "DiagnosticsLog.h"
#include "Ffmpeg.h"
#include "FrameBudget.h"
#include "ImageFile.h"
#include "ImageSequence.h"
#include "InputFile.h"
#include "Installation.h"
#include "Interruption.h"
#include "Jobs.h"
#include "OutputFile.h"
#include "VideoEncoding.h"
#include "platform/Files.h"
#include "platform/StandardStreams.h"

namespace shadelift::cli {

namespace {

constexpr const char* plugInFileName = "KestrovaShadeliftPremierePlugin.aex";

// What a job retouches.
enum class JobKind { image, sequence, video };

void checkOptionsFit(const Options& options, JobKind kind) {
    const std::string what = options.input + (kind == JobKind::image      ? " is an image"
                                              : kind == JobKind::sequence ? " is an image sequence"
                                                                          : " is a video");
    const bool images = kind != JobKind::video;
    if (images && (options.codec || options.crf || options.bitrate))
        throw CommandFailure("--codec, --crf and --bitrate are for videos; " + what, exitUsage);
    if (images && (options.preset || options.pixelFormat || options.audioCodec))
        throw CommandFailure("--preset, --pix-fmt and --audio-codec are for videos; " + what, exitUsage);
    if (kind == JobKind::video && options.quality)
        throw CommandFailure("--quality is for JPEG images; " + what, exitUsage);
    if (kind == JobKind::image && (options.frames || options.noAudio))
        throw CommandFailure("--frames and --no-audio are for videos; " + what, exitUsage);
    if (kind == JobKind::sequence && options.noAudio)
        throw CommandFailure("--no-audio is for videos; " + what, exitUsage);
    if (kind != JobKind::sequence && options.startNumber)
        throw CommandFailure("--start-number is for image sequences, named with a frame number as f_%04d.exr; " +
                                 what,
                             exitUsage);
    if (kind == JobKind::sequence && options.compare)
        throw CommandFailure("--compare is for one image or video; " + what, exitUsage);
    if (kind == JobKind::video && options.bitDepth)
        throw CommandFailure("--bit-depth is for images; " + what, exitUsage);
    if (kind == JobKind::video && options.pngCompression)
        throw CommandFailure("--png-compression is for images; " + what, exitUsage);
}

// What the input was found to be, for --verbose.
std::string describe(const InputFile& input) {
    const std::string size = std::to_string(input.width) + " x " + std::to_string(input.height);
    if (input.kind == InputFile::Kind::image) return "an image of " + size + " pixels";
    const VideoStream& video = *input.video;
    std::string text = "a video of " + size + " pixels, " + std::to_string(video.frameCount) + " frames at " +
                       video.frameRate + " a second" + (video.variableFrameRate ? " (unevenly)" : "") + ", " +
                       video.pixelFormat;
    std::string colour;
    for (const std::string* tag : {&video.colourSpace, &video.colourPrimaries, &video.colourTransfer, &video.colourRange})
        if (!tag->empty()) colour += (colour.empty() ? "" : "/") + *tag;
    text += colour.empty() ? ", colour not described" : ", colour " + colour;
    std::string audio;
    for (const std::string& codec : video.audioCodecs) audio += (audio.empty() ? "" : ", ") + codec;
    return text + (audio.empty() ? ", no audio" : ", audio " + audio);
}

void checkOutputKind(const std::string& output, InputFile::Kind kind, const std::string& input) {
    checkNotAFolder(output);
    const std::string named = formatFileName(output);
    if (kind == InputFile::Kind::image) {
        checkImageWritable(named);
        return;
    }
    // A video container's name is no image's, which spares loading OpenImageIO to ask.
    if (!namesVideo(output) && imageWritable(named))
        throw fileFailure(output, input + " is a video; give the output a video file name (.mp4, .mov, .mkv, .webm)");
}

// The standard input saved to a file in the temporary folder, which the job
// reads as it reads any input (a video's container may need to be read out of
// order); removed when dropped.
class SavedStandardInput {
public:
    SavedStandardInput() {
        try {
            path_ = platform::createUniqueFile(temporaryFolder(), ".shadelift-input-", "");
            platform::saveStandardInput(path_);
        } catch (const std::exception& error) {
            std::filesystem::remove(path_, ignored_);
            throw CommandFailure(std::string("the standard input cannot be saved: ") + error.what());
        }
    }
    SavedStandardInput(const SavedStandardInput&) = delete;
    SavedStandardInput& operator=(const SavedStandardInput&) = delete;
    ~SavedStandardInput() { std::filesystem::remove(path_, ignored_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::error_code ignored_;
};

// `text` with every `from` told as `to`.
std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// An output named with a frame number: the input is a sequence too. A video
// is neither split into a sequence nor made of one: ffmpeg does both.
std::optional<SequencePattern> outputSequence(const Options& options, bool inputSequence) {
    const std::optional<SequencePattern> output =
        isStandardStream(options.output) ? std::nullopt : SequencePattern::of(options.output);
    if (output && !inputSequence)
        throw CommandFailure(options.output + ": names an image sequence (a frame number); so must INPUT, as "
                                              "f_%04d.png, not \"" + options.input + "\"",
                             exitUsage);
    if (!output && inputSequence)
        throw CommandFailure(
            options.output + ": " +
                (namesVideo(options.output)
                     ? "is a video; an image sequence is retouched into another, not into a video"
                     : "names one file; an image sequence is retouched into another, as out/f_%04d.png"),
            exitUsage);
    return output;
}

void retouchOne(const Options& options, PendingPlugInSession& plugIn) {
    const std::optional<SequencePattern> inputSequence = SequencePattern::of(options.input);
    if (const std::optional<SequencePattern> output = outputSequence(options, inputSequence.has_value())) {
        checkOptionsFit(options, JobKind::sequence);
        checkImageWritable(output->text());
        retouchSequence(options, *inputSequence, *output, plugIn);
        return;
    }
    // An output named as a video makes a video job likely: ffmpeg's answers for
    // it are asked for at once, side by side with the rest.
    const bool videoLikely = namesVideo(options.output);
    std::optional<PendingEncoderHelp> encoderFormats;
    if (videoLikely) encoderFormats.emplace(chooseEncoder(options.output, options.codec));
    const InputFile input = identifyInput(options.input, videoLikely);
    if (options.verbose) platform::writeToUser("shadelift: " + options.input + ": " + describe(input) + "\n");
    checkOptionsFit(options, input.kind == InputFile::Kind::image ? JobKind::image : JobKind::video);
    checkFrameFits(options.input, input.width, input.height, options.maxMegapixels);
    checkOutputKind(options.output, input.kind, options.input);
    if (options.compare) {
        checkImageWritable(*options.compare);
        if (sameFile(*options.compare, options.output))
            throw fileFailure(*options.compare, "is also the output; choose another file for the comparison");
    }
    if (input.kind == InputFile::Kind::image)
        retouchImage(options, plugIn);
    else
        retouchVideo(options, *input.video, plugIn, encoderFormats);
}

std::string installedPlugIn() { return besideCommand(plugInFileName); }

}  // namespace

void runCommand(const Options& options) {
    std::error_code error;
    if (!options.outputFolder && options.skipExisting && std::filesystem::exists(options.output, error)) {
        platform::writeToUser("shadelift: " + options.output + ": exists; left as it is (--skip-existing)\n");
        return;
    }
    Options job = options;
    // "-" writes in the input's format, which its name tells.
    if (job.output == "-") {
        const std::string extension = lowerCaseExtension(job.input);
        if (job.input == "-" || extension.size() < 2)
            throw CommandFailure("give the standard output's format, as png:-, jpg:- or mkv:-; " +
                                     std::string(job.input == "-" ? "the standard input" : job.input) +
                                     " has no extension to take it from",
                                 exitUsage);
        job.output = extension.substr(1) + ":-";
    }
    // What the libraries write to the standard streams is for the log, not for the user.
    // The plug-in and its libraries may write until the process ends (a library
    // kept loaded tears down at exit), so the diversion lasts as long as the process.
    static std::optional<platform::DivertedStreams> diverted;
    if (!options.debug) diverted.emplace(diagnosticsLogFiles());
    // Both kinds of job need the plug-in: it sets up while the input is examined.
    const std::string plugInFile = options.plugIn.value_or(installedPlugIn());
    if (options.verbose) platform::writeToUser("shadelift: plug-in: " + plugInFile + "\n");
    PendingPlugInSession plugIn = startPlugInSession(plugInFile);
    if (options.outputFolder) {
        retouchImages(options, plugIn);
        return;
    }
    if (job.input != "-") {
        retouchOne(job, plugIn);
        return;
    }
    const SavedStandardInput saved;
    job.input = saved.path();
    try {
        retouchOne(job, plugIn);
    } catch (const Interrupted&) {
        throw;
    } catch (const CommandFailure& failure) {
        throw CommandFailure(replacedAll(failure.what(), saved.path(), "the standard input"), failure.exitStatus());
    }
}

}  // namespace shadelift::cli
