#include <atomic>
#include <bit>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "CommandFailure.h"
#include "Comparison.h"
#include "Ffmpeg.h"
#include "HandOver.h"
#include "Interruption.h"
#include "Jobs.h"
#include "MatroskaFrames.h"
#include "OutputFile.h"
#include "PlugInSession.h"
#include "Progress.h"
#include "RangeSeek.h"
#include "VideoEncoding.h"
#include "platform/StandardStreams.h"

namespace shadelift::cli {

namespace {

static_assert(std::endian::native == std::endian::little, "frames travel as little-endian 16-bit samples");

// Every frame as it is stored (or those of `frames`, from `start`: rangeStart),
// upright, as 16-bit RGBA.
std::vector<std::string> decoderArguments(const std::string& input, const VideoStream& video,
                                          const std::optional<FrameRange>& frames, const RangeStart& start) {
    std::vector<std::string> arguments{"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-loglevel", "error"};
    // The times as the file stores them, not from the file's start; the frames before the range are dropped
    // by those times below, not where ffmpeg's seek aimed.
    if (start.seekTime)
        arguments.insert(arguments.end(),
                         {"-seek_timestamp", "1", "-ss", *start.seekTime, "-noaccurate_seek", "-copyts"});
    arguments.insert(arguments.end(), {"-i", ffmpegFileName(input), "-map", "0:" + std::to_string(video.index),
                                       "-fps_mode", "passthrough"});
    std::string filters;
    if (start.seekTime) filters = "trim=start=" + start.dropBefore;
    // Counted as they leave the decoder, in the order they are shown, as the probe counts them.
    if (start.framesBefore > 0)
        filters += (filters.empty() ? "" : ",") + std::string("trim=start_frame=") + std::to_string(start.framesBefore);
    if (!filters.empty()) arguments.insert(arguments.end(), {"-vf", filters});
    if (frames) arguments.insert(arguments.end(), {"-frames:v", std::to_string(frames->count)});
    arguments.insert(arguments.end(), {"-f", "rawvideo", "-pix_fmt", "rgba64le", "pipe:1"});
    return arguments;
}

// The frames of the job: all, or the range, which must lie within the video.
int framesToRetouch(const Options& options, const VideoStream& video) {
    if (!options.frames) return video.frameCount;
    const FrameRange& range = *options.frames;
    if (!options.noAudio && !video.audioCodecs.empty())
        throw CommandFailure("--frames writes video alone, to be joined to the audio later: add --no-audio",
                             exitUsage);
    if (int64_t(range.first) + range.count > video.frameCount)
        throw fileFailure(options.input, "has " + std::to_string(video.frameCount) + " frames; --frames " +
                                             std::to_string(range.first) + ":" + std::to_string(range.count) +
                                             " goes past the last");
    return range.count;
}

// Frames that each stage may run ahead of the next: enough to keep decoding,
// retouching and encoding busy side by side, few enough to keep memory small.
constexpr size_t framesAhead = 2;

using FrameHandOver = HandOver<std::unique_ptr<Frame>>;

// A thread of the job; finish() joins it and throws again what it threw.
class JobThread {
public:
    template <typename Body>
    explicit JobThread(Body body)
        : thread_([this, body] {
              try {
                  body();
              } catch (...) {
                  error_ = std::current_exception();
              }
          }) {}
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;
    ~JobThread() {
        if (thread_.joinable()) thread_.join();
    }

