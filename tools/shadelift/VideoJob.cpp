/*
 * Retouches one video stream by running its frames through a plug-in between two ffmpeg processes.
 * The first ffmpeg decodes the chosen stream to raw 16-bit RGBA on its standard output. Each whole
 * frame read from it is rendered by the plug-in session and written to the standard input of a
 * second ffmpeg, which encodes into the output's temporary file. The first frame can also be
 * written as a comparison. Output and comparison are committed only after both processes exit with
 * status zero and at least one frame has passed.
 */
#include <bit>
#include <optional>

#include "CommandFailure.h"
#include "Comparison.h"
#include "Ffmpeg.h"
#include "Interruption.h"
#include "Jobs.h"
#include "OutputFile.h"
#include "PlugInSession.h"
#include "Progress.h"
#include "VideoEncoding.h"
#include "platform/StandardStreams.h"

namespace shadelift::cli {

namespace {

// rgba64le bytes are read straight into uint16_t samples, so the machine's byte order must match.
static_assert(std::endian::native == std::endian::little, "frames travel as little-endian 16-bit samples");

// Every frame as it is stored, upright, as 16-bit RGBA.
std::vector<std::string> decoderArguments(const std::string& input, const VideoStream& video) {
    // "-map 0:N" picks the stream by its index, and passthrough keeps each decoded frame without
    // dropping or duplicating any; frames go to standard output.
    return {"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-loglevel", "error",
            "-i", ffmpegFileName(input), "-map", "0:" + std::to_string(video.index),
            "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgba64le", "pipe:1"};
}

}  // namespace

void retouchVideo(const Options& options, const VideoStream& video, const std::string& plugIn) {
    OutputFile output(options.output, options.input, options.overwrite);
    std::optional<OutputFile> comparison;
    if (options.compare) comparison.emplace(*options.compare, options.input, options.overwrite);
    const Encoding encoding = chooseEncoding(options.output, video, options.codec, options.crf);
    for (const std::string& note : encoding.notes) platform::writeToUser("shadelift: " + note + "\n");
    if (video.variableFrameRate)
        platform::writeToUser("shadelift: " + options.input + ": the frame rate varies; " + options.output +
                              " shows its frames evenly at " + video.frameRate + " frames a second\n");

    PlugInSession session(plugIn);
    const auto decoder = startFfmpeg(decoderArguments(options.input, video), platform::ChildStream::none,
                                     platform::ChildStream::pipe);
    const auto encoder = startFfmpeg(encoderArguments(options.input, video, encoding, output.temporary()),
                                     platform::ChildStream::pipe, platform::ChildStream::none);
    // An interruption is checked first so that it wins over a decode error, and the wait lets
    // ffmpegProblem read the finished process.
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
        // With codec "libx264", a reason that mentions libx264 gives "cannot be encoded with
        // libx264 (reason)", and any other reason gives "cannot be written (reason)".
        const bool encoderProblem = problem.find(encoding.codec) != std::string::npos;
        return fileFailure(options.output, (encoderProblem ? "cannot be encoded with " + encoding.codec
                                                           : std::string("cannot be written")) +
                                               " (" + problem + ")");
    };

    // One buffer is reused for every frame read from the decoder.
    Frame frame(video.width, video.height, SampleType::uint16);
    int frames = 0;
    {
        // The block ends Progress before the closing checks run.
        Progress progress(video.frameCount, options.quiet);
        // A read of zero bytes ends the loop; any count short of a full frame is a decode failure.
        while (const size_t got = decoder->readOutput(frame.bytes.data(), frame.bytes.size())) {
            if (got != frame.bytes.size()) throw decodingFailure();
            stopIfInterrupted();
            const Frame result = session.render(frame, options.controls);
            // Only the first frame is used for the comparison.
            if (comparison && frames == 0) writeComparison(session, frame, result, options.controls, *comparison);
            if (!encoder->write(result.bytes.data(), result.bytes.size())) throw encodingFailure();
            ++frames;
            progress.frameDone();
        }
    }
    // The decoder's exit status is checked even after a clean end of stream.
    if (decoder->wait() != 0) throw decodingFailure();
    if (frames == 0) throw fileFailure(options.input, "has no frames that ffmpeg can decode");
    // Closing the pipe gives the encoder end of input, so it can finish; waiting before this would
    // leave it waiting for more frames.
    encoder->closeInput();
    if (encoder->wait() != 0) throw encodingFailure();
    // This is the last interruption check before anything is committed.
    stopIfInterrupted();
    output.commit();
    if (comparison) comparison->commit();
}

}  // namespace shadelift::cli
