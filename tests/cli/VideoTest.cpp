// Videos through the command: ffmpeg decodes them into 16-bit frames for the
// plug-in and encodes the result, keeping what a video is made of.

#include <cmath>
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

// A clip's frames as 8-bit RGB, one after another.
std::string rgbFrames(const std::string& clip) {
    return runFfmpeg({"ffmpeg", "-v", "error", "-i", clip, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
}

// Over a rectangle of one frame (rows of `width` RGB pixels): the mean of
// |a - b|, or of |a - level| without `b`, in 8-bit levels.
double meanDistance(const std::string& a, const std::string* b, double level, int width, int height, int frame,
                    int left, int top, int right, int bottom) {
    double sum = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left * 3; x < right * 3; ++x) {
            const size_t at = (size_t(frame) * height + y) * width * 3 + x;
            sum += std::abs(uint8_t(a[at]) - (b ? uint8_t((*b)[at]) : level));
        }
    return sum / ((right - left) * 3.0 * (bottom - top));
}

TEST_F(CliVideos, RetouchesEveryFrameAndComparesTheFirst) {
    // Three different frames of the astronaut's face and the backdrop beside it, losslessly.
    constexpr int width = 256, height = 192, frames = 3;
    runFfmpeg({"ffmpeg", "-v", "error", "-loop", "1", "-i", SHADELIFT_ASTRONAUT, "-frames:v", "3", "-r", "25", "-vf",
               "crop=256:192:140:30,noise=alls=3:allf=t,format=yuv444p", "-c:v", "ffv1", "clip.mkv"});
    const Outcome run = shadelift({"clip.mkv", "retouched.mkv", "--codec", "ffv1", "--compare", "compare.png"});
    ASSERT_EQ(run.status, 0) << run.error;
    std::istringstream lines(run.error);
    int frame = 0;
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.starts_with("shadelift: " + std::to_string(++frame) + "/3 frames, ")) << line;
    EXPECT_EQ(frame, frames);
    const Outcome masked = shadelift({"clip.mkv", "mask.mkv", "--codec", "ffv1", "--show-mask", "--quiet"});
    ASSERT_EQ(masked.status, 0) << masked.error;

    const std::string timestamps = probe("clip.mkv", "v", "frame=best_effort_timestamp_time");
    for (const char* output : {"retouched.mkv", "mask.mkv"}) {
        EXPECT_EQ(probe(output, "v", "stream=nb_read_frames"), "3\n") << output;
        EXPECT_EQ(probe(output, "v", "frame=best_effort_timestamp_time"), timestamps) << output;
    }
    const std::string input = rgbFrames("clip.mkv"), retouched = rgbFrames("retouched.mkv"),
                      mask = rgbFrames("mask.mkv");
    ASSERT_EQ(input.size(), size_t(width) * height * 3 * frames);
    ASSERT_EQ(retouched.size(), input.size());
    ASSERT_EQ(mask.size(), input.size());
    // The face is retouched and the backdrop kept in every frame; the mask is
    // grey, away from mid-grey on the face and at mid-grey on the backdrop.
    const int face[4] = {40, 40, 120, 130}, backdrop[4] = {150, 20, 205, 100};
    for (frame = 0; frame < frames; ++frame) {
        EXPECT_GE(meanDistance(retouched, &input, 0, width, height, frame, face[0], face[1], face[2], face[3]), 2.0)
            << frame;
        EXPECT_LE(meanDistance(retouched, &input, 0, width, height, frame, backdrop[0], backdrop[1], backdrop[2],
                               backdrop[3]),
                  1.0)
            << frame;
        EXPECT_GE(meanDistance(mask, nullptr, 127.5, width, height, frame, face[0], face[1], face[2], face[3]), 2.0)
            << frame;
        EXPECT_LE(meanDistance(mask, nullptr, 127.5, width, height, frame, backdrop[0], backdrop[1], backdrop[2],
                               backdrop[3]),
                  2.0)
            << frame;
    }
    for (size_t i = 0; i < mask.size(); i += 3) {
        ASSERT_NEAR(uint8_t(mask[i]), uint8_t(mask[i + 1]), 3) << i / 3;
        ASSERT_NEAR(uint8_t(mask[i + 2]), uint8_t(mask[i + 1]), 3) << i / 3;
    }

    // The first frame before, after and as the mask, side by side.
    const OIIO::ImageBuf comparison = readPicture("compare.png");
    ASSERT_EQ(imageHeader(comparison).width, 3 * width);
    ASSERT_EQ(imageHeader(comparison).height, height);
    EXPECT_EQ(imageHeader(comparison).format, OIIO::TypeDesc::UINT16);
    const std::string* panels[] = {&input, &retouched, &mask};
    for (int panel = 0; panel < 3; ++panel) {
        std::string pixels(size_t(width) * height * 3, '\0');
        comparison.get_pixels(OIIO::ROI(panel * width, (panel + 1) * width, 0, height, 0, 1, 0, 3),
                              OIIO::TypeDesc::UINT8, pixels.data());
        // The panels hold the frames as rendered, the files as encoded: a level or two apart.
        EXPECT_LE(meanDistance(pixels, panels[panel], 0, width, height, 0, 0, 0, width, height), 1.0) << panel;
    }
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
