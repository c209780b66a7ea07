// A range of a video's frames through the command: the frames and timestamps
// that a run over the whole video gives them, so that ranges join into it.

#include <fstream>
#include <iterator>
#include <optional>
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

// Clips whose frames come unevenly or whose video starts late, and a portrait
// moving with fresh noise in every frame, whose face the effect finds and
// retouches, in short groups of pictures with B-frames, each frame unlike the
// one before: a range holds the whole run's frames at its timestamps, also one
// that starts between key frames near the end.
TEST_F(CliFrameRanges, UnevenAndLateStartingClipsKeepEveryFramesTimestamp) {
    const std::string source = "testsrc=size=48x32:rate=25:duration=2";
    const std::string uneven = "select='lt(n\\,5)+not(mod(n\\,3))'";  // frames 0 to 4, then every third
    // Her face 170 px wide, drifting (3, 2) px a frame.
    const std::string moving = "scale=1024:1024,crop=480:320:'190+3*n':'80+2*n',noise=alls=4:allf=t";
    const struct {
        std::string name;
        std::vector<std::string> making;
        bool faces = false;
    } clips[] = {
        {"uneven.mp4", {"-f", "lavfi", "-i", source, "-vf", uneven, "-fps_mode", "vfr"}},
        {"uneven.mkv", {"-f", "lavfi", "-i", source, "-vf", uneven, "-fps_mode", "vfr"}},
        // The video half a second after the sound.
        {"late.mp4",
         {"-f", "lavfi", "-i", "sine=duration=2.5", "-f", "lavfi", "-i", source, "-vf", "setpts=PTS+0.5/TB"}},
        // Every stream from 10 s.
        {"ten.mkv", {"-f", "lavfi", "-i", source, "-output_ts_offset", "10"}},
        {"face.mp4", {"-loop", "1", "-framerate", "25", "-i", SHADELIFT_ASTRONAUT, "-vf", moving, "-t", "1"}, true},
    };
    for (const auto& clip : clips) {
        std::optional<FacesOnly> facesOnly;
        if (clip.faces) facesOnly.emplace();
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
        if (clip.faces) {
            const Outcome untouched = shadelift({clip.name, "untouched.mkv", "--codec", "ffv1", "--no-audio",
                                                 "--quiet", "--overwrite", "--frames", "0:1", "--sensitivity", "0"});
            ASSERT_EQ(untouched.status, 0) << untouched.error;
            ASSERT_NE(frameHashes("untouched.mkv")[0], wholeFrames[0]) << "the face is retouched";
        }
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

// Each frame's time in seconds as ffmpeg's decoder gives it, in the order shown.
std::vector<std::string> decodedTimes(const std::string& file) {
    std::istringstream lines(runFfmpeg({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                        "frame=pts_time", "-of", "csv=p=0", file}));
    std::vector<std::string> times;
    // A frame with side data ends its line with a comma and an empty line.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) times.push_back(line.substr(0, line.find(',')));
    return times;
}

// Clips whose packets are not the frames shown: cut by stream copy, so that an
// MP4 edit list tells the player to drop the packets before the cut (a clip at
// an even rate, and one of every frame, then every third), and two frames at
// the same time. A run holds the frames that ffmpeg's decoder shows at their
// times, and a range the whole run's frames with those numbers, also one that
// starts on the second of two equal times.
TEST_F(CliFrameRanges, FramesAreThoseAPlayerShows) {
    runFfmpeg({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=2", "-f", "lavfi", "-i",
               "testsrc=size=48x32:rate=25:duration=2", "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p",
               "even.mp4"});
    runFfmpeg({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=2", "-f", "lavfi", "-i",
               "testsrc=size=48x32:rate=25:duration=2", "-vf", "select='lt(n\\,25)+not(mod(n\\,3))'", "-fps_mode",
               "vfr", "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p", "uneven.mp4"});
    for (const std::string clip : {"even", "uneven"})
        runFfmpeg({"ffmpeg", "-v", "error", "-ss", "0.5", "-i", clip + ".mp4", "-c", "copy", clip + "-cut.mp4"});
    // Frames 4 and 5 both at 0.16 s.
    runFfmpeg({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=48x32:rate=25:duration=1", "-vf",
               "setpts='if(eq(N\\,5)\\,PTS-1\\,PTS)'", "-fps_mode", "passthrough", "-c:v", "libx264", "-g", "12",
               "-pix_fmt", "yuv420p", "equal.mkv"});
    const struct {
        std::string name;
        int frames;
        std::vector<std::pair<int, int>> ranges;
    } clips[] = {
        {"even-cut.mp4", 37, {{3, 10}, {30, 7}}},
        {"uneven-cut.mp4", 20, {{3, 10}, {13, 7}}},
        {"equal.mkv", 25, {{5, 4}, {4, 6}, {6, 3}}},
    };
    for (const auto& clip : clips) {
        const Outcome whole =
            shadelift({clip.name, "whole.mkv", "--codec", "ffv1", "--no-audio", "--quiet", "--overwrite"});
        ASSERT_EQ(whole.status, 0) << clip.name << ": " << whole.error;
        const std::vector<std::string> wholeFrames = frameHashes("whole.mkv"), wholeTimes = videoTimes("whole.mkv");
        EXPECT_EQ(int(decodedTimes(clip.name).size()), clip.frames) << clip.name;
        EXPECT_EQ(wholeTimes, decodedTimes(clip.name)) << clip.name;
        ASSERT_EQ(int(wholeFrames.size()), clip.frames) << clip.name;
        for (const auto& [first, count] : clip.ranges) {
            const std::string frameRange = std::to_string(first) + ":" + std::to_string(count);
            ASSERT_NE(wholeFrames[first - 1], wholeFrames[first]) << clip.name << " " << frameRange;
            const Outcome run = shadelift({clip.name, "range.mkv", "--codec", "ffv1", "--no-audio", "--quiet",
                                           "--overwrite", "--frames", frameRange});
            ASSERT_EQ(run.status, 0) << clip.name << " " << frameRange << ": " << run.error;
            EXPECT_EQ(frameHashes("range.mkv"), slice(wholeFrames, first, count)) << clip.name << " " << frameRange;
            EXPECT_EQ(videoTimes("range.mkv"), slice(wholeTimes, first, count)) << clip.name << " " << frameRange;
        }
        // A range past the last frame shown is refused, though a cut clip has packets beyond it.
        const std::string pastTheEnd = std::to_string(clip.frames - 1) + ":2";
        const Outcome past = shadelift({clip.name, "past.mkv", "--no-audio", "--frames", pastTheEnd});
        EXPECT_EQ(past.status, 1) << clip.name;
        EXPECT_EQ(past.error, "shadelift: " + clip.name + ": has " + std::to_string(clip.frames) +
                                  " frames; --frames " + pastTheEnd + " goes past the last\n");
    }
}

// The first video packet's and the first audio packet's times, in seconds as stored.
std::pair<double, double> firstVideoAndAudioTimes(const std::string& file) {
    auto first = [&](const std::string& stream) {
        std::istringstream lines(runFfmpeg({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                            "packet=pts_time", "-of", "csv=p=0", file}));
        double earliest = 1e9;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) earliest = std::min(earliest, std::stod(line));
        return earliest;
    };
    return {first("v"), first("a")};
}

// MPEG-TS, as camcorders and broadcast captures write it, where ffmpeg's seek
// lands wherever the timestamps it searches lead: with B-frames, without, in
// short groups of pictures, and a capture cut between key frames, whose first
// packets cannot be decoded. A run holds the frames ffmpeg's decoder shows, its
// first at its own time against the sound; a range the whole run's frames at
// its timestamps, also one that starts between key frames and one that ends on
// the last frame.
TEST_F(CliFrameRanges, TransportStreamRangesHoldTheirFrames) {
    const std::string source = "testsrc=size=48x32:rate=25:duration=4";
    const struct {
        std::string name;
        std::vector<std::string> coding;
    } made[] = {
        {"cam.mts", {"-g", "25"}},
        {"still.m2ts", {"-g", "25", "-bf", "0"}},
        {"short.ts", {"-g", "12"}},
    };
    for (const auto& clip : made) {
        std::vector<std::string> making{"ffmpeg", "-v", "error", "-f", "lavfi", "-i", source, "-f", "lavfi", "-i",
                                        "sine=duration=4", "-pix_fmt", "yuv420p", "-c:v", "libx264"};
        making.insert(making.end(), clip.coding.begin(), clip.coding.end());
        making.insert(making.end(), {"-c:a", "aac", "-f", "mpegts", clip.name});
        runFfmpeg(making);
    }
    // Cut between the second and the third key frame, on a packet of the transport stream.
    {
        std::ifstream whole("cam.mts", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(whole), {}};
        std::ofstream("cut.ts", std::ios::binary) << bytes.substr(bytes.size() / 188 * 37 / 100 * 188);
    }
    const std::vector<std::string> clips{"cam.mts", "still.m2ts", "short.ts", "cut.ts"};
    for (const std::string& clip : clips) {
        const std::vector<std::string> shown = decodedTimes(clip);
        const Outcome whole = shadelift({clip, "whole.mkv", "--codec", "ffv1", "--quiet", "--overwrite"});
        ASSERT_EQ(whole.status, 0) << clip << ": " << whole.error;
        const std::vector<std::string> wholeFrames = frameHashes("whole.mkv"), wholeTimes = videoTimes("whole.mkv");
        ASSERT_EQ(wholeFrames.size(), shown.size()) << clip;
        // The picture keeps its place against the sound: the first frame shown, not the first packet.
        const auto [video, audio] = firstVideoAndAudioTimes(clip);
        const auto [wholeVideo, wholeAudio] = firstVideoAndAudioTimes("whole.mkv");
        EXPECT_NEAR(wholeVideo - wholeAudio, std::stod(shown.front()) - audio, 0.0015) << clip;
        if (clip == "cut.ts") {
            EXPECT_LT(video, std::stod(shown.front())) << "the cut clip starts with frames unshown";
        }
        const int frames = int(wholeFrames.size());
        const std::pair<int, int> ranges[] = {{10, 10}, {frames / 2 + 3, 7}, {frames - 15, 15}};
        for (const auto& [first, count] : ranges) {
            const std::string frameRange = std::to_string(first) + ":" + std::to_string(count);
            ASSERT_NE(wholeFrames[first - 1], wholeFrames[first]) << clip << " " << frameRange;
            const Outcome run = shadelift({clip, "range.mkv", "--codec", "ffv1", "--no-audio", "--quiet",
                                           "--overwrite", "--frames", frameRange});
            EXPECT_EQ(run.status, 0) << clip << " " << frameRange << ": " << run.error;
            if (run.status != 0) continue;
            EXPECT_EQ(frameHashes("range.mkv"), slice(wholeFrames, first, count)) << clip << " " << frameRange;
            EXPECT_EQ(videoTimes("range.mkv"), slice(wholeTimes, first, count)) << clip << " " << frameRange;
        }
        // Only the frames shown count.
        const std::string pastTheEnd = std::to_string(frames - 1) + ":2";
        const Outcome past = shadelift({clip, "past.mkv", "--no-audio", "--frames", pastTheEnd});
        EXPECT_EQ(past.status, 1) << clip;
        EXPECT_EQ(past.error, "shadelift: " + clip + ": has " + std::to_string(frames) + " frames; --frames " +
                                  pastTheEnd + " goes past the last\n");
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
