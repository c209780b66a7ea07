// Image sequences (f_%04d.exr): each frame retouched as it would be alone, in
// its own format and bit depth, under its own number; the frames a start number
// and a range name; a gap, a damaged frame or an interrupt writes nothing.

#include <filesystem>
#include <fstream>

#include "CommandTest.h"
#include "ImageHeader.h"
#include "TestMedia.h"
#include "platform/ChildProcess.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

using OIIO::TypeDesc;

using CliSequences = CommandTest;

// The face with a corner of its own per `number`, so that no frame equals another.
OIIO::ImageBuf frame(TypeDesc type, int channels, int number) {
    // Paints the top-left 4 x 4 pixels with red (number % 10) / 10, green 0.5 and blue 1. Frame
    // 1003, for example, gets red 0.3 and frame 1004 gets 0.4, so numbers less than 10 apart give
    // different pictures.
    OIIO::ImageBuf picture = face(type, channels);
    const float shade[4] = {(number % 10) / 10.0f, 0.5f, 1.0f, 1.0f};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) picture.setpixel(x, y, shade);
    return picture;
}

// For 16-bit RGB PNG and float RGBA EXR, a three-frame sequence is retouched into another. Each
// output frame keeps its input's number and sample type and equals, bit for bit, a run on that
// frame alone.
TEST_F(CliSequences, EachFrameEqualsItsImageRetouchedAloneInItsDepthAndNumber) {
    const struct {
        const char* extension;
        TypeDesc type;
        int channels;
    } cases[] = {
        {".png", TypeDesc::UINT16, 3},
        {".exr", TypeDesc::FLOAT, 4},
    };
    for (const auto& c : cases) {
        const std::string in = std::string("in") + c.extension, out = std::string("out") + c.extension;
        // Each case gets folders of its own, such as in.exr and out.exr.
        fs::create_directories(in);
        fs::create_directories(out);
        for (int number = 1001; number <= 1003; ++number)
            writePicture(frame(c.type, c.channels, number), in + "/f_" + std::to_string(number) + c.extension);

        // f_%04d names f_1001.png to f_1003.png, and g.%04d is written as g.1001 to g.1003, not
        // renumbered from 1.
        const Outcome run = shadelift({in + "/f_%04d" + c.extension, out + "/g.%04d" + c.extension});
        ASSERT_EQ(run.status, 0) << run.error;
        // Progress and the summary go to the error stream; the summary names the first and last
        // files written and their count.
        EXPECT_NE(run.error.find("shadelift: 3/3 frames"), std::string::npos) << run.error;
        EXPECT_NE(run.error.find("wrote " + out + "/g.1001" + c.extension + " to " + out + "/g.1003" + c.extension +
                                 ": 3 frames"),
                  std::string::npos)
            << run.error;
        // Under the input's numbers, with no temporary file left.
        std::set<std::string> names;
        for (int number = 1001; number <= 1003; ++number) names.insert("g." + std::to_string(number) + c.extension);
        EXPECT_EQ(filesIn(out), names) << c.extension;

        for (int number = 1001; number <= 1003; ++number) {
            const std::string input = in + "/f_" + std::to_string(number) + c.extension;
            const std::string alone = "alone" + std::string(c.extension);
            // --overwrite is needed because every single-frame run reuses the same output name.
            const Outcome one = shadelift({input, alone, "--quiet", "--overwrite"});
            ASSERT_EQ(one.status, 0) << one.error;
            const OIIO::ImageBuf written = readPicture(out + "/g." + std::to_string(number) + c.extension);
            // The written frame keeps the input's sample type, for example UINT16 in the PNG case.
            EXPECT_EQ(imageHeader(written).format, c.type) << input;
            EXPECT_TRUE(samePixels(written, readPicture(alone))) << input;
            // It must also differ from its input, so that matching the single run does not just
            // mean two unchanged copies.
            EXPECT_FALSE(samePixels(written, readPicture(input))) << input << " was not retouched";
        }
    }
}

