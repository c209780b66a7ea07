/*
 * Builds the test inputs (a crop of the astronaut portrait, a synthetic skin card, clips from
 * ffmpeg's test sources) and reads results back for the tests to compare. Pictures go out through
 * writePicture and back through readPicture, both with unassociated alpha, so colour is stored and
 * read without being multiplied by alpha; samePixels then compares samples in each picture's own
 * type. ffmpeg runs as a child process whose output and error are collected. rgbFrames and
 * rgbBytes bring clips and pictures to the same packed 8-bit RGB, which spotContrast reads to
 * measure a blemish in a rendered frame.
 */
#include "TestMedia.h"

#include <gtest/gtest.h>

#include <OpenImageIO/imagebufalgo.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/ChildProcess.h"
#include "ImageHeader.h"

namespace clitest {

// Cuts x 168 to 264 and y 56 to 152, a 96 x 96 square, from the first three channels into float.
// Above 8 bits it adds uniform noise of ±0.002 with a fixed seed and clamps to 0 to 1, so every
// call gives the same picture.
OIIO::ImageBuf face(OIIO::TypeDesc type, int channels) {
    OIIO::ImageBuf astronaut(SHADELIFT_ASTRONAUT);
    OIIO::ImageBuf picture(OIIO::ImageSpec(96, 96, 3, OIIO::TypeDesc::FLOAT));
    picture.copy_pixels(OIIO::ImageBufAlgo::cut(astronaut, OIIO::ROI(168, 264, 56, 152, 0, 1, 0, 3)));
    if (type != OIIO::TypeDesc::UINT8) {
        OIIO::ImageBufAlgo::noise(picture, "uniform", -0.002f, 0.002f, false, 7);
        picture = OIIO::ImageBufAlgo::clamp(picture, 0.0f, 1.0f);
    }
    // One or two channels keep only green (channel 1) as the grey.
    if (channels <= 2) picture = OIIO::ImageBufAlgo::channels(picture, 1, {1});
    if (channels % 2 == 0) {
        OIIO::ImageBuf ramp(OIIO::ImageSpec(imageHeader(picture).width, imageHeader(picture).height, 1, OIIO::TypeDesc::FLOAT));
        // fill with a top value and a bottom value makes alpha a vertical ramp, from 0.2 at the
        // top to 1 at the bottom.
        OIIO::ImageBufAlgo::fill(ramp, {0.2f}, {1.0f});
        picture = OIIO::ImageBufAlgo::channel_append(picture, ramp);
        picture.specmod().channelnames.back() = "A";
        picture.specmod().alpha_channel = imageHeader(picture).nchannels - 1;
    }
    OIIO::ImageBuf typed(OIIO::ImageSpec(imageHeader(picture).width, imageHeader(picture).height, imageHeader(picture).nchannels, type));
    // copy_pixels converts the float samples to `type`; channel names and the alpha index are
    // copied afterwards, because the new spec started with default ones.
    typed.copy_pixels(picture);
    typed.specmod().channelnames = imageHeader(picture).channelnames;
    typed.specmod().alpha_channel = imageHeader(picture).alpha_channel;
    return typed;
}

const std::vector<Blemish> skinCardBlemishes = {
    {40, 44, 6, -0.06}, {104, 48, 7, 0.05}, {44, 144, 7, -0.06}, {108, 140, 5, 0.05}};

namespace {

// Equal to 1 at the centre and exp(-0.5), about 0.61, at one sigma.
double gaussian(const Blemish& spot, double x, double y) {
    return std::exp(-((x - spot.x) * (x - spot.x) + (y - spot.y) * (y - spot.y)) / (2 * spot.sigma * spot.sigma));
}

}  // namespace

OIIO::ImageBuf skinCard() {
    constexpr int skinWidth = 176;
    // Grey 0.5 everywhere; only the skin, x below 176, is changed, so the backdrop stays plain.
    OIIO::ImageBuf picture = flat(skinCardWidth, skinCardHeight, OIIO::TypeDesc::FLOAT, 0.5f, 0.5f, 0.5f);
    const OIIO::ROI skin(0, skinWidth, 0, skinCardHeight, 0, 1, 0, 3);
    // About one level of noise, the same in every channel, so that the skin is not flat.
    OIIO::ImageBufAlgo::noise(picture, "gaussian", 0.0f, 1.0f / 255, true, 11, skin);
    // The noise was added to 0.5, so pixel[0] - 0.5 recovers it, and the same noise goes into each
    // channel.
    for (OIIO::ImageBuf::Iterator<float> pixel(picture, skin); !pixel.done(); ++pixel) {
        // Brightness rises from 0.97 at the top-left corner to about 1.03 at the far corner.
        const float lit = 0.97f + 0.06f * (pixel.x() + pixel.y()) / (skinWidth + skinCardHeight);
        const float noise = pixel[0] - 0.5f;
        pixel[0] = 0.85f * lit + noise;
        pixel[1] = 0.66f * lit + noise;
        pixel[2] = 0.56f * lit + noise;
        for (const Blemish& spot : skinCardBlemishes) {
            // Darker spots are redder: red falls less than green and blue, luma by the depth.
            const float change = float(spot.depth * gaussian(spot, pixel.x(), pixel.y()));
            // otherShare keeps the luma change equal to `change`. For a dark spot, 0.299 x 0.8 +
            // 0.701 x (1 - 0.2392) / 0.701 = 1, with green and blue each getting about 1.085.
            const float redShare = spot.depth < 0 ? 0.8f : 1.0f, otherShare = (1 - 0.299f * redShare) / 0.701f;
            pixel[0] = pixel[0] + redShare * change;
            pixel[1] = pixel[1] + otherShare * change;
            pixel[2] = pixel[2] + otherShare * change;
        }
    }
    OIIO::ImageBuf bytes(OIIO::ImageSpec(skinCardWidth, skinCardHeight, 3, OIIO::TypeDesc::UINT8));
    bytes.copy_pixels(picture);
    return bytes;
}

double spotContrast(const Blemish& spot, const std::string* frames, int width, int height, int frame) {
    double disc = 0, ring = 0;
    int discCount = 0, ringCount = 0;
    // For sigma 6, reach is 18, so a 37 x 37 square around the centre covers both the disc and the
    // ring.
    const int reach = int(std::ceil(3 * spot.sigma));
    for (int y = spot.y - reach; y <= spot.y + reach; ++y)
        for (int x = spot.x - reach; x <= spot.x + reach; ++x) {
            // Without frames, this is the blemish's own profile in 8-bit levels: depth -0.06 gives
            // -15.3 at the centre.
            double luma = 255 * spot.depth * gaussian(spot, x, y);
            if (frames) {
                // Byte offset of (x, y) in frame `frame` among packed RGB frames, three bytes a
                // pixel.
                const size_t at = ((size_t(frame) * height + y) * width + x) * 3;
                luma = 0.299 * uint8_t((*frames)[at]) + 0.587 * uint8_t((*frames)[at + 1]) +
                       0.114 * uint8_t((*frames)[at + 2]);
            }
            const double r = std::hypot(x - spot.x, y - spot.y) / spot.sigma;
            if (r <= 1) disc += luma, ++discCount;
            if (r >= 2 && r <= 3) ring += luma, ++ringCount;
        }
    return disc / discCount - ring / ringCount;
}

OIIO::ImageBuf flat(int width, int height, OIIO::TypeDesc type, float red, float green, float blue) {
    OIIO::ImageBuf picture(OIIO::ImageSpec(width, height, 3, type));
    OIIO::ImageBufAlgo::fill(picture, {red, green, blue});
    return picture;
}

void writePicture(OIIO::ImageBuf picture, const std::string& path) {
    // Only the copy's spec gets the description and alpha flag, since the picture is passed by
    // value.
    picture.specmod().attribute("ImageDescription", testDescription);
    picture.specmod().attribute("oiio:UnassociatedAlpha", 1);
    // Written in the picture's own sample type; a failure throws with the library's message.
    if (!picture.write(path, imageHeader(picture).format)) throw std::runtime_error(picture.geterror());
}

OIIO::ImageBuf readPicture(const std::string& path) {
    OIIO::ImageSpec configuration;
    configuration.attribute("oiio:UnassociatedAlpha", 1);
    OIIO::ImageBuf picture(path, 0, 0, nullptr, &configuration);
    // Reads the pixels now, so a missing or damaged file throws here rather than at first use.
    if (!picture.read(0, 0, true)) throw std::runtime_error(picture.geterror());
    return picture;
}

std::string fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(file), {}};
}