    void finish() {
        thread_.join();
        if (error_) std::rethrow_exception(error_);
    }

private:
    std::exception_ptr error_;
    std::thread thread_;  // last: it starts once the rest exists
};

// Closes the hand-over when its producer ends, however it ends.
struct CloseWhenDone {
    FrameHandOver& handOver;
    ~CloseWhenDone() { handOver.close(); }
};

}  // namespace

void retouchVideo(const Options& options, const VideoStream& input, PendingPlugInSession& plugIn,
                  std::optional<PendingEncoderHelp>& encoderFormats) {
    // ffmpeg would only say that it cannot tell the stream's format.
    if (input.frameCount == 0) throw fileFailure(options.input, "has no frames that ffmpeg can decode");
    const int frameTotal = framesToRetouch(options, input);
    VideoStream video = input;
    if (options.noAudio) video.audioCodecs.clear();
    OutputFile output(options.output, options.input, options.overwrite);
    std::optional<OutputFile> comparison;
    if (options.compare) comparison.emplace(*options.compare, options.input, options.overwrite);
    const std::string codec = chooseEncoder(options.output, options.codec);
    if (!encoderFormats) encoderFormats.emplace(codec);
    const RangeStart start = options.frames ? rangeStart(options.input, video, *options.frames) : RangeStart{};
    // The decoder starts while ffmpeg may still be answering which pixel formats the encoder takes.
    const auto decoder = startFfmpeg(decoderArguments(options.input, video, options.frames, start),
                                     platform::ChildStream::none, platform::ChildStream::pipe);
    const Encoding encoding = chooseEncoding(options, video, codec, encoderFormats->answer());
    for (const std::string& note : encoding.notes) platform::writeToUser("shadelift: " + note + "\n");

    const auto encoder = startFfmpeg(encoderArguments(options.input, video, options.frames, encoding, output.temporary()),
                                     platform::ChildStream::pipe, platform::ChildStream::none);
    // ffmpeg starts while the plug-in finishes setting up.
    const std::unique_ptr<PlugInSession> started = plugIn.get();
    PlugInSession& session = *started;
    auto decodingFailure = [&] {
        stopIfInterrupted();
        decoder->wait();
        return fileFailure(options.input, "cannot be decoded (" + ffmpegProblem(*decoder) + ")");
    };
    auto encodingFailure = [&] {
        stopIfInterrupted();
        encoder->wait();
        // The encoder is named only when ffmpeg's reason is about it, not about the audio or the container.
        const std::string problem = ffmpegProblem(*encoder);
        const bool encoderProblem = problem.find(encoding.codec) != std::string::npos;
        return fileFailure(options.output, (encoderProblem ? "cannot be encoded with " + encoding.codec
                                                           : std::string("cannot be written")) +
                                               " (" + problem + ")");
    };

    // A reader and a writer beside the render; the frames go round between them and are made once.
    FrameHandOver emptyFrames(framesAhead), decoded(framesAhead), emptyResults(framesAhead), retouched(framesAhead);
    for (size_t i = 0; i < framesAhead; ++i) {
        emptyFrames.put(std::make_unique<Frame>(video.width, video.height, SampleType::uint16));
        emptyResults.put(std::make_unique<Frame>(video.width, video.height, SampleType::uint16));
    }
    std::atomic<bool> partialFrame{false}, encoderStopped{false};
    JobThread reader([&] {
        const CloseWhenDone done{decoded};
        while (auto frame = emptyFrames.take()) {
            auto& bytes = (*frame)->bytes;
            const size_t got = decoder->readOutput(bytes.data(), bytes.size());
            if (got != bytes.size()) {
                partialFrame = got != 0;
                return;
            }
            if (!decoded.put(std::move(*frame))) return;
        }
    });
    JobThread writer([&] {
        const CloseWhenDone done{emptyResults};
        auto write = [&](const void* bytes, size_t size) {
            encoderStopped = !encoder->write(bytes, size);
            return !encoderStopped;
        };
        const std::string header = video.variableFrameRate ? matroskaHeader(video.width, video.height) : "";
        if (!write(header.data(), header.size())) return;
        size_t frameNumber = options.frames ? options.frames->first : 0;
        while (auto frame = retouched.take()) {
            const auto& bytes = (*frame)->bytes;
            const std::string head =
                video.variableFrameRate ? matroskaFrameHead(video.frameTimes.at(frameNumber++), bytes.size()) : "";
            if (!write(head.data(), head.size()) || !write(bytes.data(), bytes.size())) return;
            if (!emptyResults.put(std::move(*frame))) return;
        }
    });
    // Whatever ends the job early stops the threads and the programs they wait for.
    struct StopAll {
        FrameHandOver* handOvers[4];
        platform::ChildProcess* programs[2];
        ~StopAll() {
            for (FrameHandOver* handOver : handOvers) handOver->close();
            for (platform::ChildProcess* program : programs) program->interrupt();
        }
    } const stopAll{{&emptyFrames, &decoded, &emptyResults, &retouched}, {decoder.get(), encoder.get()}};

    int frames = 0;
    Progress progress(frameTotal, options.quiet, Progress::Unit::frames, framesPerSecond(video.frameRate));
    while (auto frame = decoded.take()) {
        stopIfInterrupted();
        auto result = emptyResults.take();
        if (!result) break;  // the encoder takes no more
        session.render(**frame, options.controls, **result);
        if (comparison && frames == 0) writeComparison(session, **frame, **result, options.controls, *comparison);
        if (!retouched.put(std::move(*result))) break;
        emptyFrames.put(std::move(*frame));
        ++frames;
        progress.frameDone();
    }
    retouched.close();
    writer.finish();
    if (encoderStopped) throw encodingFailure();
    reader.finish();
    if (partialFrame) throw decodingFailure();
    if (decoder->wait() != 0) throw decodingFailure();
    if (frames == 0) throw fileFailure(options.input, "has no frames that ffmpeg can decode");
    if (options.frames && frames != options.frames->count)
        throw fileFailure(options.input, "has " + std::to_string(options.frames->first + frames) +
                                             " frames that ffmpeg can decode; --frames " +
                                             std::to_string(options.frames->first) + ":" +
                                             std::to_string(options.frames->count) + " goes past the last");
    encoder->closeInput();
    if (encoder->wait() != 0) throw encodingFailure();
    stopIfInterrupted();
    output.commit();
    if (comparison) comparison->commit();
    progress.finish("wrote " + options.output + ": " + std::to_string(frames) + " frames");
}

}  // namespace shadelift::cli
