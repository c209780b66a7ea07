// A range of a video's frames through the command: the frames and timestamps
// that a run over the whole video gives them, so that ranges join into it.

#include <sstream>

#include "CommandTest.h"
#include "TestMedia.h"

namespace clitest {
namespace {

using CliFrameRanges = CommandTest;

// ffmpeg's checksum of each video frame, with its timestamp as stored and its duration, a line each.
std::vector<std::string> frameSums(const std::string& file) {
    std::istringstream lines(
        runFfmpeg({"ffmpeg", "-v", "error", "-copyts", "-i", file, "-map", "0:v", "-f", "framemd5", "-"}));
    std::vector<std::string> frames;
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("#")) frames.push_back(line);
    return frames;
}

// Each video packet's timestamp in seconds as stored, exactly, in the order stored.
std::vector<std::string> videoTimes(const std::string& file) {
    std::istringstream lines(runFfmpeg({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                        "packet=pts_time", "-of", "csv=p=0", file}));
    std::vector<std::string> times;
    for (std::string line; std::getline(lines, line);) times.push_back(line);
    return times;
}

// Each video frame's checksum alone: ffmpeg counts the times of framemd5 in a
// time base it guesses from the file's first frames.
std::vector<std::string> frameHashes(const std::string& file) {
    std::vector<std::string> hashes;
    for (const std::string& line : frameSums(file)) hashes.push_back(line.substr(line.rfind(',') + 2));
    return hashes;
}

template <typename T>
std::vector<T> slice(const std::vector<T>& all, size_t first, size_t count) {
    return {all.begin() + first, all.begin() + first + count};
}

TEST_F(CliFrameRanges, RangesHoldTheWholeRunsFramesAtItsTimestamps) {
    makeClip("clip.mkv", 0.48);
    const Outcome whole = shadelift({"clip.mkv", "whole.mkv", "--codec", "ffv1", "--quiet"});
    ASSERT_EQ(whole.status, 0) << whole.error;
    const std::vector<std::string> wholeFrames = frameSums("whole.mkv");
    ASSERT_EQ(wholeFrames.size(), 12u);

    const struct {
        int first, count;
    } ranges[] = {{0, 5}, {5, 1}, {6, 6}};
    std::string list;
    for (const auto& range : ranges) {
        const std::string name = "range" + std::to_string(range.first) + ".mkv";
        const Outcome run = shadelift({"clip.mkv", name, "--codec", "ffv1", "--no-audio", "--quiet", "--frames",
                                       std::to_string(range.first) + ":" + std::to_string(range.count)});
        ASSERT_EQ(run.status, 0) << name << ": " << run.error;
        EXPECT_EQ(run.error, "") << name;
        EXPECT_EQ(runFfmpeg({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", name}),
                  "video\n")
            << name;
        EXPECT_EQ(frameSums(name), std::vector<std::string>(wholeFrames.begin() + range.first,
                                                            wholeFrames.begin() + range.first + range.count))
            << name;
        // Matroska's duration counts from the file's start, not the range's: the list says it.
        list += "file '" + name + "'\nduration " + std::to_string(range.count * 0.04) + "\n";
    }
    // Joined by stream copy, they are the whole run.
    std::FILE* listFile = std::fopen("ranges.txt", "w");
    std::fputs(list.c_str(), listFile);
    std::fclose(listFile);
    runFfmpeg({"ffmpeg", "-v", "error", "-f", "concat", "-safe", "0", "-i", "ranges.txt", "-c", "copy", "joined.mkv"});
    EXPECT_EQ(frameSums("joined.mkv"), wholeFrames);
}

// Clips whose frames come unevenly or whose video starts late, in short groups
// of pictures with B-frames, each frame unlike the one before: a range holds the
// whole run's frames at its timestamps, also one that starts between key
// frames near the end.
TEST_F(CliFrameRanges, UnevenAndLateStartingClipsKeepEveryFramesTimestamp) {
    const std::string source = "testsrc=size=48x32:rate=25:duration=2";
    const std::string uneven = "select='lt(n\\,5)+not(mod(n\\,3))'";  // frames 0 to 4, then every third
    const struct {
        std::string name;
        std::vector<std::string> making;
    } clips[] = {
        {"uneven.mp4", {"-f", "lavfi", "-i", source, "-vf", uneven, "-fps_mode", "vfr"}},
        {"uneven.mkv", {"-f", "lavfi", "-i", source, "-vf", uneven, "-fps_mode", "vfr"}},
        // The video half a second after the sound.
        {"late.mp4",
         {"-f", "lavfi", "-i", "sine=duration=2.5", "-f", "lavfi", "-i", source, "-vf", "setpts=PTS+0.5/TB"}},
        // Every stream from 10 s.
        {"ten.mkv", {"-f", "lavfi", "-i", source, "-output_ts_offset", "10"}},
    };
    for (const auto& clip : clips) {
        std::vector<std::string> making{"ffmpeg", "-v", "error"};
        making.insert(making.end(), clip.making.begin(), clip.making.end());
        making.insert(making.end(), {"-c:v", "libx264", "-g", "12", "-pix_fmt", "yuv420p", clip.name});
        runFfmpeg(making);
        const Outcome whole = shadelift({clip.name, "whole.mkv", "--codec", "ffv1", "--no-audio", "--quiet",
                                         "--overwrite"});
        ASSERT_EQ(whole.status, 0) << clip.name << ": " << whole.error;
        const std::vector<std::string> wholeFrames = frameHashes("whole.mkv"), wholeTimes = videoTimes("whole.mkv");
        ASSERT_EQ(wholeTimes.size(), wholeFrames.size()) << clip.name;
        const int frames = int(wholeFrames.size());
        const struct {
            int first, count;
        } ranges[] = {{7, 9}, {frames - 13, 13}};
        for (const auto& range : ranges) {
            const std::string frameRange = std::to_string(range.first) + ":" + std::to_string(range.count);
            // A range that starts a frame early shows.
            ASSERT_NE(wholeFrames[range.first - 1], wholeFrames[range.first]) << clip.name << " " << frameRange;
            const Outcome run = shadelift({clip.name, "range.mkv", "--codec", "ffv1", "--no-audio", "--quiet",
                                           "--overwrite", "--frames", frameRange});
            ASSERT_EQ(run.status, 0) << clip.name << " " << frameRange << ": " << run.error;
            EXPECT_EQ(frameHashes("range.mkv"), slice(wholeFrames, range.first, range.count))
                << clip.name << " " << frameRange;
            EXPECT_EQ(videoTimes("range.mkv"), slice(wholeTimes, range.first, range.count))
                << clip.name << " " << frameRange;
        }
    }
}

TEST_F(CliFrameRanges, BadRangesAreRefusedWithoutOutput) {
    makeClip("clip.mkv", 0.48);
    makeClip("clip.mp4", 0.48);
    const struct {
        std::string input, frames;
        int status;
        std::string line;
    } cases[] = {
        {"clip.mkv", "10:3", 1, "clip.mkv: has 12 frames; --frames 10:3 goes past the last"},
        {"clip.mkv", "12:1", 1, "clip.mkv: has 12 frames; --frames 12:1 goes past the last"},
        {"clip.mp4", "2147483647:1", 1, "clip.mp4: has 12 frames; --frames 2147483647:1 goes past the last"},
        {"clip.mkv", "0:0", 2, "--frames must be FIRST:COUNT, the number of the first frame (from 0) and how many "
                               "(at least 1), not \"0:0\""},
        {"clip.mkv", "-1:3", 2, "--frames must be FIRST:COUNT, the number of the first frame (from 0) and how many "
                                "(at least 1), not \"-1:3\""},
        {"clip.mkv", "3:-2", 2, "--frames must be FIRST:COUNT, the number of the first frame (from 0) and how many "
                                "(at least 1), not \"3:-2\""},
        {"clip.mkv", "3", 2, "--frames must be FIRST:COUNT"},
        {"clip.mkv", ":3", 2, "--frames must be FIRST:COUNT"},
        {"clip.mkv", "3:", 2, "--frames must be FIRST:COUNT"},
        {"clip.mkv", "1:2:3", 2, "--frames must be FIRST:COUNT"},
        {"clip.mkv", "1.5:2", 2, "--frames must be FIRST:COUNT"},
    };
    for (const auto& c : cases) {
        const Outcome run = shadelift({c.input, "out.mkv", "--no-audio", "--frames", c.frames});
        EXPECT_EQ(run.status, c.status) << c.frames << ": " << run.error;
        EXPECT_TRUE(run.error.starts_with("shadelift: " + c.line)) << run.error;
        EXPECT_EQ(std::count(run.error.begin(), run.error.end(), '\n'), 1) << run.error;
    }
    // A range of a clip with audio says how to leave it out; an image has no frames to choose.
    const Outcome withAudio = shadelift({"clip.mkv", "out.mkv", "--frames", "0:2"});
    EXPECT_EQ(withAudio.status, 2);
    EXPECT_EQ(withAudio.error,
              "shadelift: --frames writes video alone, to be joined to the audio later: add --no-audio\n");
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "face.png");
    const Outcome image = shadelift({"face.png", "out.png", "--frames", "0:1"});
    EXPECT_EQ(image.status, 2);
    EXPECT_EQ(image.error, "shadelift: --frames and --no-audio are for videos; face.png is an image\n");
    EXPECT_EQ(files(), (std::set<std::string>{"clip.mkv", "clip.mp4", "face.png"}));
}

}  // namespace
}  // namespace clitest
