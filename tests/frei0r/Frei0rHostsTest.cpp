// The frei0r effect in hosts that nobody on the team wrote: Debian's ffmpeg
// and MLT's melt, run as a user runs them, on the astronaut portrait and a
// blemished skin card.

#include <OpenImageIO/imagebufalgo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "CommandTest.h"
#include "TestMedia.h"
#include "platform/ChildProcess.h"
#include "platform/Library.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

struct HostRun {
    int status;
    std::string error;
};

// ffmpeg or melt with these arguments, to its end; it finds the effect through FREI0R_PATH.
HostRun host(const std::vector<std::string>& arguments) {
    platform::ChildProcess program(arguments, platform::ChildStream::none, platform::ChildStream::none,
                                   platform::ChildStream::collected);
    const int status = program.wait();
    return {status, program.collectedError()};
}

// ffmpeg's filter graph over `input` into `output`, which it reads back.
OIIO::ImageBuf ffmpegFiltered(const std::vector<std::string>& input, const std::string& graph,
                              const std::string& output) {
    std::vector<std::string> arguments{"ffmpeg", "-v", "error", "-y"};
    arguments.insert(arguments.end(), input.begin(), input.end());
    arguments.insert(arguments.end(), {"-vf", graph, output});
    const HostRun run = host(arguments);
    EXPECT_EQ(run.status, 0) << graph << ": " << run.error;
    return readPicture(output);
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class Frei0rHosts : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        setenv("FREI0R_PATH", SHADELIFT_FREI0R_DIR, 1);
        // A portrait with alpha, which passes through unchanged.
        writePicture(face(OIIO::TypeDesc::UINT8, 4), "face.png");
    }
};

TEST_F(Frei0rHosts, SensitivityZeroThroughFfmpegGivesTheInput) {
    const OIIO::ImageBuf out = ffmpegFiltered({"-i", "face.png"}, "frei0r=shadelift:0", "out.png");
    EXPECT_TRUE(samePixels(out, readPicture("face.png")));
}

