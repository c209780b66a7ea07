// What goes wrong: bad inputs and outputs, problems the plug-in reports and
// interrupts each end with one clear line and a non-zero exit, and leave no
// file behind.

#include <filesystem>
#include <fstream>
#include <functional>

#include "CommandTest.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "platform/ChildProcess.h"
#include "platform/Library.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

using CliFailures = CommandTest;

void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST_F(CliFailures, BadFilesEndWithOneLineNamingTheFileAndLeaveNothingBehind) {
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "face.png");
    const std::string png = fileBytes("face.png");
    writeBytes("truncated.png", png.substr(0, png.size() / 2));
    // Its directory before its pixels, so that what is cut is pixels only.
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "whole.tif");
    const std::string tiff = fileBytes("whole.tif");
    writeBytes("truncated.tif", tiff.substr(0, tiff.size() / 2));
    fs::remove("whole.tif");
    writeBytes("noise.png", std::string(3000, '\x5a'));
    writeBytes("notes.txt", "a line of text\n");
    writeBytes("empty.png", "");
    writeBytes("existing.png", "keep me");
    fs::create_directory("folder");
    // A header that declares 30000 x 30000 pixels, and nothing behind it.
    writeBytes("vast.ppm", "P6\n30000 30000\n255\n" + std::string(64, '\x80'));
    runFfmpeg({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.2", "tone.wav"});
    makeClip("clip.mp4", 0.08);
    const std::string clip = fileBytes("clip.mp4");
    writeBytes("truncated.mp4", clip.substr(0, clip.size() / 3));
    // Its header whole, so that ffprobe reads it, and its frames scrambled.
    runFfmpeg({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=48x32:rate=25:duration=0.2", "-c:v",
               "libx264", "whole.mkv"});
    std::string scrambled = fileBytes("whole.mkv");
    for (size_t i = scrambled.size() / 3; i + 200 < scrambled.size(); ++i)
        scrambled[i] = char(uint8_t(scrambled[i]) * 7 + 13);
    writeBytes("scrambled.mkv", scrambled);
    fs::remove("whole.mkv");
    // A video stream, and every one of its packets dropped.
    runFfmpeg({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=48x32:rate=25:duration=0.2", "-f", "lavfi",
               "-i", "sine=duration=0.2", "-c:v", "libx264", "-bsf:v", "noise=dropamount=1", "frameless.mkv"});
    // The same in AVI, which OpenImageIO's movie reader would stop the process on.
    runFfmpeg({"ffmpeg", "-v", "error", "-i", "frameless.mkv", "-c", "copy", "frameless.avi"});
    const std::set<std::string> before = files();

    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"missing.png", "out.png"}, "missing.png: no such file"},
        {{".", "out.png"}, ".: is a folder, not a file"},
        {{"empty.png", "out.png"}, "empty.png: is empty"},
        {{"truncated.png", "out.png"}, "truncated.png: is damaged ("},
        {{"truncated.tif", "out.tif"}, "truncated.tif: is damaged ("},
        {{"noise.png", "out.png"}, "noise.png: is a damaged image ("},
        {{"notes.txt", "out.png"}, "notes.txt: is not an image or video that shadelift can read ("},
        {{"truncated.mp4", "out.mp4"}, "truncated.mp4: is not an image or video that shadelift can read ("},
        {{"tone.wav", "out.mp4"}, "tone.wav: has no video stream"},
        {{"scrambled.mkv", "out.mkv"}, "scrambled.mkv: cannot be decoded ("},
        {{"frameless.mkv", "out.mkv"}, "frameless.mkv: has no frames that ffmpeg can decode"},
        {{"frameless.avi", "out.avi"}, "frameless.avi: has no frames that ffmpeg can decode"},
        // WebM holds no H.264: the container refuses, not the encoder.
        {{"clip.mp4", "out.webm", "--codec", "libx264"},
         "out.webm: cannot be written (Only VP8 or VP9 or AV1 video and Vorbis or Opus audio and WebVTT subtitles are "
         "supported for WebM.)"},
        {{"face.png", "out.xyz"}, "out.xyz: is not a kind of image that shadelift writes ("},
        {{"face.png", "out.mp4"}, "out.mp4: is not a kind of image that shadelift writes ("},
        {{"face.png", "face.png/out.png"}, "face.png/out.png: cannot be written: Not a directory"},
        {{"face.png", "missing/out.png"}, "missing/out.png: cannot be written: No such file or directory"},
        {{"face.png", "existing.png"}, "existing.png: exists; add --overwrite to replace it"},
        {{"face.png", "folder"}, "folder: is a folder; give an output file name"},
        {{"clip.mp4", "folder"}, "folder: is a folder; give an output file name"},
        {{"vast.ppm", "out.png"}, "vast.ppm: is 30000 x 30000 pixels (900 megapixels); retouching it takes about "},
        {{"face.png", "out.png", "--max-megapixels", "0.001"},
         "face.png: is 96 x 96 pixels (0.00922 megapixels), more than --max-megapixels 0.001"},
        {{"face.png", "./face.png", "--overwrite"}, "./face.png: is the input; choose another output file"},
        {{"face.png", "out.png", "--compare", "out.png"}, "out.png: is also the output; choose another file"},
        {{"clip.mp4", "out.png"}, "out.png: clip.mp4 is a video; give the output a video file name"},
        // An encoder that ffmpeg has refuses at its start (an unknown one is refused with the options).
        {{"clip.mp4", "out.mp4", "--preset", "nonsense"},
         "out.mp4: cannot be written (x264 [error]: invalid preset 'nonsense')"},
        {{"face.png", "out.png", "--plugin", "missing.aex"}, "missing.aex: no such plug-in file"},
    };
    for (const auto& c : cases) {
        const Outcome run = shadelift(c.arguments);
        EXPECT_EQ(run.status, 1) << c.line;
        const std::string last = run.error.substr(run.error.rfind('\n', run.error.size() - 2) + 1);
        EXPECT_TRUE(last.starts_with("shadelift: " + c.line)) << run.error;
        EXPECT_EQ(files(), before) << c.line;
    }
    EXPECT_EQ(fileBytes("existing.png"), "keep me");
}

