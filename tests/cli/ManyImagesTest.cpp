// Many images at once: shadelift IN... -o FOLDER retouches each as a single
// call does, tells each failure by its file's name and goes on.

#include <filesystem>
#include <fstream>

#include "CommandTest.h"
#include "TestMedia.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

using CliManyImages = CommandTest;

std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST_F(CliManyImages, EachImageOfTheFilesAndFoldersGivenEqualsItsSingleCall) {
    fs::create_directory("shoot");
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "shoot/a.png");
    writePicture(face(OIIO::TypeDesc::UINT16, 4), "shoot/b.tif");
    std::ofstream("shoot/notes.txt") << "not an image\n";  // not of an image's kind: left out
    writePicture(face(OIIO::TypeDesc::UINT8, 1), "c.png");

    const Outcome many = shadelift({"shoot", "c.png", "-o", "retouched/today", "--sensitivity", "60"});
    ASSERT_EQ(many.status, 0) << many.error;
    EXPECT_EQ(filesIn("retouched/today"), (std::set<std::string>{"a.png", "b.tif", "c.png"}));
    EXPECT_NE(many.error.find("3/3 files"), std::string::npos) << many.error;

    for (const std::string input : {"shoot/a.png", "shoot/b.tif", "c.png"}) {
        const std::string single = "single" + fs::path(input).extension().string();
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
    fs::create_directories("out/elsewhere");
    fs::create_directory("elsewhere");
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "elsewhere/good.png");
    std::ofstream("out/kept.png") << "keep me";
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "kept.png");

    const Outcome outcome = shadelift({"damaged.png", "missing.png", "clip.mp4", "good.png", "elsewhere/good.png",
                                       "kept.png", "-o", "out", "--quiet"});
    EXPECT_EQ(outcome.status, 1);
    for (const std::string line : {"damaged.png: is a damaged image (", "missing.png: no such file",
                                   "clip.mp4: is a video; videos are retouched one at a time",
                                   "elsewhere/good.png: has the name of an earlier input, whose output is out/good.png",
                                   "out/kept.png: exists; add --overwrite to replace it",
                                   "5 of 6 images failed; the others are in out"})
        EXPECT_EQ(occurrences(outcome.error, "shadelift: " + line), 1u) << line << "\n" << outcome.error;
    // The good one retouched, nothing half-written, the existing output kept.
    EXPECT_EQ(filesIn("out"), (std::set<std::string>{"elsewhere", "good.png", "kept.png"}));
    EXPECT_FALSE(samePixels(readPicture("out/good.png"), readPicture("good.png")));
    std::string kept;
    std::getline(std::ifstream("out/kept.png"), kept);
    EXPECT_EQ(kept, "keep me");
}

TEST_F(CliManyImages, OptionsForOneOutputOrForVideosAreRefused) {
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "face.png");
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"-o", "out"}, "give the images to retouch into out"},
        {{"face.png", "-o", "out", "--compare", "c.png"}, "--compare is for one INPUT OUTPUT"},
        {{"face.png", "-o", "out", "--crf", "20"}, "--codec and --crf are for videos"},
        {{"face.png", "--output-folder="}, "--output-folder needs a folder"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = shadelift(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.line;
        EXPECT_NE(outcome.error.find(c.line), std::string::npos) << outcome.error;
    }
    EXPECT_FALSE(fs::exists("out"));
}

}  // namespace
}  // namespace clitest
