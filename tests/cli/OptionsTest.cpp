// The command line: the options with their values and what is wrong with
// them, the help, and file names that are only ever file names.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CommandTest.h"
#include "TestMedia.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

using CliCommandLine = CommandTest;

// Every case is a command line the program must refuse before it touches a file: status 2, then a
// single line on the standard error made of "shadelift: " followed by the case's text, and nothing
// written.
TEST_F(CliCommandLine, BadOptionsNameWhatIsValid) {
    // An image and a one-frame clip (0.04 s at 25 frames a second) as inputs, so that the checks
    // that depend on the input's kind can be reached, such as --crf on an image or --quality on a
    // video.
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "face.png");
    makeClip("clip.mp4", 0.04);
    const struct {
        // Only the start of the expected message, since the check is starts_with; the --pix-fmt
        // case, for one, fixes the text only up to its list of formats.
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
        {{"face.png", "out.png", "--sensitivty", "5"},
         "unknown option --sensitivty; did you mean --sensitivity? (shadelift --help lists the options)"},
        {{"face.png", "out.png", "--overwite"}, "unknown option --overwite; did you mean --overwrite?"},
        {{"face.png", "out.png", "--skip"}, "unknown option --skip; did you mean --skip-existing?"},
        {{"face.png", "out.png", "--blur"}, "unknown option --blur (shadelift --help lists the options)"},
        {{"face.png", "out.png", "-x"}, "unknown option -x (shadelift --help lists the options)"},
        {{"face.png", "out.png", "-qy"}, "unknown option -qy (shadelift --help lists the options)"},
        {{"face.png", "out.png", "-s", "101"}, "--sensitivity must be a whole number from 0 to 100, not \"101\""},
        {{"face.png", "out.png", "-w-1"}, "--warmth must be a whole number from 0 to 100, not \"-1\""},
        {{"face.png", "out.png", "-s"}, "--sensitivity needs a value: --sensitivity N"},
        {{"face.png", "out.png", "-y", "-n"}, "--overwrite (-y) and --skip-existing (-n) say opposite things"},
        {{"face.png", "out.png", "--compare", "-"}, "--compare needs a file; the standard output is for OUTPUT"},
        {{"-", "-o", "out"}, "- (the standard input or output) is for one INPUT OUTPUT, not for -o FOLDER"},
        {{"face.png", "-o", "png:-"}, "- (the standard input or output) is for one INPUT OUTPUT, not for -o FOLDER"},
        {{"png:-", "out.png"}, "the standard input is - alone"},
        {{"face.png", "-", "-n"}, "--skip-existing (-n) is for output files"},
        {{"face.png", "-o", "out", "--output-name", "same.png"},
         "--output-name must hold {name}, or every image would get the same name: \"same.png\""},
        {{"face.png", "-o", "out", "--output-name", "{name}.{type}"},
         "--output-name knows {name} and {ext}, not \"{name}.{type}\""},
        {{"face.png", "-o", "out", "--output-name", "sub/{name}.png"},
         "--output-name is a file name, not a path: \"sub/{name}.png\""},
        {{"face.png", "out.png", "-r"}, "-r and --output-name are for -o FOLDER"},
        {{"-", "-"}, "give the standard output's format, as png:-, jpg:- or mkv:-; the standard input has no "
                     "extension to take it from"},
        {{"face.png", "out.png", "--show-mask=1"}, "--show-mask takes no value"},
        {{"face.png", "out.png", "--compare"}, "--compare needs a value: --compare FILE"},
        {{"face.png"}, "give one INPUT and one OUTPUT file (1 given)"},
        {{"face.png", "out.png", "--crf", "20"}, "--codec, --crf and --bitrate are for videos; face.png is an image"},
        {{"face.png", "out.png", "--preset", "slow"},
         "--preset, --pix-fmt and --audio-codec are for videos; face.png is an image"},
        {{"face.png", "out.jpg", "--quality", "0"}, "--quality must be a whole number from 1 to 100, not \"0\""},
        {{"clip.mp4", "out.mp4", "--quality", "90"}, "--quality is for JPEG images; clip.mp4 is a video"},
        {{"clip.mp4", "out.mov", "--codec", "prores_ks", "--crf", "10"},
         "--crf: prores_ks has no constant rate factor; give its quality with --bitrate"},
        {{"clip.mp4", "out.webm", "--crf", "64"}, "--crf must be a whole number from 0 to 63, not \"64\""},
        {{"clip.mp4", "out.webm", "--preset", "fast"}, "--preset: libvpx-vp9 has no presets"},
        {{"clip.mp4", "out.mp4", "--pix-fmt", "rgb24"}, "--pix-fmt for libx264 must be one of yuv420p yuvj420p "},
        {{"clip.mp4", "out.mp4", "--codec", "libx999"},
         "--codec libx999: ffmpeg has no such encoder (ffmpeg -encoders lists them)"},
        {{"clip.mp4", "out.mp4", "--bitrate", "fast"},
         "--bitrate must be a number of bits a second, as 8M or 2500k, not \"fast\""},
        {{"clip.mp4", "out.mp4", "--crf", "20", "--bitrate", "1M"}, "give --crf or --bitrate, not both"},
        {{"clip.mp4", "out.mp4", "--no-audio", "--audio-codec", "aac"},
         "--audio-codec and --no-audio say opposite things"},
        {{"clip.mp4", "out.mp4", "--bit-depth", "8"}, "--bit-depth is for images; clip.mp4 is a video"},
        {{"clip.mp4", "out.mp4", "--crf", "52"}, "--crf for libx264 must be a whole number from 0 to 51, not \"52\""},
    };
    for (const auto& c : cases) {
        const Outcome run = shadelift(c.arguments);
        // Status 2 marks a refused command line; the runs in this file that fail on their files
        // give 1 instead.
        EXPECT_EQ(run.status, 2) << c.line;
        EXPECT_TRUE(run.error.starts_with("shadelift: " + c.line)) << run.error;
        // Exactly one newline: the message and any hint such as "did you mean" stay on one line.
        EXPECT_EQ(std::count(run.error.begin(), run.error.end(), '\n'), 1) << run.error;
    }
    // files() must list only the two inputs made above, so no case leaves an output or temporary
    // file behind, even one whose output name is valid.
    EXPECT_EQ(files(), (std::set<std::string>{"clip.mp4", "face.png"}));
}