TEST_F(Frei0rHosts, RetouchThroughFfmpegEqualsTheCommandIn8Bits) {
    const struct {
        std::string parameters;
        std::vector<std::string> options;
    } cases[] = {
        {"", {}},
        {":0.6|0.3|0|y|n", {"--sensitivity", "60", "--warmth", "30", "--portrait-scale", "close-up", "--colorspace", "log"}},
        {":0.75|0|0.5|n|y", {"--show-mask"}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("frei0r=shadelift" + c.parameters);
        const std::string expected = "command" + std::to_string(++index) + ".png";
        std::vector<std::string> arguments{"face.png", expected, "--quiet"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Outcome command = shadelift(arguments);
        ASSERT_EQ(command.status, 0) << command.error;

        const OIIO::ImageBuf out = ffmpegFiltered({"-i", "face.png"}, "frei0r=shadelift" + c.parameters, "out.png");
        EXPECT_TRUE(samePixels(out, readPicture(expected)));
        EXPECT_FALSE(samePixels(out, readPicture("face.png")));
    }
}

TEST_F(Frei0rHosts, FfmpegsOutputStreamsCarryOnlyItsOwn) {
    // The backend's and ONNX Runtime's diagnostics would corrupt a video written to standard output.
    const OIIO::ImageBuf retouched = ffmpegFiltered({"-i", "face.png"}, "frei0r=shadelift", "out.png");
    platform::ChildProcess program({"ffmpeg", "-v", "error", "-i", "face.png", "-vf", "frei0r=shadelift", "-f",
                                    "rawvideo", "-pix_fmt", "rgba", "-"},
                                   platform::ChildStream::none, platform::ChildStream::collected,
                                   platform::ChildStream::collected);
    ASSERT_EQ(program.wait(), 0) << program.collectedError();
    EXPECT_EQ(program.collectedError(), "");
    std::string pixels(96 * 96 * 4, '\0');
    retouched.get_pixels(retouched.roi(), OIIO::TypeDesc::UINT8, pixels.data());
    EXPECT_TRUE(program.collectedOutput() == pixels) << program.collectedOutput().size() << " bytes";
}

// The mean difference of two clips' frames over a rectangle, in 8-bit levels,
// frame by frame.
std::vector<double> meanDifferences(const std::string& a, const std::string& b, int left, int top, int right,
                                    int bottom) {
    std::vector<double> means;
    const size_t frameBytes = size_t(skinCardWidth) * skinCardHeight * 3;
    for (size_t frame = 0; frame * frameBytes < a.size(); ++frame) {
        double sum = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left * 3; x < right * 3; ++x) {
                const size_t at = frame * frameBytes + size_t(y) * skinCardWidth * 3 + x;
                sum += std::abs(int(uint8_t(a[at])) - int(uint8_t(b[at])));
            }
        means.push_back(sum / ((right - left) * 3.0 * (bottom - top)));
    }
    return means;
}

TEST_F(Frei0rHosts, AClipThroughFfmpegAndMeltKeepsItsFramesAndRetouchesTheSkinNotTheBackdrop) {
    // Three different frames of the skin card, losslessly.
    constexpr int width = skinCardWidth, height = skinCardHeight;
    writePicture(skinCard(), "card.png");
    runFfmpeg({"ffmpeg", "-v", "error", "-loop", "1", "-i", "card.png", "-frames:v", "3", "-r", "25", "-vf",
               "noise=alls=3:allf=t,format=yuv444p", "-c:v", "ffv1", "clip.mkv"});
    // The command's retouch of the same frames, which each host's must equal in direction and amount.
    const Outcome command = shadelift({"clip.mkv", "command.mkv", "--codec", "ffv1", "--quiet"});
    ASSERT_EQ(command.status, 0) << command.error;
    const std::string byTheCommand = rgbFrames("command.mkv"), original = rgbFrames("clip.mkv");
    const struct {
        std::string name;
        std::vector<std::string> plain, retouched;
    } hosts[] = {
        // Plain is the effect at Sensitivity 0, so that the host converts the frames for it all the same.
        {"ffmpeg",
         {"ffmpeg", "-v", "error", "-i", "clip.mkv", "-vf", "frei0r=shadelift:0", "-c:v", "ffv1", "ffmpeg-plain.mkv"},
         {"ffmpeg", "-v", "error", "-i", "clip.mkv", "-vf", "frei0r=shadelift", "-c:v", "ffv1", "ffmpeg.mkv"}},
        {"melt",
         {"melt", "-quiet", "clip.mkv", "-filter", "frei0r.shadelift", "0=0", "-consumer", "avformat:melt-plain.mkv",
          "vcodec=ffv1", "an=1"},
         {"melt", "-quiet", "clip.mkv", "-filter", "frei0r.shadelift", "-consumer", "avformat:melt.mkv",
          "vcodec=ffv1", "an=1"}},
    };
    for (const auto& h : hosts) {
        SCOPED_TRACE(h.name);
        for (const auto* arguments : {&h.plain, &h.retouched}) {
            const HostRun run = host(*arguments);
            ASSERT_EQ(run.status, 0) << run.error;
        }
        // The same pipeline without the effect, so that only the effect differs.
        const std::string plain = rgbFrames(h.name + "-plain.mkv"), retouched = rgbFrames(h.name + ".mkv");
        ASSERT_EQ(plain.size(), size_t(width) * height * 3 * 3);
        ASSERT_EQ(retouched.size(), plain.size());
        ASSERT_EQ(byTheCommand.size(), plain.size());
        ASSERT_EQ(original.size(), plain.size());
        // What the effect changed, against what the command changed.
        std::string hostChange(plain.size(), '\0'), commandChange(plain.size(), '\0');
        for (size_t i = 0; i < plain.size(); ++i) {
            hostChange[i] = char(128 + int(uint8_t(retouched[i])) - int(uint8_t(plain[i])));
            commandChange[i] = char(128 + int(uint8_t(byTheCommand[i])) - int(uint8_t(original[i])));
        }
        for (const Blemish& spot : skinCardBlemishes) {
            SCOPED_TRACE("blemish at " + std::to_string(spot.x) + ", " + std::to_string(spot.y));
            // Most of it is retouched away.
            for (int frame = 0; frame < 3; ++frame) {
                const double before = spotContrast(spot, &plain, width, height, frame),
                             after = spotContrast(spot, &retouched, width, height, frame);
                EXPECT_GE((before - after) / spotContrast(spot), 0.5)
                    << before << " -> " << after << ", frame " << frame;
            }
            // The same change as the command's, within 8-bit frames here, 16-bit
            // ones in the command and each host's own colour conversion (melt's is
            // a level apart). A change the other way is twice the blemish's apart.
            const int reach = int(2 * spot.sigma);
            for (double apart : meanDifferences(hostChange, commandChange, spot.x - reach, spot.y - reach,
                                                spot.x + reach, spot.y + reach))
                EXPECT_LE(apart, 2.0);
        }
        // The backdrop is kept.
        const int* backdrop = skinCardBackdrop;
        for (double change : meanDifferences(retouched, plain, backdrop[0], backdrop[1], backdrop[2], backdrop[3]))
            EXPECT_LE(change, 1.0);
    }
}

TEST_F(Frei0rHosts, TwoInstancesInOneFfmpegGraphEachGiveTheirOwnResult) {
    // The same frames reach both instances; the second reads them as log footage.
    const std::string first = "frei0r=shadelift:0.4", second = "frei0r=shadelift:1|0.5|0.5|y|n";
    const OIIO::ImageBuf alone[] = {ffmpegFiltered({"-i", "face.png"}, first, "first.png"),
                                    ffmpegFiltered({"-i", "face.png"}, second, "second.png")};
    ASSERT_FALSE(samePixels(alone[0], alone[1]));

    const HostRun run = host({"ffmpeg", "-v", "error", "-loop", "1", "-i", "face.png", "-frames:v", "3", "-vf",
                              "split[a][b];[a]" + first + "[x];[b]" + second + "[y];[x][y]hstack", "pair%d.png"});
    ASSERT_EQ(run.status, 0) << run.error;
    for (int frame = 1; frame <= 3; ++frame) {
        const OIIO::ImageBuf pair = readPicture("pair" + std::to_string(frame) + ".png");
        for (int half = 0; half < 2; ++half)
            EXPECT_TRUE(samePixels(OIIO::ImageBufAlgo::cut(pair, OIIO::ROI(96 * half, 96 * (half + 1), 0, 96)),
                                   alone[half]))
                << "frame " << frame << ", instance " << half + 1;
    }
}

TEST_F(Frei0rHosts, AMissingBackendGivesOneMessageAndUnchangedFrames) {
    fs::create_directory("lonely");
    fs::copy_file(fs::path(SHADELIFT_FREI0R_DIR) / "shadelift.so", "lonely/shadelift.so");
    setenv("FREI0R_PATH", (fs::current_path() / "lonely").c_str(), 1);

    const HostRun run = host({"ffmpeg", "-v", "error", "-loop", "1", "-i", "face.png", "-frames:v", "3", "-vf",
                              "frei0r=shadelift,frei0r=shadelift:1", "out%d.png"});
    ASSERT_EQ(run.status, 0) << run.error;
    for (int frame = 1; frame <= 3; ++frame)
        EXPECT_TRUE(samePixels(readPicture("out" + std::to_string(frame) + ".png"), readPicture("face.png")))
            << "frame " << frame;
    EXPECT_EQ(occurrences(run.error, "Failed to load Synaplex library, wrong version"), 1u) << run.error;
}

// A backend folder the effect cannot look into, a backend that is a folder and
// one that is no library: each is told once, and every frame passes unchanged.
TEST_F(Frei0rHosts, ABackendItCannotUseIsToldOnceAndFramesPassUnchanged) {
    const std::string backend = platform::libraryFileName("SynaplexONNXDemo");
    const struct {
        const char* name;
        std::function<void(const fs::path& synaplex)> install;
        std::vector<std::string> toldOnce;
    } cases[] = {
        {"looping", [](const fs::path& synaplex) { fs::create_directory_symlink("synaplex", synaplex); },
         {"Shadelift: the backend could not be loaded: filesystem error: ", "Too many levels of symbolic links"}},
        {"folder", [&](const fs::path& synaplex) { fs::create_directories(synaplex / backend); },
         {"Synaplex libs failed to load", "Failed to load Synaplex library, wrong version"}},
        {"text", [&](const fs::path& synaplex) {
             fs::create_directory(synaplex);
             std::ofstream(synaplex / backend) << "not a library";
         }, {"Synaplex libs failed to load", "Failed to load Synaplex library, wrong version"}},
    };
    for (const auto& c : cases) {
        const fs::path folder = fs::absolute(c.name);
        fs::create_directory(folder);
        fs::copy_file(fs::path(SHADELIFT_FREI0R_DIR) / "shadelift.so", folder / "shadelift.so");
        c.install(folder / "synaplex");
        setenv("FREI0R_PATH", folder.c_str(), 1);
        const std::string frames = (folder / "out%d.png").string();
        const HostRun run = host({"ffmpeg", "-v", "error", "-loop", "1", "-i", "face.png", "-frames:v", "3", "-vf",
                                  "frei0r=shadelift,frei0r=shadelift:1", frames});
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.error;
        for (int frame = 1; frame <= 3; ++frame)
            EXPECT_TRUE(samePixels(readPicture((folder / ("out" + std::to_string(frame) + ".png")).string()),
                                   readPicture("face.png")))
                << c.name << ", frame " << frame;
        for (const std::string& told : c.toldOnce) EXPECT_EQ(occurrences(run.error, told), 1u) << c.name << ": " << run.error;
    }
}

}  // namespace
}  // namespace clitest
