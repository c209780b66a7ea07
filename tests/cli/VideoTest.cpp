// Videos through the command: ffmpeg decodes them into 16-bit frames for the
// plug-in and encodes the result, keeping what a video is made of.

#include <sstream>

#include "CommandTest.h"
#include "TestMedia.h"
#include "ImageHeader.h"

namespace clitest {
namespace {

using CliVideos = CommandTest;

// ffprobe's answer for these entries of the streams of one kind ("v" or "a").
std::string probe(const std::string& file, const std::string& streams, const std::string& entries) {
    return runFfmpeg({"ffprobe", "-v", "error", "-count_frames", "-select_streams", streams, "-show_entries", entries,
                      "-of", "csv=p=0", "-i", file});
}

TEST_F(CliVideos, KeepsFramesSizeRateTimestampsAndAudio) {
    for (const char* container : {"mp4", "mkv"}) {
        const std::string input = std::string("clip.") + container, output = std::string("out.") + container;
        makeClip(input, 0.32);
        const Outcome run = shadelift({input, output, "--quiet"});
        ASSERT_EQ(run.status, 0) << container << ": " << run.error;
        EXPECT_EQ(run.error, "") << container;

        const std::string shape = probe(input, "v", "stream=width,height,r_frame_rate,nb_read_frames");
        EXPECT_EQ(shape, "48,32,25/1,8\n") << container;
        EXPECT_EQ(probe(output, "v", "stream=width,height,r_frame_rate,nb_read_frames"), shape) << container;
        EXPECT_EQ(probe(output, "v", "frame=best_effort_timestamp_time"),
                  probe(input, "v", "frame=best_effort_timestamp_time"))
            << container;
        // Copied, not encoded again: the same packets at the same times.
        const std::string audio = probe(input, "a", "stream=codec_name:packet=pts,size");
        EXPECT_NE(audio, "") << container;
        EXPECT_EQ(probe(output, "a", "stream=codec_name:packet=pts,size"), audio) << container;
    }
}

TEST_F(CliVideos, RetouchesEveryFrameAndComparesTheFirst) {
    makeClip("clip.mp4", 0.12);
    const Outcome run = shadelift({"clip.mp4", "mask.mp4", "--show-mask", "--compare", "compare.png"});
    ASSERT_EQ(run.status, 0) << run.error;
    std::istringstream lines(run.error);
    int frame = 0;
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.starts_with("shadelift: " + std::to_string(++frame) + "/3 frames, ")) << line;
    EXPECT_EQ(frame, 3);

    // The mask is grey: no colour survives the encoding.
    const std::string pixels = runFfmpeg({"ffmpeg", "-v", "error", "-i", "mask.mp4", "-frames:v", "1", "-f",
                                          "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_EQ(pixels.size(), 48u * 32 * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        EXPECT_NEAR(uint8_t(pixels[i]), uint8_t(pixels[i + 1]), 3) << i / 3;
        EXPECT_NEAR(uint8_t(pixels[i + 2]), uint8_t(pixels[i + 1]), 3) << i / 3;
    }

    const OIIO::ImageBuf comparison = readPicture("compare.png");
    EXPECT_EQ(imageHeader(comparison).width, 3 * 48);
    EXPECT_EQ(imageHeader(comparison).height, 32);
    EXPECT_EQ(imageHeader(comparison).format, OIIO::TypeDesc::UINT16);
}

// What the output's container or encoder cannot take as it comes is converted,
// with a line saying so, and the frame size is kept.
TEST_F(CliVideos, AudioAndPixelsTheOutputCannotHoldAreConverted) {
    makeClip("aac.mp4", 0.2);
    runFfmpeg({"ffmpeg", "-v", "error", "-i", "aac.mp4", "-c:v", "copy", "-c:a", "pcm_s16le", "pcm.mov"});
    // A lossless RGB master of an odd size, which 4:2:0 cannot hold.
    writePicture(flat(401, 301, OIIO::TypeDesc::UINT8, 0.8f, 0.6f, 0.5f), "odd.png");
    runFfmpeg({"ffmpeg", "-v", "error", "-loop", "1", "-i", "odd.png", "-t", "0.12", "-r", "25", "-c:v", "png",
               "odd.mov"});
    const struct {
        const char* input;
        const char* output;
        std::string video, audio, note;
    } cases[] = {
        {"aac.mp4", "out.webm", "vp9,48,32", "opus", "shadelift: out.webm cannot hold aac audio; it is encoded as Opus "
                                                     "at 192 kb/s\n"},
        {"pcm.mov", "out.mp4", "h264,48,32", "aac", "shadelift: out.mp4 cannot hold pcm_s16le audio; it is encoded as "
                                                    "AAC at 256 kb/s\n"},
        {"pcm.mov", "out.mov", "h264,48,32", "pcm_s16le", ""},
        {"odd.mov", "odd.mp4", "h264,401,301", "", ""},
        {"odd.mov", "odd.webm", "vp9,401,301", "", ""},
    };
    for (const auto& c : cases) {
        const Outcome run = shadelift({c.input, c.output, "--quiet"});
        ASSERT_EQ(run.status, 0) << c.input << " -> " << c.output << ": " << run.error;
        EXPECT_EQ(run.error, c.note) << c.input << " -> " << c.output;
        EXPECT_EQ(probe(c.output, "v", "stream=codec_name,width,height"), c.video + "\n") << c.output;
        EXPECT_EQ(probe(c.output, "a", "stream=codec_name"), c.audio.empty() ? "" : c.audio + "\n") << c.output;
    }
}

}  // namespace
}  // namespace clitest
