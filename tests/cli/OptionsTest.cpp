// The command line: the options with their values and what is wrong with
// them, the help, and file names that are only ever file names.

#include <filesystem>

#include "CommandTest.h"
#include "TestMedia.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

using CliCommandLine = CommandTest;

TEST_F(CliCommandLine, BadOptionsNameWhatIsValid) {
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "face.png");
    makeClip("clip.mp4", 0.04);
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"face.png", "out.png", "--sensitivity", "101"},
         "--sensitivity must be a whole number from 0 to 100, not \"101\""},
        {{"face.png", "out.png", "--warmth=-1"}, "--warmth must be a whole number from 0 to 100, not \"-1\""},
        {{"face.png", "out.png", "--warmth", "ten"}, "--warmth must be a whole number from 0 to 100, not \"ten\""},
        {{"face.png", "out.png", "--portrait-scale", "closeup"},
         "--portrait-scale must be close-up, half-length or full-length, not \"closeup\""},
        {{"face.png", "out.png", "--colorspace", "Rec709"}, "--colorspace must be rec709 or log, not \"Rec709\""},
        {{"face.png", "out.png", "--bit-depth", "12"}, "--bit-depth must be 8, 16, half or float, not \"12\""},
        {{"face.png", "out.png", "--sensitivty", "5"}, "unknown option --sensitivty; the options are --sensitivity, "},
        {{"face.png", "out.png", "--show-mask=1"}, "--show-mask takes no value"},
        {{"face.png", "out.png", "--compare"}, "--compare needs a value: --compare FILE"},
        {{"face.png"}, "give one INPUT and one OUTPUT file (1 given)"},
        {{"face.png", "out.png", "--crf", "20"}, "--codec and --crf are for videos; face.png is an image"},
        {{"clip.mp4", "out.mp4", "--bit-depth", "8"}, "--bit-depth is for images; clip.mp4 is a video"},
        {{"clip.mp4", "out.mp4", "--crf", "52"}, "--crf for libx264 must be a whole number from 0 to 51, not \"52\""},
    };
    for (const auto& c : cases) {
        const Outcome run = shadelift(c.arguments);
        EXPECT_EQ(run.status, 2) << c.line;
        EXPECT_TRUE(run.error.starts_with("shadelift: " + c.line)) << run.error;
        EXPECT_EQ(std::count(run.error.begin(), run.error.end(), '\n'), 1) << run.error;
    }
    EXPECT_EQ(files(), (std::set<std::string>{"clip.mp4", "face.png"}));
}

TEST_F(CliCommandLine, HelpNamesEveryControlWithItsDefaultAndTheLog) {
    const Outcome help = shadelift({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.error, "");
    for (const char* text : {"Usage: shadelift INPUT OUTPUT [options]", "--sensitivity N", "(default 75)",
                             "--warmth N", "--portrait-scale SCALE", "(default half-length)", "--colorspace SPACE",
                             "(default rec709)", "--show-mask", "--compare FILE", "shadelift.log", "Example:"})
        EXPECT_NE(help.output.find(text), std::string::npos) << text;
    const Outcome version = shadelift({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.output.starts_with("shadelift ")) << version.output;
}

TEST_F(CliCommandLine, FileNamesAreNeverOptionsOrShellWords) {
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "-x.png");
    makeClip("-clip.mp4", 0.04);
    const std::string quoted = "it's a \"clip\" $(touch hacked).mp4";
    makeClip(quoted, 0.04);
    const struct {
        std::vector<std::string> arguments;
        const char* output;
    } cases[] = {
        {{"--quiet", "--", "-x.png", "-y.png"}, "-y.png"},
        {{"--quiet", "--", "-x.png", "with spaces.png"}, "with spaces.png"},
        {{"--quiet", "--", "-clip.mp4", "-out.mp4"}, "-out.mp4"},
        {{"--quiet", quoted, "out; rm -rf x.mp4"}, "out; rm -rf x.mp4"},
    };
    for (const auto& c : cases) {
        const Outcome run = shadelift(c.arguments);
        EXPECT_EQ(run.status, 0) << c.output << ": " << run.error;
        EXPECT_TRUE(fs::is_regular_file(c.output)) << c.output;
    }
    EXPECT_FALSE(fs::exists("hacked"));
}

}  // namespace
}  // namespace clitest