bool samePixels(const OIIO::ImageBuf& a, const OIIO::ImageBuf& b) {
    const OIIO::ImageSpec &first = imageHeader(a), &second = imageHeader(b);
    // Pictures that differ in type, size or channel count never count as the same.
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
    // A nonzero exit throws, naming arguments[0] and giving the collected error output.
    if (program.wait() != 0) throw std::runtime_error(arguments[0] + " failed: " + program.collectedError());
    return program.collectedOutput();
}

std::string rgbFrames(const std::string& clip) {
    return runFfmpeg({"ffmpeg", "-v", "error", "-i", clip, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
}

std::string rgbBytes(const OIIO::ImageBuf& picture) {
    std::string pixels(size_t(imageHeader(picture).width) * imageHeader(picture).height * 3, '\0');
    // Channels 0 to 3 converted to UINT8, width x height x 3 bytes: the layout rgbFrames gives for
    // each frame.
    picture.get_pixels(OIIO::ROI(picture.xbegin(), picture.xend(), picture.ybegin(), picture.yend(), 0, 1, 0, 3),
                       OIIO::TypeDesc::UINT8, pixels.data());
    return pixels;
}

void makeClip(const std::string& path, double seconds, const std::string& size) {
    // std::to_string gives six decimals, so 0.04 becomes 0.040000.
    const std::string duration = std::to_string(seconds);
    // The "file:" prefix makes ffmpeg take the path as a file name even when it starts with '-'.
    // -y replaces an existing file, and -shortest ends the clip at the shorter input.
    runFfmpeg({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25:duration=" + duration,
               "-f", "lavfi", "-i", "sine=frequency=440:duration=" + duration, "-pix_fmt", "yuv420p", "-shortest",
               "file:" + path});
}

}  // namespace clitest
