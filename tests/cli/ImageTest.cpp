// Still images through the command: every sample type on its path through
// the plug-in and back, alpha and metadata kept, the mask, the comparison.

#include <OpenImageIO/imagebufalgo.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CommandTest.h"
#include "TestMedia.h"
#include "ImageHeader.h"

namespace clitest {
namespace {

using OIIO::TypeDesc;

using CliImages = CommandTest;

// The output's colour, with a grey input widened to three channels.
OIIO::ImageBuf asWritten(const OIIO::ImageBuf& input) {
    // Inputs of three or more channels are expected back as they are; only grey and
    // grey-with-alpha inputs go on to be widened.
    if (imageHeader(input).nchannels > 2) return input;
    const int alpha = imageHeader(input).alpha_channel;
    // Channel 0 fills red, green and blue; for a two-channel grey-alpha input with alpha_channel 1
    // the order is {0, 0, 0, 1}, giving four channels. With no alpha only three channels are asked
    // for, so the fourth entry is never read.
    return OIIO::ImageBufAlgo::channels(input, alpha < 0 ? 3 : 4, {0, 0, 0, alpha});
}

// Each case writes its own picture, runs it at sensitivity zero and checks the pixels, where the
// alpha sits, the bits per sample and the description against the input as read back.
TEST_F(CliImages, SensitivityZeroLeavesEveryPixelAlphaAndTheMetadataOfEachSampleType) {
    const struct {
        const char* file;
        TypeDesc type;
        int channels;
        int bitsPerSample;  // 0: all of the type's
    } cases[] = {
        {"face.png", TypeDesc::UINT8, 3, 0},    {"grey-alpha.png", TypeDesc::UINT8, 2, 0},
        {"face.tif", TypeDesc::UINT16, 4, 0},   {"face16.png", TypeDesc::UINT16, 1, 0},
        {"face.dpx", TypeDesc::UINT16, 3, 10},  {"face.exr", TypeDesc::HALF, 4, 0},
        {"face-float.exr", TypeDesc::FLOAT, 3, 0},
    };
    for (const auto& c : cases) {
        OIIO::ImageBuf input = face(c.type, c.channels);
        // Only the DPX case sets this, so its 10 bits must survive the round trip; cases with 0
        // keep whatever the writer records for the type.
        if (c.bitsPerSample) input.specmod().attribute("oiio:BitsPerSample", c.bitsPerSample);
        writePicture(input, c.file);
        const std::string output = std::string("out-") + c.file;
        const Outcome run = shadelift({c.file, output, "--sensitivity", "0", "--quiet"});
        // ASSERT ends the test at the first sample type that fails, so no later check reads an
        // output that was never written.
        ASSERT_EQ(run.status, 0) << c.file << ": " << run.error;
        // With --quiet, any text on the error stream, even a warning, fails the case.
        EXPECT_EQ(run.error, "") << c.file;

        const OIIO::ImageBuf before = readPicture(c.file), after = readPicture(output);
        // The expected pixels come from the input file as read back, not from the buffer in
        // memory, so any rounding the input's own format applies on writing is part of what is
        // expected.
        EXPECT_TRUE(samePixels(after, asWritten(before))) << c.file;
        // Even channel counts carry alpha last and odd ones none. For grey-alpha the output is
        // widened to four channels, so alpha is expected at 3; for RGBA it is also 3; for 1 and 3
        // channels it is -1.
        EXPECT_EQ(imageHeader(after).alpha_channel, c.channels % 2 == 0 ? imageHeader(after).nchannels - 1 : -1) << c.file;
        // The check compares against what the read-back input reports, not against
        // c.bitsPerSample, so the cases with 0 check that the type's own depth is kept.
        EXPECT_EQ(imageHeader(after).get_int_attribute("oiio:BitsPerSample"),
                  imageHeader(before).get_int_attribute("oiio:BitsPerSample"))
            << c.file;
        EXPECT_EQ(imageHeader(after).get_string_attribute("ImageDescription"), testDescription) << c.file;
    }
}

// Four runs on one card that differ only in --bit-depth; with no option, an 8-bit output is
// expected from the 8-bit PNG.
TEST_F(CliImages, RetouchesTheBlemishesAndWritesTheSampleTypeAsked) {
    writePicture(skinCard(), "card.png");
    const struct {
        std::vector<std::string> options;
        const char* output;
        TypeDesc written;
    } cases[] = {
        {{}, "out.tif", TypeDesc::UINT8},
        {{"--bit-depth", "16"}, "out16.tif", TypeDesc::UINT16},
        {{"--bit-depth", "half"}, "out.exr", TypeDesc::HALF},
        {{"--bit-depth", "float"}, "out-float.exr", TypeDesc::FLOAT},
    };
    // The reference bytes are taken once from the card as read back, so every case is measured
    // against the same pixels.
    const std::string before = rgbBytes(readPicture("card.png"));
    std::vector<OIIO::ImageBuf> results;
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"card.png", c.output, "--quiet"};
        // Options go after the file names, so the command must accept them in that position.
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Outcome run = shadelift(arguments);
        ASSERT_EQ(run.status, 0) << run.error;
        const OIIO::ImageBuf after = readPicture(c.output);
        EXPECT_EQ(imageHeader(after).format, c.written) << c.output;
        // Most of each blemish is retouched away.
        const std::string retouched = rgbBytes(after);
        for (const Blemish& spot : skinCardBlemishes) {
            // Contrast is measured at the spot in the before and after bytes. The drop is divided
            // by spotContrast(spot) without pixels and must be at least half: for example, 0.30 to
            // 0.12 against 0.30 gives 0.6 and passes.
            const double was = spotContrast(spot, &before, skinCardWidth, skinCardHeight),
                         is = spotContrast(spot, &retouched, skinCardWidth, skinCardHeight);
            EXPECT_GE((was - is) / spotContrast(spot), 0.5)
                << c.output << ", blemish at " << spot.x << ", " << spot.y << ": " << was << " -> " << is;
        }
        // Results keep the order of the cases, so the last one is the float output used as the
        // reference below.
        results.push_back(after);
    }
    // The same retouch in every sample type, each as near the float one as its steps allow.
    for (size_t i = 0; i + 1 < results.size(); ++i)
        EXPECT_LE(OIIO::ImageBufAlgo::compare(results[i], results.back(), 0.0f, 0.0f).maxerror, 1.0 / 255 + 1e-6)
            << cases[i].output;
}

