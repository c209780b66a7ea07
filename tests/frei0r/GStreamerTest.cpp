// The frei0r effect in GStreamer: Debian's frei0r elements (gstreamer1.0-plugins-bad)
// make the element frei0r-filter-shadelift of it, which gst-launch-1.0 runs as a user runs it.

#include <cstdlib>
#include <sstream>

#include "CommandTest.h"
#include "TestMedia.h"
#include "platform/ChildProcess.h"

namespace clitest {
namespace {

// gst-launch-1.0 with the pipeline's words as its arguments, to its end.
void launch(const std::string& pipeline) {
    std::vector<std::string> arguments{"gst-launch-1.0", "-q"};
    std::istringstream words(pipeline);
    for (std::string word; words >> word;) arguments.push_back(word);
    platform::ChildProcess program(arguments, platform::ChildStream::none, platform::ChildStream::collected,
                                   platform::ChildStream::collected);
    const int status = program.wait();
    EXPECT_EQ(status, 0) << pipeline << ": " << program.collectedError() << program.collectedOutput();
}

class GStreamer : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        setenv("FREI0R_PATH", SHADELIFT_FREI0R_DIR, 1);
        // GStreamer's list of elements in the test's folder, not in the user's cache.
        setenv("GST_REGISTRY", (folder + "/gstreamer-registry.bin").c_str(), 1);
        writePicture(face(OIIO::TypeDesc::UINT8, 4), "face.png");
    }

    // The command's 8-bit result for `input` with these options.
    OIIO::ImageBuf commandResult(const std::string& input, const std::vector<std::string>& options) {
        const std::string output = "command-" + input;
        std::vector<std::string> arguments{input, output, "--quiet", "--overwrite"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const Outcome command = shadelift(arguments);
        EXPECT_EQ(command.status, 0) << command.error;
        return readPicture(output);
    }
};

TEST_F(GStreamer, APngThroughTheElementEqualsTheCommandIn8Bits) {
    const struct {
        std::string properties;
        std::vector<std::string> options;
    } cases[] = {
        {"", {}},
        {"sensitivity=0.6 warmth=0.3 portrait-scale=0 input-colorspace=true",
         {"--sensitivity", "60", "--warmth", "30", "--portrait-scale", "close-up", "--colorspace", "log"}},
        {"show-mask=true", {"--show-mask"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("frei0r-filter-shadelift " + c.properties);
        launch("filesrc location=face.png ! pngdec ! frei0r-filter-shadelift " + c.properties +
               " ! pngenc ! filesink location=out.png");
        const OIIO::ImageBuf out = readPicture("out.png");
        EXPECT_TRUE(samePixels(out, commandResult("face.png", c.options)));
        EXPECT_FALSE(samePixels(out, readPicture("face.png")));
    }
}

TEST_F(GStreamer, EachFrameOfAClipEqualsTheCommandOnThatFrame) {
    // Three different frames in YUV4MPEG, which GStreamer decodes itself; the
    // same pipeline without the effect gives the frames that the effect gets.
    runFfmpeg({"ffmpeg", "-v", "error", "-loop", "1", "-i", "face.png", "-frames:v", "3", "-r", "25", "-vf",
               "noise=alls=3:allf=t,format=yuv420p", "clip.y4m"});
    const std::string decode = "filesrc location=clip.y4m ! y4mdec ! videoconvert ! video/x-raw,format=RGBA ! ";
    launch(decode + "pngenc ! multifilesink location=plain%d.png");
    launch(decode + "frei0r-filter-shadelift sensitivity=0.6 ! pngenc ! multifilesink location=retouched%d.png");
    for (int frame = 0; frame < 3; ++frame) {
        const std::string index = std::to_string(frame);
        EXPECT_TRUE(samePixels(readPicture("retouched" + index + ".png"),
                               commandResult("plain" + index + ".png", {"--sensitivity", "60"})))
            << "frame " << frame;
    }
    EXPECT_FALSE(samePixels(readPicture("plain0.png"), readPicture("plain1.png")));
}

}  // namespace
}  // namespace clitest
