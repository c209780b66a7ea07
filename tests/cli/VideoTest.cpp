// Videos through the command: ffmpeg decodes them into 16-bit frames for the
// plug-in and encodes the result, keeping what a video is made of.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CommandTest.h"
#include "TestMedia.h"
#include "ImageHeader.h"
#include "TestEnvironment.h"

namespace clitest {
namespace {

using CliVideos = CommandTest;

// ffprobe's answer for these entries of the streams of one kind ("v" or "a").
std::string probe(const std::string& file, const std::string& streams, const std::string& entries) {
    return runFfmpeg({"ffprobe", "-v", "error", "-count_frames", "-select_streams", streams, "-show_entries", entries,
                      "-of", "csv=p=0", "-i", file});
}

// The backend sets ONNX Runtime's telemetry opt-out while the plug-in sets up on
// a thread of its own, and the command meanwhile copies its environment for
// ffmpeg and ffprobe: the variable must be in place before either starts.
TEST_F(CliVideos, EveryChildStartsWithTheTelemetryOptOutInPlace) {
    makeClip("clip.mkv", 0.2);
    std::filesystem::create_directory("bin");
    for (const std::string program : {"ffmpeg", "ffprobe"}) {
        const std::string shim = "bin/" + program;
        std::ofstream(shim) << "#!/bin/sh\necho \"$0 ${ORT_DISABLE_TELEMETRY-unset}\" >> '" << folder
                            << "/opt-outs'\nexec /usr/bin/" << program << " \"$@\"\n";
        std::filesystem::permissions(shim, std::filesystem::perms::owner_all);
    }
    const testsupport::ScopedVariable optOut("ORT_DISABLE_TELEMETRY", std::nullopt);
    const testsupport::ScopedVariable path("PATH", folder + "/bin:" + platform::environmentVariable("PATH").value());
    const Outcome run = shadelift({"clip.mkv", "out.mkv", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.error;
    std::ifstream outcomes("opt-outs");
    int children = 0;
    for (std::string line; std::getline(outcomes, line); ++children) EXPECT_TRUE(line.ends_with(" 1")) << line;
    EXPECT_GE(children, 2);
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
    // Three different frames of the skin card, losslessly.
    constexpr int width = skinCardWidth, height = skinCardHeight, frames = 3;
    writePicture(skinCard(), "card.png");
    runFfmpeg({"ffmpeg", "-v", "error", "-loop", "1", "-i", "card.png", "-frames:v", "3", "-r", "25", "-vf",
               "noise=alls=3:allf=t,format=yuv444p", "-c:v", "ffv1", "clip.mkv"});
    const Outcome run = shadelift({"clip.mkv", "retouched.mkv", "--codec", "ffv1", "--compare", "compare.png"});
    ASSERT_EQ(run.status, 0) << run.error;
    // Progress from the first frame to the last, then what was written.
    std::vector<std::string> lines;
    std::istringstream error(run.error);
    for (std::string line; std::getline(error, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 3u) << run.error;
    int frame = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        int done = 0;
        EXPECT_EQ(std::sscanf(lines[i].c_str(), "shadelift: %d/3 frames, ", &done), 1) << lines[i];
        EXPECT_GT(done, frame) << lines[i];
        frame = done;
    }
    EXPECT_TRUE(lines.front().starts_with("shadelift: 1/3 frames, ")) << run.error;
    EXPECT_EQ(frame, frames);
    EXPECT_TRUE(lines.back().starts_with("shadelift: wrote retouched.mkv: 3 frames in ")) << run.error;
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
    // Most of each blemish is retouched away and the backdrop kept in every
    // frame; the mask is grey, against each blemish on it and at mid-grey on
    // the backdrop.
    const int* backdrop = skinCardBackdrop;
    for (frame = 0; frame < frames; ++frame) {
        for (const Blemish& spot : skinCardBlemishes) {
            const double before = spotContrast(spot, &input, width, height, frame),
                         after = spotContrast(spot, &retouched, width, height, frame);
            EXPECT_GE((before - after) / spotContrast(spot), 0.5)
                << "blemish at " << spot.x << ", " << spot.y << ": " << before << " -> " << after << ", frame " << frame;
            const double againstTheSpot = spot.depth < 0 ? 1 : -1;
            EXPECT_GE(againstTheSpot * spotContrast(spot, &mask, width, height, frame), 2.0)
                << "blemish at " << spot.x << ", " << spot.y << ", frame " << frame;
        }
        EXPECT_LE(meanDistance(retouched, &input, 0, width, height, frame, backdrop[0], backdrop[1], backdrop[2],
                               backdrop[3]),
                  1.0)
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

    // The first frame before, after and as the mask four times as strong, side by side under their labels.
    const OIIO::ImageBuf comparison = readPicture("compare.png");
    ASSERT_EQ(imageHeader(comparison).width, 3 * width);
    const int band = imageHeader(comparison).height - height;
    ASSERT_GE(band, 16);
    EXPECT_EQ(imageHeader(comparison).format, OIIO::TypeDesc::UINT16);
    std::string strongMask = mask;
    for (char& sample : strongMask)
        sample = char(std::clamp(127.5 + 4 * (uint8_t(sample) - 127.5), 0.0, 255.0));
    const std::string* panels[] = {&input, &retouched, &strongMask};
    for (int panel = 0; panel < 3; ++panel) {
        std::string pixels(size_t(width) * height * 3, '\0');
        comparison.get_pixels(OIIO::ROI(panel * width, (panel + 1) * width, band, band + height, 0, 1, 0, 3),
                              OIIO::TypeDesc::UINT8, pixels.data());
        // The panels hold the frames as rendered, the files as encoded: a level or two apart, four times that
        // in the mask.
        EXPECT_LE(meanDistance(pixels, panels[panel], 0, width, height, 0, 0, 0, width, height), panel < 2 ? 1.0 : 4.0)
            << panel;
    }
}

// What a video is made of beyond its frames is kept, each in the file that
// carries it; what the output shows differently, a line tells.
TEST_F(CliVideos, KeepsPixelFormatColourTagsAspectAndAudioStreamsAndTurnsRotatedClipsUpright) {
    makeClip("clip.mp4", 0.2);
    writePicture(flat(16, 16, OIIO::TypeDesc::UINT8, 1.0f, 0.0f, 0.0f), "cover.png");
    const std::string source = "testsrc2=size=48x32:rate=25:duration=0.2";
    const std::vector<std::string> making[] = {
        {"-f", "lavfi", "-i", source, "-pix_fmt", "yuv422p10le", "-c:v", "libx264", "ten-bit.mkv"},
        {"-i", "clip.mp4", "-c:a", "copy", "-vf", "setsar=4/3", "-colorspace", "bt470bg", "-color_primaries",
          "bt470bg", "-color_trc", "smpte170m", "-color_range", "pc", "tagged.mp4"},
        {"-i", "clip.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=90", "rotated.mp4"},
        {"-i", "clip.mp4", "-i", "cover.png", "-map", "0", "-map", "1", "-c", "copy", "-c:v:1", "png",
          "-disposition:v:1", "attached_pic", "covered.mkv"},
        {"-i", "clip.mp4", "-map", "0:v", "-map", "0:a", "-map", "0:a", "-c", "copy", "-c:a:1", "pcm_s16le",
          "two-tracks.mkv"},
        // Frames 0 to 4, then every third: the gaps vary. Matroska's average rate is its nominal one.
        {"-f", "lavfi", "-i", "testsrc2=size=48x32:rate=25:duration=0.6", "-vf", "select='lt(n\\,5)+not(mod(n\\,3))'",
          "-fps_mode", "vfr", "-c:v", "libx264", "uneven.mp4"},
        {"-i", "uneven.mp4", "-c", "copy", "uneven.mkv"},
    };
    for (const auto& arguments : making) {
        std::vector<std::string> command{"ffmpeg", "-v", "error"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        runFfmpeg(command);
    }
    const struct {
        const char *input, *output, *streams, *entries;
        std::string expected, note;  // expected empty: as the input's
    } cases[] = {
        {"ten-bit.mkv", "ten-bit-out.mkv", "v", "stream=pix_fmt", "yuv422p10le\n", ""},
        {"tagged.mp4", "tagged-out.mp4", "v",
         "stream=sample_aspect_ratio,color_space,color_primaries,color_transfer,color_range", "", ""},
        // Upright frames and no rotation left for a player to apply again.
        {"rotated.mp4", "rotated-out.mp4", "v", "stream=width,height:stream_side_data=rotation", "32,48\n", ""},
        {"covered.mkv", "covered-out.mkv", "v", "stream=codec_name,width,height,nb_read_frames", "h264,48,32,5\n", ""},
        {"two-tracks.mkv", "two-tracks-out.mkv", "a", "stream=codec_name:packet=pts,size", "", ""},
        // Each frame at its own time.
        {"uneven.mp4", "uneven-out.mp4", "v", "frame=best_effort_timestamp_time", "", ""},
        {"uneven.mkv", "uneven-out.mkv", "v", "frame=best_effort_timestamp_time", "", ""},
    };
    for (const auto& c : cases) {
        const Outcome run = shadelift({c.input, c.output, "--quiet"});
        ASSERT_EQ(run.status, 0) << c.input << ": " << run.error;
        EXPECT_EQ(run.error, c.note) << c.input;
        const std::string expected = c.expected.empty() ? probe(c.input, c.streams, c.entries) : c.expected;
        EXPECT_NE(expected, "") << c.input;
        EXPECT_EQ(probe(c.output, c.streams, c.entries), expected) << c.input;
    }
}

// What the output's container or encoder cannot take as it comes is converted,
// with a line saying so, and the frame size is kept.
TEST_F(CliVideos, AudioAndPixelsTheOutputCannotHoldAreConverted) {
    makeClip("aac.mp4", 0.2);
    runFfmpeg({"ffmpeg", "-v", "error", "-i", "aac.mp4", "-c:v", "copy", "-c:a", "pcm_s16le", "pcm.mov"});
    // A lossless RGB master of an odd size, which 4:2:0 cannot hold: 4:4:4 instead.
    writePicture(flat(401, 301, OIIO::TypeDesc::UINT8, 0.8f, 0.6f, 0.5f), "odd.png");
    runFfmpeg({"ffmpeg", "-v", "error", "-loop", "1", "-i", "odd.png", "-t", "0.12", "-r", "25", "-c:v", "png",
               "odd.mov"});
    const struct {
        const char* input;
        const char* output;
        std::string video, audio, note;
    } cases[] = {
        {"aac.mp4", "out.webm", "vp9,48,32,yuv420p", "opus", "shadelift: out.webm cannot hold aac audio; it is encoded as Opus "
                                                     "at 192 kb/s\n"},
        {"pcm.mov", "out.mp4", "h264,48,32,yuv420p", "aac", "shadelift: out.mp4 cannot hold pcm_s16le audio; it is encoded as "
                                                    "AAC at 256 kb/s\n"},
        {"pcm.mov", "out.mov", "h264,48,32,yuv420p", "pcm_s16le", ""},
        {"odd.mov", "odd.mp4", "h264,401,301,yuvj444p", "", ""},  // full range, as RGB is
        {"odd.mov", "odd.webm", "vp9,401,301,yuv444p", "", ""},
    };
    for (const auto& c : cases) {
        const Outcome run = shadelift({c.input, c.output, "--quiet"});
        ASSERT_EQ(run.status, 0) << c.input << " -> " << c.output << ": " << run.error;
        EXPECT_EQ(run.error, c.note) << c.input << " -> " << c.output;
        EXPECT_EQ(probe(c.output, "v", "stream=codec_name,width,height,pix_fmt"), c.video + "\n") << c.output;
        EXPECT_EQ(probe(c.output, "a", "stream=codec_name"), c.audio.empty() ? "" : c.audio + "\n") << c.output;
    }
}

// Each choice of the output reaches the file: libx264 records its settings in the stream.
TEST_F(CliVideos, OutputControlReachesTheEncoder) {
    // Debian's x265 3.5 corrupts its heap on frames 48 pixels wide at the ultrafast preset.
    makeClip("clip.mp4", 0.2, "64x48");
    const struct {
        std::vector<std::string> options;
        std::string output;
        std::string video;           // codec and pixel format, as ffprobe tells them
        std::string audio;           // the audio's codec
        std::vector<std::string> settings;  // in x264's record of them
    } cases[] = {
        {{}, "out.m4v", "h264,yuv420p", "aac", {"rc=crf", "crf=16.0"}},
        {{}, "out.avi", "h264,yuv420p", "aac", {"rc=crf"}},
        {{"--pix-fmt", "yuv420p10le", "--crf", "30"}, "out.mp4", "h264,yuv420p10le", "aac", {"crf=30.0"}},
        {{"--bitrate", "300k", "--preset", "ultrafast"}, "out.mp4", "h264,yuv420p", "aac",
         {"rc=abr", "bitrate=300", "cabac=0"}},
        {{"--audio-codec", "libopus"}, "out.mkv", "h264,yuv420p", "opus", {"cabac=1"}},
        {{"--codec", "libx265", "--crf", "30", "--preset", "ultrafast"}, "out.mkv", "hevc,yuv420p", "aac", {}},
    };
    // Opus, which the two containers cannot hold, is encoded as each one's own.
    makeClip("clip.webm", 0.2);
    const struct {
        const char* output;
        const char* audio;
        const char* note;
    } converted[] = {{"opus.m4v", "aac\n", "shadelift: opus.m4v cannot hold opus audio; it is encoded as AAC at 256 kb/s\n"},
                     {"opus.avi", "mp3\n", "shadelift: opus.avi cannot hold opus audio; it is encoded as MP3 at 320 kb/s\n"}};
    for (const auto& c : converted) {
        const Outcome run = shadelift({"clip.webm", c.output, "--quiet"});
        ASSERT_EQ(run.status, 0) << c.output << ": " << run.error;
        EXPECT_EQ(run.error, c.note);
        EXPECT_EQ(probe(c.output, "a", "stream=codec_name"), c.audio) << c.output;
    }
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"clip.mp4", c.output, "--quiet", "--overwrite"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Outcome run = shadelift(arguments);
        ASSERT_EQ(run.status, 0) << c.output << ": " << run.error;
        EXPECT_EQ(probe(c.output, "v", "stream=codec_name,pix_fmt"), c.video + "\n") << c.output;
        EXPECT_EQ(probe(c.output, "a", "stream=codec_name"), c.audio + "\n") << c.output;
        EXPECT_EQ(probe(c.output, "v", "stream=nb_read_frames"), "5\n") << c.output;
        const std::string bytes = fileBytes(c.output);
        for (const std::string& setting : c.settings)
            EXPECT_NE(bytes.find(" " + setting + " "), std::string::npos) << c.output << ": " << setting;
    }
}

// Off a terminal, progress is a line at the first frame, one every few seconds
// and one at the last, then what was written; verbose tells what was found and chosen.
TEST_F(CliVideos, ProgressIsAFewLinesAndVerboseTellsTheChoices) {
    makeClip("clip.mp4", 2);
    const Outcome run = shadelift({"clip.mp4", "out.mp4", "--verbose"});
    ASSERT_EQ(run.status, 0) << run.error;
    std::vector<std::string> progress;
    std::istringstream lines(run.error);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" frames, ") != std::string::npos) progress.push_back(line);
    ASSERT_GE(progress.size(), 2u) << run.error;
    EXPECT_LT(progress.size(), 25u) << run.error;
    EXPECT_TRUE(progress.front().starts_with("shadelift: 1/50 frames, ")) << run.error;
    EXPECT_TRUE(progress.back().starts_with("shadelift: 50/50 frames, ")) << run.error;
    // The rate after the first frame, against the clip's 25 frames a second.
    EXPECT_NE(progress.back().find(" fps, "), std::string::npos) << run.error;
    EXPECT_NE(progress.back().find("x real time, "), std::string::npos) << run.error;
    EXPECT_NE(progress.back().find(" elapsed"), std::string::npos) << run.error;
    for (const char* told : {"shadelift: clip.mp4: a video of 48 x 32 pixels, 50 frames at 25/1 a second, yuv420p",
                             "shadelift: out.mp4: libx264 at crf 16 -preset medium, yuv420p, audio copied\n",
                             "shadelift: wrote out.mp4: 50 frames in "})
        EXPECT_NE(run.error.find(told), std::string::npos) << told << "\n" << run.error;
}

}  // namespace
}  // namespace clitest