TEST_F(CliImages, PngCompressionChangesTheFileSizeNeverThePixels) {
    // A 16-bit RGBA input is used for every level and for the default, so only the encoding
    // differs between outputs.
    writePicture(face(TypeDesc::UINT16, 4), "face.png");
    for (const char* level : {"0", "9"}) {
        const Outcome run = shadelift({"face.png", std::string("out") + level + ".png", "--png-compression", level,
                                       "--quiet"});
        ASSERT_EQ(run.status, 0) << level << ": " << run.error;
    }
    const Outcome byDefault = shadelift({"face.png", "out.png", "--quiet"});
    ASSERT_EQ(byDefault.status, 0) << byDefault.error;
    EXPECT_TRUE(samePixels(readPicture("out0.png"), readPicture("out9.png")));
    // The default output must match level 9 pixel for pixel, just as level 0 does.
    EXPECT_TRUE(samePixels(readPicture("out.png"), readPicture("out9.png")));
    // The strict order level 0 > default > level 9 shows the default lies strictly between the two
    // ends of the range.
    EXPECT_GT(std::filesystem::file_size("out0.png"), std::filesystem::file_size("out.png"));
    EXPECT_GT(std::filesystem::file_size("out.png"), std::filesystem::file_size("out9.png"));

    makeClip("clip.mp4", 0.04);
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } refused[] = {
        {{"face.png", "bad.png", "--png-compression", "10"},
         "--png-compression must be a whole number from 0 to 9, not \"10\""},
        {{"clip.mp4", "out.mp4", "--png-compression", "9"}, "--png-compression is for images; clip.mp4 is a video"},
    };
    // Each refusal must end with status 2 and begin its error with the program's name and the
    // exact message; "10" is one past the top of the range.
    for (const auto& c : refused) {
        const Outcome run = shadelift(c.arguments);
        EXPECT_EQ(run.status, 2) << c.line;
        EXPECT_TRUE(run.error.starts_with("shadelift: " + c.line)) << run.error;
    }
}

