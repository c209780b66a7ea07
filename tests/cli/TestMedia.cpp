#include "TestMedia.h"

#include <gtest/gtest.h>

#include <OpenImageIO/imagebufalgo.h>

#include <stdexcept>

#include "platform/ChildProcess.h"
#include "ImageHeader.h"

namespace clitest {

OIIO::ImageBuf face(OIIO::TypeDesc type, int channels) {
    OIIO::ImageBuf astronaut(SHADELIFT_ASTRONAUT);
    OIIO::ImageBuf picture(OIIO::ImageSpec(96, 96, 3, OIIO::TypeDesc::FLOAT));
    picture.copy_pixels(OIIO::ImageBufAlgo::cut(astronaut, OIIO::ROI(168, 264, 56, 152, 0, 1, 0, 3)));
    if (type != OIIO::TypeDesc::UINT8) {
        OIIO::ImageBufAlgo::noise(picture, "uniform", -0.002f, 0.002f, false, 7);
        picture = OIIO::ImageBufAlgo::clamp(picture, 0.0f, 1.0f);
    }
    if (channels <= 2) picture = OIIO::ImageBufAlgo::channels(picture, 1, {1});
    if (channels % 2 == 0) {
        OIIO::ImageBuf ramp(OIIO::ImageSpec(imageHeader(picture).width, imageHeader(picture).height, 1, OIIO::TypeDesc::FLOAT));
        OIIO::ImageBufAlgo::fill(ramp, {0.2f}, {1.0f});
        picture = OIIO::ImageBufAlgo::channel_append(picture, ramp);
        picture.specmod().channelnames.back() = "A";
        picture.specmod().alpha_channel = imageHeader(picture).nchannels - 1;
    }
    OIIO::ImageBuf typed(OIIO::ImageSpec(imageHeader(picture).width, imageHeader(picture).height, imageHeader(picture).nchannels, type));
    typed.copy_pixels(picture);
    typed.specmod().channelnames = imageHeader(picture).channelnames;
    typed.specmod().alpha_channel = imageHeader(picture).alpha_channel;
    return typed;
}

OIIO::ImageBuf flat(int width, int height, OIIO::TypeDesc type, float red, float green, float blue) {
    OIIO::ImageBuf picture(OIIO::ImageSpec(width, height, 3, type));
    OIIO::ImageBufAlgo::fill(picture, {red, green, blue});
    return picture;
}

void writePicture(OIIO::ImageBuf picture, const std::string& path) {
    picture.specmod().attribute("ImageDescription", testDescription);
    picture.specmod().attribute("oiio:UnassociatedAlpha", 1);
    if (!picture.write(path, imageHeader(picture).format)) throw std::runtime_error(picture.geterror());
}

OIIO::ImageBuf readPicture(const std::string& path) {
    OIIO::ImageSpec configuration;
    configuration.attribute("oiio:UnassociatedAlpha", 1);
    OIIO::ImageBuf picture(path, 0, 0, nullptr, &configuration);
    if (!picture.read(0, 0, true)) throw std::runtime_error(picture.geterror());
    return picture;
}

bool samePixels(const OIIO::ImageBuf& a, const OIIO::ImageBuf& b) {
    const OIIO::ImageSpec &first = imageHeader(a), &second = imageHeader(b);
    if (first.format != second.format || first.width != second.width || first.height != second.height ||
        first.nchannels != second.nchannels)
        return false;
    std::vector<std::byte> pixelsA(first.image_bytes()), pixelsB(second.image_bytes());
    a.get_pixels(a.roi(), first.format, pixelsA.data());
    b.get_pixels(b.roi(), second.format, pixelsB.data());
    return pixelsA == pixelsB;
}

std::string runFfmpeg(const std::vector<std::string>& arguments) {
    platform::ChildProcess program(arguments, platform::ChildStream::none, platform::ChildStream::collected,
                                   platform::ChildStream::collected);
    if (program.wait() != 0) throw std::runtime_error(arguments[0] + " failed: " + program.collectedError());
    return program.collectedOutput();
}

void makeClip(const std::string& path, double seconds) {
    const std::string duration = std::to_string(seconds);
    runFfmpeg({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=48x32:rate=25:duration=" + duration,
               "-f", "lavfi", "-i", "sine=frequency=440:duration=" + duration, "-pix_fmt", "yuv420p", "-shortest",
               "file:" + path});
}

}  // namespace clitest