// A disk that fills up while the video is written: a file-size limit, with the
// signal it raises ignored, so that writing fails as on a full disk. x265 talks
// on its own before anything fails; ffmpeg's reason must still be the one told.
TEST_F(CliFailures, AVideoThatCannotBeWrittenToTheEndIsNoSuccessAndLeavesNothing) {
    makeClip("clip.mp4", 2, "64x48");
    ASSERT_GT(fs::file_size("clip.mp4"), 16 * 1024u);
    const struct {
        std::vector<std::string> options;
        const char* output;
    } cases[] = {{{}, "out.mp4"}, {{"--codec", "libx265"}, "out.mkv"}};
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"sh", "-c", "ulimit -f 16 && trap '' XFSZ && exec \"$@\"", "sh",
                                           SHADELIFT_COMMAND, "clip.mp4", c.output, "--quiet"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        platform::ChildProcess program(arguments, platform::ChildStream::none, platform::ChildStream::none,
                                       platform::ChildStream::collected);
        EXPECT_EQ(program.wait(), 1) << c.output;
        EXPECT_EQ(program.collectedError(),
                  "shadelift: " + std::string(c.output) + ": cannot be written (Error writing trailer: File too large)\n");
        EXPECT_EQ(files(), std::set<std::string>{"clip.mp4"}) << c.output;
    }
}

TEST_F(CliFailures, AMissingBackendIsOneLineNamingWhereItWasLookedFor) {
    // Without the backend beside it, the plug-in would pass frames through unchanged.
    fs::copy_file(plugInFile(), "Lonely.aex");
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "face.png");
    const Outcome run = shadelift({"face.png", "out.png", "--plugin", "Lonely.aex", "--quiet"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, "shadelift: Lonely.aex: the plug-in's backend " + platform::libraryFileName("SynaplexONNXDemo") +
                             " is missing: looked for it in " + folder + "/synaplex and " + folder +
                             "; nothing was written\n");
    EXPECT_EQ(files(), (std::set<std::string>{"Lonely.aex", "face.png"}));
}