// The payloads of a JPEG file's quantisation-table segments, before its image data.
std::string quantisationTables(const std::string& bytes) {
    std::string tables;
    // Scanning starts at offset 2, past the start-of-image marker. Each segment is FF, a marker
    // byte and a length. The loop stops at the start-of-scan marker FF DA, at any byte that is not
    // FF, or when fewer than four bytes remain.
    for (size_t at = 2; at + 4 <= bytes.size() && bytes[at] == '\xFF' && bytes[at + 1] != '\xDA';) {
        // The length is big-endian and counts its own two bytes: 00 43 gives 67, which is 2 length
        // bytes and 65 bytes of payload.
        const size_t length = size_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
        // Only quantisation-table segments (FF DB) count; their payloads are joined in file order,
        // so both the tables and their order must match.
        if (bytes[at + 1] == '\xDB') tables += bytes.substr(at + 4, length - 2);
        // Steps past the two marker bytes and the whole length to reach the next segment's FF.
        at += 2 + length;
    }
    return tables;
}

// A JPEG keeps the quality it came with: the same tables, so about the same size.
TEST_F(CliImages, JpegKeepsTheInputsQualityUnlessTold) {
    writePicture(face(TypeDesc::UINT8, 3), "face.png");
    // Qualities 40 and 92 are written only as references, for the --quality 40 case and for the
    // PNG input with no quality of its own.
    for (const int quality : {40, 60, 90, 92}) {
        OIIO::ImageBuf picture = face(TypeDesc::UINT8, 3);
        // A "jpeg:N" value in Compression sets the quality the JPEG writer uses.
        picture.specmod().attribute("Compression", "jpeg:" + std::to_string(quality));
        writePicture(picture, "q" + std::to_string(quality) + ".jpg");
    }
    const struct {
        std::vector<std::string> arguments;
        const char* tablesOf;
    } cases[] = {
        {{"q60.jpg", "out60.jpg"}, "q60.jpg"},
        {{"q90.jpg", "out90.jpg"}, "q90.jpg"},
        {{"q90.jpg", "out40.jpg", "--quality", "40"}, "q40.jpg"},
        {{"face.png", "out.jpg"}, "q92.jpg"},
    };
    // Each output's tables must equal those of the reference: the input's own quality, the
    // --quality given, or 92 for the PNG input.
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--quiet");
        const Outcome run = shadelift(arguments);
        ASSERT_EQ(run.status, 0) << run.error;
        // c.arguments[1] is the output name; --quiet was added to a copy, so the case table stays
        // as declared.
        const std::string tables = quantisationTables(fileBytes(c.arguments[1]));
        // Two files with no tables would compare equal, so an empty result is rejected first.
        EXPECT_FALSE(tables.empty());
        EXPECT_EQ(tables, quantisationTables(fileBytes(c.tablesOf))) << c.arguments[1];
    }
}

