#pragma once
// Small pictures and clips for the command, made at test time, and what the
// tests read back from them.

#include <OpenImageIO/imagebuf.h>

#include <string>
#include <vector>

namespace clitest {

// A 96 x 96 crop of the public-domain astronaut portrait around her face, in
// `type` (beyond 8 bits with faint noise, so that every bit varies), with
// `channels` of 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA); alpha is a ramp.
OIIO::ImageBuf face(OIIO::TypeDesc type, int channels);
// A Gaussian blemish: `depth` is the change of luma at its centre, negative for
// a darker spot.
struct Blemish {
    int x, y;
    double sigma, depth;
};
// A card of light skin with blemishes, beside a plain grey backdrop: a subject
// the effect surely retouches, at a scale its network resolves.
constexpr int skinCardWidth = 256, skinCardHeight = 192;
// The skin's blemishes, each at least 4 sigma from the others and the card's
// edges, and 64 px from the backdrop: the skin's edge counts as texture around a
// spot near it, and the network takes less of such a spot.
extern const std::vector<Blemish> skinCardBlemishes;
// The backdrop, which starts at x = 176, well away from the skin: left, top, right, bottom.
constexpr int skinCardBackdrop[4] = {192, 16, 248, 176};
// The card as 8-bit RGB; the skin has a gentle gradient and fine noise, and its darker blemishes are redder.
OIIO::ImageBuf skinCard();
// A spot's contrast in luma levels: the mean over the disc of radius sigma at its
// centre less the mean over the ring from 2 to 3 sigma around it, in a frame of
// `width` x `height` RGB bytes among `frames`, or on the blemish's own profile
// without `frames`.
double spotContrast(const Blemish& spot, const std::string* frames = nullptr, int width = 0, int height = 0,
                    int frame = 0);
// A picture of one colour, without alpha.
OIIO::ImageBuf flat(int width, int height, OIIO::TypeDesc type, float red, float green, float blue);

// Writes `picture` in its own sample type, with the test's description among its metadata.
void writePicture(OIIO::ImageBuf picture, const std::string& path);
// Reads a picture as stored, colour not multiplied by alpha.
OIIO::ImageBuf readPicture(const std::string& path);
constexpr const char* testDescription = "shadelift test portrait";

// All the bytes of a file.
std::string fileBytes(const std::string& path);

// Whether two pictures hold the same sample values, bit for bit.
bool samePixels(const OIIO::ImageBuf& a, const OIIO::ImageBuf& b);

// Runs ffmpeg or ffprobe with these arguments; its standard output.
std::string runFfmpeg(const std::vector<std::string>& arguments);
// A clip's frames as 8-bit RGB, one after another.
std::string rgbFrames(const std::string& clip);
// A picture's colour as 8-bit RGB, as a clip's frame.
std::string rgbBytes(const OIIO::ImageBuf& picture);
// A clip from ffmpeg's test sources: `seconds` of video of `size` ("48x32") at
// 25 frames a second and a tone, in the container and codecs of `path`'s extension.
void makeClip(const std::string& path, double seconds, const std::string& size = "48x32");

}  // namespace clitest