// What the plug-in meets in its backend folder, and tells: a folder it cannot
// look into throws past the engine to the entry point, which leaves only its
// message; a backend that is a folder or no library is told by the loader.
TEST_F(CliFailures, ABackendFolderThePlugInCannotUseIsToldAndNothingIsWritten) {
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "face.png");
    const std::string backend = platform::libraryFileName("SynaplexONNXDemo");
    const struct {
        const char* name;
        std::function<void(const fs::path& synaplex)> install;
        bool loaderMessages;  // else the entry point's message alone
    } cases[] = {
        {"looping", [](const fs::path& synaplex) { fs::create_directory_symlink("synaplex", synaplex); }, false},
        {"folder", [&](const fs::path& synaplex) { fs::create_directories(synaplex / backend); }, true},
        {"text", [&](const fs::path& synaplex) {
             fs::create_directory(synaplex);
             writeBytes((synaplex / backend).string(), "not a library");
         }, true},
    };
    for (const auto& c : cases) {
        const fs::path plugIn = fs::absolute(c.name) / "Plugin.aex", library = plugIn.parent_path() / "synaplex" / backend;
        fs::create_directory(c.name);
        fs::copy_file(plugInFile(), plugIn);
        c.install(plugIn.parent_path() / "synaplex");
        const Outcome run = shadelift({"face.png", "out.png", "--plugin", plugIn.string(), "--quiet"});
        EXPECT_EQ(run.status, 1) << c.name;
        std::string expected = "shadelift: plug-in message in set-up: Shadelift PREMIERE Error!\n";
        if (c.loaderMessages) {
            ASSERT_EQ(platform::loadLibrary(library.string()), nullptr) << c.name;
            expected = "shadelift: plug-in message (" + plugIn.parent_path().string() + "): Synaplex: " +
                       library.string() + " Synaplex libs failed to load. Error: " +
                       std::to_string(platform::lastSystemErrorCode()) + " \n" +
                       "shadelift: plug-in message (Kestrova Synaplex error): Synaplex: Synaplex libs initialization "
                       "error: Context creation failed " + library.string() + "\n" +
                       "shadelift: plug-in message (Error): Kestrova Shadelift Premiere: Failed to load Synaplex "
                       "library, wrong version\n";
        }
        EXPECT_EQ(run.error, expected + "shadelift: " + plugIn.string() +
                                 ": the plug-in reported a problem; nothing was written\n") << c.name;
        EXPECT_FALSE(fs::exists("out.png")) << c.name;
    }
}

TEST_F(CliFailures, WithoutFfmpegOnlyVideosFail) {
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "face.png");
    makeClip("clip.mp4", 0.08);
    const fs::path emptyFolder = fs::path(folder) / "no-programs";
    fs::create_directory(emptyFolder);
    const testsupport::ScopedVariable path("PATH", emptyFolder.string());

    EXPECT_EQ(shadelift({"face.png", "out.png", "--quiet"}).status, 0);
    // The command looks for ffmpeg at once when the output's name is no image's, and tells only a video job.
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"face.png", "out.xyz"}, "out.xyz: is not a kind of image that shadelift writes ("},
        {{"clip.mp4", "out.mp4"},
         "cannot run ffprobe: No such file or directory (shadelift needs ffmpeg for videos: "
         "install ffmpeg)"},
    };
    for (const auto& c : cases) {
        const Outcome run = shadelift(c.arguments);
        EXPECT_EQ(run.status, 1) << c.line;
        EXPECT_TRUE(run.error.starts_with("shadelift: " + c.line)) << run.error;
    }
    EXPECT_EQ(files(), (std::set<std::string>{"clip.mp4", "face.png", "no-programs", "out.png"}));
}

