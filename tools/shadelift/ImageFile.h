#pragma once
// Still images through OpenImageIO: the pixels as a frame for the plug-in,
// and the rest of the file (alpha, metadata, further channels) written back
// around the retouched colour.

#include <OpenImageIO/imagebuf.h>

#include <optional>
#include <string>

#include "Frame.h"
#include "Options.h"

namespace shadelift::cli {

struct Image {
    OIIO::ImageBuf file;  // as read, in the file's own sample type
    Frame frame;          // its colour and alpha, in the sample type of its path through the plug-in
    bool grey;            // one channel of colour, which the output widens to three
};

// What OpenImageIO makes of `path`: a still image of that size, or why not.
struct ImageProbe {
    std::string problem;  // empty for a still image
    int width = 0, height = 0;
};
ImageProbe probeImage(const std::string& path);

// Throws CommandFailure, naming the file, when it cannot be read as one image.
Image readImage(const std::string& path);

// Whether OpenImageIO writes images of `path`'s kind.
bool imageWritable(const std::string& path);
// Throws CommandFailure unless it does.
void checkImageWritable(const std::string& path);

// `image` with its colour replaced by `colour`'s, in the sample type `depth`
// (else the file's), into `path`; `target` names it in failures.
// `pngCompression` is zlib's level when `target` is a PNG file.
void writeImage(const Image& image, const Frame& colour, std::optional<BitDepth> depth, int pngCompression,
                const std::string& path, const std::string& target);

// Three frames side by side, in their colour without alpha; a PNG file at the default compression.
void writeSideBySide(const Frame& left, const Frame& middle, const Frame& right, const std::string& path,
                     const std::string& target);

}  // namespace shadelift::cli
