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

}  // namespace
}  // namespace clitest