// The help goes to the standard output with status 0 and an empty error stream. Every line fits in
// 80 columns, and each option, its short form, its default, the log's name and the examples appear
// somewhere in it.
TEST_F(CliCommandLine, HelpNamesEveryControlWithItsDefaultAndTheLogWithin80Columns) {
    const Outcome help = shadelift({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.error, "");
    std::istringstream lines(help.output);
    // Checked line by line, so a failure shows the line that is too long.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    // Each text only has to occur somewhere; their order and the lines between them are free.
    for (const char* text : {"Usage: shadelift INPUT OUTPUT [options]", "-s, --sensitivity N", "(default 75)",
                             "-w, --warmth N", "-q, --quiet", "-v, --verbose", "-y, --overwrite",
                             "-n, --skip-existing", "--portrait-scale SCALE", "(default half-length)", "--colorspace SPACE",
                             "(default rec709)", "--show-mask", "--compare FILE", "shadelift.log", "Examples:"})
        EXPECT_NE(help.output.find(text), std::string::npos) << text;
    // --version also exits 0; only the start of its output is fixed, so whatever follows
    // "shadelift " may change.
    const Outcome version = shadelift({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.output.starts_with("shadelift ")) << version.output;
}

// Names that start with '-' or that hold spaces, quotes, $( ) or ';' must reach the files exactly
// as given: each run exits 0 and writes the output it names.
TEST_F(CliCommandLine, FileNamesAreNeverOptionsOrShellWords) {
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "-x.png");
    makeClip("-clip.mp4", 0.04);
    // If any step handed this name to a shell, the command substitution would create "hacked",
    // which the last check rules out.
    const std::string quoted = "it's a \"clip\" $(touch hacked).mp4";
    makeClip(quoted, 0.04);
    // After "--", every argument is a file name even when it starts with '-'. The quoted input
    // needs no "--" because it does not start with '-'.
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
        // is_regular_file looks for the output under exactly its given name, spaces and ';'
        // included.
        EXPECT_TRUE(fs::is_regular_file(c.output)) << c.output;
    }
    EXPECT_FALSE(fs::exists("hacked"));
}