TEST_F(CliSequences, TheStartNumberAndTheRangePickTheFramesTheyName) {
    // Unpadded numbers across a digit: f_8.png to f_12.png; f_07.png is not %d's name for 7.
    for (int number = 8; number <= 12; ++number)
        writePicture(frame(TypeDesc::UINT8, 3, number), "f_" + std::to_string(number) + ".png");
    // With f_07.png in the folder, the sequence must still start at 8, and no r007.png may appear
    // among the outputs.
    writePicture(frame(TypeDesc::UINT8, 3, 7), "f_07.png");
    fs::create_directory("whole");
    // The whole sequence, written as whole/r008.png to whole/r012.png, is the reference for every
    // narrower run below.
    const Outcome whole = shadelift({"f_%d.png", "whole/r%03d.png", "--quiet"});
    ASSERT_EQ(whole.status, 0) << whole.error;
    const Outcome alone = shadelift({"f_10.png", "alone.png", "--quiet"});
    ASSERT_EQ(alone.status, 0) << alone.error;
    // Frame 10 of the sequence equals f_10.png retouched alone, so file and frame stay matched
    // across the change from one digit to two.
    EXPECT_TRUE(samePixels(readPicture("whole/r010.png"), readPicture("alone.png")));
    // --frames A:B skips A frames from the first and takes B. From 8, "1:2" gives 9 and 10; with
    // --start-number 9, "2:2" gives 11 and 12; "4:1" gives 12 alone.
    const struct {
        std::vector<std::string> options;
        std::vector<int> written;
    } cases[] = {
        {{}, {8, 9, 10, 11, 12}},
        {{"--start-number", "10"}, {10, 11, 12}},
        {{"--frames", "1:2"}, {9, 10}},
        {{"--start-number", "9", "--frames", "2:2"}, {11, 12}},
        {{"--frames=4:1"}, {12}},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the check sees only this run's files.
        fs::remove_all("out");
        fs::create_directory("out");
        std::vector<std::string> arguments{"f_%d.png", "out/r%03d.png", "--quiet"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Outcome run = shadelift(arguments);
        ASSERT_EQ(run.status, 0) << run.error;
        std::set<std::string> names;
        for (const int number : c.written) {
            char name[32];
            // %03d pads 9 to r009.png, as the output pattern r%03d does.
            std::snprintf(name, sizeof name, "r%03d.png", number);
            names.insert(name);
        }
        // arguments.back() is the case's last option, which names the case when the check fails.
        EXPECT_EQ(filesIn("out"), names) << arguments.back();
        // Each the retouch of the input of its number, as the whole sequence's run made it.
        for (const std::string& name : names)
            EXPECT_TRUE(samePixels(readPicture("out/" + name), readPicture("whole/" + name))) << name;
    }
    // The frames differ, so that a frame under another's number would show.
    EXPECT_FALSE(samePixels(readPicture("whole/r009.png"), readPicture("whole/r010.png")));
}

// Each case is refused, with status 1 for a problem found on disk and 2 for a command line wrong
// as written, and no case adds or removes any file. Afterwards, an output frame that already
// exists is kept unless --overwrite is given.
TEST_F(CliSequences, AGapADamagedFrameOrAnExistingOutputIsToldAndWritesNothing) {
    for (const int number : {1001, 1002, 1003, 1004}) {
        writePicture(frame(TypeDesc::UINT8, 3, number), "f_" + std::to_string(number) + ".png");
        // gap_ lacks frame 1003, so that sequence runs 1001, 1002, 1004.
        if (number != 1003) writePicture(frame(TypeDesc::UINT8, 3, number), "gap_" + std::to_string(number) + ".png");
        // bad_1003.png holds text and the other bad_ frames are copies of a valid PNG, so only
        // 1003 is damaged.
        std::ofstream("bad_" + std::to_string(number) + ".png", std::ios::binary)
            << (number == 1003 ? std::string("not a PNG file") : fileBytes("f_1001.png"));
    }
    writePicture(frame(TypeDesc::UINT8, 3, 1), "one.png");
    fs::create_directory("out");
    // In the --frames 2:3 case, four frames minus the two skipped leave 1003 and 1004, one short
    // of the three asked for.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string line;
    } cases[] = {
        {{"gap_%04d.png", "out/g_%04d.png"},
         1,
         "gap_1003.png: no such file: the sequence has a gap between gap_1001.png and gap_1004.png"},
        {{"bad_%04d.png", "out/b_%04d.png"}, 1, "bad_1003.png: is a damaged image ("},
        {{"f_%04d.png", "out/f_%04d.png", "--frames", "2:3"},
         1,
         "f_%04d.png: has 4 frames from f_1001.png; --frames 2:3 goes past the last"},
        {{"f_%04d.png", "out/f_%04d.png", "--start-number", "1005"},
         1,
         "f_%04d.png: has no frame from --start-number 1005; its last is f_1004.png"},
        {{"none_%04d.png", "out/f_%04d.png"}, 1, "none_%04d.png: names no files of a sequence"},
        {{"f_%04d.png", "missing/f_%04d.png"}, 1, "missing/f_1001.png: cannot be written: "},
        {{"f_%04d.png", "f_%04d.png"}, 1, "f_1001.png: is the input; choose another output file"},
        {{"f_%04d.png", "out.png"},
         2,
         "out.png: names one file; an image sequence is retouched into another, as out/f_%04d.png"},
        {{"f_%04d.png", "out.mp4"},
         2,
         "out.mp4: is a video; an image sequence is retouched into another, not into a video"},
        {{"one.png", "out/f_%04d.png"},
         2,
         "out/f_%04d.png: names an image sequence (a frame number); so must INPUT, as f_%04d.png, not \"one.png\""},
        {{"f_%04d_%d.png", "out/f_%04d.png"},
         2,
         "f_%04d_%d.png: holds two frame numbers; a sequence's names hold one, as %04d"},
        {{"f%04d/a.png", "out/f_%04d.png"}, 2, "f%04d/a.png: the frame number belongs in the file's name"},
        {{"one.png", "out.png", "--start-number", "1"},
         2,
         "--start-number is for image sequences, named with a frame number as f_%04d.exr; one.png is an image"},
        {{"f_%04d.png", "out/f_%04d.png", "--start-number", "-1"},
         2,
         "--start-number must be a whole number from 0 to 999999999, not \"-1\""},
        {{"f_%04d.png", "out/f_%04d.png", "--compare", "c.png"},
         2,
         "--compare is for one image or video; f_%04d.png is an image sequence"},
        {{"f_%04d.png", "out/f_%04d.png", "--crf", "20"},
         2,
         "--codec, --crf and --bitrate are for videos; f_%04d.png is an image sequence"},
        {{"f_%04d.png", "out/f_%04d.png", "--no-audio"}, 2, "--no-audio is for videos; f_%04d.png is an image sequence"},
        {{"f_%04d.png", "-o", "out", "--start-number", "1"},
         2,
         "--start-number is for one sequence, not for an output folder"},
    };
    // The files before any case runs; each case must leave this set unchanged.
    const std::set<std::string> before = files();
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // --quiet keeps progress out of the error stream, so the refusal's line comes first.
        arguments.push_back("--quiet");
        const Outcome run = shadelift(arguments);
        EXPECT_EQ(run.status, c.status) << c.line << "\n" << run.error;
        EXPECT_TRUE(run.error.starts_with("shadelift: " + c.line)) << run.error;
        EXPECT_EQ(files(), before) << c.line;
        // out, the target of most cases, also stays empty.
        EXPECT_EQ(filesIn("out"), std::set<std::string>{}) << c.line;
    }
    // An output frame that exists: only --overwrite replaces it.
    std::ofstream("out/f_1003.png") << "keep me";
    // Without --overwrite, the run stops at the one existing frame and writes none of the other
    // three: out still holds only that file, with its bytes.
    const Outcome kept = shadelift({"f_%04d.png", "out/f_%04d.png", "--quiet"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.error, "shadelift: out/f_1003.png: exists; add --overwrite to replace it\n");
    EXPECT_EQ(filesIn("out"), std::set<std::string>{"f_1003.png"});
    EXPECT_EQ(fileBytes("out/f_1003.png"), "keep me");
    // --overwrite replaces that frame and writes the other three.
    const Outcome replaced = shadelift({"f_%04d.png", "out/f_%04d.png", "--quiet", "--overwrite"});
    EXPECT_EQ(replaced.status, 0) << replaced.error;
    EXPECT_EQ(filesIn("out"), (std::set<std::string>{"f_1001.png", "f_1002.png", "f_1003.png", "f_1004.png"}));
}

