// Many images at once: shadelift IN... -o FOLDER retouches each as a single
// call does, tells each failure by its file's name and goes on.

#include <filesystem>
#include <fstream>

#include "CommandTest.h"
#include "TestMedia.h"
#include "platform/ChildProcess.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

using CliManyImages = CommandTest;

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search resumes after each match, so matches never overlap: "aa" in "aaaa" counts 2.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST_F(CliManyImages, EachImageOfTheFilesAndFoldersGivenEqualsItsSingleCall) {
    fs::create_directory("shoot");
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "shoot/a.png");
    writePicture(face(OIIO::TypeDesc::UINT16, 4), "shoot/b.tif");
    std::ofstream("shoot/notes.txt") << "not an image\n";  // not of an image's kind: left out
    writePicture(face(OIIO::TypeDesc::UINT8, 1), "c.png");

    // The output folder is two levels deep and does not exist yet, so the command must create it;
    // a folder and a loose file are given together.
    const Outcome many = shadelift({"shoot", "c.png", "-o", "retouched/today", "--sensitivity", "60"});
    ASSERT_EQ(many.status, 0) << many.error;
    // Outputs from the folder and from the loose file land side by side under their own file
    // names, and notes.txt produces none.
    EXPECT_EQ(filesIn("retouched/today"), (std::set<std::string>{"a.png", "b.tif", "c.png"}));
    EXPECT_NE(many.error.find("3/3 files"), std::string::npos) << many.error;

    for (const std::string input : {"shoot/a.png", "shoot/b.tif", "c.png"}) {
        const std::string single = "single" + fs::path(input).extension().string();
        // --overwrite is needed because a.png and c.png both map to single.png.
        const Outcome one = shadelift({input, single, "--sensitivity", "60", "--overwrite", "--quiet"});
        ASSERT_EQ(one.status, 0) << one.error;
        EXPECT_TRUE(samePixels(readPicture("retouched/today/" + fs::path(input).filename().string()),
                               readPicture(single)))
            << input;
    }
}

TEST_F(CliManyImages, EachFailureIsToldByNameAndTheOthersAreRetouched) {
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "good.png");
    std::ofstream("damaged.png") << "not a PNG file";
    makeClip("clip.mp4", 0.08);
    // out/elsewhere is made by the test, so it appears in the final listing of out even though
    // nothing is written for it.
    fs::create_directories("out/elsewhere");
    fs::create_directory("elsewhere");
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "elsewhere/good.png");
    std::ofstream("out/kept.png") << "keep me";
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "kept.png");

    const Outcome outcome = shadelift({"damaged.png", "missing.png", "clip.mp4", "good.png", "elsewhere/good.png",
                                       "kept.png", "-o", "out"});
    // Status 1 means some images failed, unlike 2, which marks refused arguments.
    EXPECT_EQ(outcome.status, 1);
    // Each once, in the order of the inputs, the progress counting it right after,
    // however early a failure shows.
    const struct {
        std::string line;
        // The count the progress line shows right after the failure: each input's position among
        // the six, for example 5 for elsewhere/good.png.
        int files;
    } failures[] = {
        {"damaged.png: is a damaged image (", 1},
        {"missing.png: no such file", 2},
        {"clip.mp4: is a video; videos are retouched one at a time", 3},
        {"elsewhere/good.png: has the name of an earlier input, whose output is out/good.png", 5},
        {"out/kept.png: exists; add --overwrite to replace it", 6},
    };
    for (const auto& failure : failures) {
        EXPECT_EQ(occurrences(outcome.error, "shadelift: " + failure.line), 1u) << failure.line << "\n" << outcome.error;
        // end is the newline closing the failure line; the progress line must follow it at once.
        const size_t end = outcome.error.find('\n', outcome.error.find("shadelift: " + failure.line));
        EXPECT_TRUE(outcome.error.substr(end + 1).starts_with("shadelift: " + std::to_string(failure.files) + "/6 files"))
            << failure.line << "\n" << outcome.error;
    }
    // Five of the six inputs fail; only good.png succeeds, and the summary names the output
    // folder.
    EXPECT_TRUE(outcome.error.ends_with("shadelift: 5 of 6 images failed; the others are in out\n")) << outcome.error;
    // The good one retouched, nothing half-written, the existing output kept.
    EXPECT_EQ(filesIn("out"), (std::set<std::string>{"elsewhere", "good.png", "kept.png"}));
    // The output differs from its input, so good.png really was retouched.
    EXPECT_FALSE(samePixels(readPicture("out/good.png"), readPicture("good.png")));
    std::string kept;
    // The first line of the existing file is unchanged, so it was not replaced.
    std::getline(std::ifstream("out/kept.png"), kept);
    EXPECT_EQ(kept, "keep me");
}