// The short forms -s N, -wN and -q must give the same pixels and the same silence as --sensitivity
// N, --warmth=N and --quiet. After that, -n and -y are checked against an output file that already
// exists.
TEST_F(CliCommandLine, ShortFormsDoWhatTheLongOnesDo) {
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "face.png");
    ASSERT_EQ(shadelift({"face.png", "long.png", "--sensitivity", "40", "--warmth=30", "--quiet"}).status, 0);
    // -w30 takes its value joined to the letter, as --warmth=30 does with '='.
    const Outcome quiet = shadelift({"face.png", "short.png", "-s", "40", "-w30", "-q"});
    ASSERT_EQ(quiet.status, 0) << quiet.error;
    EXPECT_EQ(quiet.error, "");
    EXPECT_TRUE(samePixels(readPicture("short.png"), readPicture("long.png")));

    // -y replaces, -n leaves the file as it is and says so, without either the output is kept and the run fails.
    std::ofstream("kept.png") << "keep me";
    // No -q here, so the one line that reports the skip shows: status 0, with the old bytes left
    // in place.
    const Outcome kept = shadelift({"face.png", "kept.png", "-n", "-s", "40"});
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.error, "shadelift: kept.png: exists; left as it is (--skip-existing)\n");
    EXPECT_EQ(fileBytes("kept.png"), "keep me");
    // With neither flag the run fails with status 1, and the text file is not touched.
    EXPECT_EQ(shadelift({"face.png", "kept.png", "-q"}).status, 1);
    EXPECT_EQ(fileBytes("kept.png"), "keep me");
    // -y with the same settings as long.png must give its pixels, so the replaced file holds
    // exactly that retouch.
    ASSERT_EQ(shadelift({"face.png", "kept.png", "-y", "-q", "-s", "40", "-w", "30"}).status, 0);
    EXPECT_TRUE(samePixels(readPicture("kept.png"), readPicture("long.png")));
}

// Pictures through pipes: the standard output gets the result once it is complete, and nothing when the run fails.
TEST_F(CliCommandLine, StandardInputAndOutput) {
    writePicture(face(OIIO::TypeDesc::UINT16, 3), "face.tif");
    // file.tif, retouched from one named file to another, is the reference that every piped form
    // must equal.
    ASSERT_EQ(shadelift({"face.tif", "file.tif", "-q"}).status, 0);
    const std::string tiff = fileBytes("face.tif");
    const struct {
        std::vector<std::string> arguments;
        bool input;  // face.tif on the standard input
        // The extension under which the standard output is saved so it can be read back; null when
        // the output is the named file piped.tif.
        const char* format;
    } cases[] = {
        {{"-", "png:-"}, true, ".png"},
        {{"face.tif", "-"}, false, ".tif"},
        {{"-", "piped.tif"}, true, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("-q");
        // Only the cases that read "-" get the TIFF's bytes on their standard input.
        const Outcome run = c.input ? shadelift(arguments, tiff) : shadelift(arguments);
        ASSERT_EQ(run.status, 0) << run.error;
        EXPECT_EQ(run.error, "");
        // For example, {"face.tif", "-"} saves its output as written.tif, while the third case
        // reads piped.tif as the run wrote it.
        const std::string written = c.format ? std::string("written") + c.format : "piped.tif";
        // Opened in binary mode, so the image's bytes are stored unchanged.
        if (c.format) std::ofstream(written, std::ios::binary) << run.output;
        // PNG holds 16-bit samples as the TIFF does.
        EXPECT_TRUE(samePixels(readPicture(written), readPicture("file.tif"))) << written;
    }
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "face.png");
    const std::string png = fileBytes("face.png");
    // Half a PNG: the run must fail with status 1, put no byte on the standard output and name the
    // standard input in its message.
    const Outcome damaged = shadelift({"-", "png:-"}, png.substr(0, png.size() / 2));
    EXPECT_EQ(damaged.status, 1);
    EXPECT_TRUE(damaged.output.empty()) << damaged.output.size() << " bytes";
    EXPECT_TRUE(damaged.error.starts_with("shadelift: the standard input: ")) << damaged.error;
    // Asking for a video on the standard output from an image input fails with status 1, again
    // with an empty standard output.
    const Outcome video = shadelift({"face.tif", "mkv:-"});
    EXPECT_EQ(video.status, 1);
    EXPECT_TRUE(video.output.empty()) << video.output.size() << " bytes";
    // Nothing of the run's is left in the temporary folder but its log.
    std::set<std::string> left;
    // temporaryFolder belongs to the fixture; after all these runs, the failing ones included,
    // only shadelift.log may remain there.
    for (const auto& entry : fs::directory_iterator(temporaryFolder)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"shadelift.log"}));
}

}  // namespace
}  // namespace clitest