// Interrupting a six-frame run once its first frame is reported must leave no output frame, end
// with status 130 and say that nothing was written.
TEST_F(CliSequences, AnInterruptLeavesNoFrame) {
    // Portraits large enough that the job is still reading, rendering and writing others when it comes.
    for (int number = 1; number <= 6; ++number) fs::copy_file(SHADELIFT_ASTRONAUT, "p" + std::to_string(number) + ".png");
    fs::create_directory("out");
    // Standard input and output get no stream; the standard error is piped, so progress can be
    // read as it comes.
    platform::ChildProcess program({SHADELIFT_COMMAND, "p%d.png", "out/p%d.png"}, platform::ChildStream::none,
                                   platform::ChildStream::none, platform::ChildStream::pipe);
    // Blocks until the first progress line arrives, which must report 1/6 frames, so the interrupt
    // lands mid-run.
    std::string error = firstErrorLine(program);
    ASSERT_TRUE(error.starts_with("shadelift: 1/6 frames")) << error;
    program.interrupt();
    // The rest of the error stream, read after the interrupt, holds the closing message.
    error += restOfError(program);
    EXPECT_EQ(program.wait(), 130) << error;
    EXPECT_TRUE(error.ends_with("shadelift: interrupted; nothing was written\n")) << error;
    // Even frames that were already rendered are not left in out.
    EXPECT_EQ(filesIn("out"), std::set<std::string>{});
}

}  // namespace
}  // namespace clitest