TEST_F(CliManyImages, AnInterruptLeavesOnlyWholeOutputs) {
    // Portraits large enough that the job is still reading, rendering and writing others when it comes.
    const int count = 8;
    fs::create_directory("shoot");
    for (int i = 0; i < count; ++i)
        fs::copy_file(SHADELIFT_ASTRONAUT, "shoot/portrait" + std::to_string(i) + ".png");
    // Only the error stream is piped, so progress can be read while the job runs.
    platform::ChildProcess program({SHADELIFT_COMMAND, "shoot", "-o", "out"}, platform::ChildStream::none,
                                   platform::ChildStream::none, platform::ChildStream::pipe);
    // Waiting for the first progress line ensures at least one file is finished before the
    // interrupt is sent.
    std::string error = firstErrorLine(program);
    ASSERT_TRUE(error.starts_with("shadelift: 1/8 files")) << error;
    program.interrupt();
    error += restOfError(program);
    // 130 is 128 plus signal 2, the usual status for a program that stops on an interrupt.
    EXPECT_EQ(program.wait(), 130) << error;
    // The finished ones only, each whole: no temporary file, none half-written.
    const std::set<std::string> written = filesIn("out");
    EXPECT_GE(written.size(), 1u);
    // At least one output and fewer than all eight, so the job was cut off part way.
    EXPECT_LT(written.size(), size_t(count));
    // Told once, with what is complete: the job stops, rather than failing each image left.
    EXPECT_TRUE(error.ends_with("shadelift: interrupted; " + std::to_string(written.size()) +
                                " of 8 images are complete in out\n"))
        << error;
    EXPECT_EQ(occurrences(error, "interrupted"), 1u) << error;
    for (const std::string& name : written) {
        // Every output carries the name of an input, so no temporary name remains.
        EXPECT_TRUE(fs::exists("shoot/" + name)) << name;
        // Each output must read back at the expected width of 512.
        EXPECT_EQ(readPicture("out/" + name).spec().width, 512) << name;
    }
}

TEST_F(CliManyImages, OptionsForOneOutputOrForVideosAreRefused) {
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "face.png");
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"-o", "out"}, "give the images to retouch into out"},
        {{"face.png", "-o", "out", "--compare", "c.png"}, "--compare is for one INPUT OUTPUT"},
        {{"face.png", "-o", "out", "--crf", "20"}, "--codec, --crf, --bitrate, --preset, --pix-fmt and --audio-codec are for videos"},
        {{"face.png", "--output-folder="}, "--output-folder needs a folder"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = shadelift(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.line;
        EXPECT_NE(outcome.error.find(c.line), std::string::npos) << outcome.error;
    }
    // None of the refused runs may create the output folder.
    EXPECT_FALSE(fs::exists("out"));
}