TEST_F(CliFailures, WithoutItsImageModuleVideosAreStillRetouchedAndImagesFailClearly) {
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "face.png");
    makeClip("clip.mp4", 0.08);
    fs::create_directory("alone");
    fs::copy_file(SHADELIFT_COMMAND, "alone/shadelift");
    auto run = [](const std::string& input, const std::string& output) {
        platform::ChildProcess program({"alone/shadelift", input, output, "--plugin", plugInFile(), "--quiet"},
                                       platform::ChildStream::none, platform::ChildStream::none,
                                       platform::ChildStream::collected);
        const int status = program.wait();
        return Outcome{status, "", program.collectedError()};
    };
    // A video needs no image library.
    EXPECT_EQ(run("clip.mp4", "out.mp4").status, 0);
    const Outcome image = run("face.png", "out.png");
    EXPECT_EQ(image.status, 1);
    const std::string module = (fs::current_path() / "alone" / "shadelift-images.so").string();
    EXPECT_TRUE(image.error.starts_with("shadelift: " + module + ": cannot be loaded (")) << image.error;
    EXPECT_TRUE(image.error.ends_with("; shadelift is not installed whole\n")) << image.error;
    EXPECT_EQ(files(), (std::set<std::string>{"alone", "clip.mp4", "face.png", "out.mp4"}));
}

TEST_F(CliFailures, AnInterruptOrAClosedTerminalStopsCleanly) {
    makeClip("long.mp4", 8);
    const struct {
        void (platform::ChildProcess::*send)();
        int status;
    } cases[] = {{&platform::ChildProcess::interrupt, 130}, {&platform::ChildProcess::hangUp, 129}};
    for (const auto& c : cases) {
        platform::ChildProcess program({SHADELIFT_COMMAND, "long.mp4", "out.mp4"}, platform::ChildStream::none,
                                       platform::ChildStream::none, platform::ChildStream::pipe);
        // Once the first frame is done the output is being written.
        std::string error = firstErrorLine(program);
        ASSERT_TRUE(error.starts_with("shadelift: 1/200 frames")) << error;
        (program.*c.send)();
        error += restOfError(program);
        EXPECT_EQ(program.wait(), c.status);
        EXPECT_TRUE(error.ends_with("shadelift: interrupted; nothing was written\n")) << error;
        EXPECT_EQ(files(), std::set<std::string>{"long.mp4"});
    }
}

TEST_F(CliFailures, AClosedPipeStopsCleanly) {
    makeClip("long.mp4", 8);
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "face.png");
    // The reader stops after the first lines: ONNX Runtime's own lines (an
    // image with the libraries' diagnostics shown) or the command's progress (a video).
    const std::vector<std::string> cases[] = {{"face.png", "out.png", "--debug"}, {"long.mp4", "out.mp4"}};
    for (const auto& arguments : cases) {
        std::vector<std::string> line{"bash", "-c", "set -o pipefail; \"$@\" 2>&1 | head -1 >/dev/null", "bash",
                                      SHADELIFT_COMMAND};
        line.insert(line.end(), arguments.begin(), arguments.end());
        platform::ChildProcess program(line, platform::ChildStream::none, platform::ChildStream::none,
                                       platform::ChildStream::none);
        EXPECT_EQ(program.wait(), 141) << arguments.front();
        EXPECT_EQ(files(), (std::set<std::string>{"face.png", "long.mp4"})) << arguments.front();
    }
}

// Started to outlive its terminal, as nohup starts it: a hang-up changes nothing.
TEST_F(CliFailures, AHangUpIgnoredFromTheStartIsIgnored) {
    makeClip("long.mp4", 2);
    platform::ChildProcess program({"sh", "-c", "trap '' HUP && exec \"$@\"", "sh", SHADELIFT_COMMAND, "long.mp4",
                                    "out.mp4"},
                                   platform::ChildStream::none, platform::ChildStream::none, platform::ChildStream::pipe);
    std::string error = firstErrorLine(program);
    ASSERT_TRUE(error.starts_with("shadelift: 1/50 frames")) << error;
    program.hangUp();
    error += restOfError(program);
    EXPECT_EQ(program.wait(), 0) << error;
    EXPECT_EQ(files(), (std::set<std::string>{"long.mp4", "out.mp4"}));
}

}  // namespace
}  // namespace clitest