TEST_F(CliImages, ShowMaskIsGreyWhereTheCorrectionIsZero) {
    // A flat blue has no skin for the network to correct.
    writePicture(flat(40, 30, TypeDesc::UINT8, 0.1f, 0.2f, 0.7f), "blue.png");
    const Outcome run = shadelift({"blue.png", "mask.png", "--show-mask", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.error;
    // 0.5 on the 8-bit path: 127.5, truncated.
    EXPECT_TRUE(samePixels(readPicture("mask.png"), flat(40, 30, TypeDesc::UINT8, 127.0f / 255, 127.0f / 255, 127.0f / 255)));
}

TEST_F(CliImages, ComparisonShowsBeforeAfterAndTheMask) {
    writePicture(face(TypeDesc::UINT8, 3), "face.png");
    // The same input is run twice, for the retouched picture with its comparison and for the mask,
    // so every panel can be rebuilt from files.
    ASSERT_EQ(shadelift({"face.png", "after.png", "--compare", "compare.png", "--quiet"}).status, 0);
    ASSERT_EQ(shadelift({"face.png", "mask.png", "--show-mask", "--quiet"}).status, 0);

    const OIIO::ImageBuf comparison = readPicture("compare.png");
    // Three 96-pixel panels side by side, one for each 96 x 96 face.
    ASSERT_EQ(imageHeader(comparison).width, 3 * 96);
    // The rows above the panels are the label band; the panels start at row band and are 96 rows
    // high.
    const int band = imageHeader(comparison).height - 96;
    ASSERT_GE(band, 16);
    // The mask around its grey, four times as strong.
    const OIIO::ImageBuf strongMask =
        OIIO::ImageBufAlgo::clamp(OIIO::ImageBufAlgo::mad(readPicture("mask.png"), 4.0f, -1.5f), 0.0f, 1.0f);
    const OIIO::ImageBuf panels[] = {readPicture("face.png"), readPicture("after.png"), strongMask};
    for (int i = 0; i < 3; ++i) {
        const OIIO::ImageBuf panel =
            OIIO::ImageBufAlgo::cut(comparison, OIIO::ROI(96 * i, 96 * (i + 1), band, band + 96));
        // Each panel must be within one 8-bit step of its source.
        EXPECT_LE(OIIO::ImageBufAlgo::compare(panel, panels[i], 0.0f, 0.0f).maxerror, 1.0 / 255 + 1e-6) << i;
        // A light label on the dark band.
        const auto label = OIIO::ImageBufAlgo::computePixelStats(
            OIIO::ImageBufAlgo::cut(comparison, OIIO::ROI(96 * i, 96 * (i + 1), 0, band)));
        // Only channel 0 is checked: below 0.2 somewhere for the band and above 0.6 somewhere for
        // the text.
        EXPECT_LT(label.min[0], 0.2f) << i;
        EXPECT_GT(label.max[0], 0.6f) << i;
    }
}

TEST_F(CliImages, DiagnosticsGoToTheLogUnlessDebugAndVerboseTellsWhatWasFound) {
    writePicture(face(TypeDesc::UINT8, 3), "face.png");
    const Outcome quiet = shadelift({"face.png", "out.png", "--quiet"});
    ASSERT_EQ(quiet.status, 0) << quiet.error;
    // With --quiet, nothing at all goes to standard output or error.
    EXPECT_EQ(quiet.output + quiet.error, "");
    std::ostringstream log;
    // The log is read whole from the temporary folder the fixture runs in.
    log << std::ifstream(std::filesystem::path(temporaryFolder) / "shadelift.log").rdbuf();
    // The backend announces each run of its network.
    EXPECT_NE(log.str().find("runModel"), std::string::npos);

    // Both spellings must print the backend's runModel line on one of the two streams; --overwrite
    // is needed because out.png exists from the quiet run.
    for (const char* debug : {"--debug", "-vv"}) {
        const Outcome run = shadelift({"face.png", "out.png", "--overwrite", "--quiet", debug});
        ASSERT_EQ(run.status, 0) << run.error;
        EXPECT_NE((run.output + run.error).find("runModel"), std::string::npos) << debug;
    }
    const Outcome verbose = shadelift({"face.png", "out.png", "--overwrite", "--quiet", "-v"});
    ASSERT_EQ(verbose.status, 0) << verbose.error;
    EXPECT_EQ(verbose.output, "");
    // -v prints nothing on standard output and keeps the backend's runModel line off both streams,
    // while the lines below must appear on the error stream.
    EXPECT_EQ((verbose.output + verbose.error).find("runModel"), std::string::npos) << verbose.error;
    // Each line is matched whole, including its newline, and the plug-in's line carries the full
    // path that plugInFile returns.
    for (const std::string& line : {"shadelift: plug-in: " + plugInFile() + "\n",
                                   std::string("shadelift: face.png: an image of 96 x 96 pixels\n"),
                                   std::string("shadelift: face.png: colour, through the plug-in's 8-bit path\n")})
        EXPECT_NE(verbose.error.find(line), std::string::npos) << line << verbose.error;
}

TEST_F(CliImages, ShowsProgressAsPlainLinesUnlessQuiet) {
    writePicture(face(TypeDesc::UINT8, 3), "face.png");
    const Outcome run = shadelift({"face.png", "out.png"});
    ASSERT_EQ(run.status, 0);
    // Without --quiet, progress is counted in frames even for a still image, so a single picture
    // shows 1/1.
    EXPECT_TRUE(run.error.starts_with("shadelift: 1/1 frames, ")) << run.error;
    // The leading newline makes sure the "wrote" line starts a line of its own after the progress
    // line.
    EXPECT_NE(run.error.find("\nshadelift: wrote out.png in "), std::string::npos) << run.error;
}

// Without all skin chosen, the effect retouches the faces it finds and nothing else: a
// photograph's face changes and its backdrop beside her stays bit for bit, and the skin
// card, which has no face, comes out as it went in.
TEST_F(CliImages, RetouchesFacesOnlyUnlessAllSkinIsChosen) {
    writePicture(skinCard(), "card.png");
    // An absolute path outside the test's folder; the test needs that photograph to be present.
    const std::string portrait = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
    const FacesOnly facesOnly;
    // All three runs happen before any assertion, so a failure in one still leaves the others'
    // outputs to inspect.
    const Outcome card = shadelift({"card.png", "card-faces.png", "--quiet"});
    const Outcome photograph = shadelift({portrait, "portrait.png", "--quiet"});
    const Outcome cardAllSkin = shadelift({"card.png", "card-all-skin.png", "--all-skin", "--quiet"});
    ASSERT_EQ(card.status, 0) << card.error;
    ASSERT_EQ(photograph.status, 0) << photograph.error;
    ASSERT_EQ(cardAllSkin.status, 0) << cardAllSkin.error;

    // The card has no face, so without --all-skin it must come out bit for bit identical.
    EXPECT_TRUE(samePixels(readPicture("card-faces.png"), readPicture("card.png")));
    EXPECT_FALSE(samePixels(readPicture("card-all-skin.png"), readPicture("card.png")));
    const OIIO::ImageBuf before = readPicture(portrait), after = readPicture("portrait.png");
    // The face spans x 183 to 345 of the 512-pixel-wide photograph; x 440 on is backdrop.
    const OIIO::ROI backdrop(440, 512, 0, imageHeader(before).height, 0, 1, 0, 3);
    // A box inside the face's x range of 183 to 345, where some pixel must change.
    const OIIO::ROI face(200, 330, 150, 330, 0, 1, 0, 3);
    EXPECT_TRUE(samePixels(OIIO::ImageBufAlgo::cut(before, backdrop), OIIO::ImageBufAlgo::cut(after, backdrop)));
    EXPECT_FALSE(samePixels(OIIO::ImageBufAlgo::cut(before, face), OIIO::ImageBufAlgo::cut(after, face)));
}

}  // namespace
}  // namespace clitest