TEST_F(CliManyImages, RecursesMirroringSubfoldersNamesByPatternAndTellsWhatItSkips) {
    fs::create_directories("shoot/day2/raw");
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "shoot/a.png");
    writePicture(face(OIIO::TypeDesc::UINT8, 4), "shoot/day2/b.png");
    writePicture(face(OIIO::TypeDesc::UINT16, 3), "shoot/day2/raw/c.tif");
    std::ofstream("shoot/notes.txt") << "not an image\n";
    // A hidden file is left out without any message; the expected error text has no line for it.
    std::ofstream("shoot/.hidden.png") << "left out unsaid";
    makeClip("shoot/clip.mov", 0.04);
    const std::string video = "shadelift: shoot/clip.mov: skipped: a video; videos are retouched one at a time: "
                              "shadelift INPUT OUTPUT\n",
                      notes = "shadelift: shoot/notes.txt: skipped: not named as an image that shadelift writes\n",
                      folder = "shadelift: shoot/day2: skipped: a folder; -r goes into subfolders\n";

    // Without -r, only a.png is retouched, and day2 is reported as a folder.
    const Outcome flat = shadelift({"shoot", "-o", "flat", "-q"});
    ASSERT_EQ(flat.status, 0) << flat.error;
    EXPECT_EQ(filesIn("flat"), std::set<std::string>{"a.png"});
    // The skip lines must come exactly in this order: clip.mov, day2, notes.txt.
    EXPECT_EQ(flat.error, video + folder + notes);

    // With -r, subfolders are mirrored under deep, and the pattern renames a.png to
    // a-retouched.png, keeping the extension.
    const Outcome deep = shadelift({"shoot", "-o", "deep", "-r", "-q", "--output-name", "{name}-retouched.{ext}"});
    ASSERT_EQ(deep.status, 0) << deep.error;
    // With -r the folder line disappears, while the video and notes lines stay.
    EXPECT_EQ(deep.error, video + notes);
    EXPECT_EQ(filesIn("deep"), (std::set<std::string>{"a-retouched.png", "day2"}));
    EXPECT_EQ(filesIn("deep/day2"), (std::set<std::string>{"b-retouched.png", "raw"}));
    EXPECT_EQ(filesIn("deep/day2/raw"), std::set<std::string>{"c-retouched.tif"});
    ASSERT_EQ(shadelift({"shoot/day2/raw/c.tif", "single.tif", "-q"}).status, 0);
    EXPECT_TRUE(samePixels(readPicture("deep/day2/raw/c-retouched.tif"), readPicture("single.tif")));
}

// A run that stopped part way is finished by a rerun with --skip-existing, which leaves what is there.
TEST_F(CliManyImages, ARerunWithSkipExistingFinishesWhatWasLeft) {
    fs::create_directory("shoot");
    for (const char* name : {"a", "b", "c", "d"})
        writePicture(face(OIIO::TypeDesc::UINT8, 3), std::string("shoot/") + name + ".png");
    // Only a and b are retouched first, to stand for a run that stopped part way.
    ASSERT_EQ(shadelift({"shoot/a.png", "shoot/b.png", "-o", "out", "-q"}).status, 0);
    const std::string before = fileBytes("out/a.png");

    // Without --skip-existing the existing a and b outputs fail, while c and d are written.
    const Outcome again = shadelift({"shoot", "-o", "out"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.error.find("2 of 4 images failed"), std::string::npos) << again.error;
    // c and d are removed again so the rerun has something left to finish.
    for (const char* name : {"c.png", "d.png"}) fs::remove(fs::path("out") / name);

    // The -n run must report the outputs it left as they were, naming --skip-existing.
    const Outcome rerun = shadelift({"shoot", "-o", "out", "-n"});
    ASSERT_EQ(rerun.status, 0) << rerun.error;
    EXPECT_NE(rerun.error.find("shadelift: retouched 2 of 4 images into out; 2 left as they were (--skip-existing)"),
              std::string::npos)
        << rerun.error;
    EXPECT_EQ(filesIn("out"), (std::set<std::string>{"a.png", "b.png", "c.png", "d.png"}));
    // The output already there is byte for byte untouched by the rerun.
    EXPECT_EQ(fileBytes("out/a.png"), before);
    // All four inputs are the same face, so a newly written output must match the earlier one.
    EXPECT_TRUE(samePixels(readPicture("out/d.png"), readPicture("out/a.png")));
}

}  // namespace
}  // namespace clitest
